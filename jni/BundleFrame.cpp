/*
 * Moves values between native code and an Android Bundle through JNI. BundleFrameInit must succeed
 * first: it takes the class from a sample Bundle and resolves the method ids that the getters, the
 * putters, BundleNew and BundleClear share as globals. A get or put then makes a Java key, calls
 * the Bundle method, clears a pending exception and drops its local references. Failures therefore
 * come back as 0, an empty value, false or a skipped put, and not as an exception left pending for
 * the next JNI call.
 */
#include "BundleFrame.h"

#include <string.h>

#include <utility>
#include <vector>

// Both are global references, so they stay valid after the native call that made them returns.
// BundleFrameInit owns them and releases the old pair when it is called again.
jobject g_BundleObject = nullptr;
jclass g_BundleClass = nullptr;

// The ids stay null until BundleFrameInit fills them through kMethods. Usable tests for that null,
// so a get or put before the start does nothing.
jmethodID Bundle_BundleFunc = nullptr;
jmethodID Bundle_getIntFunc = nullptr;
jmethodID Bundle_putIntFunc = nullptr;
jmethodID Bundle_getDoubleFunc = nullptr;
jmethodID Bundle_putDoubleFunc = nullptr;
jmethodID Bundle_getStringFunc = nullptr;
jmethodID Bundle_putStringFunc = nullptr;
jmethodID Bundle_getStringArrayFunc = nullptr;
jmethodID Bundle_putStringArrayFunc = nullptr;
jmethodID Bundle_putByteArrayFunc = nullptr;
jmethodID Bundle_getByteArrayFunc = nullptr;
jmethodID Bundle_getIntArrayFunc = nullptr;
jmethodID Bundle_putIntArrayFunc = nullptr;
jmethodID Bundle_putFloatArrayFunc = nullptr;
jmethodID Bundle_putDoubleArrayFunc = nullptr;
jmethodID Bundle_clearFunc = nullptr;
jmethodID Bundle_putLongFunc = nullptr;
jmethodID Bundle_getLongFunc = nullptr;
jmethodID Bundle_putBundleFunc = nullptr;
jmethodID Bundle_getBundleFunc = nullptr;

namespace {

// id points at the global to fill, which lets one loop resolve the whole table.
struct MethodEntry {
    jmethodID* id;
    const char* name;
    const char* signature;
};

// The signatures are JNI descriptors and must match the Java methods exactly:
// "(Ljava/lang/String;I)V" takes a String and an int and returns nothing. A single entry that
// cannot be found makes BundleFrameInit return 0, so a new row must name a method that the class
// really has.
const MethodEntry kMethods[] = {
    {&Bundle_BundleFunc, "<init>", "()V"},
    {&Bundle_getIntFunc, "getInt", "(Ljava/lang/String;)I"},
    {&Bundle_putIntFunc, "putInt", "(Ljava/lang/String;I)V"},
    {&Bundle_getDoubleFunc, "getDouble", "(Ljava/lang/String;)D"},
    {&Bundle_putDoubleFunc, "putDouble", "(Ljava/lang/String;D)V"},
    {&Bundle_getStringFunc, "getString", "(Ljava/lang/String;)Ljava/lang/String;"},
    {&Bundle_putStringFunc, "putString", "(Ljava/lang/String;Ljava/lang/String;)V"},
    {&Bundle_getStringArrayFunc, "getStringArray", "(Ljava/lang/String;)[Ljava/lang/String;"},
    {&Bundle_putStringArrayFunc, "putStringArray", "(Ljava/lang/String;[Ljava/lang/String;)V"},
    {&Bundle_putByteArrayFunc, "putByteArray", "(Ljava/lang/String;[B)V"},
    {&Bundle_getByteArrayFunc, "getByteArray", "(Ljava/lang/String;)[B"},
    {&Bundle_getIntArrayFunc, "getIntArray", "(Ljava/lang/String;)[I"},
    {&Bundle_putIntArrayFunc, "putIntArray", "(Ljava/lang/String;[I)V"},
    {&Bundle_putFloatArrayFunc, "putFloatArray", "(Ljava/lang/String;[F)V"},
    {&Bundle_putDoubleArrayFunc, "putDoubleArray", "(Ljava/lang/String;[D)V"},
    {&Bundle_clearFunc, "clear", "()V"},
    {&Bundle_putLongFunc, "putLong", "(Ljava/lang/String;J)V"},
    {&Bundle_getLongFunc, "getLong", "(Ljava/lang/String;)J"},
    {&Bundle_putBundleFunc, "putBundle", "(Ljava/lang/String;Landroid/os/Bundle;)V"},
    {&Bundle_getBundleFunc, "getBundle", "(Ljava/lang/String;)Landroid/os/Bundle;"},
};

// The key as a Java string, or null (then the call is skipped).
jstring Key(JNIEnv* env, const char* key)
{
    // The result is a new local reference that the caller deletes. NewStringUTF expects modified
    // UTF-8, which plain ASCII keys satisfy.
    jstring k = env->NewStringUTF(key);
    if (!k)
        BundleClearException(env);
    return k;
}

// Calling through a null object or a null method id would crash the VM, so the getters and putters
// ask here before they make a key.
bool Usable(JNIEnv* env, jobject bundle, jmethodID id)
{
    return env && bundle && id;
}

}  // namespace

// Returns true when an exception was pending, which tells the caller that the result of the JNI
// call just made must not be used. Few JNI functions may be called while an exception is pending,
// so this comes straight after a call that can throw.
bool BundleClearException(JNIEnv* env)
{
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionClear();
    return true;
}

namespace {

// The cached keys: the literal each was asked by and its global reference.
std::vector<std::pair<const char*, jstring>> g_keys;

// Global references are not freed by the VM when a native call returns; without this loop they
// would leak at each new BundleFrameInit.
void FreeKeys(JNIEnv* env)
{
    for (const auto& k : g_keys)
        env->DeleteGlobalRef(k.second);
    g_keys.clear();
}

}  // namespace

// The returned reference belongs to the cache: callers must not delete it, and it becomes invalid
// at the next BundleFrameInit. The cache keeps the key pointer itself and not a copy, so the key
// must be a literal or other text that outlives the cache.
jstring BundleCachedKey(JNIEnv* env, const char* key)
{
    // The same literal is asked for again and again: its address finds it without comparing text.
    for (const auto& k : g_keys)
        if (k.first == key)
            return k.second;
    // Equal text can sit at another address, for instance the same literal in two source files.
    // Comparing the text then finds the existing entry, so one key does not take two global
    // references.
    for (const auto& k : g_keys)
        if (strcmp(k.first, key) == 0)
            return k.second;
    jstring local = env->NewStringUTF(key);
    if (!local) {
        BundleClearException(env);
        return nullptr;
    }
    // The local reference dies with the current native call, so only the global one can be cached.
    // If it cannot be made, nothing is stored and a later call tries again.
    jstring global = (jstring)env->NewGlobalRef(local);
    env->DeleteLocalRef(local);
    if (global)
        g_keys.emplace_back(key, global);
    return global;
}

// Returns 1 when the class and the whole method table were resolved, otherwise 0. A null bundle
// releases what was held and returns 0. It replaces shared globals without a lock, so no other
// thread may be using the frame meanwhile.
int BundleFrameInit(JNIEnv* env, jobject bundle)
{
    FreeKeys(env);
    jobject ref = bundle ? env->NewGlobalRef(bundle) : nullptr;
    jclass cls = nullptr;
    if (ref) {
        jclass local = env->GetObjectClass(ref);
        if (local) {
            cls = (jclass)env->NewGlobalRef(local);
            env->DeleteLocalRef(local);
        }
    }
    // A failure above may have left an exception pending, and GetMethodID below must not run with
    // one.
    BundleClearException(env);
    // The old references go only after the new ones exist, so passing g_BundleObject itself as the
    // bundle works.
    if (g_BundleObject)
        env->DeleteGlobalRef(g_BundleObject);
    if (g_BundleClass)
        env->DeleteGlobalRef(g_BundleClass);
    g_BundleObject = ref;
    g_BundleClass = cls;
    if (!cls)
        return 0;
    for (const MethodEntry& m : kMethods) {
        jmethodID id = env->GetMethodID(cls, m.name, m.signature);
        // GetMethodID throws NoSuchMethodError for a missing method. The loop stops there: ids
        // before this row are already stored, those after it keep their former value.
        if (!id) {
            BundleClearException(env);
            return 0;
        }
        *m.id = id;
    }
    return 1;
}

// Returns a local reference owned by the caller, or null when the frame has no class or
// constructor id, or when the constructor throws.
jobject BundleNew(JNIEnv* env)
{
    if (!g_BundleClass || !Bundle_BundleFunc)
        return nullptr;
    jobject b = env->NewObject(g_BundleClass, Bundle_BundleFunc);
    if (BundleClearException(env)) {
        if (b)
            env->DeleteLocalRef(b);
        return nullptr;
    }
    return b;
}

jstring BundleNewString(JNIEnv* env, const CVString& text)
{
    // The units are read in place: a copy of the text would cost an allocation per string.
    static const jchar kNoUnits[1] = {0};
    // A CVString without a buffer can convert to a null pointer; kNoUnits then gives NewString a
    // valid address to read its units from.
    const unsigned short* own = text;
    const jchar* units = own ? (const jchar*)own : kNoUnits;
    jstring s = env->NewString(units, (jsize)text.GetLength());
    if (!s)
        BundleClearException(env);
    return s;
}

// Defines a getter for one number type. A missing key gives 0, as the Bundle's own getter does, so
// the caller cannot tell it from a stored 0. After an exception the returned value is undefined
// and is replaced by 0 before it is handed on.
#define ME_BUNDLE_GET(Name, JType, Call, Id)                                  \
    JType BundleGet##Name(JNIEnv* env, jobject bundle, const char* key)      \
    {                                                                         \
        if (!Usable(env, bundle, Id))                                         \
            return 0;                                                         \
        jstring k = Key(env, key);                                            \
        if (!k)                                                               \
            return 0;                                                         \
        JType v = env->Call(bundle, Id, k);                                   \
        if (BundleClearException(env))                                        \
            v = 0;                                                            \
        env->DeleteLocalRef(k);                                               \
        return v;                                                             \
    }

// The first line expands to BundleGetInt, which calls CallIntMethod with Bundle_getIntFunc. The
// Call function must fit the return type in the method's signature, since JNI does not check it.
ME_BUNDLE_GET(Int, jint, CallIntMethod, Bundle_getIntFunc)
ME_BUNDLE_GET(Double, jdouble, CallDoubleMethod, Bundle_getDoubleFunc)
ME_BUNDLE_GET(Long, jlong, CallLongMethod, Bundle_getLongFunc)

#define ME_BUNDLE_PUT(Name, JType, Id)                                               \
    void BundlePut##Name(JNIEnv* env, jobject bundle, const char* key, JType value) \
    {                                                                                \
        if (!Usable(env, bundle, Id))                                                \
            return;                                                                  \
        jstring k = Key(env, key);                                                   \
        if (!k)                                                                      \
            return;                                                                  \
        env->CallVoidMethod(bundle, Id, k, value);                                   \
        BundleClearException(env);                                                   \
        env->DeleteLocalRef(k);                                                      \
    }

ME_BUNDLE_PUT(Int, jint, Bundle_putIntFunc)
ME_BUNDLE_PUT(Double, jdouble, Bundle_putDoubleFunc)
ME_BUNDLE_PUT(Long, jlong, Bundle_putLongFunc)

namespace {

// The units of a Java string (up to its first zero unit, as every engine text ends there).
bool StringText(JNIEnv* env, jstring s, CVString& out)
{
    jsize n = env->GetStringLength(s);
    // One unit more than the string holds, left at zero: GetStringRegion writes no terminator, and
    // CVString needs one to find the end. "abc" takes four units.
    std::vector<unsigned short> units((size_t)n + 1, 0);
    env->GetStringRegion(s, 0, n, (jchar*)units.data());
    if (BundleClearException(env))
        return false;
    out = CVString(units.data());
    return true;
}

}  // namespace

// True means a string was present, even an empty one; false means absent, null or failed, with out
// left empty. Callers that must tell "" from a missing key use this and not BundleGetString.
bool BundleGetStringIf(JNIEnv* env, jobject bundle, const char* key, CVString& out)
{
    out.Empty();
    if (!Usable(env, bundle, Bundle_getStringFunc))
        return false;
    jstring k = Key(env, key);
    if (!k)
        return false;
    jstring s = (jstring)env->CallObjectMethod(bundle, Bundle_getStringFunc, k);
    if (BundleClearException(env))
        s = nullptr;
    env->DeleteLocalRef(k);
    if (!s)
        return false;
    bool ok = StringText(env, s, out);
    env->DeleteLocalRef(s);
    return ok;
}

CVString BundleGetString(JNIEnv* env, jobject bundle, const char* key)
{
    CVString out;
    BundleGetStringIf(env, bundle, key, out);
    return out;
}

// A null element becomes an empty text, so indexes in out match those of the Java array. If one
// element cannot be read, the whole list is dropped and the result is false; an empty array gives
// true with no elements.
bool BundleGetStringArray(JNIEnv* env, jobject bundle, const char* key, std::vector<CVString>& out)
{
    out.clear();
    if (!Usable(env, bundle, Bundle_getStringArrayFunc))
        return false;
    jstring k = Key(env, key);
    if (!k)
        return false;
    jobjectArray a = (jobjectArray)env->CallObjectMethod(bundle, Bundle_getStringArrayFunc, k);
    if (BundleClearException(env))
        a = nullptr;
    env->DeleteLocalRef(k);
    if (!a)
        return false;
    jsize n = env->GetArrayLength(a);
    bool ok = true;
    for (jsize i = 0; i < n && ok; ++i) {
        jstring s = (jstring)env->GetObjectArrayElement(a, i);
        if (BundleClearException(env)) {
            ok = false;
            break;
        }
        CVString text;
        if (s) {
            ok = StringText(env, s, text);
            // Released inside the loop, because local references otherwise pile up until the
            // native call returns and a long array could fill the VM's table.
            env->DeleteLocalRef(s);
        }
        out.push_back(text);
    }
    if (!ok)
        out.clear();
    env->DeleteLocalRef(a);
    return ok;
}

bool BundleGetByteArray(JNIEnv* env, jobject bundle, const char* key, std::vector<unsigned char>& out)
{
    out.clear();
    if (!Usable(env, bundle, Bundle_getByteArrayFunc))
        return false;
    jstring k = Key(env, key);
    if (!k)
        return false;
    jbyteArray a = (jbyteArray)env->CallObjectMethod(bundle, Bundle_getByteArrayFunc, k);
    if (BundleClearException(env))
        a = nullptr;
    env->DeleteLocalRef(k);
    if (!a)
        return false;
    out.resize((size_t)env->GetArrayLength(a));
    // An empty array skips the copy and still returns true, which keeps it apart from a missing
    // key.
    if (!out.empty())
        env->GetByteArrayRegion(a, 0, (jsize)out.size(), (jbyte*)out.data());
    bool ok = !BundleClearException(env);
    if (!ok)
        out.clear();
    env->DeleteLocalRef(a);
    return ok;
}

void BundlePutString(JNIEnv* env, jobject bundle, const char* key, const CVString& value)
{
    if (!Usable(env, bundle, Bundle_putStringFunc))
        return;
    jstring k = Key(env, key);
    if (!k)
        return;
    jstring v = BundleNewString(env, value);
    // When the Java string cannot be made the put is skipped, so an older value under the key
    // stays.
    if (v) {
        env->CallVoidMethod(bundle, Bundle_putStringFunc, k, v);
        BundleClearException(env);
        env->DeleteLocalRef(v);
    }
    env->DeleteLocalRef(k);
}

// items must hold at least count texts. A count of 0 puts an empty array, a negative one puts
// nothing.
void BundlePutStringArray(JNIEnv* env, jobject bundle, const char* key, const CVString* items,
                          int count)
{
    if (!Usable(env, bundle, Bundle_putStringArrayFunc) || count < 0)
        return;
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass) {
        BundleClearException(env);
        return;
    }
    jobjectArray array = env->NewObjectArray((jsize)count, stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
    if (!array) {
        BundleClearException(env);
        return;
    }
    for (int i = 0; i < count; ++i) {
        jstring s = BundleNewString(env, items[i]);
        // The array was created filled with null, so a text that fails leaves its slot null and
        // the others keep their places: with the second of three failing, Java sees first, null,
        // third.
        if (!s)
            continue;
        env->SetObjectArrayElement(array, (jsize)i, s);
        BundleClearException(env);
        env->DeleteLocalRef(s);
    }
    jstring k = Key(env, key);
    if (k) {
        env->CallVoidMethod(bundle, Bundle_putStringArrayFunc, k, array);
        BundleClearException(env);
        env->DeleteLocalRef(k);
    }
    env->DeleteLocalRef(array);
}

void BundlePutIntArray(JNIEnv* env, jobject bundle, const char* key, const jint* values, int count)
{
    if (!Usable(env, bundle, Bundle_putIntArrayFunc) || count < 0)
        return;
    jintArray array = env->NewIntArray((jsize)count);
    if (!array) {
        BundleClearException(env);
        return;
    }
    if (count > 0)
        env->SetIntArrayRegion(array, 0, (jsize)count, values);
    jstring k = Key(env, key);
    if (k && !BundleClearException(env)) {
        env->CallVoidMethod(bundle, Bundle_putIntArrayFunc, k, array);
        BundleClearException(env);
    }
    // Separate from the put above, since the key may exist although the put was skipped.
    if (k)
        env->DeleteLocalRef(k);
    env->DeleteLocalRef(array);
}

// The child stays the caller's: its local reference is not deleted here. A null child puts
// nothing.
void BundlePutBundle(JNIEnv* env, jobject bundle, const char* key, jobject child)
{
    if (!Usable(env, bundle, Bundle_putBundleFunc) || !child)
        return;
    jstring k = Key(env, key);
    if (!k)
        return;
    env->CallVoidMethod(bundle, Bundle_putBundleFunc, k, child);
    BundleClearException(env);
    env->DeleteLocalRef(k);
}

// Removes all keys, including those the caller sent, so values still needed must be read before
// this call.
void BundleClear(JNIEnv* env, jobject bundle)
{
    if (!Usable(env, bundle, Bundle_clearFunc))
        return;
    env->CallVoidMethod(bundle, Bundle_clearFunc);
    BundleClearException(env);
}
