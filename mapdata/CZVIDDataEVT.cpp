/*
 * Keeps the event lists by city and carries them from request to display. GetMission builds a
 * request keyed by the city id, RstParse gets that key back with the answer and refreshes the
 * city's list or adds a new one, and PostNewData tells the window. OnEventGetAt copies a single
 * event out for the caller. Query gives up the array lock before a list's own lock is taken, and
 * the detail lock is taken inside the list lock; new code should keep that order.
 */
#include "CZVIDDataEVT.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CZVDBUrl.h"

CZVIDDataEVT::CZVIDDataEVT()
    : m_pCfg(nullptr), m_nMaxLists(MAX_LISTS), m_pCache(nullptr), m_ulInterval(DEFAULT_INTERVAL)
{
    m_arrayLock.Create();
    m_detailLock.Create();
}

CZVIDDataEVT::~CZVIDDataEVT()
{
    Release();
}

int CZVIDDataEVT::Init(const CVString& folder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, int maxLists,
                       CZVIDCache* cache)
{
    if (folder.IsEmpty() || !cfg || !buffer || !cache)
        return 0;
    // Release also clears the configuration and cache pointers, so it has to come before the
    // assignments.
    Release();
    m_strFolder = folder;
    m_pCfg = cfg;
    m_nMaxLists = maxLists > 0 ? maxLists : MAX_LISTS;
    m_pCache = cache;
    return 1;
}

void CZVIDDataEVT::Release()
{
    m_arrayLock.Lock();
    m_aLists.clear();
    m_arrayLock.Unlock();
    m_detailLock.Lock();
    m_detail.Release();
    m_detailLock.Unlock();
    m_strFolder.Empty();
    m_pCfg = nullptr;
    m_pCache = nullptr;
    m_ulInterval = DEFAULT_INTERVAL;
}

int CZVIDDataEVT::GetListCount()
{
    m_arrayLock.Lock();
    int n = (int)m_aLists.size();
    m_arrayLock.Unlock();
    return n;
}

CZVIDDataEVT::ElementPtr CZVIDDataEVT::Query(int cityId)
{
    ElementPtr found;
    // Null can mean that the city has no list or that the array lock was busy; callers cannot tell
    // the two apart.
    if (cityId == -1 || !m_arrayLock.Lock(0))
        return found;
    for (size_t i = m_aLists.size(); i-- > 0;) {
        if (m_aLists[i]->m_nCity == cityId) {
            found = m_aLists[i];
            break;
        }
    }
    m_arrayLock.Unlock();
    return found;
}

int CZVIDDataEVT::GetMission(int cityId, const CVString& eventTime, CZVDBMission& mission)
{
    CZVDBUrl builder;
    CVString url;
    if (cityId == -1 || !builder.GetItsEvent(url, cityId, eventTime))
        return 0;
    // The longest int, "-2147483648", takes 12 bytes with its terminator, so 16 are enough.
    char name[16];
    snprintf(name, sizeof(name), "%d", cityId);
    mission.Release();
    mission.m_eType = EZVDB_MISSION_ITSEVENT;
    mission.m_strName = name;
    mission.m_strUrl = url;
    return 1;
}

void CZVIDDataEVT::PostNewData()
{
    CVMainGlobalMan* g = GetGlobalMan();
    // Without a window the message is dropped, but the new list is already stored and can be
    // queried.
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_ENGINE, 65289, 21, 0);
}

int CZVIDDataEVT::RstParse(const CVString& key, char* text, unsigned int length, int& error)
{
    error = 0;
    if (key.IsEmpty() || !text || length == 0)
        return -1;
    char digits[16] = {0};
    // At most 15 characters fit, and the zero-filled array then still ends in a terminator for
    // strtol.
    if (key.GetLength() >= (int)sizeof(digits))
        return -1;
    for (int i = 0; i < key.GetLength(); ++i)
        digits[i] = (char)key[i];
    char* end = nullptr;
    long city = strtol(digits, &end, 10);
    // The whole key must be a number: "131" passes, while "131a" stops at the letter and is
    // refused.
    if (*end != 0 || end == digits)
        return -1;
    ElementPtr list = Query((int)city);
    if (list) {
        if (!list->GetLock().Lock(0))
            return -1;
        int r = list->Read(text, length, error);
        // The interval is copied while the list is locked, since another answer could rewrite it
        // after the unlock.
        uint32_t interval = list->m_ulInterval;
        list->GetLock().Unlock();
        if (r == CZVIDDataEVTElement::READ_FAILED)
            return -1;
        // An unchanged answer succeeds without a message, so the window is not told of news when
        // there is none.
        if (r == CZVIDDataEVTElement::READ_UNCHANGED)
            return 0;
        // Zero means that the answer brought no usable interval; the previous one stays in force.
        if (interval)
            m_ulInterval = interval;
        PostNewData();
        return 0;
    }
    ElementPtr fresh = std::make_shared<CZVIDDataEVTElement>();
    fresh->GetLock().Lock();
    int r = fresh->Read(text, length, error);
    uint32_t interval = fresh->m_ulInterval;
    fresh->GetLock().Unlock();
    // For a city without a list, "unchanged" is a failure as well, because there is no earlier
    // list it could refer to.
    if (r != CZVIDDataEVTElement::READ_NEW)
        return -1;
    if (interval)
        m_ulInterval = interval;
    if (!m_arrayLock.Lock(0))
        return -1;
    // Eleven lists at most: the oldest goes before a new one joins; a reader still holding it keeps
    // it alive through its reference.
    if ((int)m_aLists.size() > m_nMaxLists)
        m_aLists.erase(m_aLists.begin());
    m_aLists.push_back(fresh);
    m_arrayLock.Unlock();
    // The message goes out after the locks are released, so a receiver that queries at once does
    // not find them held by this thread.
    PostNewData();
    return 0;
}

int CZVIDDataEVT::OnEventGetAt(const char* key, void** out)
{
    if (!key || !out || strlen(key) < CZVDBGeoMEventLable::KEY_BYTES - 1)
        return 0;
    const char* sep = strchr(key, '_');
    // The city id is the text before the first underscore, so a key starting "131_" leads to the
    // list of city 131. The length test keeps the digits and their terminator inside the buffer.
    if (!sep || sep == key || sep - key >= CZVDBGeoMEventLable::KEY_BYTES - 1)
        return 0;
    char digits[CZVDBGeoMEventLable::KEY_BYTES];
    memcpy(digits, key, (size_t)(sep - key));
    digits[sep - key] = 0;
    char* end = nullptr;
    long city = strtol(digits, &end, 10);
    if (*end != 0)
        return 0;
    ElementPtr list = Query((int)city);
    if (!list || !list->GetLock().Lock(0))
        return 0;
    int found = 0;
    CZVDBGeoMEventLable* label = list->GetAt(key);
    if (label) {
        m_detailLock.Lock();
        // The caller gets a copy, since the label itself is destroyed when its list is refreshed
        // or dropped.
        m_detail = *label;
        m_detailLock.Unlock();
        *out = &m_detail;
        found = 1;
    }
    list->GetLock().Unlock();
    return found;
}

int CZVIDDataEVT::OnCommand(int action, void* in, void** out)
{
    switch (action) {
    case 402:
        return OnEventGetAt((const char*)in, out);
    case 404:
        return OnEVTIntervalGet();
    default:
        return 0;
    }
}
