// AndroidJni's device, position and popup exports, and the call into Java for the uid of the
// place that Java has marked.
#include <jni.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "AppCoreCalls.h"
#include "BridgeState.h"
#include "BundleFrame.h"
#include "CSysInfo.h"
#include "CVMainGlobalMan.h"
#include "CVSocketMan.h"
#include "VJavaCall.h"

tagCellInfo g_CellInfo;
jobject g_jFlsObj = nullptr;

namespace {

// g_GPSInfo words written here: x, y, direction, speed (floats), radius (float bits), source.
enum { GPS_X = 0, GPS_Y = 1, GPS_DIRECTION = 2, GPS_SPEED = 3, GPS_RADIUS = 5, GPS_SOURCE = 7 };

// g_GPSInfo is an array of integer words, so the float's bits are copied rather than converted;
// memcpy does this without breaking the aliasing rules.
float WordFloat(int word)
{
    float f;
    memcpy(&f, &g_GPSInfo[word], sizeof(f));
    return f;
}

void SetWordFloat(int word, float f)
{
    memcpy(&g_GPSInfo[word], &f, sizeof(f));
}

// Truncation toward zero, clamped to the int range (out-of-range conversion is undefined).
jint Truncate(double v)
{
    // NaN is the one value that differs from itself; it becomes 0, as neither range test below
    // would catch it.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    // The lowest int is spelled as a subtraction because 2147483648 does not fit an int before the
    // minus is applied. With both clamps, 3e9 gives 2147483647, -3e9 gives -2147483648, and -2.7
    // reaches the plain cast and gives -2.
    if (v <= -2147483648.0)
        return (jint)-2147483647 - 1;
    return (jint)v;
}

// A null Java string gives empty text, so callers may pass optional arguments straight through.
CVString JavaText(JNIEnv* env, jstring s)
{
    CVString out;
    if (s)
        convertJStringToCVString(env, s, out);
    return out;
}

CSysInfo* DeviceInfo()
{
    CVMainGlobalMan* global = GetGlobalMan();
    return global ? global->m_pSysInfo : nullptr;
}

}  // namespace

// Can be called from a native thread that Java does not know, since it attaches the thread for the
// length of the call when needed. No VM, class, method or string, or an exception thrown in Java,
// gives empty text.
CVString JNI_GetBackMarkUid()
{
    CVString out;
    if (!g_pJavaVM)
        return out;
    JNIEnv* env = nullptr;
    bool attached = false;
    jint rc = g_pJavaVM->GetEnv((void**)&env, JNI_VERSION_1_4);
    if (rc == JNI_EDETACHED) {
        if (g_pJavaVM->AttachCurrentThread((void**)&env, nullptr) != JNI_OK)
            return out;
        attached = true;
    } else if (rc != JNI_OK) {
        return out;
    }
    jclass cls = env->FindClass("com/zorqa/ZorqaMap/AndroidJni");
    if (cls) {
        jmethodID mid = env->GetStaticMethodID(cls, "GetBackMarkUid", "()Ljava/lang/String;");
        if (mid) {
            jstring s = (jstring)env->CallStaticObjectMethod(cls, mid);
            // The return value means nothing once Java has thrown, so it is dropped before the
            // test below.
            if (BundleClearException(env))
                s = nullptr;
            if (s) {
                convertJStringToCVString(env, s, out);
                env->DeleteLocalRef(s);
            }
        }
        // Covers a failed GetStaticMethodID, which returns null with an exception pending; the
        // clear after this block does the same for a failed FindClass.
        BundleClearException(env);
        env->DeleteLocalRef(cls);
    }
    BundleClearException(env);
    // Only a thread attached here is detached. One that was already attached may have Java frames
    // beneath this call or still need its JNIEnv afterwards.
    if (attached)
        g_pJavaVM->DetachCurrentThread();
    return out;
}

extern "C" {

// Java passes speed before direction, while g_GPSInfo holds direction in word 2 and speed in word
// 3, so the two must be matched by name and not by position.
JNIEXPORT void JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_UpdataGPS(JNIEnv*, jobject, jdouble x, jdouble y,
                                                                    jfloat speed, jfloat direction,
                                                                    jfloat radius, jint source)
{
    // What is stored is the narrowed float, so the new doubles are compared in the same form:
    // the same fix given twice must not look new because a double rarely equals a widened float.
    float fx = (float)x, fy = (float)y;
    // Radius and source are left out of the test: a fix that differs only in these is stored below
    // but raises no callback.
    bool changed = WordFloat(GPS_X) != fx || WordFloat(GPS_Y) != fy ||
                   WordFloat(GPS_SPEED) != speed || WordFloat(GPS_DIRECTION) != direction;
    SetWordFloat(GPS_X, fx);
    SetWordFloat(GPS_Y, fy);
    SetWordFloat(GPS_SPEED, speed);
    SetWordFloat(GPS_DIRECTION, direction);
    SetWordFloat(GPS_RADIUS, radius);
    g_GPSInfo[GPS_SOURCE] = (uint32_t)source;
    // Sent after all the words are written, so a handler that reads g_GPSInfo meets the new fix
    // and not a mix of two.
    if (changed)
        JNI_callBackProc(9, 0, 0);
}

// Null tells Java that there is nothing to show: the engine is not running, the core gave no
// status, or the Bundle could not be made.
JNIEXPORT jobject JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_GetGPSStatus(JNIEnv* env, jobject)
{
    if (!g_gpsrun.load())
        return nullptr;
    tagBridgeGpsStatus fix;
    memset(&fix, 0, sizeof(fix));
    if (!AppCore_GetGPSStatus(fix))
        return nullptr;
    jobject b = BundleNew(env);
    if (!b)
        return nullptr;
    BundlePutInt(env, b, "xscr", fix.xscr);
    BundlePutInt(env, b, "yscr", fix.yscr);
    BundlePutInt(env, b, "x", Truncate(fix.x));
    BundlePutInt(env, b, "y", Truncate(fix.y));
    BundlePutInt(env, b, "velocity", Truncate(fix.speed));
    BundlePutInt(env, b, "radius", Truncate(fix.radius));
    // The accuracy radius converted to screen pixels: 50 metres at 4 metres per pixel is 12.5, put
    // as 12. A scale of zero or less gives 0 instead of a division by zero.
    BundlePutInt(env, b, "sradius", fix.metresPerPixel > 0 ? Truncate(fix.radius / fix.metresPerPixel) : 0);
    BundlePutInt(env, b, "loctype", fix.kind == 4 ? 1 : 0);
    return b;
}

// Shares the four numbers with SetCellData, so the later call of the two wins, but its text goes
// to slot 0, which SetCellData does not touch.
JNIEXPORT void JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_SetCellInfo(JNIEnv* env, jobject, jint a, jint b,
                                                                      jint c, jint d, jstring text)
{
    g_CellInfo.nValue[0] = a;
    g_CellInfo.nValue[1] = b;
    g_CellInfo.nValue[2] = c;
    g_CellInfo.nValue[3] = d;
    g_CellInfo.strText[0] = JavaText(env, text);
}

JNIEXPORT void JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_SetCellData(JNIEnv* env, jobject, jint a, jint b,
                                                                      jint c, jint d, jstring t1,
                                                                      jstring t2, jstring t3, jstring t4)
{
    g_CellInfo.nValue[0] = a;
    g_CellInfo.nValue[1] = b;
    g_CellInfo.nValue[2] = c;
    g_CellInfo.nValue[3] = d;
    for (int i = 1; i <= 3; ++i)
        g_CellInfo.strText[i].Empty();
    if (t1)
        g_CellInfo.strText[1] = JavaText(env, t1);
    if (t2)
        g_CellInfo.strText[2] = JavaText(env, t2);
    if (t3)
        g_CellInfo.strText[3] = JavaText(env, t3);
    if (t4)
        g_CellInfo.strText[4] = JavaText(env, t4);
}

JNIEXPORT void JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_SetProxyInfo(JNIEnv* env, jobject, jstring host,
                                                                       jint port)
{
    g_strProxyName.Empty();
    if (host) {
        g_strProxyName = JavaText(env, host);
        // Sixteen bytes hold the longest case: the colon, the eleven characters of -2147483648 and
        // the terminator make thirteen.
        char tail[16];
        snprintf(tail, sizeof(tail), ":%d", (int)port);
        g_strProxyName += tail;
    }
    // The name is already kept in g_strProxyName, so it is not lost when there is no socket
    // manager to take it yet.
    CVMainGlobalMan* global = GetGlobalMan();
    if (global && global->m_pSocketMan)
        global->m_pSocketMan->SetProxyName(g_strProxyName);
}

JNIEXPORT void JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_sendPhoneInfo(JNIEnv* env, jobject, jobject bundle)
{
    CSysInfo* info = DeviceInfo();
    // Without a router the whole call is dropped and nothing is stored for later, so Java has to
    // send the values once the router exists.
    if (!AppCore_RouterExists() || !info || !bundle)
        return;
    // Read from Java first: the texts are set in one step under their lock, which no Java call
    // is made under.
    const CVString model = BundleGetString(env, bundle, "mb"), os = BundleGetString(env, bundle, "os"),
                   imei = BundleGetString(env, bundle, "im");
    const jint xDpi = BundleGetInt(env, bundle, "xdpi"), yDpi = BundleGetInt(env, bundle, "ydpi");
    const jint width = BundleGetInt(env, bundle, "xscreen"), height = BundleGetInt(env, bundle, "yscreen");
    info->SetPhoneInfo(model, os, imei, xDpi, yDpi, width, height);
}

// Unlike sendPhoneInfo this does not ask for a router; the device info object alone is enough. A
// key missing from the Bundle is passed on as empty text.
JNIEXPORT void JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_setGLInfo(JNIEnv* env, jobject, jobject bundle)
{
    CSysInfo* info = DeviceInfo();
    if (!info || !bundle)
        return;
    const CVString version = BundleGetString(env, bundle, "glversion");
    const CVString renderer = BundleGetString(env, bundle, "glrenderer");
    info->SetGLInfo(version, renderer);
}

JNIEXPORT jint JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_IsPressedOnPopup(JNIEnv*, jobject, jint x, jint y)
{
    CVMainGlobalMan* global = GetGlobalMan();
    // The manager pointers are tested one after the other before the core is asked, and a missing
    // one reads as "not pressed".
    if (!g_gpsrun.load() || !global || !global->m_pAppMan)
        return 0;
    return AppCore_IsPressedOnPopup(x, y) ? 1 : 0;
}

JNIEXPORT jstring JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_GetPressedFlsPopupName(JNIEnv* env, jobject)
{
    CVMainGlobalMan* global = GetGlobalMan();
    if (!g_gpsrun.load() || !global || !global->m_pAppMan)
        return nullptr;
    CVString name;
    // No name from the core is answered with null, which Java can tell apart from a popup whose
    // name is empty.
    if (!AppCore_PressedFlsPopupName(name))
        return nullptr;
    return BundleNewString(env, name);
}

JNIEXPORT void JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_renderFlsScreenPos(JNIEnv* env, jobject,
                                                                             jobject object)
{
    // The earlier object is released: only the last one is kept.
    jobject fresh = object ? env->NewGlobalRef(object) : nullptr;
    if (g_jFlsObj)
        env->DeleteGlobalRef(g_jFlsObj);
    g_jFlsObj = fresh;
}

}  // extern "C"
