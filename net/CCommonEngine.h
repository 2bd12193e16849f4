// CCommonEngine: the background download queue of the engine's small configuration files.
//
// An HTTP client (request type 9) with a queue of GET tasks, a list of other clients that take
// precedence, and timer 1004 every 5 seconds. Each tick starts at most one download, and only when
// its own client and every registered client are idle. A finished file is handed by its reply kind
// to the loader that the application core registers (SetConfigLoader): 90 the configuration-version
// list, 91 the required-data list, 92 the place fields. The loaders belong to the user-data layer;
// they store the file (through "UpdateTmp.dat") and may queue further files.
//
// A task leaves the queue only when its own download completed with a 2xx status. Progress notices,
// notices of an older request, failures and error answers leave it at the head, to be asked for
// again on a later tick, so a failed or cut download never reaches a loader and never replaces a
// file already in place.
//
// Every entry runs on the engine's thread (the timer and the notices of request type 9 arrive as
// engine messages); the busy checks read client states that the socket thread changes.
#ifndef NET_CCOMMONENGINE_H
#define NET_CCOMMONENGINE_H

#include <stdint.h>

#include "CHttpClient.h"
#include "CVArray.h"
#include "CVString.h"

enum EN_COMMON_RESULT_TYPE : signed char {
    E_COMMON_RESULT_NONE = 0,
    E_COMMON_RESULT_CONFIG_FILE = 3
};

struct tag_CommonTask {
    signed char type;  // 3: configuration file
    CVString url;
    int replyKind;     // 90 version list, 91 required data, 92 place fields
    tag_CommonTask() : type(E_COMMON_RESULT_CONFIG_FILE), replyKind(-1) {}
};

// A loader of the user-data layer: the file's bytes (zero-terminated one byte past size).
typedef int (*PFN_CONFIG_LOADER)(void* owner, int replyKind, char* data, int size);

class CCommonEngine : public CHttpClient {
public:
    enum {
        TIMER_ID = 1004,
        TIMER_PERIOD = 5000,
        REPLY_VERSION_LIST = 90,
        REPLY_REQUIRE = 91,
        REPLY_PLACE_FIELD = 92
    };

    CCommonEngine();
    ~CCommonEngine();

    // One connection, blocks of 20480, request type 9, gzip, 10 s time-out, timer 1004 on the
    // engine window of the global record (when there is one). 1.
    int Init();
    int UnInit() { return 1; }

    void SetConfigLoader(PFN_CONFIG_LOADER loader, void* owner);

    // 0 for null, else 1.
    int AddMutexClient(CHttpClient* client);
    int IsMutexClientBusy();

    int AddCommonTask(tag_CommonTask& task);
    // Queues the file's download from the configuration service; 0.
    int AddConfigureFileTask(CVString& fileName, int replyKind);
    // Queues "VerDatset.dat" (kind 90); the arguments are not used. 0.
    int AddConfigureVerTask(uint32_t& id, CVString& name);

    // Starts the head task's download when nothing is busy: 1 when one was started.
    int CommonTaskProc();
    // Timer 1004 (message 8) and the notices of request type 9. 0.
    int MsgProc(unsigned int message, unsigned int wParam, int32_t lParam);
    // Hands the answer of request id to its loader (nothing for another id). 0.
    int ProcCommonSearchResData(uint32_t id, int& handled, EN_COMMON_RESULT_TYPE& type);
    // Cancels everything of its client; the type is not looked at.
    void CancelRequest(EN_HTTP_REQ_TYPE type);

    int GetTaskCount() const { return m_aTasks.GetSize(); }
    const tag_CommonTask* GetTask(int i) const { return i >= 0 && i < m_aTasks.GetSize() ? &m_aTasks[i] : nullptr; }
    uint32_t GetCurrentReqId() const { return m_nReqId; }

private:
    signed char m_cCurType;
    CVString m_strCurUrl;
    int m_nCurReplyKind;
    uint32_t m_nReqId;
    int m_bRunning;  // a download of the head task was started and has not ended
    CVArray<tag_CommonTask, tag_CommonTask&> m_aTasks;
    CVArray<CHttpClient*, CHttpClient*> m_aMutexClients;
    PFN_CONFIG_LOADER m_pfnLoader;
    void* m_pLoaderOwner;
};

#endif
