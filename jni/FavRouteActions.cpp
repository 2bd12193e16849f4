// The favourite actions (14020100-14020800), the route search actions (11020203, 11020206-11020209)
// and the results whose records the application core builds: place and route records, route
// lists, the bus report, popups and location sharing. The bridge's part is the Bundle: it reads
// the keys each family names, refuses what would be cut into another value, and writes the core's
// puts back (BundleValues.h).
#include "AppCoreCalls.h"
#include "BundleActions.h"
#include "BundleFrame.h"
#include "BundleResults.h"
#include "BundleValues.h"

namespace {

const char* const kFavInts[] = {"pageIndex", "count", "detailtype", "bmarkback", "index", "navitype",
                                "pos", "type", "cleanLoc", nullptr};
const char* const kFavTexts[] = {"name", "newname", "key", "uid", nullptr};

const char* const kNavInts[] = {"searchtype", "starttype", "startx", "starty", "endtype", "endx", "endy",
                                "cucityid", "startcityid", "endcityid", "routeits", "bsendnow", nullptr};
const char* const kNavTexts[] = {"startname", "endname", nullptr};

// A favourite's uid holds 32 units: a longer one, cut, would name another place.
const int kUidUnits = 32;

}  // namespace

jint HisAction(JNIEnv* env, jobject bundle, jint act, jint opt)
{
    if (act < 14020100 || act > 14020800 || act % 100 != 0)
        return 0;
    tagBridgeValues io;
    BundleReadValues(env, bundle, kFavInts, kFavTexts, io);
    if (io.Text("uid").GetLength() > kUidUnits)
        return 0;
    int r = AppCore_FavAction(act, opt, io);
    BundleWriteValues(env, bundle, io);
    return r;
}

namespace {

jint NavRouteAction(JNIEnv* env, jobject bundle, jint act, jint opt)
{
    tagBridgeValues io;
    BundleReadValues(env, bundle, kNavInts, kNavTexts, io);
    return AppCore_NavAction(act, opt, io);
}

}  // namespace

jint NavActionSearch(JNIEnv* env, jobject bundle, jint act, jint opt)
{
    return NavRouteAction(env, bundle, act, opt);
}
jint NavActionSearchChange(JNIEnv* env, jobject bundle, jint act, jint opt)
{
    return NavRouteAction(env, bundle, act, opt);
}
jint NavActionSearchBack(JNIEnv* env, jobject bundle, jint act, jint opt)
{
    return NavRouteAction(env, bundle, act, opt);
}
jint NavActionSearchPOIList(JNIEnv* env, jobject bundle, jint act, jint opt)
{
    return NavRouteAction(env, bundle, act, opt);
}
jint NavActionSearchCity(JNIEnv* env, jobject bundle, jint act, jint opt)
{
    return NavRouteAction(env, bundle, act, opt);
}

int ViewRecordResult(JNIEnv* env, jobject bundle, int type, intptr_t view, int a, int b)
{
    tagBridgeValues out;
    int r = AppCore_ViewResult(type, view, a, b, out);
    BundleWriteValues(env, bundle, out);
    return r;
}

int DirectRecordResult(JNIEnv* env, jobject bundle, int type, int a, int b)
{
    tagBridgeValues out;
    int r = AppCore_DirectResult(type, a, b, out);
    BundleWriteValues(env, bundle, out);
    return r;
}

jint PoiGetViewRcd(JNIEnv* env, jobject bundle, intptr_t view, jint a, jint b)
{
    return ViewRecordResult(env, bundle, 11010205, view, a, b);
}

jint NaviGetRecvRet(JNIEnv* env, jobject bundle, intptr_t view, jint a, jint b)
{
    return ViewRecordResult(env, bundle, 11020204, view, a, b);
}

jint NaviGetViewRec(JNIEnv* env, jobject bundle, intptr_t view, jint a, jint b)
{
    return ViewRecordResult(env, bundle, 11020205, view, a, b);
}

jint NaviGetRecvBusreport(JNIEnv* env, jobject bundle, intptr_t view, jint a, jint b)
{
    // The device summary (a 17) needs no view; the line report (a 19) reads the router's.
    if (a == 17)
        return DirectRecordResult(env, bundle, 11020212, a, b);
    return ViewRecordResult(env, bundle, 11020212, view, a, b);
}

jint GetPOIUID(JNIEnv* env, jobject bundle, jint a, jint b)
{
    return DirectRecordResult(env, bundle, 65290, a, b);
}

jint GetBKGData(JNIEnv* env, jobject bundle, jint a, jint b)
{
    return DirectRecordResult(env, bundle, 65296, a, b);
}

jint PaopaoGetAtt(JNIEnv* env, jobject bundle, jint, jint b)
{
    return DirectRecordResult(env, bundle, 8012, 1, b);
}

jint PaoPaoGetAttArray(JNIEnv* env, jobject bundle, jint, jint b)
{
    return DirectRecordResult(env, bundle, 8012, 0, b);
}

jint FLSUpdate(JNIEnv* env, jobject bundle, jint a, jint b)
{
    return DirectRecordResult(env, bundle, 65287, a, b);
}
