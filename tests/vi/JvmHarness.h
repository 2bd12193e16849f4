// The process's one real JVM for native tests: created on first use with -Xcheck:jni and the
// stand-in Java classes on the class path. Everything the JVM prints (its JNI check warnings
// included) goes through a hook into a buffer, so that a test can fail on any JNI warning.
#ifndef TESTS_VI_JVMHARNESS_H
#define TESTS_VI_JVMHARNESS_H

#include <jni.h>
#include <stdarg.h>
#include <stdio.h>

#include <mutex>
#include <string>
#include <vector>

#ifndef ME_HOST_CLASSES
#error "ME_HOST_CLASSES must name the class folder of the stand-in Java side"
#endif

namespace jvmtest {

inline std::mutex& OutputLock()
{
    static std::mutex m;
    return m;
}

inline std::string& Output()
{
    static std::string s;
    return s;
}

extern "C" inline jint JNICALL CaptureJvmOutput(FILE* stream, const char* format, va_list args)
{
    char buf[4096];
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(buf, sizeof(buf), format, copy);
    va_end(copy);
    if (n > 0) {
        std::lock_guard<std::mutex> hold(OutputLock());
        Output().append(buf, (size_t)n < sizeof(buf) ? (size_t)n : sizeof(buf) - 1);
    }
    return vfprintf(stream, format, args);
}

// What the JVM printed since the last call.
inline std::string TakeOutput()
{
    std::lock_guard<std::mutex> hold(OutputLock());
    std::string s;
    s.swap(Output());
    return s;
}

inline JavaVM* Vm()
{
    static JavaVM* vm = [] {
        static std::string classPath = std::string("-Djava.class.path=") + ME_HOST_CLASSES;
        JavaVMOption options[3];
        options[0].optionString = (char*)classPath.c_str();
        options[0].extraInfo = nullptr;
        options[1].optionString = (char*)"-Xcheck:jni";
        options[1].extraInfo = nullptr;
        options[2].optionString = (char*)"vfprintf";
        options[2].extraInfo = (void*)&CaptureJvmOutput;
        JavaVMInitArgs args;
        args.version = JNI_VERSION_1_8;
        args.nOptions = 3;
        args.options = options;
        args.ignoreUnrecognized = JNI_FALSE;
        JavaVM* created = nullptr;
        JNIEnv* env = nullptr;
        if (JNI_CreateJavaVM(&created, (void**)&env, &args) != JNI_OK)
            return (JavaVM*)nullptr;
        return created;
    }();
    return vm;
}

// The calling thread's environment (the thread that created the JVM is attached for good).
inline JNIEnv* Env()
{
    JNIEnv* env = nullptr;
    if (!Vm() || Vm()->GetEnv((void**)&env, JNI_VERSION_1_4) != JNI_OK)
        return nullptr;
    return env;
}

inline bool IsAttached()
{
    JNIEnv* env = nullptr;
    return Vm()->GetEnv((void**)&env, JNI_VERSION_1_4) == JNI_OK;
}

// Calls a static void method (String, String) or (String) of a class, for the host's settings.
inline void SetSetting(const char* key, const char* utf8Value)
{
    JNIEnv* env = Env();
    jclass cls = env->FindClass("com/zorqa/host/HostSettings");
    jmethodID set = env->GetStaticMethodID(cls, "set", "(Ljava/lang/String;Ljava/lang/String;)V");
    jstring k = env->NewStringUTF(key);
    jstring v = utf8Value ? env->NewStringUTF(utf8Value) : nullptr;
    env->CallStaticVoidMethod(cls, set, k, v);
    env->ExceptionCheck();
    if (v)
        env->DeleteLocalRef(v);
    env->DeleteLocalRef(k);
    env->DeleteLocalRef(cls);
}

inline void ClearSettings()
{
    JNIEnv* env = Env();
    jclass cls = env->FindClass("com/zorqa/host/HostSettings");
    jmethodID clear = env->GetStaticMethodID(cls, "clear", "()V");
    env->CallStaticVoidMethod(cls, clear);
    env->ExceptionCheck();
    env->DeleteLocalRef(cls);
}

// A new com.zorqa.ZorqaMap.ZorqaMap (the application's object, which receives the engine's calls
// into Java) as a global reference; null when the JVM refuses a step. Tests whose engine posts no
// message back through the host's looper take it as it is.
inline jobject NewAppObject()
{
    JNIEnv* env = Env();
    jclass cls = env ? env->FindClass("com/zorqa/ZorqaMap/ZorqaMap") : nullptr;
    if (!cls)
        return nullptr;
    jobject obj = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
    env->DeleteLocalRef(cls);
    if (!obj)
        return nullptr;
    jobject global = env->NewGlobalRef(obj);
    env->DeleteLocalRef(obj);
    return global;
}

// The host object that receives the engine's calls: the application's object (NewAppObject),
// after `msgMapProc` is registered as AndroidJni's static MsgMapProc, through which the host's
// looper hands engine messages back. Null when the JVM refuses a step.
typedef jint(JNICALL* MsgMapProcFn)(JNIEnv*, jclass, jint, jint, jint, jint);
inline jobject NewHostObject(MsgMapProcFn msgMapProc)
{
    JNIEnv* env = Env();
    if (!env)
        return nullptr;
    jclass bridge = env->FindClass("com/zorqa/ZorqaMap/AndroidJni");
    if (!bridge)
        return nullptr;
    JNINativeMethod native = {(char*)"MsgMapProc", (char*)"(IIII)I", (void*)msgMapProc};
    jint registered = env->RegisterNatives(bridge, &native, 1);
    env->DeleteLocalRef(bridge);
    return registered == 0 ? NewAppObject() : nullptr;
}

// One recorded call into the Java side: time (System.nanoTime), thread name, method, arguments.
struct Record {
    long long nanos;
    std::string thread;
    std::string method;
    std::vector<std::string> args;
};

inline std::vector<Record> DrainRecords()
{
    JNIEnv* env = Env();
    jclass cls = env->FindClass("com/zorqa/host/Recorder");
    jmethodID drain = env->GetStaticMethodID(cls, "drain", "()[Ljava/lang/String;");
    jobjectArray lines = (jobjectArray)env->CallStaticObjectMethod(cls, drain);
    env->ExceptionCheck();
    std::vector<Record> out;
    jsize n = lines ? env->GetArrayLength(lines) : 0;
    for (jsize i = 0; i < n; ++i) {
        jstring s = (jstring)env->GetObjectArrayElement(lines, i);
        const char* utf = env->GetStringUTFChars(s, nullptr);
        std::string line(utf);
        env->ReleaseStringUTFChars(s, utf);
        env->DeleteLocalRef(s);
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
            size_t bar = line.find('|', start);
            parts.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        Record r;
        r.nanos = std::stoll(parts[0]);
        r.thread = parts[1];
        r.method = parts[2];
        r.args.assign(parts.begin() + 3, parts.end());
        out.push_back(r);
    }
    if (lines)
        env->DeleteLocalRef(lines);
    env->DeleteLocalRef(cls);
    return out;
}

} // namespace jvmtest

#endif
