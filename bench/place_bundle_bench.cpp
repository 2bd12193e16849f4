// The place list of a keyword answer written into a Bundle by getNewBundle (11010204, kind 11: ten
// rows of names, addresses, uids, extension texts and points) against a plain Java loop that
// builds the same Bundle, both in the same JVM. The bridge runs over the stand-in core, so the
// figure is the bridge's own cost: the export crossing, the rows copied out of the core's record
// and every array and string made through JNI. Printed: both rates and their ratio (goal >= 0.3).
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "AppCoreStandIn.h"
#include "BridgeState.h"
#include "RatioReporter.h"

namespace {

const int kRows = 10;

// The JVM of the run, without -Xcheck:jni: the checks would weigh on every native call and on no
// Java one, so the ratio would measure the checker. The tests run the same paths checked.
JavaVM* g_vm;

JNIEnv* Env()
{
    JNIEnv* env = nullptr;
    return g_vm && g_vm->GetEnv((void**)&env, JNI_VERSION_1_4) == JNI_OK ? env : nullptr;
}

jclass g_jni, g_loop;
jmethodID g_getNewBundle, g_build;
jobjectArray g_names, g_addrs;
jintArray g_xs, g_ys;

jcharArray Units(JNIEnv* env, const std::string& ascii)
{
    jcharArray a = env->NewCharArray((jsize)ascii.size());
    for (size_t i = 0; a && i < ascii.size(); ++i) {
        jchar c = (unsigned char)ascii[i];
        env->SetCharArrayRegion(a, (jsize)i, 1, &c);
    }
    return a;
}

bool Setup()
{
    std::string classPath = std::string("-Djava.class.path=") + ME_HOST_CLASSES;
    JavaVMOption options[1];
    options[0].optionString = (char*)classPath.c_str();
    options[0].extraInfo = nullptr;
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = 1;
    args.options = options;
    args.ignoreUnrecognized = JNI_FALSE;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&g_vm, (void**)&env, &args) != JNI_OK)
        return false;
    for (const tagBridgeExport& e : g_BridgeExports) {
        jclass c = env->FindClass(e.className);
        JNINativeMethod m = {(char*)e.name, (char*)e.signature, e.function};
        if (env->ExceptionCheck() || !c || env->RegisterNatives(c, &m, 1) != 0)
            return false;
        env->DeleteLocalRef(c);
    }
    // Every call is checked for a pending exception, as -Xcheck:jni asks.
    jclass mapClass = env->FindClass("com/zorqa/ZorqaMap/ZorqaMap");
    if (env->ExceptionCheck() || !mapClass)
        return false;
    jmethodID ctor = env->GetMethodID(mapClass, "<init>", "()V");
    jobject map = ctor ? env->NewObject(mapClass, ctor) : nullptr;
    if (env->ExceptionCheck() || !map)
        return false;
    jclass bundleClass = env->FindClass("android/os/Bundle");
    if (env->ExceptionCheck() || !bundleClass)
        return false;
    jmethodID bundleCtor = env->GetMethodID(bundleClass, "<init>", "()V");
    jobject frame = bundleCtor ? env->NewObject(bundleClass, bundleCtor) : nullptr;
    if (env->ExceptionCheck() || !frame)
        return false;
    jmethodID initClass = env->GetMethodID(mapClass, "initClass", "(Landroid/os/Bundle;I)I");
    if (env->ExceptionCheck() || !initClass)
        return false;
    env->CallIntMethod(map, initClass, frame, 0);
    if (env->ExceptionCheck())
        return false;
    jmethodID start = env->GetMethodID(mapClass, "InitMapEngine", "(II)I");
    if (env->ExceptionCheck() || !start)
        return false;
    int started = env->CallIntMethod(map, start, 480, 800);
    if (env->ExceptionCheck() || started != 1)
        return false;
    jclass jni = env->FindClass("com/zorqa/ZorqaMap/AndroidJni");
    if (env->ExceptionCheck() || !jni)
        return false;
    g_jni = (jclass)env->NewGlobalRef(jni);
    g_getNewBundle = env->GetStaticMethodID(g_jni, "getNewBundle", "(III)Landroid/os/Bundle;");
    if (env->ExceptionCheck() || !g_getNewBundle)
        return false;
    jclass loop = env->FindClass("com/zorqa/host/PlaceBundleLoop");
    if (env->ExceptionCheck() || !loop)
        return false;
    g_loop = (jclass)env->NewGlobalRef(loop);
    g_build = env->GetStaticMethodID(g_loop, "build", "([[C[[C[I[II)Landroid/os/Bundle;");
    if (env->ExceptionCheck() || !g_build)
        return false;

    // The same ten places for both: the core's record and the Java loop's input.
    standin::State& s = standin::Get();
    s.view = 1;
    s.poiTotal = 25;
    jclass str = env->FindClass("[C");
    if (env->ExceptionCheck() || !str)
        return false;
    g_names = (jobjectArray)env->NewGlobalRef(env->NewObjectArray(kRows, str, nullptr));
    g_addrs = (jobjectArray)env->NewGlobalRef(env->NewObjectArray(kRows, str, nullptr));
    g_xs = (jintArray)env->NewGlobalRef(env->NewIntArray(kRows));
    g_ys = (jintArray)env->NewGlobalRef(env->NewIntArray(kRows));
    for (int i = 0; i < kRows; ++i) {
        standin::PoiRow row;
        row.name = "place number " + std::to_string(i);
        row.addr = i % 3 == 0 ? "" : "street " + std::to_string(i * 7);
        row.x = 1200000 + i * 10;
        row.y = 400000 + i * 5;
        s.poiRows.push_back(row);
        jcharArray n = Units(env, row.name);
        jcharArray a = Units(env, row.addr);
        if (env->ExceptionCheck())
            return false;
        env->SetObjectArrayElement(g_names, i, n);
        if (env->ExceptionCheck())
            return false;
        env->SetObjectArrayElement(g_addrs, i, a);
        if (env->ExceptionCheck())
            return false;
        env->DeleteLocalRef(n);
        env->DeleteLocalRef(a);
        jint x = row.x, y = row.y;
        env->SetIntArrayRegion(g_xs, i, 1, &x);
        if (env->ExceptionCheck())
            return false;
        env->SetIntArrayRegion(g_ys, i, 1, &y);
        if (env->ExceptionCheck())
            return false;
    }
    return !env->ExceptionCheck();
}

void BM_EnginePlaceList(benchmark::State& state)
{
    JNIEnv* env = Env();
    // The stand-in logs every core call; emptied now and then, the log does not grow through the
    // run and weigh on the engine's side with allocations no phone would make.
    std::vector<std::string>& log = standin::Get().calls;
    size_t round = 0;
    for (auto _ : state) {
        if (++round % 256 == 0)
            log.clear();
        jobject b = env->CallStaticObjectMethod(g_jni, g_getNewBundle, 11010204, 11, 0);
        if (env->ExceptionCheck() || !b)
            state.SkipWithError("no Bundle");
        env->DeleteLocalRef(b);
    }
}
BENCHMARK(BM_EnginePlaceList);

void BM_JavaLoopPlaceList(benchmark::State& state)
{
    JNIEnv* env = Env();
    for (auto _ : state) {
        jobject b = env->CallStaticObjectMethod(g_loop, g_build, g_names, g_addrs, g_xs, g_ys, 25);
        if (env->ExceptionCheck() || !b)
            state.SkipWithError("no Bundle");
        env->DeleteLocalRef(b);
    }
}
BENCHMARK(BM_JavaLoopPlaceList);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!Setup()) {
        fprintf(stderr, "place_bundle_bench: the JVM or the bridge could not be set up\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double engine = reporter.Time("BM_EnginePlaceList"), java = reporter.Time("BM_JavaLoopPlaceList");
    if (engine > 0 && java > 0)
        printf("place list of %d rows: engine %.0f Bundles/s, Java loop %.0f Bundles/s, ratio %.2f (goal >= 0.3)\n",
               kRows, 1e9 / engine, 1e9 / java, java / engine);
    return 0;
}
