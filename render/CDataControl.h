// CDataControl: the double buffer of a layer's data: which object is shown (front) and which is
// being loaded (back), whether a loaded back buffer waits to be shown, and the data lock.
//
// Threads: the loader thread and hit tests wait for the data lock; the GL thread only tries it
// (SwitchData), so a frame that finds the loader busy draws the old front buffer and swaps on a
// later frame. The pending flag is atomic so that it can be read without the lock. The control
// points at buffers that the layer owns and never deletes them.
#ifndef RENDER_CDATACONTROL_H
#define RENDER_CDATACONTROL_H

#include <stdint.h>

#include <atomic>

#include "CBaseLayerData.h"
#include "CMapStatus.h"
#include "CVMutex.h"
#include "MapLayerTypes.h"

class CDataControl {
public:
    CDataControl();
    virtual ~CDataControl();
    CDataControl(const CDataControl&) = delete;
    CDataControl& operator=(const CDataControl&) = delete;

    void InitDataControl(CBaseLayerData* front, CBaseLayerData* back);
    // Front for 0, back for 1, null otherwise.
    CBaseLayerData* GetBufferData(EDATACONTROLTYPE which);
    void SwapBuffers() { m_bSwap = 1; }
    void CancelSwap() { m_bSwap = 0; }
    int GetSwapStatus() const { return m_bSwap; }
    // Loader thread, data lock held, new data in hand: empties the back buffer, withdraws a
    // switch still pending for it, lets fill load it and marks it for the next frame. Called only
    // once the data is known to be new, so that "nothing new" never takes back an update that no
    // frame has shown yet.
    template <class TFill>
    void ReplaceBack(CBaseLayerData* back, TFill fill)
    {
        back->Release();
        CancelSwap();
        fill();
        SwapBuffers();
    }
    // GL thread: swaps a pending back buffer in when the data lock is free at once.
    void SwitchData(CMapStatus& status);
    // GL thread: switch, then the front buffer and whether a swap still waits.
    CBaseLayerData* GetShowData(CMapStatus& status, int& pending);

    CBaseLayerData* m_pFront;
    CBaseLayerData* m_pBack;
    std::atomic<int32_t> m_bSwap;
    CVMutex m_mutex;  // the data lock
};

#endif
