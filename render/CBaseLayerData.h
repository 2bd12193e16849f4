// CBaseLayerData: base of a layer's drawable data, one object per buffer of the layer's double
// buffer. The loader thread fills the back one and releases it; the GL thread draws the front one
// and, through EndSwitch, lets the owner delete the textures nobody references any more.
// No lock of its own: the layer's CDataControl data lock covers it.
#ifndef RENDER_CBASELAYERDATA_H
#define RENDER_CBASELAYERDATA_H

#include "CMapStatus.h"

class CBaseLayer;

class CBaseLayerData {
public:
    CBaseLayerData() : m_pOwner(nullptr) {}
    virtual ~CBaseLayerData() {}
    CBaseLayerData(const CBaseLayerData&) = delete;
    CBaseLayerData& operator=(const CBaseLayerData&) = delete;

    // Called on the buffer about to be shown, with the one being retired.
    virtual void BegineSwitch(void* other, CMapStatus& status);
    // Called on the retired buffer after the switch: the owner deletes unreferenced textures.
    virtual void EndSwitch();
    // Drops the data and the texture references it holds.
    virtual void Release() = 0;

    CBaseLayer* m_pOwner;
};

#endif
