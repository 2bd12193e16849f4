#include "CVSocket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "CDNSCache.h"
#include "CVCMMap.h"
#include "VTime.h"

// The host as the GBK bytes the resolver gets; -1 when it does not fit the host field.
static int HostToGBK(CVString& host, char* out, int size)
{
    const unsigned short* text = host;
    if (!text || host.GetLength() == 0) {
        out[0] = 0;
        return 0;
    }
    int need = VUtil_WideCharToMultiByte(0, text, host.GetLength(), nullptr, 0, nullptr, nullptr);
    if (need < 0 || need > size - 1)
        return -1;
    int n = VUtil_WideCharToMultiByte(0, text, host.GetLength(), out, size - 1, nullptr, nullptr);
    if (n < 0 || n > size - 1)
        return -1;
    out[n] = 0;
    return n;
}

CVSocket::CVSocket()
    : m_hSocket(-1),
      m_nState(eSocketIdle),
      m_nTimeOut(10000),
      m_nActiveTick(0),
      m_nPort(0),
      m_bClosing(0),
      m_pOwner(nullptr),
      m_pfnEvent(nullptr),
      m_pTaskOwner(nullptr),
      m_pfnTask(nullptr)
{
    memset(m_szHost, 0, sizeof(m_szHost));
    m_lock.Create();
}

CVSocket::~CVSocket()
{
    CloseDescriptor();
    m_nState = eSocketIdle;
}

int CVSocket::Create(VSOCK_TYPE, void* owner, VSocketEventCB callback)
{
    m_lock.Lock();
    if (m_nState != eSocketKeepAlive)
        m_nState = eSocketIdle;
    m_pOwner = owner;
    m_pfnEvent = callback;
    m_aCommands.Add(eSocketCmdCreate);
    m_lock.Unlock();
    return 1;
}

int CVSocket::Connect(CVString& host, unsigned short port)
{
    char gbk[HOST_FIELD];
    int length = HostToGBK(host, gbk, sizeof(gbk));
    m_lock.Lock();
    if (length < 0) {
        // Cutting the name would reach another host: refuse it and forget the old target, so
        // that a kept connection is never taken for this request.
        if (m_nState != eSocketKeepAlive)
            m_nState = eSocketIdle;
        m_szHost[0] = 0;
        m_nPort = 0;
        m_lock.Unlock();
        return -1;
    }
    if (m_nState == eSocketKeepAlive && strcmp(gbk, m_szHost) == 0 && port == m_nPort) {
        m_aCommands.Add(eSocketCmdConnect);
        m_lock.Unlock();
        return 0;
    }
    // A kept connection to another target is left for a fresh descriptor. The close and create
    // queued before may already have been served while it was still kept (they leave a kept
    // connection alone), so a create goes with this connect: it drops the kept descriptor.
    if (m_nState == eSocketKeepAlive)
        m_aCommands.Add(eSocketCmdCreate);
    m_nState = eSocketIdle;
    memcpy(m_szHost, gbk, (size_t)length + 1);
    m_nPort = port;
    m_aCommands.Add(eSocketCmdConnect);
    m_lock.Unlock();
    return 0;
}

void CVSocket::Close()
{
    m_lock.Lock();
    m_bClosing = 1;
    m_aCommands.RemoveAll();
    m_aCommands.Add(eSocketCmdClose);
    m_lock.Unlock();
}

int CVSocket::Send(const char* data, int length)
{
    int fd = m_hSocket;
    if (fd < 0 || m_nState == eSocketSending)
        return -1;
    m_nState = eSocketSending;
    m_nActiveTick = V_GetTickCount();
    if (!data || length <= 0)
        return 0;
    // No signal may come from a peer that went away: the failure is the return value.
    return (int)send(fd, data, (size_t)length, MSG_NOSIGNAL);
}

int CVSocket::Recv(char* buffer, int length)
{
    int fd = m_hSocket;
    if (fd < 0 || m_nState == eSocketRecvWaiting || !buffer || length <= 0)
        return -1;
    if (m_nState != eSocketDataReady) {
        m_nState = eSocketRecvWaiting;  // armed: the next readable event is reported as 6
        return -2;
    }
    errno = 0;
    ssize_t n = recv(fd, buffer, (size_t)length, 0);
    int err = errno;
    m_nActiveTick = V_GetTickCount();
    if (n > 0) {
        m_nState = eSocketRecvWaiting;
        return (int)n;
    }
    if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK || err == EINTR)) {
        // Nothing there after all (a spurious wake-up): the connection is alive, keep waiting.
        errno = 0;
        m_nState = eSocketRecvWaiting;
        return -2;
    }
    m_nState = eSocketRecvFail;
    return (int)n;
}

uint32_t CVSocket::SetTimeOut(uint32_t ms)
{
    return m_nTimeOut.exchange(ms);
}

void CVSocket::SetHttpTaskProcCB(void* owner, VSocketTaskCB callback)
{
    m_pTaskOwner = owner;
    m_pfnTask = callback;
}

void CVSocket::Report(int state)
{
    m_nState = (unsigned char)state;
    VSocketEventCB cb = m_pfnEvent;
    if (cb)
        cb(m_pOwner, state);
}

void CVSocket::RunTask()
{
    VSocketTaskCB cb = m_pfnTask;
    if (cb)
        cb(m_pTaskOwner);
}

void CVSocket::CloseDescriptor()
{
    int fd = m_hSocket.exchange(-1);
    if (fd >= 0)
        close(fd);
}

void CVSocket::DoCreate()
{
    if (m_nState == eSocketKeepAlive)
        return;
    // A create without a close before it must not leak the old descriptor.
    CloseDescriptor();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return;
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);
    linger off;
    off.l_onoff = 0;
    off.l_linger = 0;
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof(off));
    m_hSocket = fd;
}

int CVSocket::DoConnect(CDNSCache* cache)
{
    if (m_nState == eSocketKeepAlive) {
        m_nState = eSocketConnecting;
        m_nActiveTick = V_GetTickCount();
        return 1;
    }
    m_nState = eSocketConnecting;
    int fd = m_hSocket;
    if (fd < 0 || m_szHost[0] == 0)
        return 0;

    CVString host(m_szHost);
    unsigned address = 0;
    unsigned port = htons(m_nPort);
    if (!cache || !cache->GetHostByName(host, address, port)) {
        addrinfo hints;
        memset(&hints, 0, sizeof(hints));
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(m_szHost, nullptr, &hints, &found) != 0 || !found)
            return 0;
        address = ((sockaddr_in*)found->ai_addr)->sin_addr.s_addr;
        freeaddrinfo(found);
        port = htons(m_nPort);
        if (cache)
            cache->AddHostAndName(host, address, port);
    }

    sockaddr_in target;
    memset(&target, 0, sizeof(target));
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    target.sin_port = (uint16_t)port;
    m_nActiveTick = V_GetTickCount();
    if (connect(fd, (sockaddr*)&target, sizeof(target)) == 0 || errno == EINPROGRESS)
        return 1;
    return 0;
}

void CVSocket::DoClose()
{
    if (m_nState != eSocketKeepAlive) {
        CloseDescriptor();
        m_nState = eSocketIdle;
    }
    m_bClosing = 0;
}

void CVSocket::ServeCommands(CDNSCache* cache)
{
    m_lock.Lock();
    CVArray<int, int> commands;
    commands.Copy(m_aCommands);
    for (int i = 0; i < commands.GetSize(); ++i) {
        switch (commands[i]) {
        case eSocketCmdCreate:
            DoCreate();
            break;
        case eSocketCmdConnect:
            if (!DoConnect(cache)) {
                m_aCommands.RemoveAll();
                m_lock.Unlock();
                Report(eSocketConnectFail);
                return;
            }
            break;
        case eSocketCmdClose:
            DoClose();
            break;
        default:
            break;
        }
    }
    m_aCommands.RemoveAll();
    m_lock.Unlock();
}
