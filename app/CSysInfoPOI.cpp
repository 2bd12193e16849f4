#include "CSysInfoPOI.h"

int CSysInfoPOI::OnSearch(void*, uint8_t option)
{
    ++m_nSearches;
    m_nLastOption = option;
    return 0;
}

intptr_t CSysInfoPOI::OnResult(int kind)
{
    CSysInfoPOI_Result& view = m_views[kind];
    view.m_nKind = kind;
    return (intptr_t)&view;
}
