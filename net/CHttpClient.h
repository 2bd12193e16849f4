// CHttpClient: the request driver that every server-facing part of the engine owns.
//
// The owner sets it up once (Init, settings), then asks for a GET or a POST with a request id; the
// call only stores the request. The socket thread issues it on its next cycle through one of the
// client's connections, takes the answer into the result buffer (spreading a large GET over several
// connections in ranges), decodes gzip, reports redirects and retries failures, and tells the owner
// through notifications (message = code, wParam = request type, lParam = request id): by the event
// callback on the socket thread, or as an engine message posted through the engine window.
//
// Locks, in the order they are taken: the pending lock (pending request, its id and the request
// texts queued for it), the result lock (result buffer, valid count, consumed, and the state of a
// ranged download), then a connection's lock. The URL lock (last and redirect URL) is a leaf. No
// notification and no owner callback is made while any of them is held: notices are collected
// under the locks and sent afterwards.
//
// Behaviour kept safe where a plain reading would not be:
//  - the request texts (headers, fields, parts and their bytes) are copied when the request is made,
//    so the caller's memory is never read later and a change for the next request never races the
//    socket thread;
//  - a redirect is reported at most MAX_REDIRECTS times in a row; the next one ends in 1006;
//  - a relative "Location" is resolved against the URL that got it, and one that does not come out
//    as an http URL (another scheme, no host, garbage) ends in 1006 rather than being asked for;
//  - an "https" URL is refused with 1004 at once (the engine has no TLS and never sends it in clear);
//  - every block of a ranged download must carry the Content-Range it asked for; another one ends
//    the download with 1006;
//  - an error answer to a ranged GET (no Content-Range) is taken as one plain answer;
//  - decoded gzip never grows past GZIP_MAX_OUTPUT, nor past a registered buffer's capacity;
//  - events of a request that a newer pending request has replaced are dropped;
//  - received data resets the failure counter only in a ranged download (whose retries resume); a
//    plain request's counter is reset by its completion, so a peer that always cuts mid-body ends
//    in 1004 instead of being asked for ever.
#ifndef NET_CHTTPCLIENT_H
#define NET_CHTTPCLIENT_H

#include <stdint.h>

#include <atomic>

#include "CHttpRequestBase.h"
#include "CHttpSocket.h"
#include "CVArray.h"
#include "CVMap.h"
#include "CVMutex.h"
#include "CVString.h"
#include "CVWnd.h"

enum EN_HTTP_REQ_TYPE : signed char {
    E_HTTP_REQ_NONE = -1,
    E_HTTP_REQ_SEARCH = 0,
    E_HTTP_REQ_MAPCONTROL = 1,
    E_HTTP_REQ_LOCATION = 2,
    E_HTTP_REQ_CURCITY = 3,
    E_HTTP_REQ_USAGELOG = 4,
    E_HTTP_REQ_LOCATION2 = 5,
    E_HTTP_REQ_UPDATE = 6,
    E_HTTP_REQ_LOCSHARE = 7,
    E_HTTP_REQ_CONFIG = 9,
    E_HTTP_REQ_VOICE = 11,
    E_HTTP_REQ_OFFLINE = 13,
    E_HTTP_REQ_MAPTILE = 14,
    E_HTTP_REQ_SATELLITE = 15,
    E_HTTP_REQ_TRAFFIC = 16,
    E_HTTP_REQ_NAVUPDATE = 17,
    E_HTTP_REQ_NAVLOG = 18,
    E_HTTP_REQ_FAVSYNC = 19,
    E_HTTP_REQ_DEVINFO = 20
};

// Notification codes.
enum {
    HTTP_NOTIFY_RECV_ERROR = 102,
    HTTP_NOTIFY_PROGRESS = 1002,
    HTTP_NOTIFY_COMPLETE = 1003,
    HTTP_NOTIFY_NET_FAIL = 1004,
    HTTP_NOTIFY_SERVER_ERROR = 1006,
    HTTP_NOTIFY_NO_MEMORY = 1007,
    HTTP_NOTIFY_NO_RANGE = 1008,
    HTTP_NOTIFY_CONTENT_CHANGED = 1009,
    HTTP_NOTIFY_REDIRECT = 1120
};

typedef int32_t (*PFN_HTTP_EVENT_CB)(EMSGTYPE type, unsigned int message, unsigned int wParam, uint32_t lParam);

class CHttpClient {
public:
    enum { FIRST_RESULT_BUFFER = 10240, MAX_REDIRECTS = 8 };

    // One queued multipart part. A data part holds its own copy of the bytes (made when it is
    // queued); a file part has no data and size 0.
    struct tag_PostDataInfo {
        CVString strName;
        CVString strFilePath;
        CVString strContentType;
        int nSize;
        unsigned char* pData;
    };

    CHttpClient();
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // Replaces the connections by `connections` new ones (at least 1). Returns 1.
    int Init(int connections, int blockSize, int relay);
    // Removes every connection from the socket manager and destroys them. Returns 1. Not to be
    // called from inside a notification.
    int UnInit();

    void SetRequestType(EN_HTTP_REQ_TYPE type) { m_cReqType = type; }
    EN_HTTP_REQ_TYPE GetRequestType() const { return (EN_HTTP_REQ_TYPE)m_cReqType.load(); }
    void SetMaxReadFaildCnt(int n) { m_nMaxFail = n; }
    void SetNeedReceicedMSG(int on) { m_bNeedProgress = on ? 1 : 0; }
    void SetUseGzip(int on) { m_bGzip = on ? 1 : 0; }
    void SetKeepAlive(int on);
    void SetTimeOut(uint32_t ms);
    // The no-range switch: while it is not 0, every request made from then on (repeats included)
    // goes on one connection without any Range header, the owner's included, and a 200 answer is
    // taken whole. Owners set it after notification 1008 and then repeat the request.
    void SetNoRange(int on) { m_bNoRange = on ? 1 : 0; }
    int GetNoRange() const { return m_bNoRange; }
    void SetEventCallBack(PFN_HTTP_EVENT_CB callback) { m_pfnEvent = callback; }
    // The owner's buffer and valid count replace the client's own; the buffer never grows.
    void RegsiterBuffer(char* buffer, unsigned* validCount, int capacity);

    void AddRequestHeader(const CVString& name, const CVString& value);
    void ClearRequestHeader();
    // Form fields go out in the order their names were first added.
    void AddPostParam(const CVString& name, const CVString& value);
    void ClearPostParam();
    void AddPostFile(const CVString& name, const CVString& path, const CVString& contentType);
    // Copies the bytes now.
    void AddPostBinData(const CVString& name, const unsigned char* data, int size);
    void ClearPostData();

    static void OpenNetSwitch() { m_bNetSwitch = 1; }
    static void CloseNetSwitch() { m_bNetSwitch = 0; }
    // The client search service's address (origin, with or without a final "/") that the relay
    // form goes to: the SVC_CLIENT_SEARCH entry of the service-address table, so setting either
    // sets both; an origin the table refuses leaves the entry as it was.
    static void SetRelayServiceAddress(const CVString& address);
    static CVString GetRelayServiceAddress();

    int RequestGet(CVString& url, uint32_t& id, int netStatus);
    int RequestPost(CVString& url, uint32_t id);
    int RepeatLastReq(int redirect, CHttpSocket* connection = nullptr);
    int GetLastReq(int redirect, CVString& url);
    void CancelRequest(CHttpSocket* connection);
    int IsBusy(CHttpSocket* connection);

    int GetValidDataSize();
    int ReadData(unsigned char* out, int n);
    int GetResStatus(CHttpSocket* connection = nullptr);
    int GetResContentTotalSize();
    int GetResHeader(CVString& name, CVString& value);
    int IsReadFinished(CHttpSocket*) { return 0; }

    int GetConnectionCount() const { return m_nSocketCount; }
    CHttpSocket* GetConnection(int i) { return (i >= 0 && i < m_nSocketCount) ? &m_pSockets[i] : nullptr; }

    static int HTTPSocketCallBack(void* owner, void* connection, EN_HTTPSOCKET_CB_TYPE type);

    // Neither has a caller in the engine. The first posts UI message 2002 (which the engine window
    // drops) for the net-status flag; the second decodes a gzip result in place: 0, or -1 when the
    // decoding fails or the decoded bytes do not fit the buffer.
    void PostNetStatusToUI(CHttpSocket* connection);
    int UnCompressResData();

private:
    struct Notice {
        unsigned int message;
        uint32_t id;
    };
    struct Notices {
        enum { MAX = 6 };
        Notice items[MAX];
        int count = 0;
        int repeat = 0;  // RepeatLastReq(0) once the locks are released
        void Add(unsigned int message, uint32_t id)
        {
            if (count < MAX)
                items[count++] = {message, id};
        }
    };
    // Request texts snapshotted with a request.
    struct RequestTexts {
        CVMapStringToString headers;
        CHttpFormFields fields;  // in the order the caller added them
        CVArray<tag_PostDataInfo, tag_PostDataInfo&> parts;
        RequestTexts() : headers(10) {}
        ~RequestTexts() { Clear(); }
        void Clear();
        void CopyFrom(const RequestTexts& other);
    };

    void InternalHttpSocketCallBack(CHttpSocket* conn, EN_HTTPSOCKET_CB_TYPE type);
    void Issue(Notices& out);
    int RequestInternal(CVString& url, int isPost, Notices& out);
    int BuildHttpRequest(CHttpRequestBase& request, CVString& url, int rangeStart, int rangeEnd);
    void ProcRangeTask(Notices& out);
    int OnReceive(CHttpSocket* conn);
    void OnReceiveComplete(CHttpSocket* conn, int takeResult, Notices& out);
    int Process302orWapXML(CHttpSocket* conn, Notices& out);
    int FindWapForward(CHttpSocket* conn);
    void InitHttpContentAndFlag();
    void HandleState(CHttpSocket* conn, Notices& out);
    void OnHeaders(CHttpSocket* conn, Notices& out);
    void CancelAll();
    void FailAll(unsigned int message, Notices& out);
    void EventNotify(EMSGTYPE type, unsigned int message, unsigned int wParam, uint32_t lParam);
    void Flush(Notices& out);
    int StoreRequest(CVString& url, uint32_t id, int isPost, int netStatus, int hops, const RequestTexts& texts,
                     Notices& out);
    int EnsureOwnBuffer(long long need);
    void Compact();
    int IsRanged() const { return m_nSocketCount > 1 && m_cMethod.load() == 0 && !m_bIssuedNoRange; }
    int BlockEnd(int blockStart) const;
    int Busy();

    // Settings.
    CHttpSocket* m_pSockets;
    int m_nSocketCount;
    std::atomic<signed char> m_cReqType;
    int m_nBlockSize;
    int m_bRelay;
    std::atomic<int> m_bKeepAlive;
    std::atomic<int> m_bGzip;
    std::atomic<int> m_bNeedProgress;
    std::atomic<int> m_nMaxFail;
    std::atomic<uint32_t> m_nTimeOut;
    std::atomic<PFN_HTTP_EVENT_CB> m_pfnEvent;

    // Request state.
    std::atomic<unsigned char> m_cMethod;  // 0 GET, 1 POST
    CVMutex m_pendingLock;
    CVString m_strPendingUrl;
    uint32_t m_nPendingId;
    unsigned char m_cPendingMethod;
    int m_nPendingHops;
    std::atomic<int> m_bNoRange;
    int m_bPendingNoRange;               // the switch as the pending request was made (pending lock)
    std::atomic<int> m_bIssuedNoRange;   // the same for the running request (set by the socket thread)
    std::atomic<int> m_bHasPending;
    RequestTexts m_next;     // what the owner queues for the next request (pending lock)
    RequestTexts m_pending;  // snapshot of the pending request (pending lock)
    RequestTexts m_issued;   // snapshot of the running request (socket thread)
    std::atomic<uint32_t> m_nCurrentId;
    CVMutex m_urlLock;
    CVString m_strLastUrl;
    CVString m_strRedirectUrl;
    int m_nHops;  // redirects followed in a row by the running request
    CVString m_strProxy;
    std::atomic<int> m_nNetStatus;
    int m_nFailCnt;

    // Result buffer (result lock).
    CVMutex m_resultLock;
    int m_bRegistered;
    char* m_pBuffer;
    unsigned* m_pValid;
    int m_nCapacity;
    int m_nConsumed;
    int m_nReadOffset;  // own buffer: where the valid bytes begin (0 for a registered buffer)
    int m_nFilled;      // bytes written from the read point on (past the valid ones in a ranged GET)
    unsigned m_nOwnValid;

    // Ranged download (result lock).
    int m_nBeginOffset;
    int m_nEndOffset;
    int m_bPlainAnswer;  // a ranged GET answered without a range: taken as one answer
    CVArray<int, int> m_aBlockQueue;
    CVMapPtrToPtr m_mapRunning;  // connection -> start of its block
    int m_nFirstStatus;
    int m_nFirstTotal;
    int m_bFirstCheckCode;
    CVString m_strFirstCheckCode;
    CVMapStringToString m_mapFirstHeaders;

    static std::atomic<int> m_bNetSwitch;
};

#endif
