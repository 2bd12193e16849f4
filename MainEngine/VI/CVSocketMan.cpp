#include "CVSocketMan.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "CDNSCache.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CVSocket.h"
#include "CVWnd.h"
#include "VTime.h"

// What select would report for a descriptor, from the poll result (the kernel's own mapping).
static const short kReadable = POLLIN | POLLRDNORM | POLLRDBAND | POLLHUP | POLLERR;
static const short kWritable = POLLOUT | POLLWRNORM | POLLWRBAND | POLLERR;

CVSocketMan::CVSocketMan()
    : m_pSockets(nullptr), m_nCount(0), m_nMax(0), m_bRun(0), m_bLeave(0)
{
    m_lock.Create();
}

CVSocketMan::~CVSocketMan()
{
    CVMem::Deallocate(m_pSockets);
    m_pSockets = nullptr;
}

int CVSocketMan::SetSocketMax(long n)
{
    m_lock.Lock();
    CVMem::Deallocate(m_pSockets);
    m_pSockets = nullptr;
    m_nCount = 0;
    m_nMax = 0;
    if (n > 0 && n < (1L << 20))
        m_pSockets = (CVSocket**)CVMem::Allocate((size_t)n * sizeof(CVSocket*));
    if (m_pSockets)
        m_nMax = (int)n;
    int ok = m_pSockets != nullptr;
    m_lock.Unlock();
    return ok;
}

int CVSocketMan::AddSocket(CVSocket* socket)
{
    m_lock.Lock();
    int ok = 0;
    if (socket && m_nCount < m_nMax) {
        m_pSockets[m_nCount++] = socket;
        ok = 1;
    }
    m_lock.Unlock();
    return ok;
}

int CVSocketMan::RemoveSocket(CVSocket* socket)
{
    m_lock.Lock();
    int found = 0;
    for (int i = 0; i < m_nCount; ++i) {
        if (m_pSockets[i] == socket) {
            memmove(m_pSockets + i, m_pSockets + i + 1, (size_t)(m_nCount - i - 1) * sizeof(CVSocket*));
            --m_nCount;
            found = 1;
            break;
        }
    }
    m_lock.Unlock();
    return found;
}

int CVSocketMan::RemoveAllSocket()
{
    m_lock.Lock();
    m_nCount = 0;
    m_lock.Unlock();
    return 1;
}

int CVSocketMan::GetSocketCount()
{
    m_lock.Lock();
    int n = m_nCount;
    m_lock.Unlock();
    return n;
}

int CVSocketMan::InitSocketMan()
{
    m_bRun = 1;
    int started = m_thread.CreateThread(&CVSocketMan::SocketThreadProc, this);
    if (started)
        pthread_setname_np(m_thread.GetHandle()->hThread, "VSocket");
    return started;
}

void CVSocketMan::UnInitSocketMan()
{
    m_bRun = 0;
}

void CVSocketMan::SetProxyName(CVString& proxy)
{
    m_strProxy = proxy;
}

CVString CVSocketMan::GetProxyName()
{
    return m_strProxy;
}

void CVSocketMan::StopThreadForTest()
{
    m_bLeave = 1;
    m_thread.Join();
}

uint32_t CVSocketMan::SocketThreadProc(void* manager)
{
    CVSocketMan* man = (CVSocketMan*)manager;
    while (!man->m_bLeave.load()) {
        man->Cycle();
        V_Sleep(CYCLE_SLEEP_MS);
    }
    return 0;
}

void CVSocketMan::Cycle()
{
    // The callbacks below run under the manager's lock; what they post reaches Java after it.
    CVPostLater postAfterUnlock;
    m_lock.Lock();
    if (!m_bRun.load() || m_nCount == 0) {
        m_lock.Unlock();
        return;
    }
    CVMainGlobalMan* global = GetGlobalMan();
    CDNSCache* cache = global ? global->m_pDNSCache : nullptr;

    // Task callbacks and commands. A callback may change the list (same thread, the lock is
    // recursive), so the count is read again at every step.
    for (int i = 0; i < m_nCount; ++i) {
        CVSocket* s = m_pSockets[i];
        s->RunTask();
        if (i < m_nCount && m_pSockets[i] == s)
            s->ServeCommands(cache);
    }

    // One wait for every open descriptor; the sockets are remembered with the descriptor polled,
    // so a socket whose descriptor changed meanwhile is not given another's readiness.
    int n = m_nCount;
    CVArray<pollfd, pollfd&> fds;
    CVArray<CVSocket*, CVSocket*> polled;
    for (int i = 0; i < n; ++i) {
        int fd = m_pSockets[i]->GetSocketHandle();
        if (fd < 0)
            continue;
        pollfd p;
        p.fd = fd;
        p.events = POLLIN | POLLOUT;
        p.revents = 0;
        fds.Add(p);
        polled.Add(m_pSockets[i]);
    }
    if (fds.GetSize() == 0 || fds.GetSize() != polled.GetSize()) {
        m_lock.Unlock();
        return;
    }
    int ready = poll(fds.GetData(), (nfds_t)fds.GetSize(), WAIT_LIMIT_MS);

    // An event callback may remove (and its owner destroy) a socket that was handed to the wait:
    // such a socket is never touched again in this cycle.
    auto listed = [this](CVSocket* s) {
        for (int i = 0; i < m_nCount; ++i)
            if (m_pSockets[i] == s)
                return true;
        return false;
    };

    if (ready > 0) {
        for (int k = 0; k < fds.GetSize(); ++k) {
            CVSocket* s = polled[k];
            if (!listed(s) || s->GetSocketHandle() != fds[k].fd)
                continue;
            bool readable = (fds[k].revents & kReadable) != 0;
            bool writable = (fds[k].revents & kWritable) != 0;
            if (readable && s->GetSocketState() == eSocketConnecting) {
                sockaddr_storage peer;
                socklen_t len = sizeof(peer);
                if (getpeername(fds[k].fd, (sockaddr*)&peer, &len) != 0 && errno == ENOTCONN) {
                    s->Report(eSocketConnectFail);
                    continue;
                }
            }
            if (readable && s->GetSocketState() == eSocketRecvWaiting) {
                s->Report(eSocketDataReady);
                continue;
            }
            if (writable && s->GetSocketState() == eSocketConnecting) {
                int err = 0;
                socklen_t len = sizeof(err);
                if (getsockopt(fds[k].fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
                    s->Report(eSocketConnectFail);
                else
                    s->Report(eSocketConnected);
                if (!listed(s))
                    continue;
            }
            if (writable && s->GetSocketState() == eSocketSending) {
                s->Report(eSocketSent);
                continue;
            }
            if (!writable && s->GetSocketState() == eSocketKeepAlive) {
                s->CloseDescriptor();
                s->SetSocketState(eSocketIdle);
            }
        }
    }

    // Time-outs, after every wait. Sockets handed to the wait are visited again only while they
    // are still in the list.
    uint32_t now = V_GetTickCount();
    for (int k = 0; k < fds.GetSize(); ++k) {
        CVSocket* s = polled[k];
        if (!listed(s) || s->GetSocketHandle() < 0)
            continue;
        uint32_t elapsed = now - s->m_nActiveTick.load();
        uint32_t limit = s->GetTimeOut();
        switch (s->GetSocketState()) {
        case eSocketConnecting:
            if (elapsed > limit / 2)
                s->Report(eSocketConnectFail);
            break;
        case eSocketDataReady:
        case eSocketRecvWaiting:
            if (elapsed > limit)
                s->Report(eSocketRecvFail);
            break;
        case eSocketSending:
            if (elapsed > limit)
                s->Report(eSocketSendTimeOut);
            break;
        case eSocketKeepAlive:
            if (elapsed > (uint32_t)CVSocket::KEEPALIVE_IDLE_MS) {
                s->CloseDescriptor();
                s->SetSocketState(eSocketIdle);
            } else if (ready > 0 && s->GetSocketHandle() == fds[k].fd && (fds[k].revents & kReadable)) {
                char byte;
                errno = 0;
                ssize_t got = recv(fds[k].fd, &byte, 1, 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    s->CloseDescriptor();
                    s->SetSocketState(eSocketIdle);
                }
                errno = 0;
            }
            break;
        default:
            break;
        }
    }
    m_lock.Unlock();
}
