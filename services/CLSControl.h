// CLSControl: the application's face of location sharing. It owns the sharing engine, feeds it the
// own position from the location control on each tick of timer 1093, forwards the friend
// configuration the UI sends, and turns the friend table into the markers of the shared-positions
// layer (8), whose data callback it provides.
//
// Threads and locks: everything runs on the Java caller's thread except GetLSDataCallBack, which the
// loader thread calls. GetLSData builds a new marker array and swaps it in under a short lock; the
// callback copies the current array under the same lock, so the loader never reads an array being
// rebuilt. Nothing is called out under the lock.
#ifndef SERVICES_CLSCONTROL_H
#define SERVICES_CLSCONTROL_H

#include <stdint.h>

#include <atomic>
#include <memory>

#include "CLSEngine.h"
#include "CLocationData.h"
#include "CVMutex.h"

class CLocationControl;

class CLSControl {
public:
    enum { MSG_TIMER = 8 };

    CLSControl();
    virtual ~CLSControl();
    CLSControl(const CLSControl&) = delete;
    CLSControl& operator=(const CLSControl&) = delete;

    // Device id (subscriber identity), the location control, the engine's Init; its result.
    int Init(CLocationControl* location);
    // Timer 1093 off, then the engine's UnInit (saves "Fls.dat").
    void UnInit();
    // 8/1093: the own position goes up; 8/other: nothing; else the engine's notifications. 0.
    int MsgProc(unsigned int message, unsigned int wParam, int32_t lParam);
    int PostLSUpdateUrl();
    int PostLSConfigUrl(CLSTextList* show, CLSTextList* hide, CLSTextList* add, CLSTextList* del,
                        CLSTextList* accept, CLSTextList* acceptId, CVString* geo, CVString* t, CVString* cnt);
    void KeepUpdate(int on) { m_engine.KeepUpdate(on); }
    void CancelRequest(int kind) { m_engine.CancelRequest((EN_LS_RESULT_TYPE)kind); }
    int RepeatLastReq() { return m_engine.RepeatLastReq(); }
    int GetFlsNumLimite() { return m_engine.GetFlsNumLimite(); }
    CVString& GetLSWKey() { return m_engine.GetLSWKey(); }
    CLSFstList& GetLSFSTData() { return m_engine.GetLSFSTData(); }
    CLSShareList& GetLSShareData() { return m_engine.GetLSShareData(); }
    // Rebuilds the markers (friends in states 1 and 99) and returns the friend table.
    CVMapStringToPtr& GetLSData();
    CLSEngine& GetEngine() { return m_engine; }

    // Shared-positions layer (8): a copy of every marker as last rebuilt; 1, or 0 without a control.
    static int GetLSDataCallBack(CLocationParamArray& markers, uint32_t& id);
    static CLSControl* GetInstance() { return m_pInstance.load(); }

private:
    std::unique_ptr<CLocationParamArray> m_markers;  // swapped under m_lock
    CLSEngine m_engine;
    CLocationControl* m_pLocation;
    CVString m_strDeviceId;
    CVMutex m_lock;

    static std::atomic<CLSControl*> m_pInstance;
};

#endif
