// The place-search action (act 11010203) and the place result list (getNewBundle 11010204 of kinds
// 11 and 22): the Bundle read into a plain record for the application core, and the rows the core
// gives back written as parallel arrays.
#include <string.h>

#include "AppCoreCalls.h"
#include "BundleActions.h"
#include "BundleFrame.h"
#include "BundleResults.h"
#include "PoiBridge.h"

namespace {

// Puts an array under key with the given put method, then drops the local reference.
void PutArray(JNIEnv* env, jobject bundle, jmethodID put, const char* key, jobject array)
{
    jstring k = env->NewStringUTF(key);
    if (k && put) {
        env->CallVoidMethod(bundle, put, k, array);
        BundleClearException(env);
    } else {
        BundleClearException(env);
    }
    if (k)
        env->DeleteLocalRef(k);
    env->DeleteLocalRef(array);
}

void PutStrings(JNIEnv* env, jobject bundle, const char* key, const CVArray<CVString, CVString&>& items,
                const CVArray<int, int>& present)
{
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass) {
        BundleClearException(env);
        return;
    }
    jobjectArray array = env->NewObjectArray((jsize)items.GetSize(), stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
    if (!array) {
        BundleClearException(env);
        return;
    }
    for (int i = 0; i < items.GetSize(); ++i) {
        if (!present[i])
            continue;  // the element stays null
        jstring s = BundleNewString(env, items[i]);
        if (!s)
            continue;
        env->SetObjectArrayElement(array, (jsize)i, s);
        BundleClearException(env);
        env->DeleteLocalRef(s);
    }
    PutArray(env, bundle, Bundle_putStringArrayFunc, key, array);
}

void PutInts(JNIEnv* env, jobject bundle, const char* key, const CVArray<int, int>& values)
{
    jintArray array = env->NewIntArray((jsize)values.GetSize());
    if (!array) {
        BundleClearException(env);
        return;
    }
    if (values.GetSize() > 0)
        env->SetIntArrayRegion(array, 0, (jsize)values.GetSize(), (const jint*)values.GetData());
    PutArray(env, bundle, Bundle_putIntArrayFunc, key, array);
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
    if (!AppCore_PoiList(view, kind, list))
        return 1;
    static const char* kExt[7] = {"placename", "placerate", "placeimage", "placecomment", "price", "tag",
                                  "premium_flag"};
    CVArray<CVString, CVString&> names, addrs, uids, ext[7];
    CVArray<int, int> nameOk, addrOk, uidOk, extOk[7], types, accs, xs, ys;
    for (int i = 0; i < list.rows.GetSize(); ++i) {
        tagBridgePoiRow& r = list.rows[i];
        names.Add(r.name);
        addrs.Add(r.addr);
        uids.Add(r.uid);
        nameOk.Add(r.valid);
        addrOk.Add(r.valid && !r.addr.IsEmpty());
        uidOk.Add(r.valid && !r.uid.IsEmpty());
        for (int e = 0; e < 7; ++e) {
            ext[e].Add(r.ext[e]);
            extOk[e].Add(r.valid && r.hasExt && !r.ext[e].IsEmpty());
        }
        types.Add(r.type);
        accs.Add(r.acc);
        xs.Add(r.x);
        ys.Add(r.y);
    }
    PutStrings(env, bundle, "strkey1", names, nameOk);
    PutStrings(env, bundle, "strkey2", addrs, addrOk);
    PutStrings(env, bundle, "strkey4", uids, uidOk);
    for (int e = 0; e < 7; ++e)
        PutStrings(env, bundle, kExt[e], ext[e], extOk[e]);
    PutInts(env, bundle, "strkey3", types);
    PutInts(env, bundle, "acc_flag", accs);
    PutInts(env, bundle, "x", xs);
    PutInts(env, bundle, "y", ys);
    BundlePutString(env, bundle, "placetype", list.placeType);
    BundlePutInt(env, bundle, "count", list.count);
    BundlePutInt(env, bundle, "cityid", list.cityId);
    BundlePutInt(env, bundle, "gel", list.gel);
    BundlePutInt(env, bundle, "addr", list.addr);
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
