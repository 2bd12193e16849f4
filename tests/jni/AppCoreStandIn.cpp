/*
 * Replaces the application core behind the JNI bridge with functions that compute almost nothing.
 * Most calls append a text line with their name and arguments to the call list in one shared
 * State, then answer from fields of that State which a test fills in beforehand. Arguments too
 * large or awkward for a line, such as pictures, voice bytes and friend lists, are copied into the
 * State instead. A few functions also change it, so later calls see the effect: the map view, the
 * shown layers and the current row of a result. Starting and stopping also send messages back
 * through the bridge's callbacks.
 */
#include "AppCoreStandIn.h"

#include <stdio.h>

#include "BridgeState.h"
#include "CVMem.h"
#include "PoiBridge.h"
#include "VJavaCall.h"

// What the application core defines.
std::atomic<int> g_gpsrun{0};
CVString g_strProxyName;

namespace standin {

// The one State behind all the functions here, built on first use. It is handed out by reference,
// so a change made by a test is seen by the next call.
State& Get()
{
    static State s;
    return s;
}

// Assigns a fresh State over the old one, so references from Get() stay valid. g_gpsrun lives
// outside the State and has to be cleared separately.
void Reset()
{
    Get() = State();
    g_gpsrun = 0;
}

}  // namespace standin

namespace {

// Lines are kept in call order, each a name followed by its arguments separated by spaces.
void Record(const std::string& line)
{
    standin::Get().calls.push_back(line);
}

// Taking long long lets signed and unsigned arguments print at their true value: an unsigned
// 4294967295 does not turn into -1.
std::string Num(long long v)
{
    return std::to_string(v);
}

}  // namespace

// On success sends the start-up messages from inside the call, before returning. With startResult
// 0 the call is still recorded, but no message goes out and neither the router flag nor g_gpsrun
// changes.
int AppCore_Start(int width, int height)
{
    standin::State& s = standin::Get();
    Record("Start " + Num(width) + " " + Num(height));
    JNIEnv* env = nullptr;
    // GetEnv gives JNI_OK only on a thread attached to the JVM, so this notes whether the bridge
    // called from such a thread. Without a JVM pointer it is false.
    s.startAttached = g_pJavaVM && g_pJavaVM->GetEnv((void**)&env, JNI_VERSION_1_6) == JNI_OK;
    if (!s.startResult)
        return 0;
    s.routerExists = 1;
    JNI_callBackProc(33, 0, 0);
    // Set between the two 33 messages, so whoever receives 33/1/0 already finds the flag at 1.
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
    // Message 6 is the stop: the flag drops before the callback reports it, the reverse of the
    // start. The return value is uiResult here as well.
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

// Hands out the view handle from the State; AppCore_ViewResult later checks that the same handle
// comes back.
intptr_t AppCore_OnCommand(long code, unsigned int w, intptr_t l)
{
    Record("OnCommand " + Num(code) + " " + Num(w) + " " + Num(l));
    return standin::Get().view;
}

// Records only the length of the key. A negative hisCount stands for failure and leaves the list
// alone; otherwise the count returned is the size of the whole list, including entries the caller
// already had in it.
int AppCore_HisKeySearch(const CVString& key, CVArray<CVString, CVString&>& found)
{
    standin::State& s = standin::Get();
    Record("HisKeySearch " + Num(key.GetLength()));
    if (s.hisCount < 0)
        return -1;
    for (const std::string& f : s.hisFound) {
        // Needs a named variable: the array takes its elements as CVString&, which cannot bind to
        // a temporary.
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

// The name goes into poiName and not into the recorded line. The 2000/33 callback runs before this
// returns, so the bridge must cope with being called back in the middle of its own call.
int AppCore_SetPoiInfor(int32_t x, int32_t y, const char* gbkName)
{
    Record("SetPoiInfor " + Num(x) + " " + Num(y));
    standin::Get().poiName = gbkName;
    JNI_callBackProc(2000, 33, 0);
    return 1;
}

// When gpsValid is not set, status is left as the caller had it and only the 0 tells.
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

// Assigning replaces whatever the caller's list held, unlike AppCore_HisKeySearch, which appends.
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

// Stores the text for AppCore_GetZquss to give back. Each unit is cut to its low byte, so plain
// ASCII survives the round trip but a unit such as 0x141 comes back as 0x41, the letter A.
int AppCore_SetZquss(const CVString& value)
{
    Record("SetZquss " + Num(value.GetLength()));
    standin::Get().zquss.clear();
    for (int i = 0; i < value.GetLength(); ++i)
        standin::Get().zquss.push_back((char)value[i]);
    // serviceResult is shared: the cloud sync calls, the route alert start and
    // AppCore_IsHasItsCarRoute answer with it too, so setting it for one sets it for all of them.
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
    // Copies the bytes, so the bridge may release its buffer as soon as the call returns.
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

// found and the return value are set independently, from eventFound and eventValid, so a valid
// answer without an event can be played. event is written only when found is nonzero, and uid must
// not be null.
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
    // Adds to the caller's list without clearing it first.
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
    // A float has 24 significant bits and 1000 needs 10, so the product fits into a double's 53
    // without rounding: 116.5f gives exactly 116500.
    x = (double)longitude * 1000.0;
    y = (double)latitude * 1000.0;
    return 1;
}

namespace {

// Formats the values as " name=value" pairs. Integers equal to 0 are left out, so a zero and a
// missing integer look alike, whereas a text that Has reports is listed even when empty. Units of
// 128 and above become '?', which keeps the line ASCII.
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

// Appends the prepared puts in their order; what is already in out stays.
void Answer(tagBridgeValues& out)
{
    for (const tagBridgeValues::Put& p : standin::Get().valuesAnswer.puts)
        out.puts.push_back(p);
}

}  // namespace

int AppCore_FavAction(int act, int opt, tagBridgeValues& io)
{
    // Recorded before Answer adds to the same object, so the line shows what the caller passed in.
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
    // The handle itself is not printed. A trailing " ?" marks a view other than the one
    // AppCore_OnCommand gave out, as in "View 1 0 0 ?" where "View 1 0 0" is expected.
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
    // This single opt is answered with 0 regardless of the State; all others succeed.
    return in.opt == 11010102 ? 0 : 1;
}

int AppCore_PoiList(intptr_t view, int kind, tagBridgePoiList& out)
{
    standin::State& s = standin::Get();
    // Without a view, or for another kind, out stays untouched.
    if (!view || (kind != 11 && kind != 22))
        return 0;
    for (const standin::PoiRow& r : s.poiRows) {
        tagBridgePoiRow row;
        row.valid = r.valid;
        row.name = out.Keep(r.nameUnits.For(r.name));
        row.addr = out.Keep(r.addrUnits.For(r.addr));
        row.x = r.x;
        row.y = r.y;
        out.rows.push_back(row);
    }
    // The total is set apart from the rows, so a page of 10 rows can claim 35 results in all.
    out.count = s.poiTotal;
    return 1;
}

// ---- Map and utility actions: the map control, layers, popups, result views and services as
// the stand-in's state says; every call that changes something is recorded.
namespace {

// Keeps the low byte of each unit and does no character conversion, so the recorded text is
// readable for ASCII only.
std::string Text8(const CVString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out.push_back((char)s[i]);
    return out;
}

bool Shown(int layer)
{
    for (int l : standin::Get().shownLayers)
        if (l == layer)
            return true;
    return false;
}

}  // namespace

int AppCore_GetMapView(tagBridgeMapView& view)
{
    if (!standin::Get().haveMap)
        return 0;
    view = standin::Get().mapView;
    return 1;
}

// Stores the view as well as recording it, so the next AppCore_GetMapView returns the new position
// if there is a map. %g prints level 15 as "15" and 15.5 as "15.5"; overlook and rotate are cut to
// whole numbers.
void AppCore_MoveMapView(const tagBridgeMapView& view, unsigned int ms, int mode0)
{
    char level[32];
    snprintf(level, sizeof(level), "%g", (double)view.level);
    Record("MoveTo " + Num(view.x) + " " + Num(view.y) + " " + level + " " + Num((long long)view.overlook) + " " +
           Num((long long)view.rotate) + " " + Num(ms) + (mode0 ? " mode0" : ""));
    standin::Get().mapView = view;
}

// A fixed scale of ten map units per pixel and no offset, independent of the map view.
// AppCore_MapToScr divides by the same ten: pixel 12 becomes 120 and returns as 12, while map 125
// is also cut to 12.
int AppCore_ScrToMap(int32_t x, int32_t y, int32_t& outX, int32_t& outY)
{
    if (!standin::Get().haveMap)
        return 0;
    outX = x * 10;
    outY = y * 10;
    return 1;
}

int AppCore_MapToScr(int32_t x, int32_t y, int32_t& outX, int32_t& outY)
{
    if (!standin::Get().haveMap)
        return 0;
    outX = x / 10;
    outY = y / 10;
    return 1;
}

int AppCore_ScaleData(double& metres, int& level)
{
    standin::State& s = standin::Get();
    if (!s.scaleOk)
        return 0;
    metres = s.scaleMetres;
    level = s.scaleLevel;
    return 1;
}

// The level is the prepared fitLevel, not worked out from the rectangle.
float AppCore_ZoomToBound(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Record("Fit " + Num(left) + " " + Num(top) + " " + Num(right) + " " + Num(bottom));
    return standin::Get().fitLevel;
}

int AppCore_SetFocus(int layer, int index, int flag)
{
    Record("Focus " + Num(layer) + " " + Num(index) + " " + Num(flag));
    return 1;
}

int AppCore_LayerShown(int layer)
{
    return Shown(layer) ? 1 : 0;
}

// Removes the layer first and then adds it back if it is to be shown, so showing it twice leaves
// one entry and hiding a layer that is not listed does nothing.
void AppCore_ShowLayer(int layer, int show)
{
    Record("Show " + Num(layer) + " " + Num(show));
    std::vector<int>& l = standin::Get().shownLayers;
    // Stepping i back after an erase makes the loop look at the element that moved into the gap.
    // At index 0 the unsigned i wraps around and the ++ brings it back to 0, which is well
    // defined.
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i] == layer)
            l.erase(l.begin() + (long)i--);
    if (show)
        l.push_back(layer);
}

void AppCore_ClearLayer(int layer)
{
    Record("Clear " + Num(layer));
}

void AppCore_ReloadLayer(int layer)
{
    Record("Reload " + Num(layer));
}

void AppCore_PostPoint(int32_t x, int32_t y)
{
    // Writes the same line AppCore_UIWndProc would for message 4102, so a test sees one form
    // whichever way the point was sent.
    Record("UI 4102 " + Num(x) + " " + Num(y));
}

namespace {

// Takes over the pictures: each is copied into the State, then released, and the emptied vector
// leaves the caller no pointer to free again. This happens even when popupResult reports failure.
// The pictures must come from CVMem, and lengths needs an entry for each of them.
int TakePopup(std::vector<char*>& pictures, const std::vector<uint32_t>& lengths, int width, int height,
              const CVString& name)
{
    standin::State& s = standin::Get();
    s.popupPictures.clear();
    for (size_t i = 0; i < pictures.size(); ++i) {
        s.popupPictures.emplace_back(pictures[i], pictures[i] + lengths[i]);
        CVMem::Deallocate(pictures[i]);
    }
    pictures.clear();
    s.popupWidth = width;
    s.popupHeight = height;
    s.popupName = name;
    return s.popupResult;
}

}  // namespace

int AppCore_AddPopup(std::vector<char*>& pictures, const std::vector<uint32_t>& lengths, int x, int y, int width,
                     int height, int iconWidth, const CVString& name, int kind)
{
    // Has to come before TakePopup, which empties the vector and would make the picture count 0.
    Record("Popup " + Num(x) + " " + Num(y) + " " + Num(iconWidth) + " " + Num(kind) + " " + Num((long long)pictures.size()));
    return TakePopup(pictures, lengths, width, height, name);
}

int AppCore_AddFlsPopup(std::vector<char*>& pictures, const std::vector<uint32_t>& lengths, int x, int y, int width,
                        int height, const CVString& name, int show, int kind)
{
    Record("FlsPopup " + Num(x) + " " + Num(y) + " " + Num(show) + " " + Num(kind) + " " + Num((long long)pictures.size()));
    return TakePopup(pictures, lengths, width, height, name);
}

// Only noted: the pictures kept from the last popup stay in the State for a test to look at.
void AppCore_ClearPopups()
{
    Record("ClearPopups");
}

void AppCore_ClearFlsPopups()
{
    Record("ClearFlsPopups");
}

int AppCore_UpdateCheck(int module)
{
    Record("UpdateCheck " + Num(module));
    return 1;
}

int AppCore_UpdateDownload(int module)
{
    Record("UpdateDownload " + Num(module));
    return 1;
}

CVString AppCore_UpdateDesc(int)
{
    return standin::Get().updateDesc;
}

void AppCore_SetNavModuleVersion(const CVString& version)
{
    Record("NavVersion " + Text8(version));
}

CVString AppCore_MapCacheSizeText()
{
    return standin::Get().cacheText;
}

// One prepared answer serves all commands, whatever the value.
int AppCore_MapDataCommand(int command, int value)
{
    Record("Command " + Num(command) + " " + Num(value));
    return standin::Get().commandAnswer;
}

void AppCore_EmptyPhoneInfo()
{
    Record("EmptyPhoneInfo");
}

CVString AppCore_PhoneInfo()
{
    return standin::Get().phoneInfo;
}

void AppCore_SetLocationOption(int option)
{
    Record("LocationOption " + Num(option));
}

int AppCore_LocationMode()
{
    return standin::Get().locationMode;
}

void AppCore_RemoveHistoryData(int type)
{
    Record("HisRemove " + Num(type));
}

void AppCore_CleanFavourites()
{
    Record("CleanFavourites");
}

void AppCore_RemoveOfflineCities()
{
    Record("RemoveOffline");
}

int AppCore_PoiShareUrl(const CVString& uid)
{
    Record("PoiShareUrl " + Text8(uid));
    return standin::Get().shareResult;
}

int AppCore_PointShareUrl(double x, double y, const CVString& name, const CVString& address)
{
    // Coordinates lose their fraction in the line: 12.9 is recorded as 12.
    Record("PointShareUrl " + Num((long long)x) + " " + Num((long long)y) + " " + Text8(name) + " " + Text8(address));
    return standin::Get().shareResult;
}

// Fails with 0 when there is no route, even if shareResult says success.
int AppCore_RouteShareUrl(int navType)
{
    Record("RouteShareUrl " + Num(navType));
    return standin::Get().haveRoute ? standin::Get().shareResult : 0;
}

int AppCore_ShareLink(CVString& link)
{
    if (!standin::Get().haveLink)
        return 0;
    link = standin::Get().link;
    return 1;
}

int AppCore_RouteShareTexts(int, CVString& start, CVString& goal, CVString& message)
{
    standin::State& s = standin::Get();
    if (!s.haveRoute)
        return 0;
    start = s.routeStart;
    goal = s.routeGoal;
    message = s.routeMessage;
    return 1;
}

// No picture is written; the path is simply the one prepared in the State. The attempt is recorded
// even when it fails.
int AppCore_SaveScreen(CVString& path)
{
    Record("SaveScreen");
    if (!standin::Get().screenOk)
        return 0;
    path = standin::Get().screenPath;
    return 1;
}

int AppCore_LongUrl(const CVString& url)
{
    Record("LongUrl " + Text8(url));
    return 1;
}

int AppCore_PostFriendLists(const tagBridgeFriendLists& in)
{
    standin::State& s = standin::Get();
    // The order fixes the index under which a test finds each list, 0 for show up to 5 for
    // acceptIds. A null pointer means the list was not given, which listPresent keeps apart from
    // one given but empty. All six slots are rewritten, so nothing lingers from an earlier call.
    const std::vector<CVString>* lists[6] = {in.show, in.hide, in.add, in.del, in.accept, in.acceptIds};
    for (int i = 0; i < 6; ++i) {
        s.listPresent[i] = lists[i] != nullptr;
        s.lists[i] = lists[i] ? *lists[i] : std::vector<CVString>();
    }
    Record("FriendLists " + Text8(in.point) + " " + Text8(in.t) + " " + Text8(in.cnt));
    return s.friendResult;
}

// Gives -1 when there is no result at all, 0 when the row does not exist, and 1 with the row and
// its position.
int AppCore_PoiRow(int resultKind, int index, tagBridgeMapRow& row, int& position)
{
    standin::State& s = standin::Get();
    Record("PoiRow " + Num(resultKind) + " " + Num(index));
    if (s.mapRows.empty())
        return -1;
    // Index -2 means the next row and -1 the previous one, counted from mapPos. With 3 rows and
    // mapPos 1, -2 gives row 2; asking again gives 3, which is refused and leaves mapPos at 2.
    int i = index == -2 ? s.mapPos + 1 : index == -1 ? s.mapPos - 1 : index;
    if (i < 0 || i >= (int)s.mapRows.size())
        return 0;
    s.mapPos = i;
    row = s.mapRows[(size_t)i];
    position = i;
    return 1;
}

// Tells whether the -1 and -2 steps of AppCore_PoiRow would find a row; for a single row or none
// both are 0.
void AppCore_PoiSteps(int, int& hasPrev, int& hasNext)
{
    standin::State& s = standin::Get();
    hasPrev = s.mapPos > 0;
    hasNext = s.mapPos + 1 < (int)s.mapRows.size();
}

// Has one row only, so an index other than 0 gives 0, while -1 means no result. The row is
// placeRow, which the place detail and the short link return too.
int AppCore_ReverseGeoRow(int index, tagBridgeMapRow& row)
{
    standin::State& s = standin::Get();
    if (!s.haveReverse)
        return -1;
    if (index != 0)
        return 0;
    row = s.placeRow;
    return 1;
}

int AppCore_PlaceDetailRow(int index, tagBridgeMapRow& row)
{
    standin::State& s = standin::Get();
    if (!s.haveDetail)
        return -1;
    if (index != 0)
        return 0;
    row = s.placeRow;
    return 1;
}

int AppCore_ShortLinkPlace(tagBridgeMapRow& row)
{
    standin::State& s = standin::Get();
    if (!s.haveShortLink)
        return 0;
    row = s.placeRow;
    return 1;
}

int AppCore_RouteViewExists(int k)
{
    Record("RouteView " + Num(k));
    return standin::Get().haveRoute;
}

int AppCore_RouteRow(int k, int index, tagBridgeMapRow& row)
{
    standin::State& s = standin::Get();
    Record("RouteRow " + Num(k) + " " + Num(index));
    // Steps like AppCore_PoiRow, with -3 added for the first row. The position is kept in
    // routeState, so AppCore_RouteState reports each move. An empty route gives 0 here, not -1.
    int i = index == -2 ? s.routeState.position + 1 : index == -1 ? s.routeState.position - 1 : index == -3 ? 0 : index;
    if (i < 0 || i >= (int)s.routeRows.size())
        return 0;
    s.routeState.position = i;
    row = s.routeRows[(size_t)i];
    return 1;
}

void AppCore_RouteState(int, tagBridgeRouteState& state)
{
    state = standin::Get().routeState;
}

int AppCore_ResultBound(int resultKind, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom)
{
    standin::State& s = standin::Get();
    Record("Bound " + Num(resultKind));
    if (!s.haveBound)
        return 0;
    // A test fills bound in the order left, top, right, bottom.
    left = s.bound[0];
    top = s.bound[1];
    right = s.bound[2];
    bottom = s.bound[3];
    return 1;
}

int AppCore_FavouritePlace(int index, tagBridgeFavPlace& place)
{
    // Recorded ahead of the range check, so a request for a favourite that does not exist is
    // visible too.
    Record("Favourite " + Num(index));
    standin::State& s = standin::Get();
    if (index < 0 || index >= (int)s.favourites.size())
        return 0;
    place = s.favourites[(size_t)index];
    return 1;
}

void AppCore_Friends(std::vector<tagBridgeFriend>& friends)
{
    friends = standin::Get().friends;
}

void AppCore_PoiShowHidden(int type)
{
    Record("ShowHiddenPOI " + Num(type));
}

void AppCore_PoiSetNaviTag(int on)
{
    Record("SetPageNaviTag " + Num(on));
}
