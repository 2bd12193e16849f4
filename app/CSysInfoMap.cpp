/*
 * Carries out the UI's zoom and move commands on the map control and answers questions about the
 * view, fetching its peers on each call instead of holding them. SetAction is the command path;
 * what its argument l points at depends on the action and on w. The switch-level look-up chains
 * two others: the city under the view gives a code, and the code fetches the directory record that
 * holds the level.
 */
#include "CSysInfoMap.h"

#include <string.h>

#include "AppUiPeers.h"
#include "CComplexPt.h"
#include "CMapControlFace.h"
#include "CSearchControl.h"
#include "CZVDCDirectory.h"
#include "CZVDCDirectoryRecord.h"
#include "VNumeric.h"

namespace {

const int kCmdDirectoryRecord = 108;
const int kCmdDirectory = 109;
const int kCityLevel = 12;
const int kStreetLevel = 17;

// With no command function set the answer is -1, which the callers' "<= 0" test takes as a
// failure.
int OffCommand(int command, void* in, void** out)
{
    int (*off)(int, void*, void**) = AppUiPeers().pfnOffCommand;
    return off ? off(command, in, out) : -1;
}

} // namespace

intptr_t CSysInfoMap::SetAction(int action, unsigned int w, intptr_t l)
{
    // The action is kept even when the range test or a missing map makes the call answer 0.
    m_nAction = (ESysInfoMap_Action)action;
    if (action < 0 || action > 7)
        return 0;
    CMapControlFace* map = AppUiPeers().pMap;
    if (!map)
        return 0;
    switch (action) {
    case 0:
        map->SetLevel((float)w);
        return 1;
    case 1: {
        const CVRect* rect = (const CVRect*)l;
        if (!rect)
            return 0;
        map->SetLevel(map->GetZoomToBound(*rect));
        return 1;
    }
    case 2:
        map->SetLevel(map->GetLevel() + 1);
        return 1;
    case 3:
        map->SetLevel(map->GetLevel() - 1);
        return 1;
    case 7:
        // The mode is changed before l is looked at, so a null l still sets the mode and answers
        // 1, just without a move.
        map->SetMapMode(0, 1);
        switch (w) {
        case 0:
            if (const _VPoint* point = (const _VPoint*)l) {
                // Starting from the current view and replacing x and y alone keeps its level and
                // other settings.
                tagViewState view = map->GetViewState();
                view.x = point->x;
                view.y = point->y;
                map->MoveToView(view, 1000);
            }
            break;
        case 1:
        case 2:
            // w 1 and w 2 take the same shape and differ in the flag passed on: 1 for w 1, 0 for w
            // 2.
            if (const CComplexPt* shape = (const CComplexPt*)l)
                map->MoveTo(*shape, w == 1 ? 1 : 0);
            break;
        case 3:
            if (const _VPoint* point = (const _VPoint*)l)
                map->MoveTo(*point);
            break;
        default:
            break;
        }
        return 1;
    default:
        return 0;
    }
}

float CSysInfoMap::GetSwitchScale(int kind)
{
    int level = 0;
    if (kind != 0 && kind != 1)
        return -1.0f;
    // The answer can be ignored because level is filled even on failure: kind 0 without a
    // directory record still gives 12.
    m_result.GetSwitchScale(kind, level);
    return (float)level;
}

int CSysInfoMap::GetVMPMapCityInfo(int queryType)
{
    int code = 0;
    CVString name;
    return m_result.GetVMPMapCityInfo(queryType, code, name);
}

int CSysInfoMap_Result::GetLocCityInfo(int&, CVString&)
{
    return 1;
}

int CSysInfoMap_Result::GetMapCoordinate(CVPoint screen, CVPoint& map)
{
    CMapControlFace* face = AppUiPeers().pMap;
    _VPoint geo = {0, 0};
    if (!face || !face->ScrPtToGeoPoint(screen, geo))
        return 0;
    map = CVPoint(geo.x, geo.y);
    return 1;
}

int CSysInfoMap_Result::GetVMPLocCityInfo(int& code, CVString& name, int& state)
{
    // The outputs are reset first, so without a search control the caller reads -1, an empty name
    // and state 0.
    code = -1;
    name = CVString();
    state = 0;
    if (CSearchControl* search = AppUiPeers().pSearch)
        search->GetLocCityInfo(code, name, state);
    return 1;
}

int CSysInfoMap_Result::GetMapCityInfo(int& code, CVString& name)
{
    CSearchControl* search = AppUiPeers().pSearch;
    if (!search)
        return 0;
    tag_CityQueryRst city;
    if (!search->GetCurrentCityInfo(city))
        return 0;
    code = city.code;
    // One byte longer than the field and zeroed, so a name that fills city.name still ends in a
    // zero.
    char text[sizeof city.name + 1] = {0};
    memcpy(text, city.name, sizeof city.name);
    name = CVString(text);
    return 1;
}

int CSysInfoMap_Result::SaveScreenBitmap(CVString& path)
{
    CMapControlFace* map = AppUiPeers().pMap;
    return map ? map->SaveScreenBitmap(path) : 0;
}

int CSysInfoMap_Result::GetVMPMapCityInfo(int type, int& code, CVString& name)
{
    CMapControlFace* map = AppUiPeers().pMap;
    if (!map)
        return -1;
    CZVDCDirectory* directory = nullptr;
    if (OffCommand(kCmdDirectory, nullptr, (void**)&directory) <= 0 || !directory)
        return -1;
    tagViewState view = map->GetViewState();
    const unsigned short level = (unsigned short)VTruncToUInt32(view.fLevel);
    // The order is left, top, right, bottom with the top at the larger y: a centre of (2000, 3000)
    // gives 1500, 3500, 2500, 2500.
    CVRect square(view.x - 500, view.y + 500, view.x + 500, view.y - 500);
    CZVDCDirectoryRecordPtrArray found;
    if (!directory->Query(type, level, &square, found) || found.GetSize() == 0)
        return -1;
    for (int i = 0; i < found.GetSize(); ++i) {
        CZVDCDirectoryRecord* r = found[i];
        if (!r)
            continue;
        bool fits = false;
        switch (type) {
        case EZVDE_QUERY_MAP: fits = true; break;
        // The lowest bit decides; an m_nITS of 2 does not qualify.
        case EZVDE_QUERY_ITS: fits = (r->m_nITS & 1) != 0; break;
        case EZVDE_QUERY_DOM: fits = r->m_nDOM != 0; break;
        default: return 0;
        }
        if (fits) {
            code = r->m_nId;
            name = r->m_strName;
            return 1;
        }
    }
    return 0;
}

int CSysInfoMap_Result::GetSwitchScale(int kind, int& level)
{
    if (kind == 1) {
        level = kStreetLevel;
        return 1;
    }
    if (kind != 0)
        return 0;
    // Set before the look-ups, so each failing return below leaves 12 in level.
    level = kCityLevel;
    int code = 0;
    CVString name;
    if (GetVMPMapCityInfo(EZVDE_QUERY_MAP, code, name) != 1)
        return 0;
    CZVDCDirectoryRecord* record = nullptr;
    // The code found under the view is the input here; a record of a class other than 2 does not
    // supply a level.
    if (OffCommand(kCmdDirectoryRecord, &code, (void**)&record) <= 0 || !record || record->m_nClass != 2)
        return 0;
    level = record->m_nCityLevel;
    return 1;
}
