// The place list of a keyword answer written into a Bundle by getNewBundle (11010204, kind 11: ten
// rows of names, addresses, uids, extension texts and points) against a plain Java loop that
// builds the same Bundle, both in the same JVM and both timed from Java, in a Java loop of calls as
// the application makes them. The bridge runs over the stand-in core, so the figure is the
// bridge's own cost: the export crossing, the rows copied out of the core's record and every array
// and string made through JNI.
//
// A third run, the JNI floor, makes exactly the calls that such a Bundle needs from native code
// (one new Bundle, the arrays, one string per text, one put per key) with the keys and texts
// ready, and nothing else: no engine, no core. Its rate bounds what any native writer of this
// Bundle can reach through JNI on this JVM: the goal is the engine at 0.75 of the floor's rate or
// more. The three run interleaved over repetitions; medians and ranges are printed.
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

jclass g_jni, g_loop, g_bundle, g_string;
jmethodID g_bundleNew, g_putStringArray, g_putIntArray, g_putString, g_putInt;
// The floor's keys as global references, in the order the engine puts them.
const char* const kStringKeys[10] = {"strkey1", "strkey2", "strkey4", "placename", "placerate", "placeimage",
                                     "placecomment", "price", "tag", "premium_flag"};
const char* const kIntArrayKeys[4] = {"strkey3", "acc_flag", "x", "y"};
const char* const kIntKeys[4] = {"count", "cityid", "gel", "addr"};
jstring g_stringKeys[10], g_intArrayKeys[4], g_intKeys[4], g_placeTypeKey;
std::vector<std::u16string> g_floorNames, g_floorAddrs;
std::vector<jint> g_floorXs, g_floorYs;
jmethodID g_getNewBundle, g_build, g_floor, g_timeEngine, g_timeFloor, g_timeLoop;
jobject JNICALL FloorBundle(JNIEnv* env, jclass);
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
    JNINativeMethod floor = {(char*)"nativeFloor", (char*)"()Landroid/os/Bundle;", (void*)FloorBundle};
    if (env->RegisterNatives(g_loop, &floor, 1) != 0)
        return false;
    g_timeEngine = env->GetStaticMethodID(g_loop, "timeEngine", "(I)J");
    g_timeFloor = env->GetStaticMethodID(g_loop, "timeFloor", "(I)J");
    g_timeLoop = env->GetStaticMethodID(g_loop, "timeLoop", "(I[[C[[C[I[II)J");
    if (env->ExceptionCheck() || !g_timeEngine || !g_timeFloor || !g_timeLoop)
        return false;
    g_floor = env->GetStaticMethodID(g_loop, "nativeFloor", "()Landroid/os/Bundle;");
    if (env->ExceptionCheck() || !g_floor)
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
    // The floor's class, ids, keys and texts.
    jclass bundle = env->FindClass("android/os/Bundle");
    if (env->ExceptionCheck() || !bundle)
        return false;
    g_bundle = (jclass)env->NewGlobalRef(bundle);
    g_string = (jclass)env->NewGlobalRef(env->FindClass("java/lang/String"));
    g_bundleNew = env->GetMethodID(g_bundle, "<init>", "()V");
    g_putStringArray = env->GetMethodID(g_bundle, "putStringArray", "(Ljava/lang/String;[Ljava/lang/String;)V");
    g_putIntArray = env->GetMethodID(g_bundle, "putIntArray", "(Ljava/lang/String;[I)V");
    g_putString = env->GetMethodID(g_bundle, "putString", "(Ljava/lang/String;Ljava/lang/String;)V");
    g_putInt = env->GetMethodID(g_bundle, "putInt", "(Ljava/lang/String;I)V");
    if (env->ExceptionCheck() || !g_string || !g_bundleNew || !g_putStringArray || !g_putIntArray || !g_putString ||
        !g_putInt)
        return false;
    auto key = [env](const char* k) { return (jstring)env->NewGlobalRef(env->NewStringUTF(k)); };
    for (int i = 0; i < 10; ++i)
        g_stringKeys[i] = key(kStringKeys[i]);
    for (int i = 0; i < 4; ++i) {
        g_intArrayKeys[i] = key(kIntArrayKeys[i]);
        g_intKeys[i] = key(kIntKeys[i]);
    }
    g_placeTypeKey = key("placetype");
    for (const standin::PoiRow& row : s.poiRows) {
        g_floorNames.emplace_back(row.name.begin(), row.name.end());
        g_floorAddrs.emplace_back(row.addr.begin(), row.addr.end());
        g_floorXs.push_back(row.x);
        g_floorYs.push_back(row.y);
    }
    return !env->ExceptionCheck();
}

// Each iteration is one Java loop of kBatch Bundles, timed by Java itself.
const int kBatch = 256;

void TimedFromJava(benchmark::State& state, jlong (*run)(JNIEnv*))
{
    JNIEnv* env = Env();
    for (auto _ : state) {
        // The stand-in logs every core call; emptied between loops, the log does not grow through
        // the run and weigh on the engine's side with allocations no phone would make.
        standin::Get().calls.clear();
        jlong nanos = run(env);
        if (env->ExceptionCheck() || nanos < 0) {
            env->ExceptionClear();
            state.SkipWithError("no Bundle");
            return;
        }
        state.SetIterationTime((double)nanos / 1e9);
    }
}

void BM_EnginePlaceList(benchmark::State& state)
{
    TimedFromJava(state, [](JNIEnv* env) { return env->CallStaticLongMethod(g_loop, g_timeEngine, kBatch); });
}
BENCHMARK(BM_EnginePlaceList)->UseManualTime()->Unit(benchmark::kMicrosecond);  // per loop of kBatch

void BM_JavaLoopPlaceList(benchmark::State& state)
{
    TimedFromJava(state, [](JNIEnv* env) {
        return env->CallStaticLongMethod(g_loop, g_timeLoop, kBatch, g_names, g_addrs, g_xs, g_ys, 25);
    });
}
BENCHMARK(BM_JavaLoopPlaceList)->UseManualTime()->Unit(benchmark::kMicrosecond);  // per loop of kBatch

// The floor: the Bundle of the engine's place list made by the fewest JNI calls that can make it,
// as a native method that Java calls, like getNewBundle.
jobject JNICALL FloorBundle(JNIEnv* env, jclass)
{
    jobject b = env->NewObject(g_bundle, g_bundleNew);
    if (!b)
        return nullptr;
    for (int k = 0; k < 10; ++k) {
        jobjectArray a = env->NewObjectArray(kRows, g_string, nullptr);
        const std::vector<std::u16string>* texts = k == 0 ? &g_floorNames : k == 1 ? &g_floorAddrs : nullptr;
        for (int i = 0; texts && i < kRows; ++i) {
            const std::u16string& t = (*texts)[i];
            if (t.empty())
                continue;
            jstring s = env->NewString((const jchar*)t.data(), (jsize)t.size());
            env->SetObjectArrayElement(a, i, s);
            env->DeleteLocalRef(s);
        }
        env->CallVoidMethod(b, g_putStringArray, g_stringKeys[k], a);
        env->DeleteLocalRef(a);
    }
    const jint none[kRows] = {};
    const jint* values[4] = {none, none, g_floorXs.data(), g_floorYs.data()};
    for (int k = 0; k < 4; ++k) {
        jintArray a = env->NewIntArray(kRows);
        env->SetIntArrayRegion(a, 0, kRows, values[k]);
        env->CallVoidMethod(b, g_putIntArray, g_intArrayKeys[k], a);
        env->DeleteLocalRef(a);
    }
    jstring empty = env->NewString((const jchar*)u"", 0);
    env->CallVoidMethod(b, g_putString, g_placeTypeKey, empty);
    env->DeleteLocalRef(empty);
    const jint ints[4] = {25, 0, 0, 0};
    for (int k = 0; k < 4; ++k)
        env->CallVoidMethod(b, g_putInt, g_intKeys[k], ints[k]);
    return env->ExceptionCheck() ? nullptr : b;
}

void BM_JniFloorPlaceList(benchmark::State& state)
{
    TimedFromJava(state, [](JNIEnv* env) { return env->CallStaticLongMethod(g_loop, g_timeFloor, kBatch); });
}
BENCHMARK(BM_JniFloorPlaceList)->UseManualTime()->Unit(benchmark::kMicrosecond);  // per loop of kBatch

}  // namespace

int main(int argc, char** argv)
{
    if (!Setup()) {
        fprintf(stderr, "place_bundle_bench: the JVM or the bridge could not be set up\n");
        return 1;
    }
    InitializeInterleaved(argc, argv, 9, "0.3");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Failed())
        return 1;
    const char* engine = "BM_EnginePlaceList/manual_time";
    const char* java = "BM_JavaLoopPlaceList/manual_time";
    const char* floor = "BM_JniFloorPlaceList/manual_time";
    printf("\nplace list of %d rows, timed from Java: engine %.0f, JNI floor %.0f, Java loop %.0f Bundles/s (medians)\n",
           kRows, kBatch * 1e6 / reporter.MedianTime(engine), kBatch * 1e6 / reporter.MedianTime(floor),
           kBatch * 1e6 / reporter.MedianTime(java));
    printf("rate, engine / reference (reference time over engine time):\n");
    reporter.PrintRatio("engine / JNI floor (goal at least 0.75)", floor, engine);
    reporter.PrintRatio("engine / Java loop", java, engine);
    reporter.PrintRatio("JNI floor / Java loop", java, floor);
    return 0;
}
