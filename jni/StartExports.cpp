// The exports that start the engine and draw it: ZorqaMap's initClass, RecDeviceDpi and
// InitMapEngine, MapRenderer's four GL-thread methods.
#include <jni.h>
#include <string.h>

#include "AppCoreCalls.h"
#include "BridgeState.h"
#include "BundleFrame.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CVZGL.h"
#include "ServiceAddress.h"
#include "VJavaCall.h"

int g_nInitWidth = 320;
int g_nInitHeight = 480;
int g_nDpiX = 0;
int g_nDpiY = 0;

namespace {

CVZGL* GlWrapper()
{
    CVMainGlobalMan* global = GetGlobalMan();
    return global ? global->m_pZGL : nullptr;
}

// The host names the local map service it started through SysOSAPI.GetServiceOrigin(); a host
// without that method, or with an empty or refused answer, leaves the defaults.
void ReadServiceOrigin(JNIEnv* env)
{
    ResetServiceAddresses();
    jclass cls = env->FindClass("com/zorqa/osapi/SysOSAPI");
    if (!cls) {
        BundleClearException(env);
        return;
    }
    jmethodID mid = env->GetStaticMethodID(cls, "GetServiceOrigin", "()Ljava/lang/String;");
    if (!mid) {
        BundleClearException(env);
        env->DeleteLocalRef(cls);
        return;
    }
    jstring s = (jstring)env->CallStaticObjectMethod(cls, mid);
    if (BundleClearException(env))
        s = nullptr;
    env->DeleteLocalRef(cls);
    if (!s)
        return;
    CVString origin;
    convertJStringToCVString(env, s, origin);
    env->DeleteLocalRef(s);
    if (!origin.IsEmpty())
        SetAllServiceAddresses(origin);
}

}  // namespace

void JNI_Invalidate(const CVString&, int, int) {}

void* ThreadFun(void*)
{
    JavaVM* vm = g_pJavaVM;
    JNIEnv* env = nullptr;
    if (!vm || vm->AttachCurrentThread((void**)&env, nullptr) != JNI_OK)
        return nullptr;
    memset(g_GPSInfo, 0, sizeof(g_GPSInfo));
    AppCore_Start(g_nInitWidth, g_nInitHeight);
    vm->DetachCurrentThread();
    return nullptr;
}

extern "C" {

JNIEXPORT jint JNICALL Java_com_zorqa_ZorqaMap_ZorqaMap_initClass(JNIEnv* env, jobject, jobject bundle,
                                                                  jint flag)
{
    if (flag != 0)
        return 0;
    return BundleFrameInit(env, bundle);
}

JNIEXPORT void JNICALL Java_com_zorqa_ZorqaMap_ZorqaMap_RecDeviceDpi(JNIEnv*, jobject, jint xdpi,
                                                                     jint ydpi, jint densityDpi)
{
    g_nDpiX = xdpi;
    g_nDpiY = ydpi;
    g_nDensityDpi = densityDpi == 0 ? 160 : densityDpi;
}

JNIEXPORT jint JNICALL Java_com_zorqa_ZorqaMap_ZorqaMap_InitMapEngine(JNIEnv* env, jobject obj,
                                                                      jint width, jint height)
{
    g_nInitWidth = width;
    g_nInitHeight = height;
    JavaVM* vm = nullptr;
    if (env->GetJavaVM(&vm) == JNI_OK)
        g_pJavaVM = vm;
    // The callbacks of other threads copy the object under its lock, so the old one can go now.
    JNI_SetEngineObject(env, obj);
    if (g_gpsrun.load()) {
        JNI_callBackProc(33, 1, 0);
        return 1;
    }
    memset(g_GPSInfo, 0, sizeof(g_GPSInfo));
    ReadServiceOrigin(env);
    // A failed start answers 0, so that Java need not wait for a UI 33 that will never come.
    return AppCore_Start(width, height) ? 1 : 0;
}

JNIEXPORT void JNICALL Java_com_zorqa_ZorqaMap_ui_MapRenderer_nativeInit(JNIEnv*, jobject)
{
    CVMemThreadKind gl(VMEM_THREAD_GL);
    CVZGL::VZGLInit(GlWrapper());
}

JNIEXPORT void JNICALL Java_com_zorqa_ZorqaMap_ui_MapRenderer_nativeResize(JNIEnv*, jobject, jint width,
                                                                          jint height, jint nearPlane,
                                                                          jint farPlane, jint mid)
{
    CVMemThreadKind gl(VMEM_THREAD_GL);
    CVZGL::VZGLResize(width, height, nearPlane, farPlane, mid);
    if (g_gpsrun.load())
        AppCore_ScreenChange(width, height);
}

JNIEXPORT void JNICALL Java_com_zorqa_ZorqaMap_ui_MapRenderer_nativeRender(JNIEnv*, jobject)
{
    CVMemThreadKind gl(VMEM_THREAD_GL);
    if (g_gpsrun.load())
        CVZGL::RenderThread(GlWrapper());
}

JNIEXPORT void JNICALL Java_com_zorqa_ZorqaMap_ui_MapRenderer_nativeDone(JNIEnv*, jobject)
{
    CVMemThreadKind gl(VMEM_THREAD_GL);
    CVZGL::VGZLUnInit(GlWrapper());
}

}  // extern "C"
