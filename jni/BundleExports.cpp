// AndroidJni's message and Bundle exports: MapProc, MsgMapProc, sendBundle with its action table,
// getNewBundle with its result table, and the place that Java hands over (act 17).
//
// Nothing here reaches the application core while the engine is not running (before the start,
// after shut-down message 6, during a restart): the controls it would touch are stopped or not
// built, so every action answers 0 and every result null.
#include <jni.h>
#include <limits.h>
#include <string.h>

#include "AppCoreCalls.h"
#include "BundleActions.h"
#include "BundleFrame.h"
#include "BundleResults.h"
#include "CVCMMap.h"

namespace {

typedef jint (*ActionHandler)(JNIEnv* env, jobject bundle, jint act, jint opt);

jint SetPoiInforAction(JNIEnv* env, jobject bundle, jint, jint);

}  // namespace

// Place search (PoiExports.cpp).
jint PoiActionSearch(JNIEnv* env, jobject bundle, jint act, jint opt);

namespace {

// getNewBundle's marshallers of a result view, by type.
typedef jint (*ViewMarshaller)(JNIEnv* env, jobject bundle, intptr_t view, jint a, jint b);
struct ViewMarshallerEntry {
    jint type;
    ViewMarshaller marshaller;
};
const ViewMarshallerEntry kViewMarshallers[] = {
    {11010204, PoiGetRecvRet},  {11010205, PoiGetViewRcd},        {11020204, NaviGetRecvRet},
    {11020205, NaviGetViewRec}, {11020212, NaviGetRecvBusreport},
};

ViewMarshaller FindViewMarshaller(jint type)
{
    for (const ViewMarshallerEntry& e : kViewMarshallers)
        if (e.type == type)
            return e.marshaller;
    return nullptr;
}

// Those served without the router, by type and a (-1: any a). A type in the table with an a it
// does not list gets the empty Bundle.
typedef jint (*DirectMarshaller)(JNIEnv* env, jobject bundle, jint a, jint b);
jint EmptyBundle(JNIEnv*, jobject, jint, jint) { return 0; }
jint BusReportSummary(JNIEnv* env, jobject bundle, jint a, jint b) { return NaviGetRecvBusreport(env, bundle, 0, a, b); }
struct DirectMarshallerEntry {
    jint type;
    jint a;
    DirectMarshaller marshaller;
};
const DirectMarshallerEntry kDirectMarshallers[] = {
    {8012, 0, PaoPaoGetAttArray}, {8012, 1, PaopaoGetAtt}, {8012, -1, EmptyBundle},
    {65287, -1, FLSUpdate},       {65290, -1, GetPOIUID},  {65296, -1, GetBKGData},
    {11020212, 17, BusReportSummary},
};

DirectMarshaller FindDirectMarshaller(jint type, jint a)
{
    for (const DirectMarshallerEntry& e : kDirectMarshallers)
        if (e.type == type && (e.a == a || e.a == -1))
            return e.marshaller;
    return nullptr;
}

// Every act of the dispatch table. A handler that is not built yet is null and answers 0 like an
// act outside the table.
struct ActionEntry {
    jint act;
    ActionHandler handler;
};

const ActionEntry kActions[] = {
    {17, SetPoiInforAction},
    {23, NetSwitchAction},
    {1001, MapAction},
    {220101, AccountAction},
    {220102, SyncDataAction}, {22020101, SyncDataAction}, {22020102, SyncDataAction},
    {22020103, SyncDataAction},
    {11010203, PoiActionSearch},
    {11010207, PoiShowHidden}, {11010208, PoiSetNaviTag},
    {11020203, NavActionSearch},
    {11020206, NavActionSearchChange}, {11020207, NavActionSearchBack},
    {11020208, NavActionSearchPOIList}, {11020209, NavActionSearchCity},
    {11020210, RouteAlertAction},
    {14020100, HisAction}, {14020200, HisAction}, {14020300, HisAction}, {14020400, HisAction},
    {14020500, HisAction}, {14020600, HisAction}, {14020700, HisAction}, {14020800, HisAction},
    {15010100, UtilAction}, {15010101, UtilAction}, {15010200, UtilAction},  // utilities
    {15010300, UtilAction}, {15010400, UtilAction}, {15010500, UtilAction},
    {15010801, UtilAction}, {15010802, UtilAction}, {15010806, UtilAction},
    {15010900, UtilAction}, {15011000, UtilAction}, {15011100, UtilAction},
    {15011200, UtilAction}, {15011210, UtilAction}, {15011213, UtilAction},
    {15011214, UtilAction}, {15011215, UtilAction}, {15011218, UtilAction},
    {15011219, UtilAction}, {15011300, UtilAction},
    {16010100, OfflineAction}, {16010200, OfflineAction}, {16010300, OfflineAction},
    {16010400, OfflineAction}, {16010600, OfflineAction}, {16010800, OfflineAction},
    {16010900, OfflineAction}, {16011000, OfflineAction}, {16011100, OfflineAction},
    {16011400, OfflineAction}, {16011500, OfflineAction}, {16011600, OfflineAction},
    {16011700, OfflineAction},
    {20010101, VoiceActionSearch},
    {21010100, ItsAction}, {21010101, ItsAction},
};
static_assert(sizeof(kActions) / sizeof(kActions[0]) == 61, "61 acts");

const ActionEntry* FindAction(jint act)
{
    for (const ActionEntry& e : kActions)
        if (e.act == act)
            return &e;
    return nullptr;
}

bool Running()
{
    return g_gpsrun.load() != 0 && AppCore_RouterExists();
}

// The result codes that go through the UI command router. Its l is Java's b; some router codes
// (a search, a route search, a map point, the offline packages) take l as the address of the
// caller's parameters, so only codes that read it as a plain number are passed on.
bool RouterTakesNumber(jint type)
{
    switch (type) {
    case 11010204: case 11010205:
    case 11020204: case 11020205: case 11020212: case 11020213:
    case 13010100: case 13010200:
        return true;
    default:
        return (type >= 10010100 && type <= 10010500) || (type >= 10020100 && type <= 10020300);
    }
}

int32_t TimesHundred(jint v)
{
    long long r = (long long)v * 100;
    if (r > INT32_MAX)
        return INT32_MAX;
    if (r < INT32_MIN)
        return INT32_MIN;
    return (int32_t)r;
}

// Act 17: the place Java knows, shown like a search result.
jint SetPoiInforAction(JNIEnv* env, jobject bundle, jint, jint)
{
    jint x = BundleGetInt(env, bundle, "x");
    jint y = BundleGetInt(env, bundle, "y");
    CVString name = BundleGetString(env, bundle, "name");
    // The record's name field holds 99 bytes and a zero; the conversion stops before a character
    // that would not fit whole, so no half GBK character is left at the end.
    char gbk[100];
    memset(gbk, 0, sizeof(gbk));
    if (!name.IsEmpty())
        VUtil_WideCharToMultiByte(0, name.GetBuffer(0), name.GetLength(), gbk, 99, nullptr, nullptr);
    gbk[99] = 0;
    AppCore_SetPoiInfor(TimesHundred(x), TimesHundred(y), gbk);
    return 0;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_MapProc(JNIEnv*, jobject, jint message,
                                                                  jint wParam, jint lParam)
{
    if (!g_gpsrun.load())
        return 0;
    return AppCore_UIWndProc((unsigned)message, (unsigned)wParam, (int32_t)lParam);
}

JNIEXPORT jint JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_MsgMapProc(JNIEnv*, jobject, jint type,
                                                                     jint message, jint wParam,
                                                                     jint lParam)
{
    if (!g_gpsrun.load())
        return 0;
    if (type == 1)
        AppCore_EngineMsgProc((unsigned)message, (unsigned)wParam, (int32_t)lParam);
    else if (type == 2)
        AppCore_UIWndProc((unsigned)message, (unsigned)wParam, (int32_t)lParam);
    return 1;
}

JNIEXPORT jint JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_sendBundle(JNIEnv* env, jobject, jobject bundle)
{
    if (!Running() || !bundle)
        return 0;
    jint opt = BundleGetInt(env, bundle, "opt");
    jint act = BundleGetInt(env, bundle, "act");
    if (opt == 1403) {
        CVString key = BundleGetString(env, bundle, "key");
        if (act == 14030200) {
            CVArray<CVString, CVString&> found;
            if (AppCore_HisKeySearch(key, found) < 0)
                return 0;
            BundleClear(env, bundle);
            BundlePutStringArray(env, bundle, "hotkey", found.GetData(), found.GetSize());
            return found.GetSize();
        }
        if (act == 14030100)
            return AppCore_HisKeyAdd(key);
    }
    const ActionEntry* entry = FindAction(act);
    if (!entry || !entry->handler)
        return 0;
    return entry->handler(env, bundle, act, opt);
}

JNIEXPORT jobject JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_getNewBundle(JNIEnv* env, jobject, jint type,
                                                                         jint a, jint b)
{
    if (!Running())
        return nullptr;
    typedef void (*DirectResult)(JNIEnv*, jobject);
    DirectResult direct = nullptr;
    switch (type) {
    case 65288: direct = GetHotKey; break;
    case 65291: direct = GetCityITSandDOM; break;
    case 8194: direct = GetLastClrSateCacheTime; break;
    case 20010102: direct = VoiceGetRecvRet; break;
    case 11020211: direct = RouteAlertGetRecvRet; break;
    default:
        break;
    }
    // Served without the router: popups (8012 with a 0 or 1; any other a gives the empty
    // Bundle), location sharing, the long link, the background places, and the device summary of
    // a bus report (11020212 with a 17), which needs no view while the router would give none.
    if (const DirectMarshaller m = FindDirectMarshaller(type, a)) {
        jobject out = BundleNew(env);
        if (out)
            m(env, out, a, b);
        return out;
    }
    if (direct) {
        jobject b = BundleNew(env);
        if (b)
            direct(env, b);
        return b;
    }
    if (!RouterTakesNumber(type))
        return nullptr;
    intptr_t view = AppCore_OnCommand((long)type, (unsigned)a, (intptr_t)b);
    if (!view)
        return nullptr;
    jobject out = BundleNew(env);
    if (!out)
        return out;
    if (const ViewMarshaller m = FindViewMarshaller(type))
        m(env, out, view, a, b);  // else no marshaller: the empty Bundle
    return out;
}

}  // extern "C"
