/*
 * Carries calls from the engine into Java over JNI and turns the answers into engine types. An
 * instance call gets an environment, then takes a local reference of the engine object and a
 * method id from EngineMethod, and gives its references back through ReleaseEngineMethod; a static
 * call finds its class by name in StaticMethod instead. Exceptions are cleared straight after the
 * step that may raise them, since few JNI functions may run with one pending. Text drawing has one
 * shared routine that either measures or hands pixels to the installed texture creator. Until the
 * VM pointer is set, the calls into Java return an empty answer.
 */
#include "VJavaCall.h"

#include <stddef.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "CVMutex.h"

JavaVM* g_pJavaVM = nullptr;
jobject g_jEngineObject = nullptr;
uint32_t g_GPSInfo[11] = {0};
int g_nDensityDpi = 160;

namespace {

// A plain pointer with no lock around it, so it has to be installed before other threads draw
// text.
PFN_VCreateTextrue g_pfnCreateTextrue = nullptr;
// Guards g_jEngineObject: held only to copy or swap the reference, never across a Java call.
std::mutex g_engineObjectLock;
// Atomic, because message threads read it while another thread may be installing a hook.
std::atomic<PFN_VHeldLockHook> g_pfnHeldLockHook{nullptr};

const char kSysOSAPIClass[] = "com/zorqa/osapi/SysOSAPI";
const char kNavControllerClass[] = "com/zorqa/ZorqaMap/control/PNavController";
const char kAndroidJniClass[] = "com/zorqa/ZorqaMap/AndroidJni";
const char kStringAnswer[] = "()Ljava/lang/String;";

// Clears a pending exception; true when there was one.
bool ClearException(JNIEnv* env)
{
    // ExceptionCheck creates no local reference, unlike ExceptionOccurred, so there is nothing to
    // free here.
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionClear();
    return true;
}

// The environment of the calling thread for a message callback; attached says whether this call
// attached the thread (and must detach it again).
JNIEnv* MessageEnv(bool& attached)
{
    attached = false;
    if (!g_pJavaVM)
        return nullptr;
    JNIEnv* env = nullptr;
    // GetEnv tells an attached thread from a detached one. A Java thread, or one that StayingEnv
    // attached earlier, gets its environment here with attached still false, so the callback does
    // not detach it.
    jint rc = g_pJavaVM->GetEnv((void**)&env, JNI_VERSION_1_4);
    if (rc == JNI_OK)
        return env;
    // Only JNI_EDETACHED can be cured by attaching; another code, such as an unsupported version,
    // ends the call.
    if (rc != JNI_EDETACHED)
        return nullptr;
    if (g_pJavaVM->AttachCurrentThread((void**)&env, nullptr) != JNI_OK)
        return nullptr;
    attached = true;
    return env;
}

// The environment for every other call; a thread attached here stays attached.
JNIEnv* StayingEnv()
{
    if (!g_pJavaVM)
        return nullptr;
    JNIEnv* env = nullptr;
    // On an attached thread this returns the existing environment, so no GetEnv test is needed
    // first.
    if (g_pJavaVM->AttachCurrentThread((void**)&env, nullptr) != JNI_OK)
        return nullptr;
    return env;
}

// A local reference of the engine object, taken under its lock so that a swap by a new
// InitMapEngine cannot free it during the call; null when there is none.
jobject EngineObject(JNIEnv* env)
{
    std::lock_guard<std::mutex> hold(g_engineObjectLock);
    if (!g_jEngineObject)
        return nullptr;
    return env->NewLocalRef(g_jEngineObject);
}

// Looks up a method on the engine object's class; obj and cls receive local references (both
// null when the method is not there).
jmethodID EngineMethod(JNIEnv* env, const char* name, const char* sig, jobject& obj, jclass& cls)
{
    // Cleared before the first return, so that cls is null too when there is no engine object.
    cls = nullptr;
    obj = EngineObject(env);
    if (!obj)
        return nullptr;
    cls = env->GetObjectClass(obj);
    if (!cls) {
        ClearException(env);
        env->DeleteLocalRef(obj);
        obj = nullptr;
        return nullptr;
    }
    jmethodID mid = env->GetMethodID(cls, name, sig);
    if (!mid) {
        // GetMethodID raises NoSuchMethodError when name or signature do not match. It is cleared
        // here, so callers only have to test the id.
        ClearException(env);
        env->DeleteLocalRef(cls);
        env->DeleteLocalRef(obj);
        cls = nullptr;
        obj = nullptr;
    }
    return mid;
}

// Frees the two local references of a successful EngineMethod. A native thread that stays attached
// has no Java frame whose return would free them, so without this they would pile up with every
// call.
void ReleaseEngineMethod(JNIEnv* env, jobject obj, jclass cls)
{
    env->DeleteLocalRef(cls);
    env->DeleteLocalRef(obj);
}

// Looks up a static method of a named class; cls receives the local class reference.
jmethodID StaticMethod(JNIEnv* env, const char* className, const char* name, const char* sig,
                       jclass& cls)
{
    // On a thread attached from native code, FindClass searches the system class loader, which
    // does not see the application's own classes. Calls that end here therefore belong on threads
    // that came from Java.
    cls = env->FindClass(className);
    if (!cls) {
        ClearException(env);
        return nullptr;
    }
    jmethodID mid = env->GetStaticMethodID(cls, name, sig);
    if (!mid) {
        ClearException(env);
        env->DeleteLocalRef(cls);
        cls = nullptr;
    }
    return mid;
}

// Counts the UTF-16 units before the terminating zero. A null text counts as 0, which
// NewJavaString turns into an empty Java string.
size_t TextLength(const unsigned short* text)
{
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

jstring NewJavaString(JNIEnv* env, const unsigned short* text, size_t length)
{
    // A text of length 0 may be a null pointer, so NewString gets the address of this unit
    // instead; with length 0 it reads nothing from it.
    static const jchar empty = 0;
    jstring s = env->NewString(length ? (const jchar*)text : &empty, (jsize)length);
    if (!s)
        ClearException(env);
    return s;
}

// A static "()Ljava/lang/String;" method of a named class, as a CVString; empty on any failure.
CVString StaticText(const char* className, const char* method)
{
    CVString out;
    JNIEnv* env = StayingEnv();
    if (!env)
        return out;
    jclass cls;
    jmethodID mid = StaticMethod(env, className, method, kStringAnswer, cls);
    // A null id comes with no class reference, so returning here leaves nothing to free.
    if (!mid)
        return out;
    jstring s = (jstring)env->CallStaticObjectMethod(cls, mid);
    // The result of a call that threw must not be used, so it becomes null, which
    // convertJStringToCVString turns into an empty text.
    if (ClearException(env))
        s = nullptr;
    convertJStringToCVString(env, s, out);
    if (s)
        env->DeleteLocalRef(s);
    env->DeleteLocalRef(cls);
    return out;
}

// A static "()I" method of SysOSAPI; 0 on any failure.
int StaticNumber(const char* method)
{
    JNIEnv* env = StayingEnv();
    if (!env)
        return 0;
    jclass cls;
    jmethodID mid = StaticMethod(env, kSysOSAPIClass, method, "()I", cls);
    if (!mid)
        return 0;
    jint v = env->CallStaticIntMethod(cls, mid);
    if (ClearException(env))
        v = 0;
    env->DeleteLocalRef(cls);
    return v;
}

} // namespace

void convertJStringToCVString(JNIEnv* env, jstring str, CVString& out)
{
    // Done before the checks, so that no early return leaves the previous text in out.
    out.Empty();
    if (!env || !str)
        return;
    jsize n = env->GetStringLength(str);
    if (n <= 0)
        return;
    // GetStringRegion adds no terminator, so the buffer has one zeroed unit more than the string:
    // 5 units get a buffer of 6, and the last stays 0.
    std::vector<unsigned short> units((size_t)n + 1, 0);
    env->GetStringRegion(str, 0, n, (jchar*)units.data());
    if (ClearException(env))
        return;
    out = CVString(units.data());
}

void JNI_SetEngineObject(JNIEnv* env, jobject obj)
{
    // A local reference dies when its native method returns, so the engine keeps a global one.
    jobject fresh = obj ? env->NewGlobalRef(obj) : nullptr;
    jobject old;
    {
        std::lock_guard<std::mutex> hold(g_engineObjectLock);
        old = g_jEngineObject;
        g_jEngineObject = fresh;
    }
    // Deleted only after the swap, when EngineObject can no longer read the old reference.
    if (old)
        env->DeleteGlobalRef(old);
}

void JNI_SetHeldLockHook(PFN_VHeldLockHook hook)
{
    g_pfnHeldLockHook.store(hook);
}

// A message into Java with an engine lock held is a fault of the caller; the call still goes out
// (dropping it would lose the message), and an installed hook hears of it.
void JNI_CheckNoLockHeld(int message)
{
    int held = CVMutex::HeldByThisThread();
    if (held > 0) {
        // Loaded once into a local, so that a hook removed between the test and the call cannot
        // lead to a call through null.
        PFN_VHeldLockHook hook = g_pfnHeldLockHook.load();
        if (hook)
            hook(message, held);
    }
}

void JNI_callBackProc(int message, int wParam, int lParam)
{
    // Comes first, so the hook hears of a held lock even when there is no VM or engine object to
    // take the message.
    JNI_CheckNoLockHeld(message);
    bool attached;
    JNIEnv* env = MessageEnv(attached);
    if (!env)
        return;
    jobject obj;
    jclass cls;
    jmethodID mid = EngineMethod(env, "callBackProc", "(III)V", obj, cls);
    // A failed lookup must still reach the detach below, so there is no early return here.
    if (mid) {
        env->CallVoidMethod(obj, mid, (jint)message, (jint)wParam, (jint)lParam);
        ClearException(env);
        ReleaseEngineMethod(env, obj, cls);
    }
    // Has to be last: env and the thread's local references are invalid once it is detached.
    if (attached)
        g_pJavaVM->DetachCurrentThread();
}

void JNI_MsgcallBackProc(int type, int message, int wParam, int lParam)
{
    JNI_CheckNoLockHeld(message);
    bool attached;
    JNIEnv* env = MessageEnv(attached);
    if (!env)
        return;
    jobject obj;
    jclass cls;
    jmethodID mid = EngineMethod(env, "MapcallBackProc", "(IIII)V", obj, cls);
    if (mid) {
        // The arguments must match the signature in number, order and type, since the variadic
        // call checks none of them.
        env->CallVoidMethod(obj, mid, (jint)type, (jint)message, (jint)wParam, (jint)lParam);
        ClearException(env);
        ReleaseEngineMethod(env, obj, cls);
    }
    if (attached)
        g_pJavaVM->DetachCurrentThread();
}

// Returns Java's answer, or 0 on failure, so a caller cannot tell an answer of 0 from a call that
// was never made.
int JNI_PlayTTSText(CVString text)
{
    JNIEnv* env = StayingEnv();
    if (!env)
        return 0;
    jobject obj;
    jclass cls;
    jmethodID mid = EngineMethod(env, "playTTSText", "(Ljava/lang/String;)I", obj, cls);
    if (!mid)
        return 0;
    jint result = 0;
    // The length comes from the CVString, so the text is not scanned for a terminator.
    jstring s = NewJavaString(env, text.GetBuffer(0), (size_t)text.GetLength());
    if (s) {
        result = env->CallIntMethod(obj, mid, s);
        if (ClearException(env))
            result = 0;
        env->DeleteLocalRef(s);
    }
    ReleaseEngineMethod(env, obj, cls);
    return result;
}

// Takes the path of JNI_PlayTTSText without a text argument; its 0 is ambiguous in the same way.
int JNI_GetTTSState()
{
    JNIEnv* env = StayingEnv();
    if (!env)
        return 0;
    jobject obj;
    jclass cls;
    jmethodID mid = EngineMethod(env, "getTTSState", "()I", obj, cls);
    if (!mid)
        return 0;
    jint result = env->CallIntMethod(obj, mid);
    if (ClearException(env))
        result = 0;
    ReleaseEngineMethod(env, obj, cls);
    return result;
}

// Java method names are matched by exact spelling and case, and this list mixes styles
// (GetCachePath but getSecondCachePath, also checkProgrameVersion). Tidying one here without
// changing Java would make its call return an empty text or 0.
CVString JNI_GetImeiNum() { return StaticText(kSysOSAPIClass, "GetImeiNum"); }
CVString JNI_GetImeiRand() { return StaticText(kSysOSAPIClass, "GetImeiRand"); }
CVString JNI_GetApnProxy() { return StaticText(kSysOSAPIClass, "GetApnProxy"); }
CVString JNI_GetSecondCachePath() { return StaticText(kSysOSAPIClass, "getSecondCachePath"); }
CVString JNI_GetCachePath() { return StaticText(kSysOSAPIClass, "GetCachePath"); }
CVString JNI_GetSDCardPath() { return StaticText(kSysOSAPIClass, "GetSDCardPath"); }
CVString JNI_GetMudleFileName() { return StaticText(kSysOSAPIClass, "GetModuleFileName"); }
CVString JNI_GetPhoneOS() { return StaticText(kSysOSAPIClass, "GetPhoneOS"); }
CVString JNI_GetPhoneType() { return StaticText(kSysOSAPIClass, "GetPhoneType"); }
CVString JNI_GetCPUProcessor() { return StaticText(kSysOSAPIClass, "getCPUProcessor"); }
CVString JNI_GetNetMode() { return StaticText(kSysOSAPIClass, "GetNetMode"); }
CVString JNI_GetImsiNum() { return StaticText(kSysOSAPIClass, "GetImsiNum"); }
CVString JNI_GetAppRom() { return StaticText(kSysOSAPIClass, "GetAppInRomNum"); }
int JNI_GetItsTmpStgMax() { return StaticNumber("getItsTmpStgMax"); }
int JNI_GetDomTmpStgMax() { return StaticNumber("getDomTmpStgMax"); }
int JNI_GetMapTmpStgMax() { return StaticNumber("getMapTmpStgMax"); }
CVString JNI_GetNavModuleVersion() { return StaticText(kNavControllerClass, "checkProgrameVersion"); }

void JNI_SetCreateTextrue(PFN_VCreateTextrue creator)
{
    g_pfnCreateTextrue = creator;
}

namespace {

// The drawText call behind both text entries: the sizes always come back; the texture is made
// only when create is set (measuring runs off the GL thread, where no texture can be made).
// Returns the texture name, or for a measurement 1 when Java answered with pixels.
unsigned int DrawTextCall(bool create, unsigned short* text, unsigned int fontSize, unsigned int style,
                          unsigned int& width, unsigned int& height, unsigned int& texWidth,
                          unsigned int& texHeight, uint32_t value1, uint32_t value2, uint32_t value3,
                          unsigned int value4)
{
    JNIEnv* env = StayingEnv();
    if (!env)
        return 0;
    jclass cls;
    // Takes the text, font size, style, the array of sizes and four more ints, and returns an int
    // array of pixels.
    jmethodID mid = StaticMethod(env, kAndroidJniClass, "drawText",
                                 "(Ljava/lang/String;II[IIIII)[I", cls);
    if (!mid)
        return 0;
    unsigned int texture = 0;
    jstring s = NewJavaString(env, text, TextLength(text));
    // Carries sizes both ways: the current width and height go in at 0 and 1, then the text's size
    // is read from 0 and 1 and the texture's from 2 and 3.
    jintArray sizes = env->NewIntArray(4);
    if (!sizes)
        ClearException(env);
    // If either object is missing the Java call is skipped, and the code below frees the one that
    // was made.
    if (s && sizes) {
        jint in[2] = {(jint)width, (jint)height};
        env->SetIntArrayRegion(sizes, 0, 2, in);
        jintArray pixels = (jintArray)env->CallStaticObjectMethod(
            cls, mid, s, (jint)fontSize, (jint)style, sizes, (jint)value1, (jint)value2,
            (jint)value3, (jint)value4);
        if (ClearException(env))
            pixels = nullptr;
        jint out[4] = {0, 0, 0, 0};
        // Read even when Java threw or returned null, so the four size arguments are overwritten
        // once the call was made.
        env->GetIntArrayRegion(sizes, 0, 4, out);
        width = (unsigned int)out[0];
        height = (unsigned int)out[1];
        texWidth = (unsigned int)out[2];
        texHeight = (unsigned int)out[3];
        if (pixels) {
            // Both sides are at most 2^31, so the product fits in 64 bits.
            uint64_t need = (uint64_t)texWidth * (uint64_t)texHeight;
            // Counts ints, one per pixel of four bytes: a 64 x 32 texture needs 2048 ints, or 8192
            // bytes.
            jsize have = env->GetArrayLength(pixels);
            if (!create) {
                // Measuring asks for the same pixel count as drawing does: for 64 x 32, an answer
                // of 2047 ints gives 0 and 2048 gives 1.
                texture = need > 0 && (uint64_t)have >= need ? 1 : 0;
            } else if (need > 0 && (uint64_t)have >= need && g_pfnCreateTextrue) {
                jint* data = env->GetIntArrayElements(pixels, nullptr);
                if (data) {
                    // The name comes back through the texture argument and the return value is
                    // ignored; texture stays 0 if the creator does not set it.
                    g_pfnCreateTextrue(texture, 0x1908 /* GL_RGBA */, texWidth, texHeight,
                                       0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */,
                                       (char*)data);
                    // JNI_ABORT frees the buffer without copying it back into the Java array,
                    // which is released next anyway.
                    env->ReleaseIntArrayElements(pixels, data, JNI_ABORT);
                } else {
                    ClearException(env);
                }
            }
            env->DeleteLocalRef(pixels);
        }
    }
    if (sizes)
        env->DeleteLocalRef(sizes);
    if (s)
        env->DeleteLocalRef(s);
    env->DeleteLocalRef(cls);
    return texture;
}

}  // namespace

// Passes the caller's own size variables on, so unlike JNI_MeasureTextTextrue it can change them
// even when it returns 0.
unsigned int JNI_GenTextTextrue(unsigned short* text, unsigned int fontSize, unsigned int style,
                                unsigned int& width, unsigned int& height, unsigned int& texWidth,
                                unsigned int& texHeight, uint32_t value1, uint32_t value2,
                                uint32_t value3, unsigned int value4)
{
    return DrawTextCall(true, text, fontSize, style, width, height, texWidth, texHeight, value1, value2, value3,
                        value4);
}

int JNI_MeasureTextTextrue(unsigned short* text, unsigned int fontSize, unsigned int style,
                           unsigned int& width, unsigned int& height, unsigned int& texWidth,
                           unsigned int& texHeight, uint32_t value1, uint32_t value2, uint32_t value3,
                           unsigned int value4)
{
    // Works on copies, because DrawTextCall may overwrite its size arguments and still fail; the
    // caller's values change only after success.
    unsigned int w = width, h = height, tw = 0, th = 0;
    if (!DrawTextCall(false, text, fontSize, style, w, h, tw, th, value1, value2, value3, value4))
        return 0;
    width = w;
    height = h;
    texWidth = tw;
    texHeight = th;
    return 1;
}

// The caller's widths array needs room for one entry per unit of the text, not counting the
// terminator.
int JNI_GenTextTextrueSize(unsigned short* text, unsigned int fontSize, unsigned short* widths)
{
    JNIEnv* env = StayingEnv();
    if (!env)
        return 0;
    jclass cls;
    jmethodID mid = StaticMethod(env, kAndroidJniClass, "getTextSize", "(Ljava/lang/String;I)[S", cls);
    if (!mid)
        return 0;
    int result = 0;
    size_t n = TextLength(text);
    jstring s = NewJavaString(env, text, n);
    if (s) {
        jshortArray answer = (jshortArray)env->CallStaticObjectMethod(cls, mid, s, (jint)fontSize);
        if (ClearException(env))
            answer = nullptr;
        else {
            // A null answer counts as no widths, which matches only an empty text. For a text of 5
            // units, 4 or 6 widths give 0 and nothing is copied.
            size_t have = answer ? (size_t)env->GetArrayLength(answer) : 0;
            if (have == n) {
                // With no units the answer may be null, which GetShortArrayRegion must not be
                // given.
                if (n > 0)
                    env->GetShortArrayRegion(answer, 0, (jsize)n, (jshort*)widths);
                result = 1;
            }
        }
        if (answer)
            env->DeleteLocalRef(answer);
        env->DeleteLocalRef(s);
    }
    env->DeleteLocalRef(cls);
    return result;
}
