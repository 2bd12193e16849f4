// Calls of the bridge's Java methods from a native test, the way the Java application makes them:
// through the stand-in classes' Java methods in the harness's JVM (so -Xcheck:jni sees every
// crossing), plus small Bundle helpers. Every call checks that no exception is left pending.
#ifndef TESTS_JNI_BRIDGEJAVA_H
#define TESTS_JNI_BRIDGEJAVA_H

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

#include "../vi/JvmHarness.h"

namespace bridgejava {

inline JNIEnv* E()
{
    return jvmtest::Env();
}

inline jclass Cls(const char* name)
{
    jclass c = E()->FindClass(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// A global reference of a new object of the class.
inline jobject NewGlobal(const char* className)
{
    JNIEnv* env = E();
    jclass c = Cls(className);
    jobject o = env->NewObject(c, env->GetMethodID(c, "<init>", "()V"));
    jobject g = env->NewGlobalRef(o);
    env->DeleteLocalRef(o);
    env->DeleteLocalRef(c);
    return g;
}

inline void NoException()
{
    if (E()->ExceptionCheck()) {
        E()->ExceptionDescribe();
        E()->ExceptionClear();
        ADD_FAILURE() << "Java exception left pending";
    }
}

// A method id with its class (local reference); leaving the scope checks for a pending
// exception and frees the class.
struct MethodScope {
    jclass cls;
    jmethodID id;
    MethodScope(jclass c, jmethodID m) : cls(c), id(m) {}
    ~MethodScope()
    {
        NoException();
        E()->DeleteLocalRef(cls);
    }
};

// A static method of AndroidJni, called with the JNIEnv call for its result type.
template <typename R, typename... A>
R CallStatic(R (JNIEnv::*call)(jclass, jmethodID, ...), const char* name, const char* sig, A... args)
{
    jclass cls = Cls("com/zorqa/ZorqaMap/AndroidJni");
    MethodScope m(cls, E()->GetStaticMethodID(cls, name, sig));
    return (E()->*call)(m.cls, m.id, args...);
}

// An instance method of obj.
template <typename R, typename... A>
R CallOn(R (JNIEnv::*call)(jobject, jmethodID, ...), jobject obj, const char* name, const char* sig, A... args)
{
    jclass cls = E()->GetObjectClass(obj);
    MethodScope m(cls, E()->GetMethodID(cls, name, sig));
    return (E()->*call)(obj, m.id, args...);
}

template <typename... A>
int StaticInt(const char* name, const char* sig, A... args)
{
    return CallStatic(&JNIEnv::CallStaticIntMethod, name, sig, args...);
}

template <typename... A>
jobject StaticObject(const char* name, const char* sig, A... args)
{
    return CallStatic(&JNIEnv::CallStaticObjectMethod, name, sig, args...);
}

template <typename... A>
void StaticVoid(const char* name, const char* sig, A... args)
{
    CallStatic(&JNIEnv::CallStaticVoidMethod, name, sig, args...);
}

template <typename... A>
int CallInt(jobject obj, const char* name, const char* sig, A... args)
{
    return CallOn(&JNIEnv::CallIntMethod, obj, name, sig, args...);
}

template <typename... A>
void CallVoid(jobject obj, const char* name, const char* sig, A... args)
{
    CallOn(&JNIEnv::CallVoidMethod, obj, name, sig, args...);
}

inline int MapProc(int m, int w, int l) { return StaticInt("MapProc", "(III)I", m, w, l); }
inline int MsgMapProc(int t, int m, int w, int l) { return StaticInt("MsgMapProc", "(IIII)I", t, m, w, l); }
inline int SendBundle(jobject b) { return StaticInt("sendBundle", "(Landroid/os/Bundle;)I", b); }
inline jobject GetNewBundle(int type, int a, int b)
{
    return StaticObject("getNewBundle", "(III)Landroid/os/Bundle;", type, a, b);
}

// Bundles (local references).
inline jobject NewBundle()
{
    JNIEnv* env = E();
    jclass c = Cls("android/os/Bundle");
    jobject b = env->NewObject(c, env->GetMethodID(c, "<init>", "()V"));
    env->DeleteLocalRef(c);
    return b;
}

inline void PutInt(jobject b, const char* key, int v)
{
    jstring k = E()->NewStringUTF(key);
    CallVoid(b, "putInt", "(Ljava/lang/String;I)V", k, v);
    E()->DeleteLocalRef(k);
}

inline void PutString(jobject b, const char* key, const std::u16string& v)
{
    jstring k = E()->NewStringUTF(key);
    jstring s = E()->NewString((const jchar*)v.data(), (jsize)v.size());
    CallVoid(b, "putString", "(Ljava/lang/String;Ljava/lang/String;)V", k, s);
    E()->DeleteLocalRef(s);
    E()->DeleteLocalRef(k);
}

inline void PutBytes(jobject b, const char* key, const std::string& bytes)
{
    jstring k = E()->NewStringUTF(key);
    jbyteArray a = E()->NewByteArray((jsize)bytes.size());
    E()->SetByteArrayRegion(a, 0, (jsize)bytes.size(), (const jbyte*)bytes.data());
    CallVoid(b, "putByteArray", "(Ljava/lang/String;[B)V", k, a);
    E()->DeleteLocalRef(a);
    E()->DeleteLocalRef(k);
}

inline void PutThrowing(jobject b, const char* key)
{
    jstring k = E()->NewStringUTF(key);
    CallVoid(b, "putThrowing", "(Ljava/lang/String;)V", k);
    E()->DeleteLocalRef(k);
}

inline int GetInt(jobject b, const char* key)
{
    jstring k = E()->NewStringUTF(key);
    int v = CallInt(b, "getInt", "(Ljava/lang/String;)I", k);
    E()->DeleteLocalRef(k);
    return v;
}

inline int Size(jobject b)
{
    return CallInt(b, "size", "()I");
}

// The string array under key as UTF-8 texts, "<null>" for a null element; absent: a single "<null>".
inline std::vector<std::string> GetStringArray(jobject b, const char* key)
{
    JNIEnv* env = E();
    jstring k = env->NewStringUTF(key);
    jclass c = env->GetObjectClass(b);
    jmethodID m = env->GetMethodID(c, "getStringArray", "(Ljava/lang/String;)[Ljava/lang/String;");
    jobjectArray a = (jobjectArray)env->CallObjectMethod(b, m, k);
    NoException();
    env->DeleteLocalRef(c);
    env->DeleteLocalRef(k);
    if (!a)
        return {"<null>"};
    std::vector<std::string> out;
    for (jsize i = 0; i < env->GetArrayLength(a); ++i) {
        jstring s = (jstring)env->GetObjectArrayElement(a, i);
        if (!s) {
            out.push_back("<null>");
            continue;
        }
        const char* u = env->GetStringUTFChars(s, nullptr);
        out.push_back(u);
        env->ReleaseStringUTFChars(s, u);
        env->DeleteLocalRef(s);
    }
    env->DeleteLocalRef(a);
    return out;
}

// The int array under key; absent: empty.
inline std::vector<int> GetIntArray(jobject b, const char* key)
{
    JNIEnv* env = E();
    jstring k = env->NewStringUTF(key);
    jclass c = env->GetObjectClass(b);
    jmethodID m = env->GetMethodID(c, "getIntArray", "(Ljava/lang/String;)[I");
    jintArray a = (jintArray)env->CallObjectMethod(b, m, k);
    NoException();
    env->DeleteLocalRef(c);
    env->DeleteLocalRef(k);
    std::vector<int> out;
    if (!a)
        return out;
    out.resize((size_t)env->GetArrayLength(a));
    if (!out.empty())
        env->GetIntArrayRegion(a, 0, (jsize)out.size(), (jint*)out.data());
    env->DeleteLocalRef(a);
    return out;
}

// The text under key as UTF-8; absent: "<null>".
inline std::string GetString(jobject b, const char* key)
{
    JNIEnv* env = E();
    jstring k = env->NewStringUTF(key);
    jclass c = env->GetObjectClass(b);
    jmethodID m = env->GetMethodID(c, "getString", "(Ljava/lang/String;)Ljava/lang/String;");
    jstring s = (jstring)env->CallObjectMethod(b, m, k);
    NoException();
    env->DeleteLocalRef(c);
    env->DeleteLocalRef(k);
    if (!s)
        return "<null>";
    const char* u = env->GetStringUTFChars(s, nullptr);
    std::string out(u);
    env->ReleaseStringUTFChars(s, u);
    env->DeleteLocalRef(s);
    return out;
}

// The nested Bundle under key (a local reference), or null.
inline jobject GetBundle(jobject b, const char* key)
{
    JNIEnv* env = E();
    jstring k = env->NewStringUTF(key);
    jclass c = env->GetObjectClass(b);
    jmethodID m = env->GetMethodID(c, "getBundle", "(Ljava/lang/String;)Landroid/os/Bundle;");
    jobject nested = env->CallObjectMethod(b, m, k);
    NoException();
    env->DeleteLocalRef(c);
    env->DeleteLocalRef(k);
    return nested;
}

// UI messages (callBackProc) among the records, as "msg/w/l".
inline std::vector<std::string> UiMessages(const std::vector<jvmtest::Record>& all)
{
    std::vector<std::string> out;
    for (const jvmtest::Record& r : all)
        if (r.method == "callBackProc" && r.args.size() == 3)
            out.push_back(r.args[0] + "/" + r.args[1] + "/" + r.args[2]);
    return out;
}

}  // namespace bridgejava

#endif
