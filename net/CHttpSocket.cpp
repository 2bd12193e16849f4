/*
 * Drives one HTTP exchange as a state machine that runs on callbacks from the socket thread. A
 * caller leaves a cloned request in the pending slot; a task tick makes it current, resets the
 * answer and queues a connect to the host or the proxy. Socket events then send the request block
 * by block, feed received bytes to the response parser and report the steps to the owner. The
 * pending slot and proxy name are guarded by m_lock, while atomic flags let a running step notice
 * a cancel or a newer request. Socket events are dropped until a callback and an owner are set.
 */
#include "CHttpSocket.h"

#include <string.h>

#include "CSysInfo.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CVSocketMan.h"
#include "HttpUrl.h"

namespace {

CVSocketMan* SocketMan()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pSocketMan : nullptr;
}

CSysInfo* SysInfo()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pSysInfo : nullptr;
}

// Answers that carry no body whatever their headers say.
bool HasNoBody(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

}  // namespace

CHttpSocket::CHttpSocket()
    : m_nState(eHttpStateIdle),
      m_pfnCallback(nullptr),
      m_pOwner(nullptr),
      m_pPending(nullptr),
      m_bPending(0),
      m_bCancelled(0),
      m_pCurrent(nullptr),
      m_pSendBlock(nullptr),
      m_nSent(0),
      m_nSendSize(0),
      m_pRecvBuffer(nullptr),
      m_bKeepAlive(0),
      m_bKeepForBlocks(0),
      m_bUntilClose(0),
      m_bInited(0)
{
    m_lock.Create();
}

CHttpSocket::~CHttpSocket()
{
    // Leaves the manager first, so the socket thread has stopped calling in before the requests
    // and buffers it uses are freed.
    UnInit();
    VDelete(m_pCurrent);
    VDelete(m_pPending);
    CVMem::Deallocate(m_pSendBlock);
    CVMem::Deallocate(m_pRecvBuffer);
}

int CHttpSocket::Init()
{
    // Set before AddSocket, because the socket thread may run a tick as soon as the socket is in
    // the manager.
    m_socket.SetHttpTaskProcCB(this, &CHttpSocket::SocketTaskCB);
    CVSocketMan* man = SocketMan();
    if (!man)
        return 0;
    int r = man->AddSocket(&m_socket);
    if (r)
        m_bInited = 1;
    return r;
}

int CHttpSocket::UnInit()
{
    CVSocketMan* man = SocketMan();
    if (m_bInited && man)
        man->RemoveSocket(&m_socket);
    m_bInited = 0;
    return 1;
}

void CHttpSocket::SetCallBackFunc(PFN_HTTPSOCKET_CB callback, void* owner)
{
    m_pOwner = owner;
    m_pfnCallback = callback;
}

int CHttpSocket::execute(CHttpRequestBase& request)
{
    // Cloned before the lock is taken: a failed clone leaves an older pending request untouched,
    // and the copying does not hold up the socket thread.
    CHttpRequestBase* copy = request.Clone();
    if (!copy)
        return 0;
    m_lock.Lock();
    VDelete(m_pPending);
    m_pPending = copy;
    // Raised before m_bCancelled is cleared, so a lock-free reader of both flags finds at least
    // one set while a cancelled request is being replaced.
    m_bPending = 1;
    m_bCancelled = 0;
    m_nState = eHttpStateAccepted;
    m_lock.Unlock();
    if (CVSocketMan* man = SocketMan())
        man->Wake();  // started on the next task tick, at once when called from another thread
    return 1;
}

void CHttpSocket::CancelRequest()
{
    m_lock.Lock();
    VDelete(m_pPending);
    m_pPending = nullptr;
    m_bPending = 0;
    m_bCancelled = 1;
    m_lock.Unlock();
    if (CVSocketMan* man = SocketMan())
        man->Wake();
}

int CHttpSocket::IsBusy()
{
    if (m_bPending)
        return 1;
    if (m_bCancelled)
        return 0;
    // States 1 to 7 count as busy, so a complete answer (7) still occupies the connection, while
    // idle (0) and the failure codes from 100 up do not.
    int s = m_nState;
    return s >= eHttpStateAccepted && s <= eHttpStateComplete;
}

int CHttpSocket::IsSupportRange()
{
    CVString value;
    if (!m_pCurrent || !m_pCurrent->GetHeader(CVString("Range"), value))
        return 1;
    CVString name("Content-Range");
    if (m_response.GetHeader(name, value))
        return 1;
    int status = m_response.GetStatusCode();
    // Other codes pass: a 404 to a Range request goes on to eHttpStateHeaders, whereas a plain 200
    // ends in eHttpStateNoRange.
    return (status == 200 || status == 400) ? 0 : 1;
}

int CHttpSocket::IsSupportGzipInWap()
{
    CVString value;
    m_lock.Lock();
    int direct = m_strProxy.IsEmpty();
    m_lock.Unlock();
    if (direct || !m_pCurrent || !m_pCurrent->GetHeader(CVString("Accept-Encoding"), value))
        return 1;
    value.MakeLower();
    if (value.Find("gzip", 0) < 0)
        return 1;
    CVString name("Content-Encoding");
    // The header's presence is enough; its value is not compared with gzip.
    return m_response.GetHeader(name, value) ? 1 : 0;
}

void CHttpSocket::SetProxyName(const CVString& proxy)
{
    m_lock.Lock();
    m_strProxy = proxy;
    m_lock.Unlock();
}

CVString CHttpSocket::GetProxyName()
{
    m_lock.Lock();
    CVString p(m_strProxy);
    m_lock.Unlock();
    return p;
}

int CHttpSocket::SocketTaskCB(void* owner)
{
    if (owner)
        ((CHttpSocket*)owner)->TaskTick();
    return 0;
}

int CHttpSocket::SocketEventCB(void* owner, int state)
{
    if (owner)
        ((CHttpSocket*)owner)->OnEvent(state);
    return 0;
}

bool CHttpSocket::Superseded()
{
    return m_bCancelled.load() || m_bPending.load();
}

bool CHttpSocket::Report(int state)
{
    m_nState = (unsigned char)state;
    // The callback may itself call CancelRequest or execute, hence the second check after it.
    // Callers that go on working must stop on false.
    if (Superseded())
        return false;
    PFN_HTTPSOCKET_CB cb = m_pfnCallback;
    if (cb)
        cb(m_pOwner, this, eHttpSocketStateChange);
    return !Superseded();
}

void CHttpSocket::TaskTick()
{
    // Called before the lock is taken, since execute takes it too; a request handed over inside
    // this callback is started in the same tick.
    PFN_HTTPSOCKET_CB cb = m_pfnCallback;
    if (cb)
        cb(m_pOwner, this, eHttpSocketTaskTick);

    m_lock.Lock();
    if (m_bCancelled) {
        m_socket.Close();
        if (!m_pPending)
            m_nState = eHttpStateIdle;
        // Cleared after the state is idle; the other way round, IsBusy could briefly see the old
        // state without the cancel and answer busy.
        m_bCancelled = 0;
    }
    if (!m_pPending) {
        m_lock.Unlock();
        return;
    }
    VDelete(m_pCurrent);
    m_pCurrent = m_pPending;
    m_pPending = nullptr;
    m_bPending = 0;
    // Both counts at zero tell OnSend to ask the new request for its size.
    m_nSent = 0;
    m_nSendSize = 0;
    m_bUntilClose = 0;
    m_response.Reset();

    CVString host(m_pCurrent->GetHost());
    int port = m_pCurrent->GetPort();
    if (!m_strProxy.IsEmpty()) {
        GetHttpHostName(m_strProxy, host);
        GetHttpPort(m_strProxy, port);
    }
    m_socket.Close();
    m_socket.Create(VSOCK_STREAM, this, &CHttpSocket::SocketEventCB);
    // A port such as 0 or 70000, or an empty host, counts as a failed connect. It is reported
    // below, after the lock is released, because the callback may take the lock again.
    int queued = (port > 0 && port <= 65535 && !host.IsEmpty()) ? m_socket.Connect(host, (unsigned short)port) : -1;
    m_nState = eHttpStateConnecting;
    m_lock.Unlock();
    if (queued != 0)
        Report(eHttpStateConnectFail);
}

void CHttpSocket::OnEvent(int socketState)
{
    // Events that still arrive for a cancelled or replaced request end here; the next task tick
    // deals with the socket.
    if (!m_pfnCallback.load() || !m_pOwner.load() || m_socket.IsClosing() || Superseded() || !m_pCurrent)
        return;
    switch (socketState) {
    case eSocketConnected:
        if (Report(eHttpStateConnected))
            OnSend();
        break;
    case eSocketDataReady:
        OnReceive();
        break;
    case eSocketSent:
        OnSend();
        break;
    case eSocketConnectFail:
        Report(eHttpStateConnectFail);
        break;
    case eSocketRecvFail:
        // A receive time-out while the body runs to the close is a failure like any other.
        Report(eHttpStateRecvFail);
        break;
    case eSocketSendTimeOut:
        Report(eHttpStateSendFail);
        break;
    default:
        break;
    }
}

void CHttpSocket::OnSend()
{
    if (m_nSent == 0 && m_nSendSize == 0)
        m_nSendSize = m_pCurrent->GetSendDataSize();
    if (m_nSent >= m_nSendSize) {
        OnReceive();  // arms the receive
        return;
    }
    if (!m_pSendBlock) {
        m_pSendBlock = (unsigned char*)CVMem::Allocate(SEND_BLOCK);
        if (!m_pSendBlock) {
            Report(eHttpStateNoMemory);
            return;
        }
    }
    memset(m_pSendBlock, 0, SEND_BLOCK);
    // Each call sends one block from offset m_nSent, and the next waits for eSocketSent. If the
    // socket takes whole blocks, 12000 bytes go out as 5120, 5120 and 1760; the event after that
    // finds nothing left and turns to receiving.
    int n = m_pCurrent->GetSendData(m_pSendBlock, m_nSent, SEND_BLOCK);
    if (n <= 0) {
        Report(eHttpStateSendFail);  // the stream cannot be produced (a file part that does not open)
        return;
    }
    m_lock.Lock();
    int sent = m_socket.Send((const char*)m_pSendBlock, n);
    m_lock.Unlock();
    if (sent <= 0) {
        Report(eHttpStateSendFail);
        return;
    }
    if (CSysInfo* info = SysInfo())
        info->AddSendFlax((uint32_t)sent);
    // Advances by what the socket took, not by n, so the remainder of a partly sent block is
    // produced again from the new offset.
    m_nSent += sent;
}

void CHttpSocket::Finish()
{
    // A block of a ranged download keeps an HTTP/1.1 connection for the next block even when the
    // owner did not ask for keep-alive: the server keeps it unless it says otherwise.
    bool keep = m_bKeepAlive || (m_bKeepForBlocks && m_response.IsVersion11());
    if (keep && !m_bUntilClose) {
        CVString name("connection");
        CVString value;
        // A missing Connection header counts as keep. The socket is marked before
        // eHttpStateComplete is reported, so the owner's callback already finds it kept.
        if (!m_response.GetHeader(name, value) || value.CompareNoCase("close") != 0) {
            m_lock.Lock();
            m_socket.SetSocketState(eSocketKeepAlive);
            m_lock.Unlock();
        }
    }
    Report(eHttpStateComplete);
}

void CHttpSocket::OnReceive()
{
    if (!m_pRecvBuffer) {
        m_pRecvBuffer = (unsigned char*)CVMem::Allocate(RECV_BLOCK);
        if (!m_pRecvBuffer) {
            Report(eHttpStateNoMemory);
            return;
        }
    }
    // Receives until the socket would block, the answer ends or the budget is used (the other
    // connections are served in between); the new body bytes are told once at the end.
    int receivedBefore = m_response.GetReceivedSize();
    // 16 * 21504 = 344064 bytes, so sixteen full receives use it up.
    int budget = RECV_BUDGET;
    for (;;) {
        m_lock.Lock();
        int n = m_socket.Recv((char*)m_pRecvBuffer, RECV_BLOCK);
        if (n == -2) {
            m_lock.Unlock();
            break;  // armed, or nothing more there
        }
        if (n <= 0) {
            m_lock.Unlock();
            // The peer's close ends a body that has neither a length nor chunked coding.
            if (n == 0 && m_bUntilClose && m_response.IsHeaderFinished())
                Finish();
            else
                Report(eHttpStateRecvFail);
            return;
        }
        if (CSysInfo* info = SysInfo())
            info->AddRecvFlax((uint32_t)n);
        // Taken before parsing, because one receive can hold the status line, the headers and the
        // whole body; each step is then still reported once and in order.
        int statusBefore = m_response.IsStatusLineSeen();
        int headersBefore = m_response.IsHeaderFinished();
        int r = m_response.AppendData(m_pRecvBuffer, n);
        m_lock.Unlock();

        if (r < 0) {
            Report(r == -1 ? eHttpStateNoMemory : eHttpStateBadResponse);
            return;
        }
        if (!statusBefore && m_response.IsStatusLineSeen()) {
            if (!Report(eHttpStateStatusLine))
                return;
        }
        if (!headersBefore && m_response.IsHeaderFinished()) {
            if (!IsSupportRange()) {
                Report(eHttpStateNoRange);
                return;
            }
            if (!IsSupportGzipInWap()) {
                Report(eHttpStateGzipRemoved);
                return;
            }
            // A 200 with neither chunked coding nor a length sets this and waits for the close; a
            // 204 does not, as it has no body to wait for.
            m_bUntilClose = !m_response.IsChunked() && m_response.GetContentLength() < 0 &&
                            !HasNoBody(m_response.GetStatusCode());
            if (!Report(eHttpStateHeaders))
                return;
        }
        if (!m_bUntilClose && m_response.IsBodyReadFinished()) {
            // Returns without eHttpStateData, so a short answer can go from headers straight to
            // complete and the owner must also drain the body then.
            Finish();
            return;
        }
        budget -= n;
        // A short piece emptied the socket; a full one may have left more behind.
        if (budget <= 0 || Superseded() || m_socket.IsClosing())
            break;
        m_socket.SetSocketState(eSocketDataReady);
    }
    if (m_response.GetReceivedSize() > receivedBefore)
        Report(eHttpStateData);
}
