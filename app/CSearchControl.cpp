/*
 * Keeps result records and bounds by kind plus the current city, and hands them back on request;
 * the request calls are only journalled and answered with fixed codes. Init registers the object
 * as result keeper, KeepResult fills the map that KeptResult reads, and UnInit empties it again.
 */
#include "CSearchControl.h"

#include <string.h>

int CSearchControl::Init()
{
    CResultKeeper::Register(this);
    return CStandInService::Init();
}

int CSearchControl::UnInit()
{
    // Unregistering comes before the clear, so a replay arriving through the keeper cannot refill
    // the emptied map.
    CResultKeeper::Unregister(this);
    m_kept.clear();
    return CStandInService::UnInit();
}

int CSearchControl::KeepResult(EN_APP_RESULT_TYPE kind, const CAppDataRef& record)
{
    // An empty record is refused before the store, so it cannot replace the one already kept for
    // its kind.
    if (record.IsEmpty())
        return 0;
    Note("KeepResult", "%d", (int)kind);
    m_kept[(int)kind] = record;
    return 1;
}

CAppDataRef CSearchControl::KeptResult(EN_APP_RESULT_TYPE kind) const
{
    auto it = m_kept.find((int)kind);
    return it == m_kept.end() ? CAppDataRef() : it->second;
}

int CSearchControl::MsgUpdateCityProc(unsigned int message, unsigned int wParam, int32_t lParam)
{
    Note("MsgUpdateCityProc", "%u %u %d", message, wParam, lParam);
    return 0;
}

int CSearchControl::CancelRequest(uint8_t type)
{
    Note("CancelRequest", "%u", (unsigned)type);
    return 1;
}

int CSearchControl::RepeatLastReq()
{
    Note("RepeatLastReq");
    return 1;
}

int CSearchControl::GetCurrentCityInfo(int& code, int& bus, int& subway, int& traffic, char* name, int size)
{
    code = m_nCityCode;
    bus = subway = traffic = 1;
    if (name && size > 0) {
        size_t n = strnlen(m_cityName, sizeof(m_cityName));
        // The name is copied only when its terminator fits too: 6 bytes need a size of at least 7.
        // Otherwise the buffer stays untouched, though the result is still 1.
        if ((int)n < size) {
            memcpy(name, m_cityName, n);
            name[n] = 0;
        }
    }
    return 1;
}

void CSearchControl::SetCurrentCity(int code, const char* name)
{
    m_nCityCode = code;
    memset(m_cityName, 0, sizeof(m_cityName));
    if (name)
        strncpy(m_cityName, name, sizeof(m_cityName) - 1);
}

int CSearchControl::GetSearchResultBound(int kind, CVRect& rect)
{
    auto it = m_bounds.find(kind);
    if (it == m_bounds.end())
        return 0;
    rect = it->second;
    return 1;
}

int CSearchControl::UpdateCurrentCity(const CVRect& square, int level)
{
    Note("UpdateCurrentCity", "%d %d %d %d %d", (int)square.left, (int)square.top, (int)square.right,
         (int)square.bottom, level);
    return 1;
}
