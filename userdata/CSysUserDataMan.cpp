/*
 * Loads the configuration files at start, routes finished downloads to the engine they belong to,
 * and clears one store on request. Init makes the object reachable through Registered;
 * AttachConfigQueue then ties the version list to the queue and the queue back to ConfigLoader, so
 * a new list can lead to further downloads that return through Install.
 */
#include "CSysUserDataMan.h"

#include "CCommonEngine.h"
#include "CSysOSAPI.h"

namespace {
CSysUserDataMan* g_pUserDataMan = nullptr;
}

CSysUserDataMan::CSysUserDataMan() : m_pfnDelMap(nullptr), m_pfnDelSatellite(nullptr), m_pCacheOwner(nullptr) {}

CSysUserDataMan::~CSysUserDataMan()
{
    // Only the registered object clears the pointer, so destroying an earlier one leaves a later
    // registration in place.
    if (g_pUserDataMan == this)
        g_pUserDataMan = nullptr;
}

CSysUserDataMan* CSysUserDataMan::Registered() { return g_pUserDataMan; }

int CSysUserDataMan::Init() { return Init(CSysOSAPI::GetModuleFileName()); }

int CSysUserDataMan::Init(const CVString& folder)
{
    // The last object to run Init is the registered one. The load results below are not looked at,
    // so a file that fails to load does not fail Init.
    g_pUserDataMan = this;
    m_keyWordsHis.LoadKeyWordsHisMan(folder);
    m_cmRequire.LoadRequireData(folder);
    m_verDatset.LoadVerDatsetData(folder);
    m_placeConfig.LoadData(folder);
    return 1;
}

void CSysUserDataMan::AttachConfigQueue(CCommonEngine* queue)
{
    m_verDatset.SetCommonEngine(queue);
    if (queue)
        queue->SetConfigLoader(ConfigLoader, this);
}

void CSysUserDataMan::SetMapCacheCalls(PFN_DEL_MAP_CACHE delMap, PFN_DEL_SATELLITE_CACHE delSatellite, void* owner)
{
    m_pfnDelMap = delMap;
    m_pfnDelSatellite = delSatellite;
    m_pCacheOwner = owner;
}

int CSysUserDataMan::CleanCache(int type)
{
    CNaviPathHis* routes = nullptr;
    tagCPOIInfo* places = nullptr;
    switch (type) {
    case ECACHETYPE_MAP:
        if (!m_pfnDelMap)
            return 0;
        m_pfnDelMap(m_pCacheOwner);
        return 1;
    case ECACHETYPE_ROUTE_HISTORY:
        // The getter is called for its count, which makes the range cover the records held; the
        // pointer it sets is not used.
        return m_roadPathHis.CleanNaviPath(0, m_roadPathHis.GetNaviPathContent(routes));
    case ECACHETYPE_POI_HISTORY:
        return m_poiHis.CleanPOIInfo(0, m_poiHis.GetPOIContent(places));
    case ECACHETYPE_KEYWORD_HISTORY:
        return m_keyWordsHis.CleanHotKeywords();
    case ECACHETYPE_SATELLITE:
        if (!m_pfnDelSatellite)
            return 0;
        m_pfnDelSatellite(m_pCacheOwner, 1);
        return 1;
    default:
        return 0;
    }
}

int CSysUserDataMan::ConfigLoader(void* owner, int replyKind, char* data, int size)
{
    CSysUserDataMan* self = (CSysUserDataMan*)owner;
    if (!self || !data || size <= 0)
        return 0;
    if (replyKind == CCommonEngine::REPLY_VERSION_LIST)
        return self->m_verDatset.LoadVerDatsetData(data, size);
    return self->Install(replyKind, data, size);
}

// The engine must accept the data before the updated flag is set. Reply kinds other than these two
// give 0.
int CSysUserDataMan::Install(int replyKind, const char* data, int size)
{
    if (replyKind == CCommonEngine::REPLY_REQUIRE) {
        if (!m_cmRequire.LoadRequireData(data, size))
            return 0;
        m_verDatset.SetUpdatedFlag(CVString("CMRequire.dat"));
        return 1;
    }
    if (replyKind == CCommonEngine::REPLY_PLACE_FIELD) {
        if (!m_placeConfig.LoadData(data, size))
            return 0;
        m_verDatset.SetUpdatedFlag(CVString("PlaceField.dat"));
        m_placeConfig.SetUpdatedFlag(1);
        return 1;
    }
    return 0;
}
