// CVSocketMan: the list of every socket of the engine and the socket thread that serves them.
//
// The thread cycles for ever: under the manager's lock it calls each socket's task callback, serves
// its queued commands, waits for readiness of the open descriptors (at most WAIT_LIMIT_MS), reports
// readiness to each socket's event callback, and runs the time-outs. The wait is what paces the
// thread: it asks each descriptor only for what its state can act on (a connecting socket for both
// directions, a socket with bytes to send for writing, a socket waiting for an answer or kept for
// reuse for reading), so an idle engine sleeps in the wait and wakes about ten times a second, and
// an active one runs its next cycle as soon as a descriptor is ready. The wait uses poll rather than
// select, so a descriptor of any value can be served.
//
// Lock order on the socket thread: this manager's lock (held for the whole cycle, callbacks
// included), then the owner's own lock (taken by the owner inside its callbacks), then the socket's
// lock. Messages that the callbacks post are held back and posted once the cycle has let the
// manager's lock go (CVPostLater), so no message reaches Java from under it. Other threads'
// AddSocket/RemoveSocket/SetSocketMax/RemoveAllSocket/GetSocketCount wait for the cycle to end, so
// a socket removed here is never touched by the thread afterwards. A plain unlock and relock
// between cycles would let the busy thread take the lock straight back and starve them; instead
// callers from other threads take turns (a ticket each), and between cycles the thread lets in
// every caller that had a turn before it takes the lock again. The turns' hand-over has its own
// small lock, never held together with another. A write to the wake-up pipe ends the current wait
// early when another thread has work for the thread (Wake).
//
// Names are resolved through the host cache of the global record (GetGlobalMan()->m_pDNSCache);
// without a record or a cache every connect resolves afresh.
#ifndef VI_CVSOCKETMAN_H
#define VI_CVSOCKETMAN_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "CVArray.h"
#include "CVMutex.h"
#include "CVString.h"
#include "CVThread.h"

class CVSocket;

enum EConnectStatus {
    eDisconnected = 0,
    eConnecting = 1,
    eConnected = 2
};

class CVSocketMan {
public:
    // The longest wait for readiness, also the pause of a cycle without descriptors.
    enum { WAIT_LIMIT_MS = 100 };

    CVSocketMan();
    virtual ~CVSocketMan();
    CVSocketMan(const CVSocketMan&) = delete;
    CVSocketMan& operator=(const CVSocketMan&) = delete;

    // Frees the old list and makes room for n sockets; 1 when the room exists (capacity n), else 0
    // (capacity 0).
    int SetSocketMax(long n);
    // 1 when appended (not null, below the capacity), else 0.
    int AddSocket(CVSocket* socket);
    // Removes the first occurrence, keeping the order; 1 when found.
    int RemoveSocket(CVSocket* socket);
    int RemoveAllSocket();
    int GetSocketCount();

    // Sets the run flag and starts the socket thread; the thread start's result.
    int InitSocketMan();
    // Clears the run flag; the thread goes on with empty cycles.
    void UnInitSocketMan();

    void SetProxyName(CVString& proxy);
    CVString GetProxyName();

    int GetConnectStatus() { return eConnected; }
    int EstablishConnection(int) { return 1; }
    int EnumConnectionNames(CVArray<CVString, CVString&>&) { return 0; }
    int GetCurrentIapId() { return 0; }

    // Test and shut-down hook: asks the thread to leave after its current cycle and waits for it.
    // The engine itself never stops the thread.
    void StopThreadForTest();

    // Ends the socket thread's current wait at once: another thread has work for it (a request
    // stored, a command queued, a thread waiting for the list). Does nothing on the socket thread.
    void Wake();

    // Cycles the thread has run so far (also the empty ones).
    uint32_t GetCycleCount() const { return m_nCycles.load(); }
    // The most cycles that ended while a caller of the list operations waited for the lock,
    // since the last call (a hook for tests and diagnostics).
    uint32_t TakeMostCyclesWaited() { return m_nMostWaited.exchange(0); }
    // The hand-overs that ended at their time limit with callers still in line (a caller that
    // did not get to run in time, as on a loaded machine), since the last call. Each can cost a
    // waiting caller one cycle more.
    uint32_t TakeHandOversCut() { return m_nHandOversCut.exchange(0); }

    static uint32_t SocketThreadProc(void* manager);

private:
    // The list lock as other threads take it: in turn, so that the thread lets them in.
    void LockList();
    void UnlockList();
    // Socket thread, between cycles: releases the lock and waits (bounded) until every caller
    // that had a turn has had the lock.
    void ReleaseToWaiters();
    // 0 when it did not wait (run flag clear, empty list, no descriptor), else 1.
    int Cycle();
    // The pause of a cycle that had nothing to wait on; ends early on a wake-up.
    void WaitIdle();
    void DrainWake();

    CVSocket** m_pSockets;
    int m_nCount;
    int m_nMax;
    // Java sets the proxy on its thread while the socket thread reads it for every connection it
    // opens; the text is copied in and out under its own lock, taken alone.
    std::mutex m_proxyLock;
    CVString m_strProxy;
    std::atomic<int> m_bRun;
    std::atomic<int> m_bLeave;
    CVMutex m_lock;
    std::atomic<uint32_t> m_nNextTicket;  // other threads' list calls: the next turn to hand out
    std::atomic<uint32_t> m_nServing;     // and the turn now allowed to take m_lock
    std::atomic<uint32_t> m_nCycles;
    std::atomic<uint32_t> m_nMostWaited;
    std::atomic<uint32_t> m_nHandOversCut;
    int m_aWake[2];                    // wake-up pipe: read end in every wait, write end for Wake
    std::mutex m_admitLock;            // guards the turns' hand-over (m_admitted); taken alone
    std::condition_variable m_admitted;
    CVThread m_thread;
};

#endif
