// CLSEngine: location sharing with the sharing service ("/ls", request type 7). It uploads the own
// position on every tick of timer 1093, sends the friend configuration (hide, show, add, delete,
// accept), parses the service's replies (Base64 of UTF-8 JSON) into the friend table, the share
// data, the first-state list, the friend limit and the wk text, and keeps the table across runs in
// "Fls.dat" in the module folder (152 + 80 x count bytes, owner = the subscriber identity).
//
// Runs on the Java caller's thread (timer 1093 and the HTTP notifications arrive there as engine
// messages); the socket thread only moves the bytes of the HTTP client. No lock: the friend table
// is read on that same thread, and the location-sharing control hands the loader thread copies.
//
// Behaviour kept safe where a plain reading would not be:
//  - a failed upload (1004 to 1006) waits for the next tick instead of repeating at once, which
//    looped without pause while the phone was offline; a failed configuration is reported as before;
//  - "Fls.dat" is replaced whole (temporary file, flush, rename); the friend count read from it is
//    bounded by the file's size, and the friend table by the service's friend limit "fmax";
//  - the owner id is compared in the form the file stores (at most 32 units), so a device id over 32
//    units still finds its own file;
//  - an empty reply, or one that fails before its "type", is reported with the pending kind and
//    status 3, instead of an unset kind and a success;
//  - ticks are compared as unsigned 32-bit differences, so the wrap of the tick changes nothing.
#ifndef SERVICES_CLSENGINE_H
#define SERVICES_CLSENGINE_H

#include <stdint.h>

#include "CHttpClient.h"
#include "CUrlTranslater.h"
#include "CVArray.h"
#include "CVMap.h"
#include "CVString.h"

struct cJSON;

enum EN_LS_RESULT_TYPE { E_LS_NONE = 0, E_LS_UPLOAD = 1, E_LS_CONFIG = 2 };

// One friend, owned by the friend table.
struct tagFLSFriend {
    CVString strId;
    CVString strLabel;  // nothing fills it
    double x;
    double y;
    float fDirection;
    float fSpeed;
    float fAccuracy;
    int32_t nState;  // 0 none, 1 and 99 on the map, 2 removed, 3 kept
    int32_t nBs;
    tagFLSFriend() : x(0), y(0), fDirection(0), fSpeed(0), fAccuracy(0), nState(0), nBs(0) {}
};

struct tagFSAddData {
    CVString strId;
    CVString strSk;
};

struct tagFSFstData {
    CVString strId;
    int32_t nFst;
    tagFSFstData() : nFst(0) {}
};

typedef CVArray<tagFSAddData, tagFSAddData> CLSShareList;
typedef CVArray<tagFSFstData, tagFSFstData> CLSFstList;

class CLSEngine {
public:
    enum {
        TIMER_ID = 1093,
        FAST_INTERVAL = 10000,
        FAST_MODE_SPAN = 300000,
        DEFAULT_TOLERANCE = 65535,
        DEFAULT_FMAX = 65535,
        FILE_HEADER = 152,
        FILE_RECORD = 80,
        TEXT_UNITS = 32,
        UI_FRIEND_DATA = 65287,
        UI_RESULT = 2000,
        RESULT_CONFIG = 509
    };

    CLSEngine();
    virtual ~CLSEngine();
    CLSEngine(const CLSEngine&) = delete;
    CLSEngine& operator=(const CLSEngine&) = delete;

    // The client (request type 7), the table, "Fls.dat". 1.
    int Init();
    // Saves "Fls.dat" and empties the table.
    void UnInit();
    // Timer 1093 on while on is 1.
    void KeepUpdate(int on);
    // 1 when a request was sent; 0 while the client is busy or without any identity.
    int PostLSUpdateUrl(CVString& deviceId, tagFLSLocation& position);
    int PostLSConfigUrl(CVString& deviceId, CLSTextList* show, CLSTextList* hide, CLSTextList* add,
                        CLSTextList* del, CLSTextList* accept, CLSTextList* acceptId, CVString* geo, CVString* t,
                        CVString* cnt);
    // -1 for a stale notification, else 0.
    int MsgProc(unsigned int message, unsigned int wParam, int32_t lParam);
    // 1 when the reply was taken; 0 with the status set otherwise.
    int ParseAppLSData(uint32_t requestId, EN_LS_RESULT_TYPE& kind, int& status);
    void CancelRequest(EN_LS_RESULT_TYPE kind);
    // The client sends its last request again (connection ready).
    int RepeatLastReq();

    CVMapStringToPtr& GetLSData() { return m_friends; }
    CLSShareList& GetLSShareData() { return m_share; }
    CLSFstList& GetLSFSTData() { return m_fst; }
    CVString& GetLSWKey() { return m_strWk; }
    int GetFlsNumLimite() const { return m_nFmax; }

    CHttpClient& GetHttpClient() { return m_client; }
    uint32_t GetRequestId() const { return m_nReqId; }
    uint32_t GetInterval() const { return m_nInterval; }
    int IsFastMode() const { return m_bFast; }
    const CVString& GetTimeMark() const { return m_strTm; }
    const CVString& GetOwnId() const { return m_strId; }
    // The file the table is kept in: "Fls.dat" in the module folder.
    static CVString FileName();

private:
    void LoadFile();
    void SaveFile();
    void ClearFriends();
    tagFLSFriend* FindFriend(const CVString& id);
    void OnInterval(int seconds);
    void RestartTimer();
    void FailurePeriod(int keep1, int keep2);
    void ParseMember(cJSON* member);
    // The form of "qt" and "v", posted with the current request id; kind becomes pending.
    void Send(CVString& qt, CVString& body, EN_LS_RESULT_TYPE kind);
    static void PostUI(unsigned int message, unsigned int wParam, int32_t lParam);

    CHttpClient m_client;
    CVString m_strUrl;
    uint32_t m_nReqId;
    CVString m_strTm;
    uint32_t m_nInterval;
    uint32_t m_nTolerance;
    uint32_t m_nFailStart;
    int32_t m_bFailing;
    int32_t m_nFmax;
    uint32_t m_nFastStart;
    int32_t m_bFast;
    int32_t m_bKeepUpdate;
    CVString m_strId;
    CVString m_strWk;
    CVMapStringToPtr m_friends;
    CLSShareList m_share;
    CLSFstList m_fst;
    tagFLSLocation m_cur;
    tagFLSLocation m_last;
    unsigned char m_cPending;
};

#endif
