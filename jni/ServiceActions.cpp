// The small service actions: account cookie, cloud synchronisation, network switch, voice search,
// route alerts and traffic events. None keeps state; each answers with its service's result.
#include <string.h>

#include <algorithm>
#include <vector>

#include "AppCoreCalls.h"
#include "BundleActions.h"
#include "BundleFrame.h"

// Moves arguments out of a Java Bundle into application core calls and puts the answers back into
// the same Bundle, while the returned jint tells Java how the call went. Each action picks its
// step by act or opt and reads just the keys that step needs. BundleUidText serves the traffic
// lookup: it copies a byte array into a zero-filled buffer of 32 bytes, and when it answers false
// ItsGetViewRec stops before asking the core.
bool BundleUidText(JNIEnv* env, jobject bundle, const char* key, char (&uid)[32])
{
    memset(uid, 0, sizeof(uid));
    std::vector<unsigned char> bytes;
    BundleGetByteArray(env, bundle, key, bytes);
    size_t n = std::find(bytes.begin(), bytes.end(), 0) - bytes.begin();
    // The text must leave room for its ending zero: 31 bytes pass, 32 are refused. An absent array
    // gives n = 0, which passes as an empty uid.
    if (n >= sizeof(uid))
        return false;
    if (n > 0)  // an absent array has no data pointer to copy from
        memcpy(uid, bytes.data(), n);
    return true;
}

jint AccountAction(JNIEnv* env, jobject bundle, jint act, jint opt)
{
    if (act != 220101)
        return 0;
    if (opt == 22010101) {
        // An absent cookie reads as empty, which stores nothing.
        CVString zquss = BundleGetString(env, bundle, "zquss");
        return zquss.IsEmpty() ? 0 : AppCore_SetZquss(zquss);
    }
    if (opt == 22010102) {
        CVString zquss;
        AppCore_GetZquss(zquss);
        BundlePutString(env, bundle, "zquss", zquss);
        return 1;
    }
    return 0;
}

jint SyncDataAction(JNIEnv* env, jobject bundle, jint act, jint)
{
    switch (act) {
    case 22020101:
        return AppCore_SyncCloudData(BundleGetInt(env, bundle, "synctype"));
    case 22020102:
        return AppCore_CancelSyncData();
    case 22020103:
        return 1;
    default:
        return 0;
    }
}

jint NetSwitchAction(JNIEnv* env, jobject bundle, jint, jint opt)
{
    switch (opt) {
    case 2301: {
        jint con = BundleGetInt(env, bundle, "con");
        // "con" runs opposite to the switch value: con 1 passes 0 and con 0 passes 1. Other values
        // leave the switch alone, though the answer is still 1.
        if (con == 0 || con == 1)
            AppCore_SetNetSwitch(con == 0);
        break;
    }
    case 2302:
        AppCore_SetNetSwitch(0);
        break;
    case 2303:
        AppCore_SetNetSwitch(1);
        break;
    default:
        break;
    }
    return 1;
}

jint VoiceActionSearch(JNIEnv* env, jobject bundle, jint, jint opt)
{
    // The two text settings return inside this block; every other opt falls through to the search
    // below.
    if (opt == 20010201 || opt == 20010202) {
        const char* key = opt == 20010201 ? "identity" : "global_key";
        CVString text = BundleGetString(env, bundle, key);
        // An absent text and an empty one both read as empty: neither changes the setting.
        if (text.IsEmpty())
            return 0;
        if (opt == 20010201)
            AppCore_VoiceSetIdentity(text);
        else
            AppCore_VoiceSetGlobalKey(text);
        return 1;
    }
    jint index = BundleGetInt(env, bundle, "idx");
    jint length = BundleGetInt(env, bundle, "content_length");
    std::vector<unsigned char> content;
    BundleGetByteArray(env, bundle, "content", content);
    // A length beyond the array would read past its end; a negative one sends nothing.
    int n = std::max(0, std::min<int>(length, (int)content.size()));
    // Example: content_length 500 with an array of 320 bytes sends 320. With nothing to send the
    // core is still called, with a null pointer and length 0.
    AppCore_VoiceSearch(n ? content.data() : nullptr, n, index);
    return 1;
}

jint RouteAlertAction(JNIEnv* env, jobject bundle, jint, jint opt)
{
    switch (opt) {
    case 11020104:
        // Start passes on the core's own result; the three steps after it answer 1 whatever
        // happens.
        return AppCore_RouteAlertStart();
    case 11020105:
        AppCore_RouteAlertPause();
        return 1;
    case 11020106:
        AppCore_RouteAlertStop();
        return 1;
    case 11020107:
        AppCore_RouteAlertNodeTypes(BundleGetInt(env, bundle, "exit"), BundleGetInt(env, bundle, "cam"),
                                    BundleGetInt(env, bundle, "poi"));
        return 1;
    default:
        return 0;
    }
}

namespace {

jint ItsGetViewRec(JNIEnv* env, jobject bundle)
{
    char uid[32];
    if (!BundleUidText(env, bundle, "uid", uid))
        return 0;
    tagBridgeTrafficEvent event;
    int found = 0;
    int valid = AppCore_TrafficEvent(uid, event, found);
    // Written before the check, so Java can read "valid" even when the answer is 0 and the other
    // keys were not filled.
    BundlePutInt(env, bundle, "valid", valid);
    if (valid <= 0 || !found)
        return 0;
    BundlePutString(env, bundle, "title", event.title);
    BundlePutString(env, bundle, "detail", event.detail);
    BundlePutInt(env, bundle, "starttime", event.start);
    BundlePutInt(env, bundle, "endtime", event.end);
    return 1;
}

}  // namespace

jint ItsAction(JNIEnv* env, jobject bundle, jint act, jint)
{
    if (act == 21010100)
        return ItsGetViewRec(env, bundle);
    if (act == 21010101)
        return AppCore_IsHasItsCarRoute();
    return 0;
}
