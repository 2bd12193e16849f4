/*
 * Runs one HTTP request at a time over one or several connections and gathers the answer in a
 * single result buffer. The owner's thread stores a request as pending; the socket thread's tick
 * issues it, and later state callbacks take in data, hand out further blocks, retry or finish.
 * With several connections a GET is split into byte ranges, and the valid count covers only bytes
 * without a gap from the read point. Where locks nest, the pending lock comes first, then the
 * result lock, then the URL lock. Notices are collected under the locks and sent by Flush after
 * their release.
 */
#include "CHttpClient.h"

#include <stdio.h>
#include <string.h>

#include "CGZIP2A.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CVSocketMan.h"
#include "HttpUrl.h"
#include "ServiceAddress.h"
#include "XmlReader.h"

std::atomic<int> CHttpClient::m_bNetSwitch(1);

namespace {

CVSocketMan* SocketMan()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pSocketMan : nullptr;
}

// The decimal number after the first `after` in text, or fallback.
int NumberAfter(const CVString& text, int after, int fallback)
{
    // For "bytes=1000-5000" the number after '=' is 1000 and the one after '-' is 5000;
    // "bytes=1000-" has no digit after '-' and gives the fallback.
    int at = text.Find(after, 0);
    if (at < 0)
        return fallback;
    long long v = 0;
    int digits = 0;
    for (int i = at + 1; i < text.GetLength(); ++i) {
        unsigned short c = text[i];
        if (c < '0' || c > '9')
            break;
        v = v * 10 + (c - '0');
        // Tested after each digit, so v stays small enough that the next multiplication cannot
        // overflow, however long the run of digits is.
        if (v > 0x7FFFFFFF)
            return fallback;
        ++digits;
    }
    return digits ? (int)v : fallback;
}

// The block's start offset itself is stored as the map's pointer value; it is not an address.
// Offset 0 becomes a null pointer, so only the result of a lookup, not the pointer, tells whether
// a connection has a block.
void* BlockKey(int start)
{
    return (void*)(intptr_t)start;
}

int BlockStart(void* value)
{
    return (int)(intptr_t)value;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Request texts

void CHttpClient::RequestTexts::Clear()
{
    headers.RemoveAll();
    fields.RemoveAll();
    // Each set of texts owns the bytes of its parts, so they are freed before the array forgets
    // them.
    for (int i = 0; i < parts.GetSize(); ++i)
        CVMem::Deallocate(parts[i].pData);
    parts.RemoveAll();
}

void CHttpClient::RequestTexts::CopyFrom(const RequestTexts& other)
{
    // Copying a set onto itself would clear the source before it is read.
    if (&other == this)
        return;
    Clear();
    CVString key, value;
    void* pos = other.headers.GetStartPosition();
    while (pos) {
        other.headers.GetNextAssoc(pos, key, value);
        headers.SetAt(key, value);
    }
    fields = other.fields;
    for (int i = 0; i < other.parts.GetSize(); ++i) {
        tag_PostDataInfo info;
        info.strName = other.parts[i].strName;
        info.strFilePath = other.parts[i].strFilePath;
        info.strContentType = other.parts[i].strContentType;
        info.nSize = 0;
        info.pData = nullptr;
        // The bytes are duplicated because both sets free their own parts in Clear; a shared
        // pointer would be freed twice.
        if (other.parts[i].pData && other.parts[i].nSize > 0) {
            info.pData = (unsigned char*)CVMem::Allocate((size_t)other.parts[i].nSize);
            if (!info.pData)
                continue;  // out of memory: the part is left out, the request then fails its length
            memcpy(info.pData, other.parts[i].pData, (size_t)other.parts[i].nSize);
            info.nSize = other.parts[i].nSize;
        }
        parts.Add(info);
    }
}

// ---------------------------------------------------------------------------------------------
// Set-up

CHttpClient::CHttpClient()
    : m_pSockets(nullptr),
      m_nSocketCount(0),
      m_cReqType(E_HTTP_REQ_NONE),
      m_nBlockSize(20480),
      m_bRelay(0),
      m_bKeepAlive(0),
      m_bGzip(0),
      m_bNeedProgress(0),
      m_nMaxFail(3),
      m_nTimeOut(10000),
      m_pfnEvent(nullptr),
      m_cMethod(0),
      m_nPendingId(0),
      m_cPendingMethod(0),
      m_nPendingHops(0),
      m_bNoRange(0),
      m_bPendingNoRange(0),
      m_bIssuedNoRange(0),
      m_bHasPending(0),
      m_nCurrentId(0),
      m_nHops(0),
      m_nNetStatus(0),
      m_nFailCnt(0),
      m_bRegistered(0),
      m_pBuffer(nullptr),
      m_pValid(nullptr),
      m_nCapacity(0),
      m_nConsumed(0),
      m_nReadOffset(0),
      m_nFilled(0),
      m_nOwnValid(0),
      m_nBeginOffset(0),
      m_nEndOffset(0),
      m_bPlainAnswer(0),
      m_mapRunning(10),
      m_nFirstStatus(-1),
      m_nFirstTotal(-1),
      m_bFirstCheckCode(0),
      m_mapFirstHeaders(10)
{
    m_pendingLock.Create();
    m_urlLock.Create();
    m_resultLock.Create();
}

CHttpClient::~CHttpClient()
{
    // The sockets go first, so that no callback can still write into the buffer when it is freed.
    // A registered buffer belongs to the owner and is left alone.
    UnInit();
    if (!m_bRegistered)
        CVMem::Deallocate(m_pBuffer);
}

int CHttpClient::Init(int connections, int blockSize, int relay)
{
    // A second Init replaces the earlier sockets, and with them any running blocks.
    UnInit();
    if (connections < 1)
        connections = 1;
    CHttpSocket* sockets = VNewArray<CHttpSocket>((uint32_t)connections);
    if (!sockets)
        return 0;
    m_nBlockSize = blockSize > 0 ? blockSize : 20480;
    m_bRelay = relay ? 1 : 0;
    if (m_bRelay && connections > 1)
        m_bKeepAlive = 1;
    // The array and its count change together under the result lock, which the result getters hold
    // while they look at the first socket.
    m_resultLock.Lock();
    m_pSockets = sockets;
    m_nSocketCount = connections;
    m_resultLock.Unlock();
    for (int i = 0; i < connections; ++i) {
        sockets[i].SetCallBackFunc(&CHttpClient::HTTPSocketCallBack, this);
        sockets[i].SetTimeOut(m_nTimeOut);
        sockets[i].SetKeepAlive(m_bKeepAlive);
        sockets[i].Init();
    }
    return 1;
}

int CHttpClient::UnInit()
{
    if (!m_pSockets)
        return 1;
    // Once every socket is out of the manager the socket thread no longer calls into them.
    for (int i = 0; i < m_nSocketCount; ++i)
        m_pSockets[i].UnInit();
    m_resultLock.Lock();
    m_mapRunning.RemoveAll();
    m_aBlockQueue.RemoveAll();
    // The members are cleared under the lock before the array is deleted, so a result getter on
    // another thread finds no sockets instead of freed ones.
    CHttpSocket* sockets = m_pSockets;
    m_pSockets = nullptr;
    m_nSocketCount = 0;
    m_resultLock.Unlock();
    VDelete(sockets);
    return 1;
}

void CHttpClient::SetKeepAlive(int on)
{
    m_bKeepAlive = on ? 1 : 0;
    for (int i = 0; i < m_nSocketCount; ++i)
        m_pSockets[i].SetKeepAlive(on);
}

void CHttpClient::SetTimeOut(uint32_t ms)
{
    m_nTimeOut = ms;
    for (int i = 0; i < m_nSocketCount; ++i)
        m_pSockets[i].SetTimeOut(ms);
}

void CHttpClient::RegsiterBuffer(char* buffer, unsigned* validCount, int capacity)
{
    // Only the client's own buffer is freed here; one registered earlier stays with its owner. The
    // client keeps the pointers to the buffer and to the counter, so both must live as long as it
    // may write through them.
    m_resultLock.Lock();
    if (!m_bRegistered)
        CVMem::Deallocate(m_pBuffer);
    m_bRegistered = 1;
    m_pBuffer = buffer;
    m_pValid = validCount;
    m_nCapacity = capacity > 0 ? capacity : 0;
    m_nReadOffset = 0;
    m_nFilled = 0;
    m_resultLock.Unlock();
}

void CHttpClient::AddRequestHeader(const CVString& name, const CVString& value)
{
    // m_next is copied into each request that is stored and is not used up by it: a header added
    // here goes with later requests too, until it is cleared. A request already stored is not
    // affected.
    m_pendingLock.Lock();
    m_next.headers.SetAt(name, value);
    m_pendingLock.Unlock();
}

void CHttpClient::ClearRequestHeader()
{
    m_pendingLock.Lock();
    m_next.headers.RemoveAll();
    m_pendingLock.Unlock();
}

void CHttpClient::AddPostParam(const CVString& name, const CVString& value)
{
    m_pendingLock.Lock();
    m_next.fields.SetAt(name, value);
    m_pendingLock.Unlock();
}

void CHttpClient::ClearPostParam()
{
    m_pendingLock.Lock();
    m_next.fields.RemoveAll();
    m_pendingLock.Unlock();
}

void CHttpClient::AddPostFile(const CVString& name, const CVString& path, const CVString& contentType)
{
    tag_PostDataInfo info;
    info.strName = name;
    info.strFilePath = path;
    info.strContentType = contentType;
    info.nSize = 0;
    info.pData = nullptr;
    m_pendingLock.Lock();
    m_next.parts.Add(info);
    m_pendingLock.Unlock();
}

void CHttpClient::AddPostBinData(const CVString& name, const unsigned char* data, int size)
{
    tag_PostDataInfo info;
    info.strName = name;
    info.nSize = 0;
    info.pData = nullptr;
    // The bytes are copied, so the caller may release its own after the call. Empty data still
    // adds a part of size 0, but when memory runs out no part is added.
    if (data && size > 0) {
        info.pData = (unsigned char*)CVMem::Allocate((size_t)size);
        if (!info.pData)
            return;
        memcpy(info.pData, data, (size_t)size);
        info.nSize = size;
    }
    m_pendingLock.Lock();
    m_next.parts.Add(info);
    m_pendingLock.Unlock();
}

void CHttpClient::ClearPostData()
{
    m_pendingLock.Lock();
    for (int i = 0; i < m_next.parts.GetSize(); ++i)
        CVMem::Deallocate(m_next.parts[i].pData);
    m_next.parts.RemoveAll();
    m_pendingLock.Unlock();
}

// The relay is the client search service: its entry in the service-address table is the one
// address, so a host override of that entry reaches the relay form too.
void CHttpClient::SetRelayServiceAddress(const CVString& address)
{
    SetServiceAddress(SVC_CLIENT_SEARCH, address);
}

CVString CHttpClient::GetRelayServiceAddress()
{
    return GetServiceAddress(SVC_CLIENT_SEARCH);
}

// ---------------------------------------------------------------------------------------------
// Requests (owner's thread)

int CHttpClient::RequestGet(CVString& url, uint32_t& id, int netStatus)
{
    // With the switch off the request is refused silently: the caller gets 0 and no notice, so it
    // must look at the return value.
    if (!m_bNetSwitch)
        return 0;
    Notices out;
    m_pendingLock.Lock();
    int r = StoreRequest(url, id, 0, netStatus, 0, m_next, out);
    m_pendingLock.Unlock();
    Flush(out);
    return r;
}

int CHttpClient::RequestPost(CVString& url, uint32_t id)
{
    if (!m_bNetSwitch)
        return 0;
    Notices out;
    m_pendingLock.Lock();
    int r = StoreRequest(url, id, 1, m_nNetStatus, 0, m_next, out);
    m_pendingLock.Unlock();
    Flush(out);
    return r;
}

// Under the pending lock.
int CHttpClient::StoreRequest(CVString& url, uint32_t id, int isPost, int netStatus, int hops,
                              const RequestTexts& texts, Notices& out)
{
    // The engine speaks plain HTTP only: an https URL is refused rather than sent in clear. A
    // relayed GET goes to the relay service, which fetches the URL itself.
    int relayed = m_bRelay && m_nSocketCount > 1 && !isPost;
    if (!relayed) {
        CVString protocol, host, path;
        int port = 80;
        ParseURL(url, protocol, host, path, port);
        if (protocol.Compare("HTTPS") == 0) {
            out.Add(HTTP_NOTIFY_NET_FAIL, id);
            return 0;
        }
    }
    CVSocketMan* man = SocketMan();
    // A missing manager counts as disconnected, so man is not null beyond this check. While the
    // network is still connecting, the refusal shows only in the returned 0; other states also
    // send the failure notice.
    int status = man ? man->GetConnectStatus() : eDisconnected;
    if (status != eConnected) {
        if (status != eConnecting)
            out.Add(HTTP_NOTIFY_NET_FAIL, id);
        return 0;
    }
    // There is a single pending slot: a request that still waits there is overwritten and gets no
    // notice of its own.
    m_strPendingUrl = url;
    m_nPendingId = id;
    m_cPendingMethod = isPost ? 1 : 0;
    m_nPendingHops = hops;
    m_bPendingNoRange = m_bNoRange ? 1 : 0;
    m_pending.CopyFrom(texts);
    if (!isPost)
        m_nNetStatus = netStatus;
    m_bHasPending = m_strPendingUrl.IsEmpty() ? 0 : 1;
    // The old result is cleared at once, so the owner cannot read the previous answer as that of
    // the new request.
    m_resultLock.Lock();
    InitHttpContentAndFlag();
    m_resultLock.Unlock();
    man->Wake();  // issued on the thread's next cycle, which need not wait for its time limit
    return 1;
}

int CHttpClient::RepeatLastReq(int redirect, CHttpSocket*)
{
    CVString url;
    m_urlLock.Lock();
    url = redirect ? m_strRedirectUrl : m_strLastUrl;
    // Only a redirect adds a hop. A plain retry keeps the count, so network failures do not use up
    // the redirect limit.
    int hops = redirect ? m_nHops + 1 : m_nHops;
    m_urlLock.Unlock();
    if (url.IsEmpty())
        return 1;
    if (!m_bNetSwitch)
        return 0;
    Notices out;
    m_pendingLock.Lock();
    // The repeated request carries what the issued one carried.
    RequestTexts texts;
    // Issue replaces m_issued under the pending lock, so the copy has to be taken while that lock
    // is held.
    texts.CopyFrom(m_issued);
    // The current id is passed on, so notices of the repeated request still match the id its owner
    // knows.
    int r = StoreRequest(url, m_nCurrentId, m_cMethod, m_nNetStatus, hops, texts, out);
    m_pendingLock.Unlock();
    Flush(out);
    return r;
}

int CHttpClient::GetLastReq(int redirect, CVString& url)
{
    m_urlLock.Lock();
    if (redirect)
        url = m_strRedirectUrl;
    else if (!m_strLastUrl.IsEmpty())
        url = m_strLastUrl;
    m_urlLock.Unlock();
    return 1;
}

void CHttpClient::CancelRequest(CHttpSocket* connection)
{
    if (connection) {
        connection->CancelRequest();
        return;
    }
    // The pending request is dropped and the sockets are cancelled under one hold of the pending
    // lock; otherwise the tick could issue the request between the two steps.
    m_pendingLock.Lock();
    m_strPendingUrl.Empty();
    m_bHasPending = 0;
    m_resultLock.Lock();
    CancelAll();
    m_resultLock.Unlock();
    m_pendingLock.Unlock();
}

int CHttpClient::IsBusy(CHttpSocket* connection)
{
    if (connection)
        return connection->IsBusy();
    // A stored request counts as busy even though no socket has been given it yet.
    if (m_bHasPending)
        return 1;
    return Busy();
}

int CHttpClient::Busy()
{
    for (int i = 0; i < m_nSocketCount; ++i)
        if (m_pSockets[i].IsBusy())
            return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Results

int CHttpClient::GetValidDataSize()
{
    m_resultLock.Lock();
    int n = (m_pBuffer && m_pValid) ? (int)*m_pValid : 0;
    m_resultLock.Unlock();
    return n;
}

int CHttpClient::ReadData(unsigned char* out, int n)
{
    if (!out || n == 0)
        return -1;
    if (n < 0)
        return -1;
    m_resultLock.Lock();
    int k = 0;
    if (m_pBuffer && m_pValid && *m_pValid > 0) {
        k = n < (int)*m_pValid ? n : (int)*m_pValid;
        memcpy(out, m_pBuffer + m_nReadOffset, (size_t)k);
        // The whole tail moves, not just the valid bytes, because blocks that arrived early may
        // already lie beyond them.
        if (m_bRegistered) {
            // The owner looks at its buffer from the front: the rest moves down.
            memmove(m_pBuffer, m_pBuffer + k, (size_t)(m_nCapacity - k));
        } else {
            // The own buffer only moves its read point; the bytes behind it are moved down when
            // the room is needed (Compact).
            m_nReadOffset += k;
            // m_nFilled counts from the read point and includes blocks that lie behind a gap. With
            // 100 bytes filled and 60 valid, reading 40 leaves the read point 40 further on, 60
            // filled and 20 valid.
            m_nFilled = m_nFilled > k ? m_nFilled - k : 0;
            if (*m_pValid == (unsigned)k && m_nFilled == 0)
                m_nReadOffset = 0;
        }
        *m_pValid -= (unsigned)k;
        // Later bytes are placed relative to this total, so it has to grow with each read or they
        // would land too far back in the buffer.
        m_nConsumed += k;
    }
    m_resultLock.Unlock();
    return k;
}

int CHttpClient::GetResStatus(CHttpSocket*)
{
    m_resultLock.Lock();
    int status = 0;
    // A ranged download reports the status kept from its first block, because the first connection
    // may since have moved on to another block.
    if (IsRanged() && m_nFirstStatus != -1)
        status = m_nFirstStatus;
    else if (m_nSocketCount > 0)
        status = m_pSockets[0].GetResponse().GetStatusCode();
    m_resultLock.Unlock();
    return status;
}

int CHttpClient::GetResContentTotalSize()
{
    m_resultLock.Lock();
    int total = -1;
    if (IsRanged() && !m_bPlainAnswer)
        total = m_nFirstTotal;
    else if (m_nSocketCount > 0) {
        CHttpResponse& r = m_pSockets[0].GetResponse();
        // In a partial answer the content length covers only that part, so the total named by the
        // range is preferred when there is one. The result is -1 while a ranged total is not yet
        // known.
        total = r.GetRangeTotal() >= 0 ? r.GetRangeTotal() : r.GetContentLength();
    }
    m_resultLock.Unlock();
    return total;
}

int CHttpClient::GetResHeader(CVString& name, CVString& value)
{
    m_resultLock.Lock();
    int found = 0;
    if (IsRanged() && m_nFirstStatus != -1) {
        CVString lower(name);
        lower.MakeLower();
        found = m_mapFirstHeaders.Lookup(lower, value);
    } else if (m_nSocketCount > 0) {
        CVString lower(name);
        found = m_pSockets[0].GetResponse().GetHeader(lower, value);
    }
    m_resultLock.Unlock();
    return found;
}

// ---------------------------------------------------------------------------------------------
// Socket thread

int CHttpClient::HTTPSocketCallBack(void* owner, void* connection, EN_HTTPSOCKET_CB_TYPE type)
{
    if (owner && connection)
        ((CHttpClient*)owner)->InternalHttpSocketCallBack((CHttpSocket*)connection, type);
    return 0;
}

void CHttpClient::InternalHttpSocketCallBack(CHttpSocket* conn, EN_HTTPSOCKET_CB_TYPE type)
{
    Notices out;
    // Pending requests are issued only from the tick; the other callback types report a change of
    // state on one connection.
    if (type == eHttpSocketTaskTick) {
        Issue(out);
        Flush(out);
        return;
    }
    // A newer request is waiting: its issue cancels this one, whose result it has cleared.
    if (m_bHasPending)
        return;
    m_resultLock.Lock();
    HandleState(conn, out);
    m_resultLock.Unlock();
    // RepeatLastReq takes the pending lock, which comes before the result lock. Calling it with
    // the result lock still held could leave this thread and the owner's waiting for each other.
    if (out.repeat)
        RepeatLastReq(0);
    Flush(out);
}

void CHttpClient::Issue(Notices& out)
{
    // An idle tick ends here without taking a lock. The flag is tested again under the lock
    // because the owner may have cancelled in between.
    if (!m_bHasPending)
        return;
    m_pendingLock.Lock();
    if (m_bHasPending && !m_strPendingUrl.IsEmpty()) {
        CVString url(m_strPendingUrl);
        m_nCurrentId = m_nPendingId;
        m_cMethod = m_cPendingMethod;
        m_issued.CopyFrom(m_pending);
        m_urlLock.Lock();
        m_nHops = m_nPendingHops;
        m_bIssuedNoRange = m_bPendingNoRange;
        m_urlLock.Unlock();
        m_resultLock.Lock();
        // Cleared a second time: a callback that had passed its pending check before the new
        // request was stored may have written old data after the first clearing.
        InitHttpContentAndFlag();
        m_resultLock.Unlock();
        RequestInternal(url, m_cPendingMethod, out);
        // The pending mark goes only after the request was handed to a socket, so IsBusy, which
        // looks at the mark before the sockets, does not see an idle moment in between.
        m_strPendingUrl.Empty();
        m_bHasPending = 0;
    }
    m_pendingLock.Unlock();
}

// Socket thread, under the pending lock.
int CHttpClient::RequestInternal(CVString& url, int isPost, Notices& out)
{
    m_resultLock.Lock();
    CancelAll();
    m_resultLock.Unlock();
    m_urlLock.Lock();
    m_strLastUrl = url;
    m_urlLock.Unlock();
    CVSocketMan* man = SocketMan();
    m_strProxy = man ? man->GetProxyName() : CVString();
    // A client without sockets can still take a pending request; it ends here with a failure
    // notice.
    if (m_nSocketCount < 1) {
        out.Add(HTTP_NOTIFY_NET_FAIL, m_nCurrentId);
        return 0;
    }
    m_pSockets[0].SetProxyName(m_strProxy);
    m_pSockets[0].SetKeepForBlocks(!isPost && m_nSocketCount > 1);

    int ok;
    int start = 0;
    if (isPost) {
        CHttpPost req;
        ok = BuildHttpRequest(req, url, -1, -1) && m_pSockets[0].execute(req);
    } else if (m_nSocketCount == 1 || m_bIssuedNoRange) {
        CHttpGet req;
        ok = BuildHttpRequest(req, url, -1, -1) && m_pSockets[0].execute(req);
    } else {
        int end = 0;
        CVString range;
        // The caller's Range describes the whole download, not its first block. An end of 0 stands
        // for none given, and OnHeaders later replaces it with the last byte of the file.
        if (m_issued.headers.Lookup(CVString("Range"), range)) {
            start = NumberAfter(range, '=', 0);
            end = NumberAfter(range, '-', 0);
        }
        m_resultLock.Lock();
        m_nBeginOffset = start;
        m_nEndOffset = end;
        m_resultLock.Unlock();
        // Computed in 64 bits because start plus the block size can pass the int range; such a
        // request is refused. With a start of 0 and blocks of 20480 the first range is 0 to 20479.
        long long last = (long long)start + m_nBlockSize - 1;
        CHttpGet req;
        ok = last <= 0x7FFFFFFF && BuildHttpRequest(req, url, start, (int)last) && m_pSockets[0].execute(req);
    }
    if (!ok) {
        out.Add(HTTP_NOTIFY_NET_FAIL, m_nCurrentId);
        return 0;
    }
    if (IsRanged()) {
        m_resultLock.Lock();
        // The start offset recorded for a connection is what OnHeaders compares with the answer.
        // OnReceive treats a connection without an entry as a plain download.
        m_mapRunning.SetAt(&m_pSockets[0], BlockKey(start));
        m_resultLock.Unlock();
    }
    return 1;
}

int CHttpClient::BuildHttpRequest(CHttpRequestBase& request, CVString& url, int rangeStart, int rangeEnd)
{
    CVString target(url);
    // Only GETs on a client with several connections are wrapped: the real URL travels encoded as
    // a parameter of the relay's address, and the Range header applies to the relayed file.
    if (m_nSocketCount > 1 && m_bRelay && m_cMethod == 0) {
        target = GetRelayServiceAddress() + "/?qt=rg&url=" + UrlEncode(url) +
                 (m_cReqType == E_HTTP_REQ_MAPCONTROL ? "&rc=1" : "&rc=0");
    }
    if (!request.SetUrl(target))
        return 0;
    if (m_bKeepAlive)
        request.AddHeader(CVString("Connection"), CVString("Keep-Alive"));
    if (m_bGzip)
        request.AddHeader(CVString("Accept-Encoding"), CVString("gzip"));
    if (!m_strProxy.IsEmpty()) {
        CVString host(request.GetHost());
        // The proxy learns the real host from this header; the port is added only when it is not
        // 80, as in "host:8080".
        if (request.GetPort() != 80) {
            char port[16];
            snprintf(port, sizeof(port), ":%d", request.GetPort());
            host += port;
        }
        request.AddHeader(CVString("X-Online-Host"), host);
    }
    CVString key, value;
    void* pos = m_issued.headers.GetStartPosition();
    while (pos) {
        m_issued.headers.GetNextAssoc(pos, key, value);
        // A request marked as without range must also lose a Range header that the caller added,
        // in whatever case it is spelled.
        if (m_bIssuedNoRange && key.CompareNoCase("Range") == 0)
            continue;
        request.AddHeader(key, value);
    }
    if (rangeStart != -1 && rangeEnd != -1 && !m_bIssuedNoRange) {
        char range[48];
        snprintf(range, sizeof(range), "bytes=%d-%d", rangeStart, rangeEnd);
        request.AddHeader(CVString("Range"), CVString(range));
    }
    if (m_cMethod == 1) {
        // The cast holds because RequestInternal builds a CHttpPost whenever the method is 1, and
        // the two values come from the same pending method.
        CHttpPost& post = static_cast<CHttpPost&>(request);
        for (int i = 0; i < m_issued.fields.GetCount(); ++i)
            post.AddPostField(m_issued.fields.NameAt(i), m_issued.fields.ValueAt(i));
        for (int i = 0; i < m_issued.parts.GetSize(); ++i) {
            tag_PostDataInfo& part = m_issued.parts[i];
            if (part.strFilePath.IsEmpty())
                post.AddPostBinData(part.strName, part.pData, (uint32_t)part.nSize);
            else
                post.AddPostFile(part.strName, part.strFilePath, part.strContentType);
        }
    }
    return 1;
}

int CHttpClient::BlockEnd(int blockStart) const
{
    // Blocks lie on a grid that starts at m_nBeginOffset, and the end is that of the cell holding
    // blockStart. With a begin of 1000 and blocks of 20480, a start of 1000 ends at 21479, and a
    // retry from 26000, in the middle of the second cell, ends at 41959. A resumed block therefore
    // never runs into the next one.
    long long rel = (long long)blockStart - m_nBeginOffset;
    long long end = (long long)m_nBeginOffset + (long long)m_nBlockSize * (1 + rel / m_nBlockSize) - 1;
    return end > 0x7FFFFFFF ? 0x7FFFFFFF : (int)end;
}

// Under the result lock.
void CHttpClient::ProcRangeTask(Notices& out)
{
    if (!IsRanged())
        return;
    CVString url;
    m_urlLock.Lock();
    url = m_strLastUrl;
    m_urlLock.Unlock();
    if (url.IsEmpty())
        return;
    for (int i = 0; i < m_nSocketCount && m_aBlockQueue.GetSize() > 0; ++i) {
        CHttpSocket* conn = &m_pSockets[i];
        if (conn->IsBusy())
            continue;
        int start = m_aBlockQueue[0];
        CHttpGet req;
        conn->SetKeepForBlocks(1);
        // An offset leaves the queue only after its request was accepted. One refusal ends the
        // whole download, since the file would keep a hole.
        if (!BuildHttpRequest(req, url, start, BlockEnd(start)) || !conn->execute(req)) {
            FailAll(HTTP_NOTIFY_NET_FAIL, out);
            return;
        }
        m_aBlockQueue.RemoveAt(0);
        m_mapRunning.SetAt(conn, BlockKey(start));
    }
}

// Under the result lock.
void CHttpClient::InitHttpContentAndFlag()
{
    // Only the counts are reset; the buffer and its capacity stay for the next answer.
    if (m_pValid)
        *m_pValid = 0;
    m_nConsumed = 0;
    m_nReadOffset = 0;
    m_nFilled = 0;
    m_bPlainAnswer = 0;
    if (m_nSocketCount > 1) {
        m_nFirstStatus = -1;
        m_nFirstTotal = -1;
        m_bFirstCheckCode = 0;
        m_strFirstCheckCode.Empty();
        m_mapFirstHeaders.RemoveAll();
    }
}

// Under the result lock.
void CHttpClient::CancelAll()
{
    for (int i = 0; i < m_nSocketCount; ++i)
        m_pSockets[i].CancelRequest();
    m_mapRunning.RemoveAll();
    m_aBlockQueue.RemoveAll();
}

void CHttpClient::FailAll(unsigned int message, Notices& out)
{
    // Ends the whole request, not just one connection. The caller must hold the result lock; the
    // notice itself is only queued for Flush.
    CancelAll();
    out.Add(message, m_nCurrentId);
}

// Under the result lock.
void CHttpClient::HandleState(CHttpSocket* conn, Notices& out)
{
    // Once a ranged request has been answered without a range, the code below treats it like a
    // download over one connection.
    int ranged = IsRanged() && !m_bPlainAnswer;
    void* value = nullptr;
    switch (conn->GetState()) {
    case eHttpStateStatusLine:
        // Later blocks must answer with the status of the first. If the first came with 206 and
        // another with 404, the download ends instead of mixing an error page into the file.
        if (ranged && m_nFirstStatus != -1 && m_mapRunning.Lookup(conn, value) &&
            conn->GetResponse().GetStatusCode() != m_nFirstStatus)
            FailAll(HTTP_NOTIFY_SERVER_ERROR, out);
        break;
    case eHttpStateHeaders:
        if (ranged)
            OnHeaders(conn, out);
        break;
    case eHttpStateData: {
        // Data counts as recovery only where a retry resumes after the bytes already given (a
        // block of a ranged download). A plain request starts again from the beginning, so a
        // server that always cuts mid-body would otherwise be asked for ever.
        if (ranged)
            m_nFailCnt = 0;
        // A storing error at this point is reported but does not stop the request; the complete
        // state takes the bytes again and decides the outcome.
        int r = OnReceive(conn);
        if (r < 0)
            out.Add(HTTP_NOTIFY_RECV_ERROR, m_nCurrentId);
        else if (m_bNeedProgress)
            out.Add(HTTP_NOTIFY_PROGRESS, m_nCurrentId);
        break;
    }
    case eHttpStateComplete: {
        m_nFailCnt = 0;
        int r = OnReceive(conn);
        ranged = IsRanged() && !m_bPlainAnswer;
        if (!ranged) {
            OnReceiveComplete(conn, r, out);
            break;
        }
        if (r < 0) {
            // The block's bytes cannot be kept: the connection is needed for the next block.
            FailAll(HTTP_NOTIFY_RECV_ERROR, out);
            break;
        }
        // The finished block leaves the running map and its connection is released before the
        // hand-out, because ProcRangeTask passes over busy connections.
        m_mapRunning.RemoveKey(conn);
        conn->CancelRequest();
        ProcRangeTask(out);
        // The notice list was empty until here and ProcRangeTask adds to it only through FailAll,
        // so a count above 0 means that the request has already ended.
        if (out.count > 0)
            break;  // the hand-out failed
        // An empty queue with no busy connection means that this was the last block.
        if (m_aBlockQueue.GetSize() > 0 || Busy()) {
            if (m_bNeedProgress)
                out.Add(HTTP_NOTIFY_PROGRESS, m_nCurrentId);
        } else {
            OnReceiveComplete(conn, 0, out);
        }
        break;
    }
    case eHttpStateConnectFail:
    case eHttpStateSendFail:
    case eHttpStateRecvFail:
        ++m_nFailCnt;
        // With the limit of 3 set by the constructor, two failures in a row are retried and the
        // third ends the request.
        if (m_nFailCnt >= m_nMaxFail) {
            FailAll(HTTP_NOTIFY_NET_FAIL, out);
            m_nFailCnt = 0;
        } else if (ranged && m_mapRunning.Lookup(conn, value)) {
            CHttpResponse& resp = conn->GetResponse();
            // Counts the bytes of this block already moved to the result buffer; unread ones are
            // lost with the connection. A block from 20480 with 6000 received and 1000 unread has
            // given 5000 and resumes at 25480. If the answer's range does not start where the
            // block does, the whole block is fetched again.
            int given = resp.GetRangeStart() == BlockStart(value) ? resp.GetReceivedSize() - resp.GetUnreadSize() : 0;
            // Put at the front so that the missing bytes are asked for before later blocks: the
            // valid count cannot pass an offset that is still queued.
            m_aBlockQueue.InsertAt(0, BlockStart(value) + given);
            m_mapRunning.RemoveKey(conn);
            conn->CancelRequest();
            ProcRangeTask(out);
        } else {
            // A plain download cannot resume. The flag makes the callback store the same request
            // again once the result lock is released.
            conn->CancelRequest();
            out.repeat = 1;
        }
        break;
    case eHttpStateBadResponse:
        FailAll(HTTP_NOTIFY_SERVER_ERROR, out);
        break;
    case eHttpStateNoMemory:
        FailAll(HTTP_NOTIFY_NO_MEMORY, out);
        break;
    case eHttpStateNoRange:
        FailAll(HTTP_NOTIFY_NO_RANGE, out);
        break;
    case eHttpStateGzipRemoved:
        CancelAll();
        // The repeated request is built without Accept-Encoding. The setting stays off for later
        // requests too, until it is set again.
        m_bGzip = 0;
        out.repeat = 1;
        break;
    default:
        break;
    }
}

// A block's headers (ranged GET, under the result lock).
void CHttpClient::OnHeaders(CHttpSocket* conn, Notices& out)
{
    CHttpResponse& resp = conn->GetResponse();
    void* value = nullptr;
    if (!m_mapRunning.Lookup(conn, value))
        return;
    int asked = BlockStart(value);
    int start = resp.GetRangeStart();
    int end = resp.GetRangeEnd();
    int total = resp.GetRangeTotal();
    CVString name("checkcode"), check;
    int hasCheck = resp.GetHeader(name, check);

    // While no total is known this is the answer to the first block. It fixes the status, total,
    // check code and headers that later blocks are measured against.
    if (m_nFirstTotal == -1) {
        if (start == -1 && conn == &m_pSockets[0]) {
            // No range in the answer (an error status): it is taken as one plain answer.
            m_bPlainAnswer = 1;
            m_nFirstStatus = resp.GetStatusCode();
            for (int i = 1; i < m_nSocketCount; ++i)
                m_pSockets[i].CancelRequest();
            m_aBlockQueue.RemoveAll();
            m_mapRunning.RemoveAll();
            CVString k, v;
            m_mapFirstHeaders.RemoveAll();
            void* pos = resp.GetHeaders().GetStartPosition();
            while (pos) {
                resp.GetHeaders().GetNextAssoc(pos, k, v);
                m_mapFirstHeaders.SetAt(k, v);
            }
            return;
        }
        long long wantEnd = (long long)asked + m_nBlockSize - 1;
        if (total > 0 && wantEnd > total - 1)
            wantEnd = total - 1;
        // The answer must be exactly the range that was asked for, cut at the end of the file.
        // From offset 0 with blocks of 20480, a file of 50000 bytes has to answer 0 to 20479 and
        // one of 8000 bytes 0 to 7999.
        if (start != m_nBeginOffset || start != asked || total <= 0 || end != wantEnd) {
            FailAll(HTTP_NOTIFY_SERVER_ERROR, out);
            return;
        }
        m_nFirstStatus = resp.GetStatusCode();
        m_nFirstTotal = total;
        m_bFirstCheckCode = hasCheck;
        m_strFirstCheckCode = check;
        m_mapFirstHeaders.RemoveAll();
        CVString k, v;
        void* pos = resp.GetHeaders().GetStartPosition();
        while (pos) {
            resp.GetHeaders().GetNextAssoc(pos, k, v);
            m_mapFirstHeaders.SetAt(k, v);
        }
        m_aBlockQueue.RemoveAll();
        // An end of 0, or one at or beyond the file's size, becomes the last byte of the file.
        if (!(m_nEndOffset != 0 && m_nEndOffset < total))
            m_nEndOffset = total - 1;
        // For a file of 50000 bytes read from 0 in blocks of 20480, this queues 20480 and 40960;
        // the first block is already on its way.
        for (long long s = (long long)m_nBeginOffset + m_nBlockSize; s <= m_nEndOffset; s += m_nBlockSize)
            m_aBlockQueue.Add((int)s);
        // The other connections are released first, since ProcRangeTask gives blocks only to idle
        // ones.
        for (int i = 0; i < m_nSocketCount; ++i) {
            if (&m_pSockets[i] != conn) {
                m_pSockets[i].CancelRequest();
                m_mapRunning.RemoveKey(&m_pSockets[i]);
            }
        }
        ProcRangeTask(out);
        return;
    }

    // A different total or check code means that the file is no longer the one the first block
    // came from. The owner gets two notices, the server error and then the content change.
    if (total != m_nFirstTotal || hasCheck != m_bFirstCheckCode ||
        (hasCheck && check.Compare(m_strFirstCheckCode) != 0)) {
        FailAll(HTTP_NOTIFY_SERVER_ERROR, out);
        out.Add(HTTP_NOTIFY_CONTENT_CHANGED, m_nCurrentId);
        return;
    }
    // Each block must be the range it asked for, or its bytes would land in the wrong place.
    long long wantEnd = BlockEnd(asked);
    // The last block is shorter than its cell: in a file of 50000 bytes the block from 40960 has
    // its cell end at 61439 but must answer up to 49999.
    if (wantEnd > total - 1)
        wantEnd = total - 1;
    if (start != asked || end != wantEnd)
        FailAll(HTTP_NOTIFY_SERVER_ERROR, out);
}

// Under the result lock: the own buffer's bytes from the read point move to its front.
void CHttpClient::Compact()
{
    if (m_nReadOffset <= 0 || !m_pBuffer)
        return;
    // All filled bytes move, not only the valid ones, so that blocks waiting behind a gap keep
    // their distance from the read point.
    if (m_nFilled > 0)
        memmove(m_pBuffer, m_pBuffer + m_nReadOffset, (size_t)m_nFilled);
    m_nReadOffset = 0;
}

// Room for `need` bytes from the read point. The own buffer grows at least by doubling; bytes
// beyond what was written are never shown, so the new room is not cleared.
int CHttpClient::EnsureOwnBuffer(long long need)
{
    if (!m_pBuffer) {
        if (m_bRegistered)
            return -7;
        m_pBuffer = (char*)CVMem::Allocate(FIRST_RESULT_BUFFER);
        if (!m_pBuffer)
            return -1;
        m_nCapacity = FIRST_RESULT_BUFFER;
        m_nOwnValid = 0;
        m_pValid = &m_nOwnValid;
        m_nReadOffset = 0;
        m_nFilled = 0;
    }
    // The need includes the bytes already held behind the read point, not just the new ones.
    if (m_nReadOffset + need <= m_nCapacity)
        return 0;
    if (m_bRegistered)
        return -7;
    // Moving down pays when it frees at least half the buffer; otherwise the buffer grows.
    if (need <= m_nCapacity / 2) {
        Compact();
        return 0;
    }
    long long grown = (long long)m_nCapacity * 2;
    // A capacity of 1000 becomes 2000 for a need of 1500 and 5000 for a need of 5000. When
    // doubling would pass the int range, only the need itself is tried.
    if (grown < need)
        grown = need;
    if (grown > 0x7FFFFFFF)
        grown = need;
    if (grown > 0x7FFFFFFF)
        return -1;
    Compact();  // the old bytes move once, before the buffer grows
    // After the move the need may fit without growing, as with a capacity of 1000, a read point at
    // 200 and a need of 900.
    if (need <= m_nCapacity)
        return 0;
    char* p = (char*)CVMem::Reallocate(m_pBuffer, (size_t)grown);
    if (!p)
        return -1;  // the old buffer stays
    m_pBuffer = p;
    m_nCapacity = (int)grown;
    return 0;
}

// Takes the connection's unread bytes into the result buffer (under the result lock).
int CHttpClient::OnReceive(CHttpSocket* conn)
{
    CHttpResponse& resp = conn->GetResponse();
    int unread = resp.GetUnreadSize();
    int received = resp.GetReceivedSize();
    void* value = nullptr;
    int ranged = IsRanged() && !m_bPlainAnswer && resp.GetRangeStart() >= 0 && m_mapRunning.Lookup(conn, value);
    if (!ranged) {
        // The answer's received total less what the owner has read is the span to hold from the
        // read point: 5000 received and 2000 read need room for 3000. A negative value means that
        // the owner has read more than this answer has brought so far, as after a restart from the
        // beginning.
        long long need = (long long)received - m_nConsumed;
        if (need < 0)
            return -5;
        int r = EnsureOwnBuffer(need);
        if (r < 0)
            return r;
        int valid = (int)*m_pValid;
        int room = m_nCapacity - m_nReadOffset - valid;
        int k = unread < room ? unread : room;
        if (k > 0)
            resp.ReadData((unsigned char*)m_pBuffer + m_nReadOffset + valid, k);
        *m_pValid = (unsigned)(valid + k);
        m_nFilled = valid + k;
        return 0;
    }

    // Positions count from the read point. With a begin of 0, blocks of 20480 and 20480 bytes
    // already read by the owner, a block from 40960 that has given 1000 bytes goes on at 40960 +
    // 1000 - 20480 = 21480, and its cell ends at 40960.
    long long rel = (long long)resp.GetRangeStart() - m_nBeginOffset;
    long long given = (long long)received - unread;
    long long pos = rel + given - m_nConsumed;
    long long cellEnd = (long long)m_nBlockSize * (1 + rel / m_nBlockSize) - m_nConsumed;
    if (rel < 0 || pos < 0)
        return -5;
    long long k = unread;
    // Bytes beyond the cell are never written, because they would overwrite the start of the next
    // block.
    if (pos + k > cellEnd)
        k = cellEnd - pos;
    if (k < 0)
        k = 0;
    int r = EnsureOwnBuffer(pos + k);
    if (r < 0)
        return r;
    if (k > 0)
        resp.ReadData((unsigned char*)m_pBuffer + m_nReadOffset + pos, (int)k);
    // Blocks finish in any order, so the filled mark only moves up; an early block must not lower
    // it when a later one is already stored.
    if (pos + k > m_nFilled)
        m_nFilled = (int)(pos + k);
    if (k < unread)
        return -5;  // more than the block's cell: the answer is not the range it claims

    // The valid count may reach only as far as nothing is missing: up to this block's own progress
    // and to the lowest start among the other running and queued blocks. If block 0 has delivered
    // 5000 bytes while the block from 20480 runs, 5000 are valid. As the limit starts from the
    // last byte's offset, that byte is counted only in OnReceiveComplete.
    long long limit = m_nEndOffset;
    long long mine = (long long)resp.GetRangeStart() + given + k;
    if (mine < limit)
        limit = mine;
    void* p = m_mapRunning.GetStartPosition();
    while (p) {
        void* key = nullptr;
        void* start = nullptr;
        m_mapRunning.GetNextAssoc(p, key, start);
        if (key != conn && BlockStart(start) < limit)
            limit = BlockStart(start);
    }
    for (int i = 0; i < m_aBlockQueue.GetSize(); ++i)
        if (m_aBlockQueue[i] < limit)
            limit = m_aBlockQueue[i];
    long long valid = limit - m_nBeginOffset - m_nConsumed;
    // Negative when the owner has already read into a block that still runs on another connection,
    // since such a block counts only from its start.
    if (valid < 0)
        valid = 0;
    if (valid > m_nCapacity - m_nReadOffset)
        valid = m_nCapacity - m_nReadOffset;
    *m_pValid = (unsigned)valid;
    return 0;
}

// Under the result lock.
void CHttpClient::OnReceiveComplete(CHttpSocket* conn, int takeResult, Notices& out)
{
    int r = takeResult;
    // The checks below read the answer from the buffer's front.
    Compact();
    if (IsRanged() && !m_bPlainAnswer) {
        // Both ends are included. For a caller's range of 1000 to 5000 this gives 4001 bytes,
        // although the block that brought them was fetched in full; the surplus stays out of the
        // count.
        long long valid = (long long)m_nEndOffset - m_nBeginOffset + 1 - m_nConsumed;
        if (valid < 0)
            valid = 0;
        if (valid > m_nCapacity)
            r = -5;
        else if (m_pValid)
            *m_pValid = (unsigned)valid;
    }
    if (r >= 0 && conn->GetResponse().IsGzip() && m_pBuffer && m_pValid && *m_pValid > 0) {
        // Decoding stops at the cap: the client's own limit, or what a registered buffer holds.
        unsigned cap = m_bRegistered ? (unsigned)m_nCapacity : GZIP_MAX_OUTPUT;
        CGZIP2A gz(cap);
        if (!gz.Decode((const unsigned char*)m_pBuffer, *m_pValid)) {
            r = -1;
        } else {
            long long len = gz.GetLength();
            if (len > m_nCapacity) {
                long long want = (long long)m_nCapacity * 2;
                // A capacity of 1000 asks for 2000 when the decoded text has 1500 bytes and for
                // 2500 when it has 2500.
                if (want < len)
                    want = len;
                r = m_bRegistered ? -7 : EnsureOwnBuffer(want);
            }
            if (r >= 0) {
                // The decoded text lives in gz, so the packed bytes in the buffer can be
                // overwritten. They start at the front because of the Compact above.
                memcpy(m_pBuffer, gz.GetData(), (size_t)len);
                *m_pValid = (unsigned)len;
                m_nFilled = (int)len;
            }
        }
    }
    if (r < 0) {
        FailAll(HTTP_NOTIFY_RECV_ERROR, out);
        return;
    }
    // Looked at before the completion notice, so that a redirect or a gateway's page is not
    // announced as the file itself.
    if (Process302orWapXML(conn, out))
        return;
    CancelAll();
    if (m_bNeedProgress)
        out.Add(HTTP_NOTIFY_PROGRESS, m_nCurrentId);
    out.Add(HTTP_NOTIFY_COMPLETE, m_nCurrentId);
}

// Under the result lock; 1 when a notice was sent.
int CHttpClient::Process302orWapXML(CHttpSocket* conn, Notices& out)
{
    CHttpResponse& resp = conn->GetResponse();
    m_urlLock.Lock();
    int hops = m_nHops;
    m_urlLock.Unlock();
    if (resp.GetStatusCode() == 302) {
        CVString name("location"), location;
        // A 302 without a location is not followed: it completes like other answers and the owner
        // sees its status.
        if (!resp.GetHeader(name, location) || location.IsEmpty())
            return 0;
        // A relative Location is resolved against the URL that got it; one that does not come
        // out as an http URL is a bad answer, not a target to try and retry.
        m_urlLock.Lock();
        CVString base(m_strLastUrl);
        m_urlLock.Unlock();
        CVString target;
        // The hop count travels with each repeated request, so addresses that redirect to each
        // other end with a server error after MAX_REDIRECTS.
        if (location.Find("error.", 0) >= 0 || hops >= MAX_REDIRECTS ||
            !ResolveHttpLocation(base, location, target)) {
            FailAll(HTTP_NOTIFY_SERVER_ERROR, out);
            return 1;
        }
        m_urlLock.Lock();
        m_strRedirectUrl = target;
        m_urlLock.Unlock();
        // This only stops the connections and tells the owner. The new address is fetched when the
        // owner answers the notice with RepeatLastReq(1), which reads m_strRedirectUrl.
        FailAll(HTTP_NOTIFY_REDIRECT, out);
        return 1;
    }
    if (m_strProxy.IsEmpty() || !FindWapForward(conn))
        return 0;
    if (hops >= MAX_REDIRECTS) {
        FailAll(HTTP_NOTIFY_SERVER_ERROR, out);
        return 1;
    }
    // The gateway answered with its own page: the same request is asked for again through it.
    m_urlLock.Lock();
    m_strRedirectUrl = m_strLastUrl;
    m_urlLock.Unlock();
    FailAll(HTTP_NOTIFY_REDIRECT, out);
    return 1;
}

namespace {

bool ForwardInCard(tag_XML_NodeInfo* card)
{
    // A forward comes in two shapes: an onenterforward with a value on the card itself, or an
    // onevent that holds a go with an href. The parser gives attributes as child nodes, with the
    // value in the name of their own child.
    for (tag_XML_NodeInfo* c = card->children; c; c = c->next) {
        if (c->name.Compare("onenterforward") == 0) {
            if (c->children && !c->children->name.IsEmpty())
                return true;
        } else if (c->name.Compare("onevent") == 0) {
            for (tag_XML_NodeInfo* g = c->children; g; g = g->next) {
                if (g->name.Compare("go") != 0)
                    continue;
                // Only the first child of the go is looked at, so an href behind another attribute
                // is not found.
                tag_XML_NodeInfo* href = g->children;
                if (href && href->name.Compare("href") == 0 && href->children && !href->children->name.IsEmpty())
                    return true;
            }
        }
    }
    return false;
}

bool ForwardInList(tag_XML_NodeInfo* first)
{
    bool found = false;
    for (tag_XML_NodeInfo* n = first; n; n = n->next)
        if (n->name.Compare("card") == 0 && ForwardInCard(n))
            found = true;
    return found;
}

}  // namespace

// A gateway's WML page with a forward link in one of its cards.
int CHttpClient::FindWapForward(CHttpSocket* conn)
{
    CHttpResponse& resp = conn->GetResponse();
    CVString name("CONTENT_TYPE"), type;
    if (!resp.GetHeader(name, type))
        return 0;
    type.MakeLower();
    // The cheap tests come first: only a text answer that begins with '<' is converted and parsed.
    if (type.Find("text", 0) < 0 || !m_pBuffer || !m_pValid || *m_pValid == 0 || m_pBuffer[0] != '<')
        return 0;
    CVString text = HttpBytesToString(m_pBuffer, (int)*m_pValid);
    tag_XML_NodeInfo* doc = xmlParseBuff(text);
    if (!doc)
        return 0;
    tag_XML_NodeInfo* top = doc->next;
    while (top && xmlIsBlankNode(top))
        top = top->next;
    bool found = false;
    if (top) {
        // Cards are looked for directly below the top node and also below a wml node one level
        // further down.
        found = ForwardInList(top->children);
        for (tag_XML_NodeInfo* n = top->children; n; n = n->next)
            if (n->name.Compare("wml") == 0 && ForwardInList(n->children))
                found = true;
    }
    xmlFreeDoc(doc);
    return found ? 1 : 0;
}

void CHttpClient::PostNetStatusToUI(CHttpSocket* connection)
{
    signed char type = m_cReqType;
    // Only request types 0, 1 and 6 report to the interface, and only when the last GET asked for
    // it through its netStatus argument; a POST keeps the earlier setting.
    if (!connection || !m_nNetStatus || (type != 0 && type != 1 && type != 6))
        return;
    int state = connection->GetSocket().GetSocketState();
    int status;
    if (state == 5 || state == 6 || state == 7 || state == 13)
        status = 7;
    else if (state == 0 || state == 3 || state == 4)
        status = 4;
    else if (state == 8 || state == 9)
        status = 9;
    else
        return;
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_UI, 2002, (unsigned int)type, status);
}

int CHttpClient::UnCompressResData()
{
    CVString name("Content-Encoding"), value;
    if (!GetResHeader(name, value) || value.Compare("gzip") != 0)
        return 0;
    m_resultLock.Lock();
    int r = 0;
    Compact();
    if (m_pBuffer && m_pValid && *m_pValid > 0) {
        // Decodes on demand into the room already there: the output may not exceed the present
        // capacity, and the buffer is not grown. On failure the packed bytes stay as they were and
        // the result is -1.
        CGZIP2A gz((unsigned)m_nCapacity < GZIP_MAX_OUTPUT ? (unsigned)m_nCapacity : GZIP_MAX_OUTPUT);
        if (!gz.Decode((const unsigned char*)m_pBuffer, *m_pValid) || gz.GetLength() > (unsigned)m_nCapacity) {
            r = -1;
        } else {
            memcpy(m_pBuffer, gz.GetData(), gz.GetLength());
            *m_pValid = gz.GetLength();
            m_nFilled = (int)gz.GetLength();
        }
    }
    m_resultLock.Unlock();
    return r;
}

void CHttpClient::EventNotify(EMSGTYPE type, unsigned int message, unsigned int wParam, uint32_t lParam)
{
    // Read once, so that the test and the call use the same pointer. A callback takes the notice
    // in place of the window and runs on the calling thread.
    PFN_HTTP_EVENT_CB cb = m_pfnEvent;
    if (cb) {
        cb(type, message, wParam, lParam);
        return;
    }
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(type, message, wParam, (int32_t)lParam);
}

void CHttpClient::Flush(Notices& out)
{
    // Must be called with no lock held, because an event callback may at once start, repeat or
    // cancel a request on this client.
    unsigned int wParam = (unsigned int)(int)m_cReqType.load();
    for (int i = 0; i < out.count; ++i)
        EventNotify(EMSGTYPE_ENGINE, out.items[i].message, wParam, out.items[i].id);
    // Emptied so that a second Flush of the same list sends nothing twice.
    out.count = 0;
}
