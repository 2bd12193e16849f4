// The bridge's calls into the real application core (see AppCoreCalls.h). Where the part of the
// core that a call needs is not built yet (the place record of the POI system, the location-source
// result, the popups), the call answers as that part would with nothing in it: nothing stored, no
// fix, no popup.
#include "AppCoreCalls.h"

#include <string.h>

#include "CAppMan.h"
#include "CMapCore.h"
#include "CMapUtil.h"
#include "CSearchEngine.h"
#include "CSysUserDataMan.h"
#include "CTileQuery.h"
#include "CUiFunManager.h"
#include "CZVDBGeoMEventLable.h"
#include "CZVDCDirectoryRecord.h"
#include "CZVDEDataCfg.h"
#include "CZVDEDataEngine.h"
#include "CZVDEQuery.h"
#include "CZVMTAutoLock.h"
#include "CVMainGlobalMan.h"
#include "VNumeric.h"
#include "UIWndProc.h"
#include "ZorqaMapMain.h"

namespace {

// The grid layer's tile queries answered by the data engine's query handle. Nothing else in the
// start-up installs one yet; a source installed by the application core later replaces this one.
class CDataEngineTileSource : public ITileQuerySource {
public:
    // The grid layer hands types over as plain ints; the cast to EZVDEQueryType checks nothing, so
    // type has to be a value of that enum already. The other three queries treat type the same
    // way.
    int GetIDSet(int type, unsigned short level, tagQuadrangle* quad, CZVDBIDList& ids, int request) override
    {
        return m_query.GetIDSet((EZVDEQueryType)type, level, quad, ids, request);
    }
    int GetIDTab(int type, unsigned short level, tagQuadrangle* quad, CZVDBIDList& missing,
                 CZVDBIDList& fallback) override
    {
        // Two lists come back here: ids go into missing or fallback as m_query decides, and this
        // class neither sorts nor filters them.
        return m_query.GetIDTab((EZVDEQueryType)type, level, quad, missing, fallback);
    }
    CZVDBEntiySet* GetBacks(int type, CZVDBID* ids, int count) override
    {
        return m_query.GetBacks((EZVDEQueryType)type, ids, count);
    }
    CZVDBEntiySet* GetLable(int type, unsigned short level, tagQuadrangle* quad, int kind) override
    {
        return m_query.GetLable((EZVDEQueryType)type, level, quad, (EZVDELabelType)kind);
    }

private:
    // The one query handle behind the four overrides, so whatever state it keeps is shared between
    // them.
    CZVDEQuery m_query;
};

// Has static lifetime because CTileQuery is handed its address and may use it long after
// AppCore_Start has returned.
CDataEngineTileSource g_tileSource;

// Null as long as the global manager does not exist or holds no CAppMan, so a caller must test the
// result before using a control of the core.
CAppMan* App()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pAppMan : nullptr;
}

}  // namespace

int AppCore_Start(int width, int height)
{
    // Installed before the loader thread starts, as the source's contract asks.
    if (!CTileQuery::GetSource())
        CTileQuery::SetSource(&g_tileSource);
    // The result of the start goes back unchanged. On a repeated call the source test above leaves
    // an installed source in place.
    return InitZorqaMap(width, height);
}

int AppCore_RouterExists()
{
    // The router is the global CUiFunManager; commands and history calls need it, and it is tested
    // separately from App() because one can exist without the other.
    return g_pUiFunManager != nullptr;
}

int AppCore_EngineMsgProc(unsigned int message, unsigned int wParam, int32_t lParam)
{
    // The cast to uint32_t keeps a negative lParam from being sign-extended if the parameter is
    // wider: -1 is handed on as 4294967295. AppCore_UIWndProc does the same.
    return CAppMan::EngineMsgProc(nullptr, message, wParam, (uint32_t)lParam);
}

int AppCore_UIWndProc(unsigned int message, unsigned int wParam, int32_t lParam)
{
    return UIWndProc(nullptr, message, wParam, (uint32_t)lParam);
}

void AppCore_ScreenChange(int width, int height)
{
    CAppMan* app = App();
    if (!app)
        return;
    // The rectangle starts at the origin, so 1080 by 1920 becomes (0, 0, 1080, 1920).
    CVRect screen(0, 0, width, height);
    app->m_mapControl.SetScreenSize(screen);
}

intptr_t AppCore_OnCommand(long code, unsigned int w, intptr_t l)
{
    // Without a router the answer is 0, which a caller cannot tell from a command that itself
    // returned 0; AppCore_RouterExists gives the difference.
    return g_pUiFunManager ? g_pUiFunManager->OnCommand(code, w, l) : 0;
}

int AppCore_HisKeySearch(const CVString& key, CVArray<CVString, CVString&>& found)
{
    // -1 stands for "history not available" and keeps that case apart from the search's own
    // result. The user-data manager must be registered as well as the router being there.
    if (!g_pUiFunManager || !CSysUserDataMan::Registered())
        return -1;
    // The search gets a local copy, so the caller's const key stays as it was.
    CVString text(key);
    return g_pUiFunManager->GetSysManager()->GetHis()->OnHisKeySearch(text, found);
}

int AppCore_HisKeyAdd(const CVString& key)
{
    if (!g_pUiFunManager)
        return 0;
    CVString text(key);
    return g_pUiFunManager->GetSysManager()->GetHis()->OnHisKeyAdd(text);
}

// Builds a place record of result type 33, saves it with the search control, marks 33 as the
// pending kind and then tells the UI window. A 1 means the record was saved, even if there was no
// window to notify.
int AppCore_SetPoiInfor(int32_t x, int32_t y, const char* gbkName)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    CAppDataRef ref;
    // The record is reached through ref, which is also what gets saved below; a null place means
    // there is nothing to fill and the call ends with 0.
    tag_PoiInfo* place = NewRecord<tag_PoiInfo>(ref, (EN_APP_RESULT_TYPE)33);
    if (!place)
        return 0;
    // strncpy writes no terminator when the name fills the space, hence the explicit zero in the
    // last byte. A null name is stored as an empty one.
    strncpy(place->name, gbkName ? gbkName : "", sizeof(place->name) - 1);
    place->name[sizeof(place->name) - 1] = 0;
    place->poiType = 0;
    place->detailFlag = 0;
    place->distance = -1;
    _VPoint point = {x, y};
    place->geo = CComplexPt(point);
    // Saving and marking come before the message, so a handler that runs as soon as it is posted
    // already finds the record under 33.
    app->m_searchControl.TransDataAndSave(ref, (EN_APP_RESULT_TYPE)33);
    app->m_searchControl.SetPendingKind((EN_APP_RESULT_TYPE)33);
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_UI, 2000, 33, 0);
    return 1;
}

// Fills status from the last location result. On 0 status is left untouched, so the caller must
// not read it then.
int AppCore_GetGPSStatus(tagBridgeGpsStatus& status)
{
    if (!App() || !g_pUiFunManager)
        return 0;
    CSysInfoGBS_Result* fix = g_pUiFunManager->GetSysManager()->GetGBS()->GetResult();
    if (!fix)
        return 0;
    const tagLocationInfo& info = fix->m_info;
    status.x = info.x;
    status.y = info.y;
    status.speed = info.fSpeed;
    status.radius = (float)info.nRadius;
    status.kind = info.nKind;
    CVPoint screen;
    // The screen position is worked out from the fix on this call, after the coordinates are cut
    // to 32-bit integers for CVPoint; status.x and status.y keep the values from the fix.
    CMapUtil::GeoPointToScrpt(CVPoint(VTruncToInt32(info.x), VTruncToInt32(info.y)), screen);
    status.xscr = screen.x;
    status.yscr = screen.y;
    status.metresPerPixel = CMapCore::GetZoomUnits();
    return 1;
}

int AppCore_IsPressedOnPopup(int x, int y)
{
    CAppMan* app = App();
    return app ? app->m_uiLayerControl.IsPressedOnPopup(CVPoint(x, y)) : 0;
}

int AppCore_PressedFlsPopupName(CVString& name)
{
    // The popup name comes from a static call that needs no object; the test only makes the answer
    // 0, with name unchanged, before the core exists.
    if (!App())
        return 0;
    name = CUILayerControl::GetPressedFLSPopupName();
    return 1;
}

namespace {

// Copies a directory record into the bridge's own value type, so the result does not depend on the
// engine's record afterwards. Children are copied with withChildren false, which ends the
// recursion after one level: a record with children A and B gives two entries whose own lists are
// empty. Null children are skipped.
tagBridgeCity CityOf(const CZVDCDirectoryRecord& r, bool withChildren)
{
    tagBridgeCity c;
    c.id = r.m_nId;
    c.name = r.m_strName;
    c.size = r.m_nSize;
    c.kind = r.m_nClass;
    if (withChildren)
        for (int i = 0; i < r.m_aChildren.GetSize(); ++i)
            if (r.m_aChildren[i])
                c.children.push_back(CityOf(*r.m_aChildren[i], false));
    return c;
}

void CitiesOf(const CZVDCDirectoryRecordArray* records, bool withChildren, std::vector<tagBridgeCity>& out)
{
    // A command can succeed and still hand out no array; out then keeps what it had.
    if (!records)
        return;
    for (int i = 0; i < records->GetSize(); ++i)
        out.push_back(CityOf((*records)[i], withChildren));
}

}  // namespace

int AppCore_OfflineMapCity(tagBridgeCity& city)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    // Two steps: the search control gives the code of the current city, then command 108 turns
    // that code into its directory record. If either the result or the pointer is missing, city
    // stays unchanged.
    int id = app->m_searchControl.GetLocCityCode();
    void* out = nullptr;
    if (CAppMan::OffCommand(108, &id, &out) <= 0 || !out)
        return 0;
    city = CityOf(*static_cast<CZVDCDirectoryRecord*>(out), false);
    return 1;
}

int AppCore_OfflineHotCities(std::vector<tagBridgeCity>& cities)
{
    void* out = nullptr;
    if (CAppMan::OffCommand(101, nullptr, &out) > 0)
        CitiesOf(static_cast<CZVDCDirectoryRecordArray*>(out), false, cities);
    // Cities are appended and the vector is not cleared, so the count includes what it held
    // before: 2 already inside and 3 found gives 5. The other two list calls count the same way.
    return (int)cities.size();
}

int AppCore_OfflineFindCities(const CVString& text, std::vector<tagBridgeCity>& cities)
{
    // The command takes an untyped, writable pointer, so it gets the address of a local copy and
    // not the caller's const text.
    CVString copy(text);
    void* out = nullptr;
    // Unlike the hot cities, matches are copied with their children, one level deep.
    if (CAppMan::OffCommand(100, &copy, &out) > 0)
        CitiesOf(static_cast<CZVDCDirectoryRecordArray*>(out), true, cities);
    return (int)cities.size();
}

int AppCore_OfflineUserCities(std::vector<tagBridgeUserCity>& cities)
{
    CVMainGlobalMan* g = GetGlobalMan();
    // The configuration is reached through two pointers, either of which may still be null early
    // in the start; then there is no list and the answer is 0.
    CZVDEDataCfg* cfg = g && g->m_pDataEngine ? g->m_pDataEngine->GetCfg() : nullptr;
    if (!cfg)
        return 0;
    // The socket thread changes ratios and states while a package downloads: copied under the
    // list's lock, which the package manager holds around every change.
    CZVMTAutoLock hold(&cfg->m_userdat.GetLock());
    const CZVDCUserdatRecordArray& records = cfg->m_userdat.m_aRecords;
    for (int i = 0; i < records.GetSize(); ++i) {
        const CZVDCUserdatRecord& r = records[i];
        tagBridgeUserCity c;
        c.id = r.m_local.m_nId;
        c.name = r.m_local.m_strName;
        c.pinyin = r.m_local.m_strPinyin;
        c.cityLevel = r.m_local.m_nCityLevel;
        c.x = r.m_local.m_nX;
        c.y = r.m_local.m_nY;
        c.version = r.m_local.m_nVersion;
        c.size = r.m_local.m_nSize;
        c.ratio = r.m_local.m_nRatio;
        c.update = r.m_local.m_nUpdate;
        c.download = r.m_local.m_cState;
        // Local and server version and size are copied side by side, so the reader can compare
        // them without going back to the record.
        c.serverVersion = r.m_server.m_nVersion;
        c.serverSize = r.m_server.m_nSize;
        // Stored by value, so the list stays usable after hold releases the lock at the end of the
        // function.
        cities.push_back(c);
    }
    return (int)cities.size();
}

// The value passes straight to the favourites manager and its result comes back; 0 is also the
// answer before the core exists. The next three calls follow the same pattern.
int AppCore_SetZquss(const CVString& value)
{
    CAppMan* app = App();
    return app ? app->m_userFavMan.SetZquss(value) : 0;
}

int AppCore_GetZquss(CVString& value)
{
    CAppMan* app = App();
    return app ? app->m_userFavMan.GetZquss(value) : 0;
}

int AppCore_SyncCloudData(int kind)
{
    CAppMan* app = App();
    return app ? app->m_userFavMan.SyncCloudData(kind) : 0;
}

int AppCore_CancelSyncData()
{
    CAppMan* app = App();
    return app ? app->m_userFavMan.CancelSyncData() : 0;
}

void AppCore_SetNetSwitch(int open)
{
    CAppMan* app = App();
    if (!app)
        return;
    // Any value other than 0 opens the switch.
    if (open)
        app->m_searchControl.OpenNetSwitch();
    else
        app->m_searchControl.CloseNetSwitch();
}

int AppCore_VoiceSetIdentity(const CVString& identity)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    CVString copy(identity);
    app->m_voiceSchControl.SetIdentity(copy);
    // 1 says only that the identity was handed over; SetIdentity's own outcome is not looked at.
    // The key below is handled likewise.
    return 1;
}

int AppCore_VoiceSetGlobalKey(const CVString& key)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    CVString copy(key);
    app->m_voiceSchControl.SetGlobalKey(copy);
    return 1;
}

int AppCore_VoiceSearch(const unsigned char* bytes, int len, int index)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    tag_VoiceRequestData segment;
    // The segment points at the caller's bytes and copies nothing, so the buffer must stay valid
    // at least until VoiceSearch returns.
    segment.pData = bytes;
    segment.nLen = len;
    segment.nIndex = index;
    return app->m_voiceSchControl.VoiceSearch(segment);
}

int AppCore_RouteAlertStart()
{
    CAppMan* app = App();
    return app ? app->m_routeAlertEngine.Start() : 0;
}

int AppCore_RouteAlertPause()
{
    CAppMan* app = App();
    return app ? app->m_routeAlertEngine.Pause() : 0;
}

int AppCore_RouteAlertStop()
{
    CAppMan* app = App();
    return app ? app->m_routeAlertEngine.Stop() : 0;
}

int AppCore_RouteAlertNodeTypes(int exits, int cameras, int pois)
{
    CAppMan* app = App();
    return app ? app->m_routeAlertEngine.SetAlertNodeType(exits, cameras, pois) : 0;
}

int AppCore_IsHasItsCarRoute()
{
    CAppMan* app = App();
    return app ? app->m_searchControl.IsHasItsCarRoute() : 0;
}

void AppCore_CityItsAndDom(int& its, int& sate)
{
    // Set before the first possible return, so the caller reads 0 and 0 whenever the city or its
    // record cannot be found.
    its = 0;
    sate = 0;
    CAppMan* app = App();
    if (!app)
        return;
    tag_CityQueryRst city;
    if (!app->m_searchControl.GetCurrentCityInfo(city))
        return;
    int id = (int)city.code;
    void* out = nullptr;
    if (CAppMan::OffCommand(108, &id, &out) <= 0 || !out)
        return;
    const CZVDCDirectoryRecord* r = static_cast<CZVDCDirectoryRecord*>(out);
    // Either of the two low bits counts: values 1, 2 and 3 give 1, while 4 gives 0. m_nDOM is
    // stricter, since only exactly 1 gives 1.
    its = (r->m_nITS & 3) ? 1 : 0;
    sate = r->m_nDOM == 1 ? 1 : 0;
}

void AppCore_VoiceResultTexts(std::vector<CVString>& texts)
{
    CAppMan* app = App();
    if (!app)
        return;
    // The result is filled into a local and its texts are appended to the caller's vector one by
    // one.
    tag_VoiceSearchResult result;
    app->m_voiceSchControl.GetVoiceSearchResult(result);
    for (int i = 0; i < result.texts.GetSize(); ++i)
        texts.push_back(result.texts[i]);
}

void AppCore_RouteAlertNodeNum(int& exits, int& cameras, int& pois)
{
    // Zeroed first, so the three counts are defined even without a core.
    exits = cameras = pois = 0;
    CAppMan* app = App();
    if (app)
        app->m_routeAlertEngine.GetAlertNodeNum(exits, cameras, pois);
}

int AppCore_WgsToMap(float longitude, float latitude, int useOffset, double& x, double& y)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    // Longitude comes first, then latitude. The converted point is returned by value, and x and y
    // are written only on this path.
    _VDPoint p = app->m_locationControl.GetAppLocation().Coordinate_encryptEx(longitude, latitude, useOffset);
    x = p.x;
    y = p.y;
    return 1;
}

// Two answers: the return value is what command 402 reported, and found says whether event was
// filled. A positive return with no label leaves found at 0 and event untouched.
int AppCore_TrafficEvent(const char* uid, tagBridgeTrafficEvent& event, int& found)
{
    found = 0;
    CAppMan* app = App();
    if (!app)
        return 0;
    // The copy that command 402 hands out stays valid until the next 402, which only this thread
    // asks.
    void* out = nullptr;
    int valid = CAppMan::OffCommand(402, const_cast<char*>(uid), &out);
    if (valid > 0 && out) {
        const CZVDBGeoMEventLable* label = static_cast<CZVDBGeoMEventLable*>(out);
        event.title = label->m_strTitle;
        event.detail = label->m_strDes;
        event.start = label->m_nStartTime;
        event.end = label->m_nEndTime;
        found = 1;
    }
    return valid;
}
