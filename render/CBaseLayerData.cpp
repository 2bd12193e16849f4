/*
 * Default hooks around a buffer switch; without an owner, both do nothing.
 */
#include "CBaseLayerData.h"

#include "CBaseLayer.h"

void CBaseLayerData::BegineSwitch(void*, CMapStatus&) {}

void CBaseLayerData::EndSwitch()
{
    if (m_pOwner)
        m_pOwner->ReleaseGLRes();
}
