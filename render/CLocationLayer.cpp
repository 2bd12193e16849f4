#include "CLocationLayer.h"

CLocationLayer::CLocationLayer()
{
    m_data[0].m_pOwner = this;
    m_data[1].m_pOwner = this;
    m_dataControl.InitDataControl(&m_data[0], &m_data[1]);
}

void CLocationLayer::ClearLayer()
{
    CVMutexHold hold(m_dataControl.m_mutex);
    m_data[0].Release();
    m_data[1].Release();
}
