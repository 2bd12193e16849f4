// The Bundle's keys into plain values and the core's puts back (see BundleValues.h).
#include "BundleValues.h"

#include "BundleFrame.h"

namespace {

// Puts a made array under key with the put method, then frees both local references.
void PutArray(JNIEnv* env, jobject bundle, jmethodID put, const std::string& key, jobject array)
{
    // A failed allocation leaves a null array and a pending Java exception, which must be cleared
    // because most JNI calls, such as those of the next put, are illegal while one is pending.
    if (!array) {
        BundleClearException(env);
        return;
    }
    jstring k = env->NewStringUTF(key.c_str());
    if (k && put) {
        env->CallVoidMethod(bundle, put, k, array);
    }
    BundleClearException(env);
    if (k)
        env->DeleteLocalRef(k);
    env->DeleteLocalRef(array);
}

// Builds a String[] as long as p.texts, so each text keeps its index even when a neighbour has no
// value. The local reference returned is freed by PutArray, which also accepts the null of a
// failure.
jobject Strings(JNIEnv* env, const tagBridgeValues::Put& p)
{
    jclass stringClass = BundleStringClass(env);
    if (!stringClass)
        return nullptr;
    jobjectArray array = env->NewObjectArray((jsize)p.texts.size(), stringClass, nullptr);
    if (!array)
        return nullptr;
    for (size_t i = 0; i < p.texts.size(); ++i) {
        // p.set may be shorter than p.texts, and an index past its end counts as not set: with
        // three texts and set holding 1, 0, only element 0 gets a string.
        if (i >= p.set.size() || !p.set[i])
            continue;  // the element stays null
        jstring s = BundleNewString(env, p.texts[i]);
        if (!s)
            continue;
        env->SetObjectArrayElement(array, (jsize)i, s);
        BundleClearException(env);
        // Freed on each turn, so a long array does not pile up local references until the native
        // call returns.
        env->DeleteLocalRef(s);
    }
    return array;
}

}  // namespace

jclass BundleStringClass(JNIEnv* env)
{
    // The initializer runs on the first call only, and its result, null included, serves the later
    // ones. A global reference is needed because a local one dies when the native call that made
    // it returns.
    static jclass cached = [env]() -> jclass {
        jclass local = env->FindClass("java/lang/String");
        if (!local) {
            BundleClearException(env);
            return nullptr;
        }
        jclass global = (jclass)env->NewGlobalRef(local);
        env->DeleteLocalRef(local);
        return global;
    }();
    return cached;
}

void BundleReadValues(JNIEnv* env, jobject bundle, const char* const* intKeys, const char* const* textKeys,
                      tagBridgeValues& out)
{
    for (const char* const* k = intKeys; k && *k; ++k)
        out.ints[*k] = BundleGetInt(env, bundle, *k);
    for (const char* const* k = textKeys; k && *k; ++k) {
        if (!env || !bundle || !Bundle_getStringFunc)
            break;
        jstring key = env->NewStringUTF(*k);
        if (!key) {
            BundleClearException(env);
            continue;
        }
        // BundleGetString gives empty text for an absent key too, so the key is probed here first,
        // and only a non-null object sets present.
        jobject s = env->CallObjectMethod(bundle, Bundle_getStringFunc, key);
        if (BundleClearException(env))
            s = nullptr;
        env->DeleteLocalRef(key);
        // An absent text reads as "" (present stays unset), so no caller meets a null name.
        out.texts[*k] = s ? BundleGetString(env, bundle, *k) : CVString();
        if (s) {
            out.present[*k] = 1;
            env->DeleteLocalRef(s);
        }
    }
}

// Calls itself for a nested Bundle, so p.child may hold children of its own. A put that cannot be
// made is skipped and the ones after it still follow.
void BundleWriteValues(JNIEnv* env, jobject bundle, const tagBridgeValues& values)
{
    if (!env || !bundle)
        return;
    for (const tagBridgeValues::Put& p : values.puts) {
        const char* key = p.key.c_str();
        switch (p.kind) {
        case tagBridgeValues::INT: BundlePutInt(env, bundle, key, (jint)p.number); break;
        case tagBridgeValues::LONG: BundlePutLong(env, bundle, key, (jlong)p.number); break;
        case tagBridgeValues::DOUBLE: BundlePutDouble(env, bundle, key, p.real); break;
        case tagBridgeValues::STRING: BundlePutString(env, bundle, key, p.text); break;
        case tagBridgeValues::STRINGS:
            // The id is tested before Strings runs, so no array is built that could not be put.
            if (Bundle_putStringArrayFunc)
                PutArray(env, bundle, Bundle_putStringArrayFunc, p.key, Strings(env, p));
            break;
        case tagBridgeValues::INTS:
            BundlePutIntArray(env, bundle, key, (const jint*)p.numbers.data(), (int)p.numbers.size());
            break;
        case tagBridgeValues::DOUBLES: {
            if (!Bundle_putDoubleArrayFunc)
                break;
            jdoubleArray a = env->NewDoubleArray((jsize)p.reals.size());
            // An empty vector skips the copy but not the put, so Java finds an array of length 0
            // under the key.
            if (a && !p.reals.empty())
                env->SetDoubleArrayRegion(a, 0, (jsize)p.reals.size(), p.reals.data());
            PutArray(env, bundle, Bundle_putDoubleArrayFunc, p.key, a);
            break;
        }
        case tagBridgeValues::BYTES: {
            if (!Bundle_putByteArrayFunc)
                break;
            jbyteArray a = env->NewByteArray((jsize)p.bytes.size());
            if (a && !p.bytes.empty())
                env->SetByteArrayRegion(a, 0, (jsize)p.bytes.size(), (const jbyte*)p.bytes.data());
            PutArray(env, bundle, Bundle_putByteArrayFunc, p.key, a);
            break;
        }
        case tagBridgeValues::BUNDLE: {
            if (!p.child)
                break;
            jobject child = BundleNew(env);
            if (!child)
                break;
            BundleWriteValues(env, child, *p.child);
            BundlePutBundle(env, bundle, key, child);
            env->DeleteLocalRef(child);
            break;
        }
        }
    }
}
