// CZVTileRequester: the request line that the vector map and satellite tile stores share. It asks
// the service for missing tiles (at most 100 in one URL, walked from the last, so nearest first),
// repeats a request once after a redirect or a connection change, takes the answer on the socket
// thread into a bounded receive buffer, reads it as a package of records, hands every record that
// came whole to the store, asks at once for the tiles a short package did not cover, and posts that
// new data arrived. The derived store builds the URL, stores a record and posts.
//
// Threads and locks. The request lock guards the request id, the state, the package, the receive
// buffer and the repeat flag. The loader thread waits for it (Request); the socket thread, and 1100
// on the Java caller's thread, only try it once: a busy lock leaves the answer in the HTTP client
// until its next notification. The derived store's record hook runs under it and takes its store
// lock inside, never the other way round. Nothing is sent or posted while it is held.
//
// Behaviour kept safe where a plain reading would not:
//  - tiles count as outstanding only while the request that asked for them still runs: an answer
//    that broke off, failed or came back short must not keep them from being asked again;
//  - a repeated answer starts from its first byte again (the bytes received are dropped);
//  - an answer is bounded (MAX_ANSWER_BYTES); a longer one, one that cannot be read, or one that
//    comes with no request running is dropped, and its tiles are asked for again by a later view;
//  - a damaged package drops the request; a whole package ends it, so a tile whose record was
//    dropped can be asked for again.
//
// The HTTP exchange goes through five protected operations, so that a test can script the client.
#ifndef MAPDATA_CZVTILEREQUESTER_H
#define MAPDATA_CZVTILEREQUESTER_H

#include <stdint.h>

#include <atomic>

#include "CHttpClient.h"
#include "CVArray.h"
#include "CVMutex.h"
#include "CVString.h"
#include "CZVDBBuffer.h"
#include "CZVDBID.h"
#include "CZVMTAutoLock.h"
#include "ZVTempStore.h"

template <class PACKAGE>
class CZVTileRequester {
public:
    enum { MAX_ANSWER_BYTES = 32 * 1024 * 1024, STATE_NONE = -1 };

    virtual ~CZVTileRequester() {}
    CZVTileRequester(const CZVTileRequester&) = delete;
    CZVTileRequester& operator=(const CZVTileRequester&) = delete;

    // The lock, for callers that must keep the order above (and for tests that make it busy).
    CVMutex& GetRequestLock() { return m_requestLock; }
    CHttpClient& GetHttpClient() { return m_http; }
    // Read without the request lock: a caller reading it must never make the socket thread's try of
    // that lock fail, which would drop an answer.
    uint32_t GetRequestId() { return m_ulRequestId.load(); }

protected:
    // active: the state of a running request, as the store names it.
    explicit CZVTileRequester(int active)
        : m_ulRequestId(0), m_nState(STATE_NONE), m_bRepeated(0), m_nActive(active)
    {
        m_requestLock.Create();
    }

    // Under the request lock: the tile list and URL of a request (skipDelivered: leave out the
    // tiles the running answer already brought); 0 when there is nothing to ask.
    virtual int BuildRequest(CZVDBID* const* tiles, int count, int skipDelivered, CVString& url,
                             CVArray<CZVDBID*, CZVDBID*&>& chosen) = 0;
    // Under the request lock: keeps the record of a tile; 1 when stored.
    virtual int StoreAnswered(const CZVDBID& tile, int32_t length, const char* body) = 0;
    virtual void PostNewData() = 0;

    virtual int SendGet(CVString& url, uint32_t id) { return m_http.RequestGet(url, id, 1); }
    virtual int ReceivedSize() { return m_http.GetValidDataSize(); }
    virtual int IsRequestRunning() { return m_http.IsBusy(nullptr); }
    virtual int ReceiveData(unsigned char* out, int n) { return m_http.ReadData(out, n); }
    virtual void RepeatRequest(int noRange)
    {
        if (noRange)
            m_http.SetNoRange(1);
        m_http.RepeatLastReq(0);
    }

    // Init: the client of a tile store and no request.
    void StartRequests(EN_HTTP_REQ_TYPE type)
    {
        ZVInitStoreClient(m_http, 3, type, 1);
        CZVMTAutoLock hold(&m_requestLock);
        m_ulRequestId = 0;
        m_nState = STATE_NONE;
        m_bRepeated = 0;
        m_package.Init();
        m_receive.Allocate(1024);
    }

    // Release, the request lock held: no request.
    void DropRequest()
    {
        m_package.Init();
        m_nState = STATE_NONE;
    }

    // 1 when a request was sent.
    int SendRequest(CZVDBID** tiles, int count)
    {
        if (!tiles || count <= 0)
            return 0;
        CVString url;
        CVArray<CZVDBID*, CZVDBID*&> chosen;
        m_requestLock.Lock();
        int running = IsRequestRunning();
        int all = 1, any = 0;
        for (int i = count - 1; i >= 0; --i) {
            if (!tiles[i])
                continue;
            any = 1;
            if (!running || !m_package.IsHaveSendedData(tiles[i])) {
                all = 0;
                break;
            }
        }
        if (!any || all || !BuildRequest(tiles, count, 1, url, chosen)) {
            m_requestLock.Unlock();
            return 0;
        }
        uint32_t id = ++m_ulRequestId;
        m_bRepeated = 0;
        m_nState = m_nActive;
        m_package.SetRequest(chosen.GetData(), chosen.GetSize());
        m_receive.Allocate(1024);
        m_requestLock.Unlock();
        if (SendGet(url, id))
            return 1;
        m_requestLock.Lock();
        if (m_ulRequestId == id)
            m_package.Init();
        m_requestLock.Unlock();
        return 0;
    }

    // Once a request: asks the running request again from its first byte. Only tried.
    void Repeat(int noRange)
    {
        if (!m_requestLock.Lock(0))
            return;
        if (!m_bRepeated && m_nState == m_nActive) {
            m_bRepeated = 1;
            m_package.Restart();
            m_receive.Allocate(1024);
            RepeatRequest(noRange);
        }
        m_requestLock.Unlock();
    }

    // Progress and completion (last) of request id; -1 when the answer was not taken or dropped.
    int TakeAnswer(uint32_t id, int last)
    {
        if (!m_requestLock.Lock(0))
            return -1;
        if (id < m_ulRequestId) {
            m_requestLock.Unlock();
            return -1;
        }
        auto size = [this] { return ReceivedSize(); };
        auto read = [this](unsigned char* out, int n) { return ReceiveData(out, n); };
        if (m_nState != m_nActive || !ZVReceiveAnswerFrom(size, read, m_receive, MAX_ANSWER_BYTES, 0)) {
            // Nothing of this answer is kept.
            if (m_nState != m_nActive)
                ZVReceiveAnswerFrom(size, read, m_receive, 0, 0);
            DropRequest();
            m_requestLock.Unlock();
            return -1;
        }
        CVString resume;
        uint32_t resumeId = 0;
        int stored = Parse(resume);
        if (!resume.IsEmpty())
            resumeId = m_ulRequestId;
        else if (last && id == m_ulRequestId && m_package.m_nRequested > 0)
            m_package.Init();  // the whole answer is in and some records never came whole
        m_requestLock.Unlock();
        if (!resume.IsEmpty() && !SendGet(resume, resumeId)) {
            m_requestLock.Lock();
            if (m_ulRequestId == resumeId)
                m_package.Init();
            m_requestLock.Unlock();
        }
        if (stored)
            PostNewData();
        return 0;
    }

    CVMutex m_requestLock;
    CHttpClient m_http;
    // Written under the request lock, read without it (GetRequestId).
    std::atomic<uint32_t> m_ulRequestId;
    int m_nState;
    int m_bRepeated;
    CZVDBBuffer m_receive;
    PACKAGE m_package;

private:
    // Under the request lock: reads the receive buffer; sets resumeUrl when the rest must be asked.
    int Parse(CVString& resumeUrl)
    {
        m_package.Read(m_receive.GetData(), (uint32_t)m_receive.GetUsed());
        if (m_package.m_bDamaged) {
            DropRequest();
            return 0;
        }
        int stored = 0;
        for (int i = m_package.m_nParsed; i < m_package.m_nComplete; ++i)
            if (StoreAnswered(m_package.m_aRequested[i], m_package.m_nLengths[i], m_package.m_pBodies[i]))
                stored = 1;
        m_package.m_nParsed = m_package.m_nComplete;
        if (m_package.IsComplete() && m_package.m_nRecords < m_package.m_nRequested) {
            // A short package: ask at once for the tiles it did not answer, in their order.
            CVArray<CZVDBID, CZVDBID&> rest;
            for (int i = m_package.m_nComplete; i < m_package.m_nRequested; ++i)
                rest.Add(m_package.m_aRequested[i]);
            CVArray<CZVDBID*, CZVDBID*&> ptrs, chosen;
            for (int i = rest.GetSize() - 1; i >= 0; --i) {
                CZVDBID* p = &rest[i];
                ptrs.Add(p);
            }
            m_package.Init();
            if (BuildRequest(ptrs.GetData(), ptrs.GetSize(), 0, resumeUrl, chosen)) {
                ++m_ulRequestId;
                m_nState = m_nActive;
                m_package.SetRequest(chosen.GetData(), chosen.GetSize());
                m_receive.Allocate(1024);
            } else {
                resumeUrl.Empty();
            }
        } else if (m_package.IsComplete()) {
            // Answered: nothing is outstanding, so a tile whose record was dropped can be asked again.
            m_package.Init();
            m_receive.Allocate(1024);
        }
        return stored;
    }

    const int m_nActive;
};

#endif
