#include "CVSocketMan.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "CDNSCache.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CVSocket.h"
#include "CVWnd.h"
#include "VTime.h"

// What select would report for a descriptor, from the poll result (the kernel's own mapping).
static const short kReadable = POLLIN | POLLRDNORM | POLLRDBAND | POLLHUP | POLLERR;
static const short kWritable = POLLOUT | POLLWRNORM | POLLWRBAND | POLLERR;

// The manager whose socket thread is the calling thread, if any.
static thread_local CVSocketMan* t_serving = nullptr;

CVSocketMan::CVSocketMan()
    : m_pSockets(nullptr), m_nCount(0), m_nMax(0), m_bRun(0), m_bLeave(0), m_nNextTicket(0), m_nServing(0), m_nCycles(0),
      m_nMostWaited(0), m_nHandOversCut(0)
{
    m_lock.Create();
    if (pipe(m_aWake) != 0) {
        m_aWake[0] = m_aWake[1] = -1;  // without it the waits simply run to their limit
    } else {
        for (int fd : m_aWake) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
}

CVSocketMan::~CVSocketMan()
{
    CVMem::Deallocate(m_pSockets);
    m_pSockets = nullptr;
    for (int fd : m_aWake)
        if (fd >= 0)
            close(fd);
}

void CVSocketMan::Wake()
{
    if (t_serving == this || m_aWake[1] < 0)
        return;  // the thread itself goes on to its next cycle anyway
    char byte = 1;
    // A full pipe already wakes the thread: the failed write loses nothing.
    ssize_t r = write(m_aWake[1], &byte, 1);
    (void)r;
}

void CVSocketMan::DrainWake()
{
    char bytes[64];
    while (m_aWake[0] >= 0 && read(m_aWake[0], bytes, sizeof(bytes)) > 0) {
    }
}

void CVSocketMan::WaitIdle()
{
    if (m_aWake[0] < 0) {
        V_Sleep(WAIT_LIMIT_MS);
        return;
    }
    pollfd p;
    p.fd = m_aWake[0];
    p.events = POLLIN;
    p.revents = 0;
    if (poll(&p, 1, WAIT_LIMIT_MS) > 0)
        DrainWake();
}

void CVSocketMan::LockList()
{
    if (t_serving == this) {
        m_lock.Lock();  // from the thread's own callbacks: the lock is already held
        return;
    }
    // Callers from other threads line up in turn, so that one looping on list calls cannot take
    // every hand-over from the others.
    uint32_t ticket = m_nNextTicket.fetch_add(1);
    // Counted from the moment in line: from then on every hand-over waits for this caller (up
    // to its time limit), while time spent before it, as when the caller's thread is not
    // scheduled, says nothing about the hand-over.
    uint32_t from = m_nCycles.load();
    {
        std::unique_lock<std::mutex> g(m_admitLock);
        m_admitted.wait(g, [&] { return m_nServing.load() == ticket; });
    }
    Wake();
    m_lock.Lock();
    // Read under the lock: no cycle ends while it is held here.
    uint32_t waited = m_nCycles.load() - from;
    uint32_t most = m_nMostWaited.load();
    while (waited > most && !m_nMostWaited.compare_exchange_weak(most, waited)) {
    }
}

void CVSocketMan::UnlockList()
{
    m_lock.Unlock();
    if (t_serving == this)
        return;
    {
        std::lock_guard<std::mutex> g(m_admitLock);
        m_nServing.fetch_add(1);
    }
    m_admitted.notify_all();
}

void CVSocketMan::ReleaseToWaiters()
{
    // Every caller in line now gets its turn before the next cycle; later ones wait for the next
    // hand-over. The wait is bounded so a caller that stalls cannot stop the thread.
    uint32_t target = m_nNextTicket.load();
    bool waiting = m_nServing.load() != target;
    m_lock.Unlock();
    if (!waiting)
        return;
    std::unique_lock<std::mutex> g(m_admitLock);
    if (!m_admitted.wait_for(g, std::chrono::milliseconds(WAIT_LIMIT_MS),
                             [&] { return (int32_t)(m_nServing.load() - target) >= 0; }))
        m_nHandOversCut.fetch_add(1);
}

int CVSocketMan::SetSocketMax(long n)
{
    LockList();
    CVMem::Deallocate(m_pSockets);
    m_pSockets = nullptr;
    m_nCount = 0;
    m_nMax = 0;
    if (n > 0 && n < (1L << 20))
        m_pSockets = (CVSocket**)CVMem::Allocate((size_t)n * sizeof(CVSocket*));
    if (m_pSockets)
        m_nMax = (int)n;
    int ok = m_pSockets != nullptr;
    UnlockList();
    return ok;
}

int CVSocketMan::AddSocket(CVSocket* socket)
{
    LockList();
    int ok = 0;
    if (socket && m_nCount < m_nMax) {
        m_pSockets[m_nCount++] = socket;
        ok = 1;
    }
    UnlockList();
    return ok;
}

int CVSocketMan::RemoveSocket(CVSocket* socket)
{
    LockList();
    int found = 0;
    for (int i = 0; i < m_nCount; ++i) {
        if (m_pSockets[i] == socket) {
            memmove(m_pSockets + i, m_pSockets + i + 1, (size_t)(m_nCount - i - 1) * sizeof(CVSocket*));
            --m_nCount;
            found = 1;
            break;
        }
    }
    UnlockList();
    return found;
}

int CVSocketMan::RemoveAllSocket()
{
    LockList();
    m_nCount = 0;
    UnlockList();
    return 1;
}

int CVSocketMan::GetSocketCount()
{
    LockList();
    int n = m_nCount;
    UnlockList();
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
    CVString fresh(proxy);
    std::lock_guard<std::mutex> hold(m_proxyLock);
    m_strProxy = fresh;
}

CVString CVSocketMan::GetProxyName()
{
    std::lock_guard<std::mutex> hold(m_proxyLock);
    return m_strProxy;
}

void CVSocketMan::StopThreadForTest()
{
    m_bLeave = 1;
    m_thread.Join();
}

uint32_t CVSocketMan::SocketThreadProc(void* manager)
{
    CVMemThreadKind socket(VMEM_THREAD_SOCKET);
    CVSocketMan* man = (CVSocketMan*)manager;
    t_serving = man;
    man->m_lock.Lock();
    while (!man->m_bLeave.load()) {
        int waited;
        {
            // The cycle's callbacks run under the manager's lock; what they post is sent once the
            // hand-over below has let it go.
            CVPostLater postAfterUnlock;
            waited = man->Cycle();
            man->m_nCycles.fetch_add(1);
            man->ReleaseToWaiters();
        }
        if (!waited)
            man->WaitIdle();  // no descriptor to wait on: the pause stands in for the wait
        man->m_lock.Lock();
    }
    man->m_lock.Unlock();
    t_serving = nullptr;
    return 0;
}

// What a socket's state can act on. A connected socket is nearly always writable, so asking every
// descriptor for it would end every wait at once: only a connect in progress and bytes to send ask.
static short EventsFor(int state)
{
    switch (state) {
    case eSocketConnecting:
        return POLLIN | POLLOUT;
    case eSocketSending:
        return POLLOUT;
    case eSocketRecvWaiting:
    case eSocketKeepAlive:
        return POLLIN;
    default:
        return 0;  // nothing to report in this state (its time-out still runs)
    }
}

// Under the manager's lock, which it holds from the first task callback to the last time-out.
int CVSocketMan::Cycle()
{
    if (!m_bRun.load() || m_nCount == 0)
        return 0;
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

    // One wait for every open descriptor; the sockets are remembered with the descriptor they had,
    // so a socket whose descriptor changed meanwhile is not given another's readiness. A socket
    // whose state asks for nothing stays in the list (its time-out runs) with its entry ignored.
    int n = m_nCount;
    CVArray<pollfd, pollfd&> fds;
    CVArray<int, int> handles;
    CVArray<CVSocket*, CVSocket*> polled;
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        int fd = m_pSockets[i]->GetSocketHandle();
        if (fd < 0)
            continue;
        int state = m_pSockets[i]->GetSocketState();
        pollfd p;
        p.events = EventsFor(state);
        p.fd = p.events ? fd : -1;
        p.revents = 0;
        fds.Add(p);
        handles.Add(fd);
        polled.Add(m_pSockets[i]);
        if (state == eSocketKeepAlive)
            ++kept;
    }
    int count = polled.GetSize();
    if (count == 0 || fds.GetSize() != count || handles.GetSize() != count)
        return 0;
    // The wake-up pipe ends the wait when another thread has work for this one.
    pollfd wake;
    wake.fd = m_aWake[0];
    wake.events = POLLIN;
    wake.revents = 0;
    fds.Add(wake);
    if (fds.GetSize() != count + 1)
        return 0;
    int ready = poll(fds.GetData(), (nfds_t)fds.GetSize(), WAIT_LIMIT_MS);
    if (ready > 0 && fds[count].revents) {
        DrainWake();
        --ready;
    }

    // A kept connection that cannot be written to is dead. It is not asked for writing in the wait
    // (it would end every wait at once), so its writability is looked at now, at the wait's moment.
    if (ready > 0 && kept > 0) {
        CVArray<pollfd, pollfd&> probe;
        CVArray<int, int> at;
        for (int k = 0; k < count; ++k) {
            if (polled[k]->GetSocketState() != eSocketKeepAlive)
                continue;
            pollfd p;
            p.fd = handles[k];
            p.events = POLLOUT;
            p.revents = 0;
            probe.Add(p);
            at.Add(k);
        }
        if (probe.GetSize() > 0 && probe.GetSize() == at.GetSize() &&
            poll(probe.GetData(), (nfds_t)probe.GetSize(), 0) >= 0) {
            for (int j = 0; j < probe.GetSize(); ++j)
                fds[at[j]].revents |= (short)(probe[j].revents & kWritable);
        }
    }

    // An event callback may remove (and its owner destroy) a socket that was handed to the wait:
    // such a socket is never touched again in this cycle.
    auto listed = [this](CVSocket* s) {
        for (int i = 0; i < m_nCount; ++i)
            if (m_pSockets[i] == s)
                return true;
        return false;
    };

    if (ready > 0) {
        for (int k = 0; k < count; ++k) {
            CVSocket* s = polled[k];
            int fd = handles[k];
            if (!listed(s) || s->GetSocketHandle() != fd)
                continue;
            bool readable = (fds[k].revents & kReadable) != 0;
            bool writable = (fds[k].revents & kWritable) != 0;
            if (readable && s->GetSocketState() == eSocketConnecting) {
                sockaddr_storage peer;
                socklen_t len = sizeof(peer);
                if (getpeername(fd, (sockaddr*)&peer, &len) != 0 && errno == ENOTCONN) {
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
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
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
    for (int k = 0; k < count; ++k) {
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
            } else if (ready > 0 && s->GetSocketHandle() == handles[k] && (fds[k].revents & kReadable)) {
                char byte;
                errno = 0;
                ssize_t got = recv(handles[k], &byte, 1, 0);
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
    return 1;
}
