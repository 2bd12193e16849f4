// CVSocketMan: the list of every socket of the engine and the socket thread that serves them.
//
// The thread cycles for ever, every 100 ms: under the manager's lock it calls each socket's task
// callback, serves its queued commands, waits for readiness of all open descriptors at once (at
// most 3 s), reports readiness to each socket's event callback, and runs the time-outs. The wait
// uses poll rather than select, so a descriptor of any value can be served (select's sets cannot
// hold descriptors at or above FD_SETSIZE); the readiness it reports is the same.
//
// Lock order on the socket thread: this manager's lock (held for the whole cycle, callbacks
// included), then the owner's own lock (taken by the owner inside its callbacks), then the socket's
// lock. Messages that the callbacks post are held back and posted when the cycle has let the
// manager's lock go (CVPostLater), so no message reaches Java from under it. Other threads' AddSocket/RemoveSocket/SetSocketMax wait for the cycle to end, so a socket
// removed here is never touched by the thread afterwards.
//
// Names are resolved through the host cache of the global record (GetGlobalMan()->m_pDNSCache);
// without a record or a cache every connect resolves afresh.
#ifndef VI_CVSOCKETMAN_H
#define VI_CVSOCKETMAN_H

#include <atomic>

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
    enum { CYCLE_SLEEP_MS = 100, WAIT_LIMIT_MS = 3000 };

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

    static uint32_t SocketThreadProc(void* manager);

private:
    void Cycle();

    CVSocket** m_pSockets;
    int m_nCount;
    int m_nMax;
    CVString m_strProxy;
    std::atomic<int> m_bRun;
    std::atomic<int> m_bLeave;
    CVMutex m_lock;
    CVThread m_thread;
};

#endif
