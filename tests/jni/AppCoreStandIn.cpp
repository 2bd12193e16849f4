#include "AppCoreStandIn.h"

#include "BridgeState.h"
#include "PoiBridge.h"
#include "VJavaCall.h"

// What the application core defines.
std::atomic<int> g_gpsrun{0};
CVString g_strProxyName;

namespace standin {

State& Get()
{
    static State s;
    return s;
}

void Reset()
{
    Get() = State();
    g_gpsrun = 0;
}

}  // namespace standin

namespace {

void Record(const std::string& line)
{
    standin::Get().calls.push_back(line);
}

std::string Num(long long v)
{
    return std::to_string(v);
}

}  // namespace

int AppCore_Start(int width, int height)
{
    standin::State& s = standin::Get();
    Record("Start " + Num(width) + " " + Num(height));
    if (!s.startResult)
        return 0;
    s.routerExists = 1;
    JNI_callBackProc(33, 0, 0);
    g_gpsrun = 1;
    JNI_callBackProc(33, 1, 0);
    JNI_callBackProc(65289, 6, 0);
    JNI_MsgcallBackProc(1, 1100, 0, 0);
    return 1;
}

int AppCore_RouterExists()
{
    return standin::Get().routerExists;
}

int AppCore_EngineMsgProc(unsigned int message, unsigned int wParam, int32_t lParam)
{
    Record("Engine " + Num(message) + " " + Num(wParam) + " " + Num(lParam));
    return 0;
}

int AppCore_UIWndProc(unsigned int message, unsigned int wParam, int32_t lParam)
{
    Record("UI " + Num(message) + " " + Num(wParam) + " " + Num(lParam));
    if (message == 6) {
        g_gpsrun = 0;
        JNI_callBackProc(6, 0, 0);
    }
    return standin::Get().uiResult;
}

void AppCore_ScreenChange(int width, int height)
{
    Record("ScreenChange " + Num(width) + " " + Num(height));
}

intptr_t AppCore_OnCommand(long code, unsigned int w, intptr_t l)
{
    Record("OnCommand " + Num(code) + " " + Num(w) + " " + Num(l));
    return standin::Get().view;
}

int AppCore_HisKeySearch(const CVString& key, CVArray<CVString, CVString&>& found)
{
    standin::State& s = standin::Get();
    Record("HisKeySearch " + Num(key.GetLength()));
    if (s.hisCount < 0)
        return -1;
    for (const std::string& f : s.hisFound) {
        CVString v(f.c_str());
        found.Add(v);
    }
    return found.GetSize();
}

int AppCore_HisKeyAdd(const CVString& key)
{
    Record("HisKeyAdd " + Num(key.GetLength()));
    return 1;
}

int AppCore_SetPoiInfor(int32_t x, int32_t y, const char* gbkName)
{
    Record("SetPoiInfor " + Num(x) + " " + Num(y));
    standin::Get().poiName = gbkName;
    JNI_callBackProc(2000, 33, 0);
    return 1;
}

int AppCore_GetGPSStatus(tagBridgeGpsStatus& status)
{
    Record("GetGPSStatus");
    if (!standin::Get().gpsValid)
        return 0;
    status = standin::Get().gps;
    return 1;
}

int AppCore_IsPressedOnPopup(int x, int y)
{
    Record("IsPressedOnPopup " + Num(x) + " " + Num(y));
    return standin::Get().popupHit;
}

int AppCore_PressedFlsPopupName(CVString& name)
{
    Record("PressedFlsPopupName");
    if (!standin::Get().haveFlsName)
        return 0;
    name = standin::Get().flsName.c_str();
    return 1;
}

int AppCore_OfflineMapCity(tagBridgeCity& city)
{
    Record("OfflineMapCity");
    if (!standin::Get().haveMapCity)
        return 0;
    city = standin::Get().mapCity;
    return 1;
}

int AppCore_OfflineHotCities(std::vector<tagBridgeCity>& cities)
{
    Record("OfflineHotCities");
    cities = standin::Get().hotCities;
    return (int)cities.size();
}

int AppCore_OfflineFindCities(const CVString& text, std::vector<tagBridgeCity>& cities)
{
    Record("OfflineFindCities " + Num(text.GetLength()));
    cities = standin::Get().foundCities;
    return (int)cities.size();
}

int AppCore_OfflineUserCities(std::vector<tagBridgeUserCity>& cities)
{
    Record("OfflineUserCities");
    cities = standin::Get().userCities;
    return (int)cities.size();
}

int AppCore_SetZquss(const CVString& value)
{
    Record("SetZquss " + Num(value.GetLength()));
    standin::Get().zquss.clear();
    for (int i = 0; i < value.GetLength(); ++i)
        standin::Get().zquss.push_back((char)value[i]);
    return standin::Get().serviceResult;
}

int AppCore_GetZquss(CVString& value)
{
    Record("GetZquss");
    value = standin::Get().zquss.c_str();
    return 1;
}

int AppCore_SyncCloudData(int kind)
{
    Record("SyncCloudData " + Num(kind));
    return standin::Get().serviceResult;
}

int AppCore_CancelSyncData()
{
    Record("CancelSyncData");
    return standin::Get().serviceResult;
}

void AppCore_SetNetSwitch(int open)
{
    Record("SetNetSwitch " + Num(open));
}

int AppCore_VoiceSetIdentity(const CVString& identity)
{
    Record("VoiceSetIdentity " + Num(identity.GetLength()));
    return 1;
}

int AppCore_VoiceSetGlobalKey(const CVString& key)
{
    Record("VoiceSetGlobalKey " + Num(key.GetLength()));
    return 1;
}

int AppCore_VoiceSearch(const unsigned char* bytes, int len, int index)
{
    Record("VoiceSearch " + Num(len) + " " + Num(index));
    standin::Get().voiceBytes.assign(bytes, bytes + len);
    return 1;
}

int AppCore_RouteAlertStart()
{
    Record("RouteAlertStart");
    return standin::Get().serviceResult;
}

int AppCore_RouteAlertPause()
{
    Record("RouteAlertPause");
    return 1;
}

int AppCore_RouteAlertStop()
{
    Record("RouteAlertStop");
    return 1;
}

int AppCore_RouteAlertNodeTypes(int exits, int cameras, int pois)
{
    Record("RouteAlertNodeTypes " + Num(exits) + " " + Num(cameras) + " " + Num(pois));
    return 1;
}

int AppCore_TrafficEvent(const char* uid, tagBridgeTrafficEvent& event, int& found)
{
    Record(std::string("TrafficEvent ") + uid);
    found = standin::Get().eventFound;
    if (found)
        event = standin::Get().event;
    return standin::Get().eventValid;
}

int AppCore_IsHasItsCarRoute()
{
    Record("IsHasItsCarRoute");
    return standin::Get().serviceResult;
}

void AppCore_CityItsAndDom(int& its, int& sate)
{
    Record("CityItsAndDom");
    its = standin::Get().cityIts;
    sate = standin::Get().citySate;
}

void AppCore_VoiceResultTexts(std::vector<CVString>& texts)
{
    Record("VoiceResultTexts");
    for (const std::string& t : standin::Get().voiceTexts)
        texts.push_back(CVString(t.c_str()));
}

void AppCore_RouteAlertNodeNum(int& exits, int& cameras, int& pois)
{
    Record("RouteAlertNodeNum");
    exits = standin::Get().alertExits;
    cameras = standin::Get().alertCameras;
    pois = standin::Get().alertPois;
}

int AppCore_WgsToMap(float longitude, float latitude, int useOffset, double& x, double& y)
{
    // Exact in the float inputs, so a test can tell which value reached the conversion.
    Record("WgsToMap " + Num(useOffset));
    x = (double)longitude * 1000.0;
    y = (double)latitude * 1000.0;
    return 1;
}

namespace {

std::string ValuesLine(const tagBridgeValues& in)
{
    std::string line;
    for (const auto& i : in.ints)
        if (i.second)
            line += " " + i.first + "=" + Num(i.second);
    for (const auto& t : in.texts)
        if (in.Has(t.first.c_str())) {
            line += " " + t.first + "=";
            for (int k = 0; k < t.second.GetLength(); ++k)
                line.push_back(t.second[k] < 128 ? (char)t.second[k] : '?');
        }
    return line;
}

void Answer(tagBridgeValues& out)
{
    for (const tagBridgeValues::Put& p : standin::Get().valuesAnswer.puts)
        out.puts.push_back(p);
}

}  // namespace

int AppCore_FavAction(int act, int opt, tagBridgeValues& io)
{
    Record("Fav " + Num(act) + " " + Num(opt) + ValuesLine(io));
    Answer(io);
    return standin::Get().valuesResult;
}

int AppCore_NavAction(int act, int opt, const tagBridgeValues& in)
{
    Record("Nav " + Num(act) + " " + Num(opt) + ValuesLine(in));
    return standin::Get().valuesResult;
}

int AppCore_ViewResult(int type, intptr_t view, int a, int b, tagBridgeValues& out)
{
    Record("View " + Num(type) + " " + Num(a) + " " + Num(b) + (view == standin::Get().view ? "" : " ?"));
    Answer(out);
    return standin::Get().valuesResult;
}

int AppCore_DirectResult(int type, int a, int b, tagBridgeValues& out)
{
    Record("Direct " + Num(type) + " " + Num(a) + " " + Num(b));
    Answer(out);
    return standin::Get().valuesResult;
}

// The place-search calls: the action is recorded with the values the bridge read from the Bundle,
// and the list gives the rows a test set.
int AppCore_PoiSearch(const tagBridgePoiSearch& in)
{
    standin::State& s = standin::Get();
    std::string key;
    for (int i = 0; i < in.key.GetLength(); ++i)
        key.push_back((char)in.key[i]);
    s.calls.push_back("PoiSearch " + std::to_string(in.act) + " " + std::to_string(in.opt) + " " + key + " " +
                      std::to_string(in.recordCount) + " uid=" + in.uid);
    return in.opt == 11010102 ? 0 : 1;
}

int AppCore_PoiList(intptr_t view, int kind, tagBridgePoiList& out)
{
    standin::State& s = standin::Get();
    if (!view || (kind != 11 && kind != 22))
        return 0;
    for (const standin::PoiRow& r : s.poiRows) {
        tagBridgePoiRow row;
        row.valid = r.valid;
        row.name = CVString(r.name.c_str());
        row.addr = CVString(r.addr.c_str());
        row.x = r.x;
        row.y = r.y;
        out.rows.Add(row);
    }
    out.count = s.poiTotal;
    return 1;
}

void AppCore_PoiShowHidden(int type)
{
    Record("ShowHiddenPOI " + Num(type));
}

void AppCore_PoiSetNaviTag(int on)
{
    Record("SetPageNaviTag " + Num(on));
}
