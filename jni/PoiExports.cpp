// The place-search action (act 11010203) and the place result list (getNewBundle 11010204 of kinds
// 11 and 22): the Bundle read into a plain record for the application core, and the rows the core
// gives back written as parallel arrays.
#include <string.h>

#include <vector>

#include "AppCoreCalls.h"
#include "BundleActions.h"
#include "BundleFrame.h"
#include "BundleResults.h"
#include "BundleValues.h"
#include "PoiBridge.h"

namespace {

// Every key below is a cached global reference (BundleCachedKey): a list of ten rows would
// otherwise make nineteen key strings per call.

// Puts an array under key with the given put method, then drops the local reference.
void PutArray(JNIEnv* env, jobject bundle, jmethodID put, const char* key, jobject array)
{
    jstring k = BundleCachedKey(env, key);
    if (k && put)
        env->CallVoidMethod(bundle, put, k, array);
    BundleClearException(env);
    env->DeleteLocalRef(array);
}

// A string array of one element per row: field(row) where set(row), else null. Written straight from
// the rows, so no copy of a text is made on the way.
template <typename Field, typename Set>
void PutRowStrings(JNIEnv* env, jobject bundle, const char* key, const tagBridgePoiList& list, Field field,
                   Set set)
{
    jclass stringClass = BundleStringClass(env);
    if (!stringClass)
        return;
    int n = (int)list.rows.size();
    jobjectArray array = env->NewObjectArray((jsize)n, stringClass, nullptr);
    if (!array) {
        BundleClearException(env);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const tagBridgePoiRow& r = list.rows[(size_t)i];
        if (!set(r))
            continue;  // the element stays null
        const tagBridgeRowText& t = field(r);
        jstring s = env->NewString((const jchar*)list.Units(t), (jsize)t.length);
        if (!s) {
            BundleClearException(env);
            continue;
        }
        // A string stored at an index below the array's length cannot throw: no check needed.
        env->SetObjectArrayElement(array, (jsize)i, s);
        env->DeleteLocalRef(s);
    }
    PutArray(env, bundle, Bundle_putStringArrayFunc, key, array);
}

template <typename Field>
void PutRowInts(JNIEnv* env, jobject bundle, const char* key, const tagBridgePoiList& list, Field field)
{
    int n = (int)list.rows.size();
    jintArray array = env->NewIntArray((jsize)n);
    if (!array) {
        BundleClearException(env);
        return;
    }
    // A page of rows fits the stack; a longer list takes the heap.
    jint local[16];
    std::vector<jint> heap(n > 16 ? (size_t)n : 0);
    jint* values = n > 16 ? heap.data() : local;
    for (int i = 0; i < n; ++i)
        values[i] = field(list.rows[(size_t)i]);
    if (n > 0)
        env->SetIntArrayRegion(array, 0, (jsize)n, values);
    PutArray(env, bundle, Bundle_putIntArrayFunc, key, array);
}

void PutInt(JNIEnv* env, jobject bundle, const char* key, jint value)
{
    jstring k = BundleCachedKey(env, key);
    if (k && Bundle_putIntFunc)
        env->CallVoidMethod(bundle, Bundle_putIntFunc, k, value);
    BundleClearException(env);
}

void PutText(JNIEnv* env, jobject bundle, const char* key, const CVString& value)
{
    jstring k = BundleCachedKey(env, key);
    jstring v = k && Bundle_putStringFunc ? BundleNewString(env, value) : nullptr;
    if (!v)
        return;
    env->CallVoidMethod(bundle, Bundle_putStringFunc, k, v);
    BundleClearException(env);
    env->DeleteLocalRef(v);
}

}  // namespace

jint PoiActionSearch(JNIEnv* env, jobject bundle, jint act, jint opt)
{
    tagBridgePoiSearch s;
    s.act = act;
    s.opt = opt;
    s.startRecord = BundleGetInt(env, bundle, "startrecnum");
    s.recordCount = BundleGetInt(env, bundle, "reccount");
    s.key = BundleGetString(env, bundle, "key");
    s.hotkey = BundleGetInt(env, bundle, "hotkey");
    // A uid or share id that does not fit its 32-byte text would, cut, name another place.
    if (!BundleUidText(env, bundle, "uid", s.uid) || !BundleUidText(env, bundle, "shareId", s.shareId))
        return 0;
    s.pageUpDown = BundleGetInt(env, bundle, "isPageUpDown");
    s.routeIts = BundleGetInt(env, bundle, "routeits");
    s.x = BundleGetInt(env, bundle, "x");
    s.y = BundleGetInt(env, bundle, "y");
    s.centreType = BundleGetInt(env, bundle, "centertype");
    s.rgcShow = BundleGetInt(env, bundle, "bPoiRGCShow");
    s.cityId = BundleGetInt(env, bundle, "cityid");
    s.cityName = BundleGetString(env, bundle, "cityname");
    s.distance = BundleGetString(env, bundle, "distance");
    s.sort = BundleGetString(env, bundle, "sort");
    s.keywords = BundleGetString(env, bundle, "keywords");
    s.rule = BundleGetString(env, bundle, "rule");
    s.type = BundleGetString(env, bundle, "type");
    return AppCore_PoiSearch(s);
}

jint PoiGetRecvRet(JNIEnv* env, jobject bundle, intptr_t view, jint kind, jint b)
{
    if (kind != 11 && kind != 22) {
        ViewRecordResult(env, bundle, 11010204, view, kind, b);
        return 1;
    }
    tagBridgePoiList list;
    // Room for a page of rows and their texts up front, so that filling them allocates nothing more.
    list.rows.reserve(16);
    list.units.reserve(2048);
    if (!AppCore_PoiList(view, kind, list))
        return 1;
    static const char* kExt[7] = {"placename", "placerate", "placeimage", "placecomment", "price", "tag",
                                  "premium_flag"};
    typedef const tagBridgePoiRow& Row;
    PutRowStrings(env, bundle, "strkey1", list, [](Row r) -> const tagBridgeRowText& { return r.name; },
                  [](Row r) { return r.valid != 0; });
    PutRowStrings(env, bundle, "strkey2", list, [](Row r) -> const tagBridgeRowText& { return r.addr; },
                  [](Row r) { return r.valid && !r.addr.IsEmpty(); });
    PutRowStrings(env, bundle, "strkey4", list, [](Row r) -> const tagBridgeRowText& { return r.uid; },
                  [](Row r) { return r.valid && !r.uid.IsEmpty(); });
    for (int e = 0; e < 7; ++e)
        PutRowStrings(env, bundle, kExt[e], list, [e](Row r) -> const tagBridgeRowText& { return r.ext[e]; },
                      [e](Row r) { return r.valid && r.hasExt && !r.ext[e].IsEmpty(); });
    PutRowInts(env, bundle, "strkey3", list, [](Row r) { return r.type; });
    PutRowInts(env, bundle, "acc_flag", list, [](Row r) { return r.acc; });
    PutRowInts(env, bundle, "x", list, [](Row r) { return r.x; });
    PutRowInts(env, bundle, "y", list, [](Row r) { return r.y; });
    PutText(env, bundle, "placetype", list.placeType);
    PutInt(env, bundle, "count", list.count);
    PutInt(env, bundle, "cityid", list.cityId);
    PutInt(env, bundle, "gel", list.gel);
    PutInt(env, bundle, "addr", list.addr);
    return 1;
}

jint PoiShowHidden(JNIEnv* env, jobject bundle, jint, jint)
{
    AppCore_PoiShowHidden(BundleGetInt(env, bundle, "type"));
    return 1;
}

jint PoiSetNaviTag(JNIEnv* env, jobject bundle, jint, jint)
{
    AppCore_PoiSetNaviTag(BundleGetInt(env, bundle, "page_navi") == 1 ? 1 : 0);
    return 1;
}
