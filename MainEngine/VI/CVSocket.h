// CVSocket: one non-blocking TCP connection served by the socket thread (CVSocketMan).
//
// The owner never touches the descriptor's life itself: Create, Connect and Close only queue
// commands, which the socket thread serves on its next cycle, and the thread reports readiness
// and failures through the event callback as ESOCKETSTATES values. Send and Recv are called by the
// owner from inside those callbacks (on the socket thread).
//
// Locks: the socket's own lock guards the command queue, host, port and the closing flag; it is the
// innermost lock of the socket thread (socket manager, then the owner's lock, then this one) and is
// never held while a callback runs. Fields that other threads read without that lock (state,
// descriptor, activity tick) are atomics.
#ifndef VI_CVSOCKET_H
#define VI_CVSOCKET_H

#include <atomic>
#include <stdint.h>

#include "CVArray.h"
#include "CVMutex.h"
#include "CVString.h"

enum ESOCKETSTATES {
    eSocketIdle = 0,          // no connection (also after a close)
    eSocketConnecting = 4,    // connect started, or a kept connection taken up again
    eSocketConnected = 5,     // connected, ready to send            (reported)
    eSocketDataReady = 6,     // data ready to be received           (reported)
    eSocketRecvWaiting = 7,   // received; waiting for more data     (set by Recv)
    eSocketSent = 8,          // sent                                (reported)
    eSocketSending = 9,       // sending                             (set by Send)
    eSocketConnectFail = 10,  // no descriptor, host unknown or refused, connect timed out (reported)
    eSocketRecvFail = 11,     // receive error, peer closed, receive time-out (reported; also by Recv)
    eSocketSendTimeOut = 12,  // no send progress within the time-out (reported)
    eSocketKeepAlive = 13     // connection kept for reuse (set by the HTTP connection)
};

// Commands queued for the socket thread.
enum {
    eSocketCmdClose = 1,
    eSocketCmdCreate = 2,
    eSocketCmdConnect = 3
};

// The socket kind asked for at Create; every socket is a TCP stream.
enum VSOCK_TYPE {
    VSOCK_STREAM = 1,
    VSOCK_DGRAM = 2
};

typedef int (*VSocketEventCB)(void* owner, int state);
typedef int (*VSocketTaskCB)(void* owner);

class CVSocketMan;
class CDNSCache;

class CVSocket {
public:
    // Longest host name kept, in GBK bytes (the field holds a terminator after it).
    enum { HOST_FIELD = 128, HOST_MAX = HOST_FIELD - 1 };
    // Idle time after which the thread closes a connection kept for reuse.
    enum { KEEPALIVE_IDLE_MS = 55000 };

    CVSocket();
    virtual ~CVSocket();
    CVSocket(const CVSocket&) = delete;
    CVSocket& operator=(const CVSocket&) = delete;

    // Queues create; the state becomes 0 unless the connection is kept (13). Returns 1.
    int Create(VSOCK_TYPE type, void* owner, VSocketEventCB callback);
    // Queues connect. A kept connection (13) to the same host and port is taken up again;
    // anything else drops back to 0 and connects anew. 0 when queued; -1 when the host is
    // refused (longer than HOST_MAX GBK bytes): nothing is queued, the stored target is cleared
    // (so a kept connection is never taken for it) and the state is 0 unless it is kept (13).
    int Connect(CVString& host, unsigned short port);
    // Sets the closing flag, drops every queued command and queues close.
    void Close();
    // -1 without a descriptor or while sending; else state 9 and the result of the system's send.
    int Send(const char* data, int length);
    // -1 without a descriptor or while waiting (7). Outside state 6: arms the receive (state 7,
    // returns -2). In state 6: receives; see CVSocket.cpp for the outcomes.
    int Recv(char* buffer, int length);

    // Returns the previous time-out.
    uint32_t SetTimeOut(uint32_t ms);
    uint32_t GetTimeOut() const { return m_nTimeOut.load(); }
    int GetSocketState() const { return m_nState.load(); }
    void SetSocketState(ESOCKETSTATES state) { m_nState.store((unsigned char)state); }
    int GetSocketHandle() const { return m_hSocket.load(); }
    void* GetObj() const { return m_pOwner.load(); }
    void SetHttpTaskProcCB(void* owner, VSocketTaskCB callback);
    int IsClosing() const { return m_bClosing.load(); }

private:
    friend class CVSocketMan;

    // Socket-thread side (CVSocketMan::SocketThreadProc).
    void ServeCommands(CDNSCache* cache);
    void DoCreate();
    int DoConnect(CDNSCache* cache);  // 0 when the connect failed
    void DoClose();
    void CloseDescriptor();
    void Report(int state);
    void RunTask();

    std::atomic<int> m_hSocket;
    std::atomic<unsigned char> m_nState;
    std::atomic<uint32_t> m_nTimeOut;
    std::atomic<uint32_t> m_nActiveTick;
    char m_szHost[HOST_FIELD];
    unsigned short m_nPort;
    std::atomic<int> m_bClosing;
    CVArray<int, int> m_aCommands;
    CVMutex m_lock;
    std::atomic<void*> m_pOwner;
    std::atomic<VSocketEventCB> m_pfnEvent;
    std::atomic<void*> m_pTaskOwner;
    std::atomic<VSocketTaskCB> m_pfnTask;
};

#endif
