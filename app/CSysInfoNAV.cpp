#include "CSysInfoNAV.h"

int CSysInfoNAV::OnSearch(tagNavPlanParam* params, uint8_t option)
{
    if (params && params != &m_param)
        m_param = *params;
    m_nOption = option;
    ++m_nSearches;
    return 0;
}

CSysInfoNAV_Result* CSysInfoNAV::GetView(int type)
{
    if (type < 0 || type >= ESYSNAV_TYPE_COUNT || !m_views[type].m_bPrepared)
        return nullptr;
    return &m_views[type];
}

CSysInfoNAV_Result& CSysInfoNAV::PrepareView(int type)
{
    CSysInfoNAV_Result& v = m_views[type < 0 || type >= ESYSNAV_TYPE_COUNT ? 0 : type];
    v.m_nType = type;
    v.m_bPrepared = 1;
    return v;
}
