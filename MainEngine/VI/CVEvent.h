// CVEvent: a counting event without a kernel object.
//
// SetEvent raises the signal count; Wait returns 1 once the count is above 0 (an automatic-reset
// event takes one signal, a manual-reset event keeps it) and 0 when the time-out runs out. A wait
// polls every 10 ms; timeout -1 waits for ever; a wait with timeout 0 sleeps once before it reports
// the time-out. Without a record (before CreateEvent, after CloseEvent) Wait returns 1 at once.
#ifndef VI_CVEVENT_H
#define VI_CVEVENT_H

#include <stdint.h>
#include <atomic>

#include "CVMutex.h"

struct VEventRecord {
    std::atomic<int32_t> nSignal;  // signal count
    int32_t nManualReset;          // non-zero: Wait keeps the signal
};

class CVEvent {
public:
    CVEvent() : m_pEvent(nullptr) {}
    virtual ~CVEvent();
    CVEvent(const CVEvent&) = delete;
    CVEvent& operator=(const CVEvent&) = delete;

    // Frees a previous record and makes a new one with count 0; the name is only a label. 1.
    int CreateEvent(int manualReset, const unsigned short* name = nullptr);
    // Raise the count by 1 / set it to 0; 1, or 0 without a record.
    int SetEvent();
    int ResetEvent();
    int Wait(unsigned int timeout = V_INFINITE);
    // Frees the record; 1, or 0 without a record.
    int CloseEvent();
    VEventRecord* GetHandle() { return m_pEvent; }

private:
    VEventRecord* m_pEvent;
};

#endif
