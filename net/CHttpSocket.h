// CHttpSocket: one HTTP connection over one CVSocket. It sends one request at a time (its own clone
// of the request) in blocks of SEND_BLOCK bytes and parses the answer into its CHttpResponse. A
// readable event takes receives of at most RECV_BLOCK bytes until the socket would block or
// RECV_BUDGET bytes were taken, so a fast answer is not held to one receive per cycle while one
// connection still cannot starve the others. Every step is told to the owning client through one
// callback as a connection state; the client decides what follows (new body bytes once per event).
//
// All work runs on the socket thread, inside the socket manager's cycle: the thread calls the task
// callback once per cycle (where a pending request is started) and the event callback on every
// reported socket state. The client may call execute and CancelRequest from its own thread as well;
// the handover of the pending request is made under the connection's lock.
//
// Lock order on the socket thread: socket manager, then this connection's lock, then the socket's
// own lock. The client callback is never called with this connection's lock held.
//
// An answer with neither a length nor chunked coding is read until the peer closes the connection
// (that close is its end); such a connection is never kept for reuse.
#ifndef NET_CHTTPSOCKET_H
#define NET_CHTTPSOCKET_H

#include <stdint.h>

#include <atomic>

#include "CHttpRequestBase.h"
#include "CHttpResponse.h"
#include "CVMutex.h"
#include "CVSocket.h"
#include "CVString.h"

enum EN_HTTPSOCKET_CB_TYPE {
    eHttpSocketTaskTick = 0,   // the socket thread's cycle has reached this connection
    eHttpSocketStateChange = 1 // the connection state holds the new code
};

// Connection states.
enum {
    eHttpStateIdle = 0,
    eHttpStateAccepted = 1,      // execute took the request; not started
    eHttpStateConnecting = 2,    // close, create and connect queued
    eHttpStateConnected = 3,     // sending starts
    eHttpStateStatusLine = 4,
    eHttpStateHeaders = 5,
    eHttpStateData = 6,
    eHttpStateComplete = 7,      // busy until the client cancels
    eHttpStateConnectFail = 100,
    eHttpStateSendFail = 101,
    eHttpStateRecvFail = 102,    // receive failed, timed out, or the peer closed early
    eHttpStateBadResponse = 103,
    eHttpStateNoMemory = 104,
    eHttpStateNoRange = 105,     // a Range request not answered as a range
    eHttpStateGzipRemoved = 106  // the proxy removed the gzip coding that was asked for
};

typedef int (*PFN_HTTPSOCKET_CB)(void* owner, void* connection, EN_HTTPSOCKET_CB_TYPE type);

class CHttpSocket {
public:
    // RECV_BUDGET: the bytes one readable event may take (in receives of at most RECV_BLOCK)
    // before the socket thread serves the other connections.
    enum { SEND_BLOCK = 5120, RECV_BLOCK = 21504, RECV_BUDGET = 16 * RECV_BLOCK };

    CHttpSocket();
    virtual ~CHttpSocket();
    CHttpSocket(const CHttpSocket&) = delete;
    CHttpSocket& operator=(const CHttpSocket&) = delete;

    // Registers the task callback and adds the socket to the global socket manager; AddSocket's
    // result (0 without a manager).
    int Init();
    // Removes the socket from the manager; after it returns the socket thread no longer calls in.
    int UnInit();
    void SetCallBackFunc(PFN_HTTPSOCKET_CB callback, void* owner);

    // Stores a clone of the request as pending (replacing an older pending one), clears the
    // cancelled flag, state 1. 1, or 0 when the clone could not be made.
    int execute(CHttpRequestBase& request);
    // Drops the pending request and sets the cancelled flag; the next task tick closes the socket
    // (a connection kept for reuse stays open).
    void CancelRequest();
    int IsBusy();

    // 1 unless the current request asked for a range and a 200 or 400 came without Content-Range.
    int IsSupportRange();
    // 0 only through a proxy, when gzip was asked for and the answer has no Content-Encoding.
    int IsSupportGzipInWap();

    void SetProxyName(const CVString& proxy);
    CVString GetProxyName();
    void SetKeepAlive(int keepAlive) { m_bKeepAlive = keepAlive ? 1 : 0; }
    // Set by the client for the requests of a ranged download: a complete HTTP/1.1 answer that
    // does not say "close" leaves the connection kept for the next block.
    void SetKeepForBlocks(int on) { m_bKeepForBlocks = on ? 1 : 0; }
    void SetTimeOut(uint32_t ms) { m_socket.SetTimeOut(ms); }

    int GetState() const { return m_nState.load(); }
    CHttpResponse& GetResponse() { return m_response; }
    // The request being sent or answered (socket thread only), or null.
    CHttpRequestBase* GetCurrentRequest() { return m_pCurrent; }
    CVSocket& GetSocket() { return m_socket; }

    static int SocketTaskCB(void* owner);
    static int SocketEventCB(void* owner, int state);

private:
    void TaskTick();
    void OnEvent(int socketState);
    void OnSend();
    void OnReceive();
    void Finish();
    // Sets the state and tells the client; false when the request was cancelled or replaced
    // meanwhile (the caller then stops).
    bool Report(int state);
    bool Superseded();

    std::atomic<unsigned char> m_nState;
    CVMutex m_lock;
    CVSocket m_socket;
    CVString m_strProxy;
    std::atomic<PFN_HTTPSOCKET_CB> m_pfnCallback;
    std::atomic<void*> m_pOwner;
    CHttpRequestBase* m_pPending;  // guarded by m_lock
    std::atomic<int> m_bPending;   // m_pPending != null, for readers without the lock
    std::atomic<int> m_bCancelled;
    CHttpRequestBase* m_pCurrent;  // socket thread
    unsigned char* m_pSendBlock;
    int m_nSent;
    int m_nSendSize;
    CHttpResponse m_response;
    unsigned char* m_pRecvBuffer;
    std::atomic<int> m_bKeepAlive;
    std::atomic<int> m_bKeepForBlocks;
    int m_bUntilClose;  // the answer's body ends when the peer closes
    int m_bInited;
};

#endif
