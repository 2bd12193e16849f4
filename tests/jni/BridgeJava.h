// Calls of the bridge's Java methods from a native test, the way the Java application makes them:
// through the stand-in classes' Java methods in the harness's JVM (so -Xcheck:jni sees every
// crossing), plus small Bundle helpers and the acts of the dispatch table. Every call checks that no exception is left pending.
#ifndef TESTS_JNI_BRIDGEJAVA_H
#define TESTS_JNI_BRIDGEJAVA_H

#include <gtest/gtest.h>
#include <jni.h>

#include <cstddef>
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

// The 61 acts of sendBundle's dispatch table, in its order (the bridge's own tests and the hostile
// calls of the shipped library both walk it).
inline const std::vector<int>& TableActs()
{
    static const std::vector<int> acts = {
        17, 23, 1001, 220101, 220102, 22020101, 22020102, 22020103, 11010203, 11010207, 11010208,
        11020203, 11020206, 11020207, 11020208, 11020209, 11020210, 14020100, 14020200, 14020300,
        14020400, 14020500, 14020600, 14020700, 14020800, 15010100, 15010101, 15010200, 15010300,
        15010400, 15010500, 15010801, 15010802, 15010806, 15010900, 15011000, 15011100, 15011200,
        15011210, 15011213, 15011214, 15011215, 15011218, 15011219, 15011300, 16010100, 16010200,
        16010300, 16010400, 16010600, 16010800, 16010900, 16011000, 16011100, 16011400, 16011500,
        16011600, 16011700, 20010101, 21010100, 21010101};
    return acts;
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

// ---- doubles, string arrays and key tests (map and utility actions)
inline void PutDouble(jobject b, const char* key, double v)
{
    jstring k = E()->NewStringUTF(key);
    CallVoid(b, "putDouble", "(Ljava/lang/String;D)V", k, v);
    E()->DeleteLocalRef(k);
}

inline double GetDouble(jobject b, const char* key)
{
    jstring k = E()->NewStringUTF(key);
    double v = CallOn(&JNIEnv::CallDoubleMethod, b, "getDouble", "(Ljava/lang/String;)D", k);
    E()->DeleteLocalRef(k);
    return v;
}

inline void PutStringArray(jobject b, const char* key, const std::vector<std::u16string>& items)
{
    JNIEnv* env = E();
    jclass sc = Cls("java/lang/String");
    jobjectArray a = env->NewObjectArray((jsize)items.size(), sc, nullptr);
    for (size_t i = 0; i < items.size(); ++i) {
        jstring s = env->NewString((const jchar*)items[i].data(), (jsize)items[i].size());
        env->SetObjectArrayElement(a, (jsize)i, s);
        env->DeleteLocalRef(s);
    }
    jstring k = env->NewStringUTF(key);
    CallVoid(b, "putStringArray", "(Ljava/lang/String;[Ljava/lang/String;)V", k, a);
    env->DeleteLocalRef(k);
    env->DeleteLocalRef(a);
    env->DeleteLocalRef(sc);
}

inline bool Has(jobject b, const char* key)
{
    jstring k = E()->NewStringUTF(key);
    bool v = CallOn(&JNIEnv::CallBooleanMethod, b, "containsKey", "(Ljava/lang/String;)Z", k);
    E()->DeleteLocalRef(k);
    return v;
}

// A Bundle with act, opt and what fill puts, sent; its answer in result. A local reference.
template <typename Fill>
jobject SendAct(int act, int opt, const Fill& fill, int& result)
{
    jobject b = NewBundle();
    PutInt(b, "act", act);
    PutInt(b, "opt", opt);
    fill(b);
    result = SendBundle(b);
    return b;
}

inline jobject SendAct(int act, int opt, std::nullptr_t, int& result)
{
    return SendAct(act, opt, [](jobject) {}, result);
}

// After a test: -Xcheck:jni printed no warning and no exception is pending.
inline void ExpectCleanJni()
{
    std::string out = jvmtest::TakeOutput();
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    NoException();
}

// The string under key as UTF-16; absent: u"<null>".
inline std::u16string GetString16(jobject b, const char* key)
{
    JNIEnv* env = E();
    jstring k = env->NewStringUTF(key);
    jstring s = (jstring)CallOn(&JNIEnv::CallObjectMethod, b, "getString", "(Ljava/lang/String;)Ljava/lang/String;", k);
    env->DeleteLocalRef(k);
    if (!s)
        return u"<null>";
    std::u16string out((size_t)env->GetStringLength(s), u'\0');
    env->GetStringRegion(s, 0, (jsize)out.size(), (jchar*)&out[0]);
    env->DeleteLocalRef(s);
    return out;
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
