// tagPopupDrawParam: one popup bubble as the UI overlay control builds it: its anchor on the map,
// its images (one per part plus the normal one) and its press state. CPopupData: one buffer of a
// popup layer's double buffer. The friend records of the location-sharing map belong to the
// services above the renderer: their owner hands in a reader of a record's state word.
//
// Threads: a buffer is filled and released by the loader thread under the layer's popup data
// lock; the GL thread alone writes the front buffer's anchors and offsets while drawing; hit tests
// change the press state under the lock.
//
// What it keeps safe: the texture references that SetData takes are remembered by name and given
// back by Release (and so by Clear, once), so a buffer's references balance over any number of
// reloads whatever the image map looks like by then.
#ifndef RENDER_CPOPUPDATA_H
#define RENDER_CPOPUPDATA_H

#include <stdint.h>

#include "CBaseLayerData.h"
#include "CVArray.h"
#include "CVMap.h"
#include "CVRect.h"
#include "CVString.h"
#include "MapCoreCallBacks.h"

typedef void (*PFN_POPUPCLICK)(int part, CVString name);

struct tagPopupDrawParam {
    tagPopupDrawParam()
        : x(0), y(0), z(0), x2(0), y2(0), nKind(0), bPressed(0), nState(0), bShow(1), nEndWidth(0), nPressTick(0),
          nOffset(0), pfnClick(nullptr)
    {
    }

    int32_t x;  // anchor, Mercator metres
    int32_t y;
    int32_t z;
    int32_t x2;  // not used by the layer
    int32_t y2;
    CVString strName;
    uint8_t nKind;     // 9 follows the own position; 2, 3, 4 stand without icon offset
    uint8_t bPressed;
    uint32_t nState;   // image shown: 0 normal, k while part k (from 1) is pressed
    int32_t bShow;
    CVSize szSize;
    int32_t nEndWidth;  // not used by the layer
    uint32_t nPressTick;
    uint32_t nOffset;   // pixels above the anchor, set at every draw
    CVArray<_VRect, _VRect&> arrParts;          // press areas relative to the raised anchor
    CVArray<CVString, CVString&> arrImageNames;  // name + "-%d"
    CVArray<int, int&> arrImageKeys;             // keys in the popup image map
    PFN_POPUPCLICK pfnClick;
};

// The state word of one friend record of the location-sharing map (friend id -> record): 0 off,
// 1 or 99 on, others leave a popup as it is.
typedef int32_t (*PFN_LSFRIENDSTATE)(const void* record);

class CPopupData : public CBaseLayerData {
public:
    ~CPopupData() override { Release(); }

    CPopupParamArray& GetData() { return m_arrPopups; }
    void SetData(CPopupParamArray& popups, CMapStatus& status);
    // Frees every popup's images (ReleasePopupRes) and releases.
    void Clear();
    void Release() override;
    // 0 without a map or a reader.
    int SyncLSData(const CVMapStringToPtr* friends, PFN_LSFRIENDSTATE stateOf);
    // The same rule on any popup array, for the overlay control's own copy.
    static int SyncLSShown(CPopupParamArray& popups, const CVMapStringToPtr* friends, PFN_LSFRIENDSTATE stateOf);

    CPopupParamArray m_arrPopups;
    CVArray<CVString, CVString&> m_arrReferenced;  // one entry per reference taken in the group
};

#endif
