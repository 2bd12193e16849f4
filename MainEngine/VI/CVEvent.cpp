/*
 * Keeps the event as a heap record with an atomic count that waiters poll. SetEvent and ResetEvent
 * work only between CreateEvent and CloseEvent, and signals raised while nobody waits stay counted
 * for later waits.
 */
#include "CVEvent.h"

#include "CVMem.h"
#include "VTime.h"

CVEvent::~CVEvent() { CloseEvent(); }

int CVEvent::CreateEvent(int manualReset, const unsigned short*)
{
    CloseEvent();
    VEventRecord* rec = VNew<VEventRecord>();
    if (!rec)
        return 0;
    rec->nSignal.store(0);
    rec->nManualReset = manualReset;
    m_pEvent = rec;
    return 1;
}

int CVEvent::SetEvent()
{
    if (!m_pEvent)
        return 0;
    m_pEvent->nSignal.fetch_add(1);
    return 1;
}

int CVEvent::ResetEvent()
{
    if (!m_pEvent)
        return 0;
    m_pEvent->nSignal.store(0);
    return 1;
}

int CVEvent::Wait(unsigned int timeout)
{
    VEventRecord* rec = m_pEvent;
    if (!rec)
        return 1;
    long long remaining = (int)timeout;
    for (;;) {
        int32_t n = rec->nSignal.load();
        // A failed exchange reloads n, so this retries only while signals remain.
        while (n > 0) {
            if (rec->nManualReset)
                return 1;
            // An automatic-reset event gives each signal to one waiter only.
            if (rec->nSignal.compare_exchange_weak(n, n - 1))
                return 1;
        }
        if (timeout != V_INFINITE) {
            // A timeout of 25 runs 25, 15, 5, -5: three sleeps, the count checked after each.
            if (remaining < 0)
                return 0;
            remaining -= 10;
        }
        V_Sleep(10);
    }
}

int CVEvent::CloseEvent()
{
    if (!m_pEvent)
        return 0;
    VDelete(m_pEvent);
    m_pEvent = nullptr;
    return 1;
}
