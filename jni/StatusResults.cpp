// The getNewBundle results that need no result view: switches of the settings record, the current
// city's traffic and satellite flags, the last satellite-cache clearing, the last voice answer and
// the route-alert counts; and the conversion of a WGS-84 point that the utility actions use.
#include "AppCoreCalls.h"
#include "BundleResults.h"
#include "BundleFrame.h"
#include "CSysConfigMan.h"
#include "CVMainGlobalMan.h"

namespace {

CSysConfigMan* Settings()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pSysConfigMan : nullptr;
}

}  // namespace

void GetHotKey(JNIEnv* env, jobject bundle)
{
    int open = 0, position = 0, closePosition = 0, its = 0, fls = 0, favor = 0, sate = 0;
    if (CSysConfigMan* s = Settings()) {
        s->GetCurHotKeyInfo(open, position, closePosition);
        s->GetRTTrafficOpen(its);
        s->GetFLSOpen(fls);
        s->GetFavorOpen(favor);
        s->GetSateLayerOpen(sate);
    }
    BundlePutInt(env, bundle, "hotkeyopen", open);
    BundlePutInt(env, bundle, "hotkeypos", position);
    BundlePutInt(env, bundle, "hotkeyclspos", closePosition);
    BundlePutInt(env, bundle, "itsopen", its);
    BundlePutInt(env, bundle, "flsopen", fls);
    BundlePutInt(env, bundle, "favoropen", favor);
    BundlePutInt(env, bundle, "sateopen", sate);
}

void GetCityITSandDOM(JNIEnv* env, jobject bundle)
{
    int its = 0, sate = 0;
    AppCore_CityItsAndDom(its, sate);
    BundlePutInt(env, bundle, "itsopen", its);
    BundlePutInt(env, bundle, "sateopen", sate);
}

void GetLastClrSateCacheTime(JNIEnv* env, jobject bundle)
{
    uint32_t seconds = 0;
    if (CSysConfigMan* s = Settings())
        s->GetClrSateCacheTime(seconds);
    BundlePutInt(env, bundle, "delsatetime", (jint)seconds);
    BundlePutInt(env, bundle, "deltimespan", 31536000);
}

void VoiceGetRecvRet(JNIEnv* env, jobject bundle)
{
    std::vector<CVString> texts;
    AppCore_VoiceResultTexts(texts);
    BundlePutStringArray(env, bundle, "result", texts.data(), (int)texts.size());
}

void RouteAlertGetRecvRet(JNIEnv* env, jobject bundle)
{
    int exits = 0, cameras = 0, pois = 0;
    AppCore_RouteAlertNodeNum(exits, cameras, pois);
    BundlePutInt(env, bundle, "exit", exits);
    BundlePutInt(env, bundle, "cam", cameras);
    BundlePutInt(env, bundle, "poi", pois);
}

void UtilLaiLongiToZorqaCoorder(JNIEnv* env, jobject bundle, int flag)
{
    // Narrowed first, as the location control takes floats: the result is the conversion of the
    // nearest float to each input.
    float longitude = (float)BundleGetDouble(env, bundle, "dx");
    float latitude = (float)BundleGetDouble(env, bundle, "dy");
    double x = 0, y = 0;
    if (!AppCore_WgsToMap(longitude, latitude, flag > 0, x, y))
        return;
    BundlePutDouble(env, bundle, "dx", x);
    BundlePutDouble(env, bundle, "dy", y);
}
