/*
 * Exchanges two buffers it does not own: m_bSwap marks the back one as ready, and GetShowData
 * switches to it when the mutex is free.
 */
#include "CDataControl.h"

CDataControl::CDataControl() : m_pFront(nullptr), m_pBack(nullptr), m_bSwap(0)
{
    m_mutex.Create();
}

CDataControl::~CDataControl()
{
    m_pFront = nullptr;
    m_pBack = nullptr;
    m_bSwap = 0;
}

void CDataControl::InitDataControl(CBaseLayerData* front, CBaseLayerData* back)
{
    m_pFront = front;
    m_pBack = back;
}

CBaseLayerData* CDataControl::GetBufferData(EDATACONTROLTYPE which)
{
    if (which == DATA_CONTROL_FRONT)
        return m_pFront;
    if (which == DATA_CONTROL_BACK)
        return m_pBack;
    return nullptr;
}

void CDataControl::SwitchData(CMapStatus& status)
{
    // When the lock is busy, this frame keeps the old front buffer and m_bSwap stays set for the
    // next.
    if (!m_mutex.Lock(0))
        return;
    if (m_bSwap && m_pFront && m_pBack) {
        m_pBack->BegineSwitch(m_pFront, status);
        CBaseLayerData* shown = m_pBack;
        m_pBack = m_pFront;
        m_pFront = shown;
        m_pBack->EndSwitch();
        m_bSwap = 0;
    }
    m_mutex.Unlock();
}

CBaseLayerData* CDataControl::GetShowData(CMapStatus& status, int& pending)
{
    SwitchData(status);
    // Still nonzero if the switch could not happen, which tells the caller that newer data is
    // waiting.
    pending = m_bSwap;
    return m_pFront;
}
