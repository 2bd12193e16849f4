// tagMapCoreCallBacks: the functions through which the map view reaches the parts above it (the
// controls that fill the overlay and position layers, the location check, the popup images and
// the map control's hit results). The application core fills one record and hands it to
// CMapCore::Init; the renderer names none of those parts. Any entry may be null.
//
// The data callbacks run on the loader thread under the calling layer's data lock; from inside
// one only CMapCore::UpdataLayers and CMapCore::GetMapStatus may be called.
#ifndef RENDER_MAPCORECALLBACKS_H
#define RENDER_MAPCORECALLBACKS_H

#include <stdint.h>

#include "CVArray.h"

class CMapStatus;
class CVMapPtrToPtr;
struct tagDataset;
struct tagLocationDrawParam;
struct tagPopupDrawParam;
struct tagCompassDrawParam;

typedef CVArray<tagLocationDrawParam, tagLocationDrawParam&> CLocationParamArray;
typedef CVArray<tagPopupDrawParam, tagPopupDrawParam&> CPopupParamArray;
typedef CVArray<tagCompassDrawParam, tagCompassDrawParam&> CCompassParamArray;

// Each fills an empty container, gets the layer's data id word and returns nonzero when the
// container is the new content.
typedef int (*PFN_DATASETCALLBACK)(tagDataset& data, uint32_t& id);
typedef int (*PFN_LOCATIONCALLBACK)(CLocationParamArray& markers, uint32_t& id);
typedef int (*PFN_POPUPCALLBACK)(CPopupParamArray& popups, uint32_t& id);
typedef int (*PFN_COMPASSCALLBACK)(CCompassParamArray& compass, uint32_t& id);

// What a popup needs of a hit result of the map control: where the icon it stands over came from.
struct tagHitBrief {
    uint8_t nLayerType;  // ELAYERTYPE; 0 for none
    uint8_t nAlignment;  // ELAYEROBJALIGNMENT
    uint32_t nIconHeight;
};

struct tagMapCoreCallBacks {
    PFN_DATASETCALLBACK pfnItsRouteData;       // route with traffic (11)
    PFN_LOCATIONCALLBACK pfnLocationData;      // own position (7)
    PFN_LOCATIONCALLBACK pfnSharedLocationData;  // shared positions (8)
    PFN_COMPASSCALLBACK pfnCompassData;        // compass (18)
    PFN_POPUPCALLBACK pfnPopupData;            // popups (19)
    PFN_POPUPCALLBACK pfnSharedPopupData;      // shared-position popups (20)
    PFN_POPUPCALLBACK pfnLocationPopupData;    // own-position popup (21)
    PFN_LOCATIONCALLBACK pfnPopupLocation;     // the position the own-position popup follows
    // 1 when any marker lies on the screen of the status.
    int (*pfnIsValidLocationInfo)(CLocationParamArray& markers, CMapStatus& status);
    // The popup image map (image key -> tagImageRes*), or null. Every access to it, the owner's
    // too, is made under CPopupLayer::ImageLock().
    CVMapPtrToPtr* (*pfnGetPopupImageMap)();
    // Copies type, alignment and icon height of the map control's last click result and of its
    // stored result under the control's own lock; 0 when there is no map control.
    int (*pfnCopyHitResults)(tagHitBrief& click, tagHitBrief& stored);
};

#endif
