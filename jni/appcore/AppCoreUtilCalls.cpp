// The map and utility actions' calls into the real application core (see AppCoreCalls.h): the
// map control of the application manager, the UI systems' result views, the overlay control and
// the services. Every call answers as "nothing there" when the application manager or the part
// it needs is missing, so an action never reaches a control that is not built.
#include <string.h>

#include "AppCoreCalls.h"

#include "CAppMan.h"
#include "CLSEngine.h"
#include "CMapUtil.h"
#include "CSysInfoHis.h"
#include "CSysOSAPI.h"
#include "CSysInfoNAV.h"
#include "CSysInfoNAV_Result.h"
#include "CSysInfoPOI.h"
#include "CSysInfoPOI_Result.h"
#include "CUiFunManager.h"
#include "CUiSysManager.h"
#include "CVCMMap.h"
#include "CVMem.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"

namespace {

// Yields null both when the global manager is missing and when it has no application manager, so
// callers need a single check.
CAppMan* App()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pAppMan : nullptr;
}

// The map control is a member of the application manager, not a separate object: the pointer is
// non-null whenever App() is, and is valid only as long as that manager lives.
CMapControl* Map()
{
    CAppMan* app = App();
    return app ? &app->m_mapControl : nullptr;
}

// Starts from a different global than App(), so one can be null while the other is not; a call
// that needs both has to check both.
CUiSysManager* Sys()
{
    return g_pUiFunManager ? g_pUiFunManager->GetSysManager() : nullptr;
}

// The number is cast to the result type unchecked. Null means no UI system or no view of that
// kind, and callers treat both alike.
CSysInfoPOI_Result* PoiView(int kind)
{
    CUiSysManager* sys = Sys();
    return sys ? sys->GetPOI()->OnResult((EN_APP_RESULT_TYPE)kind) : nullptr;
}

CSysInfoNAV_Result* NavView(int k)
{
    CUiSysManager* sys = Sys();
    return sys ? sys->GetNAV()->OnResult((ESysNavDatType)k) : nullptr;
}

// Appends to out without clearing it, so pairs already there stay. GetNextAssoc moves pos on and
// sets it to null after the last entry; an empty map starts at null and adds nothing.
void Pairs(const CVMapStringToString& map, std::vector<std::pair<CVString, CVString>>& out)
{
    void* pos = map.GetStartPosition();
    while (pos) {
        CVString key, value;
        map.GetNextAssoc(pos, key, value);
        out.emplace_back(key, value);
    }
}

void RowOf(const CSysInfoDAT_Record& r, tagBridgeMapRow& row)
{
    row.name = r.title;
    row.uid = r.subText;
    row.x = r.x;
    row.y = r.y;
    row.kind = r.kind;
    row.parts = r.shape.GetPartSize();
    // The bounds are written only for a shape with at least one part. With parts at 0 the four
    // edges keep whatever the caller had in them, so read parts first.
    if (row.parts > 0) {
        tagMBR b = r.shape.GetMBR();
        row.left = b.xmin;
        row.top = b.ymin;
        row.right = b.xmax;
        row.bottom = b.ymax;
    }
}

// The texts as the list type the location-sharing control takes; the caller frees them.
CLSTextList* TextList(const std::vector<CVString>* texts)
{
    // A null vector stays a null list, while an empty vector becomes an empty list.
    // AppCore_PostFriendLists relies on that difference.
    if (!texts)
        return nullptr;
    CLSTextList* list = new CLSTextList();
    // The list holds pointers, so each text gets its own heap copy, which FreeList deletes later.
    for (const CVString& t : *texts)
        list->Add(new CVString(t));
    return list;
}

void FreeList(CLSTextList* list)
{
    if (!list)
        return;
    // The texts go before the list, because the list holds the only pointers to them.
    for (int i = 0; i < list->GetSize(); ++i)
        delete (*list)[i];
    delete list;
}

// The buffers must come from CVMem's allocator, since they are given back to it here. Clearing the
// vector keeps the caller from holding freed pointers.
void FreePictures(std::vector<char*>& pictures)
{
    for (char* p : pictures)
        CVMem::Deallocate(p);
    pictures.clear();
}

// The overlay control with the pictures moved into its array types; null (the pictures freed)
// without an application manager.
CUILayerControl* Overlay(std::vector<char*>& pictures, const std::vector<uint32_t>& lengths,
                         CVArray<char*, char*&>& images, CVArray<uint32_t, uint32_t>& sizes)
{
    CAppMan* app = App();
    if (!app) {
        FreePictures(pictures);
        return nullptr;
    }
    // Both arrays are filled in step, so entry i of sizes belongs to entry i of images. lengths
    // must have at least as many entries as pictures.
    for (size_t i = 0; i < pictures.size(); ++i) {
        images.Add(pictures[i]);
        sizes.Add(lengths[i]);
    }
    // Drops the pointers without freeing the buffers, which are now listed in images. The caller's
    // vector is therefore empty after either outcome, and must not be used to free the pictures
    // again.
    pictures.clear();
    return &app->m_uiLayerControl;
}

}  // namespace

// Returns 0 and leaves view untouched when there is no map control.
int AppCore_GetMapView(tagBridgeMapView& view)
{
    CMapControl* map = Map();
    if (!map)
        return 0;
    CMapStatus s = map->GetMapStatus();
    view.x = (int32_t)s.ptCenter.x;
    view.y = (int32_t)s.ptCenter.y;
    view.level = s.fLevel;
    view.overlook = s.fOverlook;
    view.rotate = s.fRotation;
    return 1;
}

void AppCore_MoveMapView(const tagBridgeMapView& view, unsigned int ms, int mode0)
{
    CMapControl* map = Map();
    if (!map)
        return;
    // Starts from the current status and overwrites five values, so whatever else the status holds
    // goes into the move unchanged.
    CMapStatus s = map->GetMapStatus();
    s.ptCenter.x = view.x;
    s.ptCenter.y = view.y;
    s.fLevel = view.level;
    s.fOverlook = view.overlook;
    s.fRotation = view.rotate;
    // The mode is switched before the move starts, but s was read before the switch, so the move
    // does not pick up status changes the switch may cause.
    if (mode0)
        map->SetMapMode(0, 1);
    map->MoveTo(s, ms);
}

namespace {

// One point through the map utility's conversion; 0 without a map control.
int Convert(int (*convert)(CVPoint, CVPoint&), int32_t x, int32_t y, int32_t& outX, int32_t& outY)
{
    // Only the existence of the map control matters here; the conversion functions are called
    // without the pointer.
    if (!Map())
        return 0;
    // The result goes through a local point, so a failed conversion leaves outX and outY as they
    // were.
    CVPoint out;
    if (!convert(CVPoint(x, y), out))
        return 0;
    outX = out.x;
    outY = out.y;
    return 1;
}

}  // namespace

int AppCore_ScrToMap(int32_t x, int32_t y, int32_t& outX, int32_t& outY)
{
    return Convert(&CMapUtil::ScrPtToGeoPoint, x, y, outX, outY);
}

int AppCore_MapToScr(int32_t x, int32_t y, int32_t& outX, int32_t& outY)
{
    return Convert(&CMapUtil::GeoPointToScrpt, x, y, outX, outY);
}

int AppCore_ScaleData(double& metres, int& level)
{
    CMapControl* map = Map();
    return map ? map->GetScaleData(metres, level) : 0;
}

// Without a map control the answer is 0.0, which a caller should take as no level rather than as a
// zoom to apply.
float AppCore_ZoomToBound(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    CMapControl* map = Map();
    return map ? map->GetZoomToBound(CVRect(left, top, right, bottom)) : 0.0f;
}

int AppCore_SetFocus(int layer, int index, int flag)
{
    CMapControl* map = Map();
    if (!map)
        return 0;
    // A non-zero last argument makes the map control pass its own focus record.
    return map->SetFocus(layer, index, flag, 1);
}

// A 0 stands for a hidden layer as well as for a missing map control.
int AppCore_LayerShown(int layer)
{
    CMapControl* map = Map();
    return map ? map->LayersIsShow(layer) : 0;
}

void AppCore_ShowLayer(int layer, int show)
{
    if (CMapControl* map = Map())
        map->ShowLayers(layer, show);
}

void AppCore_ClearLayer(int layer)
{
    if (CMapControl* map = Map())
        map->ClearLayer(layer);
}

void AppCore_ReloadLayer(int layer)
{
    if (CMapControl* map = Map())
        map->UpdataLayers(layer);
}

void AppCore_PostPoint(int32_t x, int32_t y)
{
    // The coordinates travel as unsigned message arguments with their bits kept: a y of -5 goes
    // out as 4294967291, and the receiver has to turn it back into a signed 32-bit value.
    OSPostWndProc(4102, (unsigned)x, (uint32_t)y);
}

// Takes over the pictures: the vector is empty on return whether or not the popup was added. A 0
// also covers a missing application manager, in which case Overlay has freed them.
int AppCore_AddPopup(std::vector<char*>& pictures, const std::vector<uint32_t>& lengths, int x, int y, int width,
                     int height, int iconWidth, const CVString& name, int kind)
{
    CVArray<char*, char*&> images;
    CVArray<uint32_t, uint32_t> sizes;
    CUILayerControl* overlay = Overlay(pictures, lengths, images, sizes);
    return overlay ? overlay->AddPopupData(images, sizes, x, y, width, height, iconWidth, name, kind) : 0;
}

int AppCore_AddFlsPopup(std::vector<char*>& pictures, const std::vector<uint32_t>& lengths, int x, int y, int width,
                        int height, const CVString& name, int show, int kind)
{
    CVArray<char*, char*&> images;
    CVArray<uint32_t, uint32_t> sizes;
    CUILayerControl* overlay = Overlay(pictures, lengths, images, sizes);
    return overlay ? overlay->AddFLSPopupData(images, sizes, x, y, width, height, name, show, kind) : 0;
}

// The two popup families are cleared through the same control and told apart by the number alone:
// 19 here, 20 in AppCore_ClearFlsPopups.
void AppCore_ClearPopups()
{
    if (CAppMan* app = App())
        app->m_uiLayerControl.ClearPopups(19);
}

void AppCore_ClearFlsPopups()
{
    if (CAppMan* app = App())
        app->m_uiLayerControl.ClearPopups(20);
}

int AppCore_UpdateCheck(int module)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    // A non-zero module picks the navigation module's updater, 0 the application's own. The
    // download and description calls choose the same way, so one module value must be kept through
    // a whole update.
    return module ? app->m_navVersionUpdate.NewVersionCheck() : app->m_versionUpdate.NewVersionCheck();
}

int AppCore_UpdateDownload(int module)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    return module ? app->m_navVersionUpdate.DownLoadVersionUpFile() : app->m_versionUpdate.DownLoadVersionUpFile();
}

CVString AppCore_UpdateDesc(int module)
{
    CVString out;
    CAppMan* app = App();
    if (!app)
        return out;
    static tag_NewVerinfo answer;  // large; Java thread only
    int part = 0;
    float progress = 0;
    (module ? (CVersionUpdate&)app->m_navVersionUpdate : app->m_versionUpdate).GetNetWorkResponse(answer, part, progress);
    // Forces a terminator into the last byte, so strlen cannot run past the field even when the
    // text fills it.
    answer.desc[sizeof(answer.desc) - 1] = 0;
    int n = (int)strlen(answer.desc);
    if (n == 0)
        return out;
    // A character takes at least one byte, so n units are enough, and the extra zero unit ends the
    // string. Three two-byte characters give n = 6 and 7 units, of which 3 are written and the
    // rest stay zero.
    std::vector<unsigned short> units((size_t)n + 1, 0);
    VUtil_MultiByteToWideChar(0, answer.desc, n, units.data(), n);
    return CVString(units.data());
}

void AppCore_SetNavModuleVersion(const CVString& version)
{
    if (CAppMan* app = App())
        app->m_navVersionUpdate.SetInstalledVersion(version);
}

CVString AppCore_MapCacheSizeText()
{
    CMapControl* map = Map();
    return map ? map->GetMapCacheSizeToString() : CVString();
}

int AppCore_MapDataCommand(int command, int value)
{
    CMapControl* map = Map();
    if (!map)
        return 0;
    // The command gets its input by address, and this local is gone once the function returns.
    int in = value;
    return map->OnCommand(command, &in, nullptr);
}

void AppCore_EmptyPhoneInfo()
{
    if (CAppMan* app = App())
        app->m_urlTranslater.EmptyPhoneInfo();
}

CVString AppCore_PhoneInfo()
{
    CVString out;
    if (CAppMan* app = App())
        app->m_urlTranslater.GetSataInfo(out);
    return out;
}

void AppCore_SetLocationOption(int option)
{
    if (CUiSysManager* sys = Sys())
        sys->GetGBS()->SetOption(option);
}

int AppCore_LocationMode()
{
    CAppMan* app = App();
    // The fallback is mode 1, not the 0 that most neighbouring calls give, so a caller cannot tell
    // a missing manager from a real mode 1.
    return app ? app->m_locationControl.GetLocationMode() : 1;
}

void AppCore_RemoveHistoryData(int type)
{
    if (CUiSysManager* sys = Sys())
        sys->GetHis()->OnHisDatRemove(type);
}

void AppCore_CleanFavourites()
{
    CAppMan* app = App();
    if (!app)
        return;
    app->m_userFavMan.CleanFavPoi(1);
    app->m_userFavMan.CleanFavPath(1);
    // Preset to 0, so the favourites layer is hidden unless the configuration reports exactly 1.
    int on = 0;
    app->m_sysConfigMan.GetFavorOpen(on);
    app->m_mapControl.ShowLayers(13, on == 1);
    // Asks for what remains after the cleaning. Layer 13 is emptied only if the query fails or
    // brings nothing back; otherwise its content stays until the reload below, which comes last so
    // that it sees the cleaned data.
    CPOIFavMan::ItemList left;
    if (app->m_userFavMan.GetFavPoiInfo(left, 0, 1) <= 0 || left.GetSize() == 0)
        app->m_mapControl.ClearLayer(13);
    app->m_mapControl.UpdataLayers(13);
}

void AppCore_RemoveOfflineCities()
{
    if (CUiSysManager* sys = Sys())
        sys->OffCommand(209, nullptr, nullptr);
}

int AppCore_PoiShareUrl(const CVString& uid)
{
    // Works on a fresh view of its own instead of one from PoiView, so it needs no UI system and
    // leaves the shown results alone. Only the uid is filled in for the request.
    CSysInfoPOI_Result view;
    CSysInfoDAT_Detail detail;
    detail.uid = uid;
    return view.GetPoiShareUrl(0, detail);
}

int AppCore_PointShareUrl(double x, double y, const CVString& name, const CVString& address)
{
    CSysInfoPOI_Result view;
    _VDPoint point;
    point.x = x;
    point.y = y;
    CVString n(name), a(address);
    return view.GetPoiRGCShareUrl(0, point, n, a);
}

int AppCore_RouteShareUrl(int navType)
{
    CSysInfoNAV_Result* view = NavView(navType);
    return view ? view->GetNAVShareUrl(0) : 0;
}

int AppCore_ShareLink(CVString& link)
{
    CSysInfoNAV_Result* view = NavView(8);
    if (!view)
        return 0;
    // The link is the first text in the list of route view 8. With an empty list the function
    // returns 0 and link keeps its old value.
    CVArray<CVString, CVString&> list;
    view->GetNAVListData(list);
    if (list.GetSize() == 0)
        return 0;
    link = list[0];
    return 1;
}

// A 1 says only that the route view exists; the three getters' results are not checked, so a text
// may still be empty.
int AppCore_RouteShareTexts(int navType, CVString& start, CVString& goal, CVString& message)
{
    CSysInfoNAV_Result* view = NavView(navType);
    if (!view)
        return 0;
    view->GetStartKey(start);
    view->GetGoalsKey(goal);
    view->GetNAVShareMMS(message);
    return 1;
}

int AppCore_SaveScreen(CVString& path)
{
    CUiSysManager* sys = Sys();
    if (!sys)
        return 0;
    // The map view writes the picture on its next frame; every share overwrites the same file.
    CVString p = CSysOSAPI::GetModuleFileName();
    // The name is appended without a separator, so the folder text has to end with one already.
    p += "screen.png";
    if (!sys->GetMap()->GetResult()->SaveScreenBitmap(p))
        return 0;
    // Set only when the view accepted the request. As the picture is written on the next frame, a
    // 1 does not mean the file is complete yet.
    path = p;
    return 1;
}

int AppCore_LongUrl(const CVString& url)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    CVString copy(url);
    return app->m_searchControl.GetLongUrl(nullptr, copy);
}

int AppCore_PostFriendLists(const tagBridgeFriendLists& in)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    CLSTextList* show = TextList(in.show);
    CLSTextList* hide = TextList(in.hide);
    CLSTextList* add = TextList(in.add);
    CLSTextList* del = TextList(in.del);
    CLSTextList* accept = TextList(in.accept);
    CLSTextList* ids = TextList(in.acceptIds);
    CVString point(in.point), t(in.t), cnt(in.cnt);
    // The add list decides the form of the request: point, t and cnt go along only with it. An
    // empty but present add vector still counts, because TextList returns a list for it.
    int r = add ? app->m_lsControl.PostLSConfigUrl(show, hide, add, del, accept, ids, &point, &t, &cnt)
                : app->m_lsControl.PostLSConfigUrl(show, hide, nullptr, del, accept, ids, nullptr, nullptr, nullptr);
    FreeList(show);
    FreeList(hide);
    FreeList(add);
    FreeList(del);
    FreeList(accept);
    FreeList(ids);
    return r;
}

// Returns -1 without a view, 0 without a record and 1 with the row filled. An index of -2 steps to
// the next entry, -1 to the previous one, and other values are positions; an address search
// ignores index and reports position 0.
int AppCore_PoiRow(int resultKind, int index, tagBridgeMapRow& row, int& position)
{
    CSysInfoPOI_Result* view = PoiView(resultKind);
    if (!view)
        return -1;
    CSysInfoDAT_Record r;
    int ok = 0;
    if (view->IsAddrSearch()) {
        ok = view->GetAddrInfo(r);
        position = 0;
    } else if (index == -2 || index == -1) {
        ok = index == -2 ? view->GetPoiListNext(r) : view->GetPoiListPrev(r);
        // Read after the step, so it names the entry just reached: a step from 3 to 4 reports 4.
        position = view->GetPoiListPos();
    } else {
        // Moves the view's own position as well, so that a later -2 or -1 steps on from this
        // entry.
        view->SetPoiListPos(index);
        ok = view->GetPoiListAt(index, r);
        position = index;
    }
    if (!ok)
        return 0;
    RowOf(r, row);
    CSysInfoDAT_Detail d;
    // Reads the same entry again as a detail, because the extension pairs are not in the plain
    // record. If this read fails, the row is still returned, without pairs.
    if (view->GetPoiListAt(position, d))
        Pairs(d.place.extMap, row.extension);
    return 1;
}

void AppCore_PoiSteps(int resultKind, int& hasPrev, int& hasNext)
{
    CSysInfoPOI_Result* view = PoiView(resultKind);
    hasPrev = view ? view->IsHaveListPrev() : 0;
    hasNext = view ? view->IsHaveListNext() : 0;
}

int AppCore_ReverseGeoRow(int index, tagBridgeMapRow& row)
{
    CSysInfoPOI_Result* view = PoiView(44);
    if (!view)
        return -1;
    // Unlike AppCore_PoiRow, a position the view refuses ends the call here with 0, before row is
    // touched.
    if (!view->SetPoiListPos(index))
        return 0;
    CSysInfoDAT_Record r;
    if (!view->GetPoiListAt(index, r))
        return 0;
    RowOf(r, row);
    return 1;
}

int AppCore_PlaceDetailRow(int index, tagBridgeMapRow& row)
{
    CSysInfoPOI_Result* view = PoiView(6);
    if (!view)
        return -1;
    view->SetPoiListPos(index);
    CSysInfoDAT_Detail d;
    if (!view->GetPoiListAt(index, d))
        return 0;
    // The detail is passed as a record, so the row gets the common fields only, without the
    // extension pairs.
    RowOf(d, row);
    return 1;
}

int AppCore_ShortLinkPlace(tagBridgeMapRow& row)
{
    CSysInfoPOI_Result* view = PoiView(33);
    CSysInfoDAT_Detail d;
    if (!view || !view->GetPoiListAt(0, d))
        return 0;
    const tag_PoiInfo& place = d.place;
    // The name may fill its field without a terminator, so the search for its end stops at the
    // field size.
    int n = (int)strnlen(place.name, sizeof(place.name));
    std::vector<unsigned short> units((size_t)n + 1, 0);
    if (n)
        VUtil_MultiByteToWideChar(0, place.name, n, units.data(), n);
    row.name = CVString(units.data());
    _VPoint first = place.geo.GetPartPt(0, 0);
    // The place geometry is in hundredths of the row's unit: 1234500 becomes 12345. The other row
    // calls copy coordinates unscaled.
    row.x = first.x / 100;
    row.y = first.y / 100;
    return 1;
}

int AppCore_RouteViewExists(int k)
{
    return NavView(k) != nullptr;
}

// An index of -2 steps to the next node, -1 to the previous one, and -3 selects the first, just as
// 0 does.
int AppCore_RouteRow(int k, int index, tagBridgeMapRow& row)
{
    CSysInfoNAV_Result* view = NavView(k);
    if (!view)
        return 0;
    CSysInfoDAT_Record r;
    int ok = 0;
    if (index == -2) {
        ok = view->GetNAVListNext(r, 0);
    } else if (index == -1) {
        ok = view->GetNAVListPrev(r, 0);
    } else {
        CVArray<CVString, CVString&> list;
        view->GetNAVListData(list);
        view->SetNAVListPos(index == -3 ? 0 : index, 1, (EN_NODE_KIND)8);
        // Reads at the position the view reports after the move, not at index, so row and view
        // agree on the current node.
        ok = view->GetNAVListAt(view->GetNAVListPos(), r);
    }
    if (!ok)
        return 0;
    RowOf(r, row);
    return 1;
}

void AppCore_RouteState(int k, tagBridgeRouteState& state)
{
    CSysInfoNAV_Result* view = NavView(k);
    if (!view)
        return;
    state.position = view->GetNAVListPos();
    state.nodeState = view->GetState();
    // One less than the number of entries: a list of 5 gives 4 steps, and a size of 0 gives -1.
    state.stepCount = view->GetNAVListSize() - 1;
    view->GetPlanCounts(state.leg, state.transfer);
    state.hasPrev = view->IsHaveListPrev();
    state.hasNext = view->IsHaveListNext();
}

int AppCore_ResultBound(int resultKind, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    // A local rectangle keeps the four outputs unchanged when the search control has no bound to
    // give.
    CVRect r;
    if (!app->m_searchControl.GetSearchResultBound((EN_APP_RESULT_TYPE)resultKind, r))
        return 0;
    left = r.left;
    top = r.top;
    right = r.right;
    bottom = r.bottom;
    return 1;
}

int AppCore_FavouritePlace(int index, tagBridgeFavPlace& place)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    CPOIFavMan::ItemList list;
    app->m_userFavMan.GetFavPoiInfo(list, index, 1);
    // The size of the list, not the query's return value, decides whether the favourite was found.
    if (list.GetSize() == 0)
        return 0;
    tagFavPoiInfo& f = list[0];
    place.name = CVString(f.name);
    place.x = f.geoptx;
    place.y = f.geopty;
    // The detail is optional. Without it the name and coordinates still count, and the extension
    // gets no pairs.
    if (f.detail)
        Pairs(f.detail->extMap, place.extension);
    return 1;
}

// Appends to friends without clearing it, so a caller reusing a vector must empty it first.
void AppCore_Friends(std::vector<tagBridgeFriend>& friends)
{
    CAppMan* app = App();
    if (!app)
        return;
    CVMapStringToPtr& table = app->m_lsControl.GetLSData();
    void* pos = table.GetStartPosition();
    while (pos) {
        CVString id;
        void* value = nullptr;
        table.GetNextAssoc(pos, id, value);
        // An id can be in the table without data behind it; such entries are skipped, so the
        // result may be shorter than the table.
        if (!value)
            continue;
        // The table stores untyped pointers, so this cast holds only while every value in it is a
        // tagFLSFriend. The fields are copied out, and the table keeps its entries.
        const tagFLSFriend* f = (const tagFLSFriend*)value;
        tagBridgeFriend out;
        out.id = id;
        out.x = f->x;
        out.y = f->y;
        out.state = f->nState;
        friends.push_back(out);
    }
}
