// Voice search: CVoiceDataCache, the one buffer that holds a recording's segments;
// CVoiceSchEngine, which uploads the segments on three clients (one segment in flight on each)
// and reads the recognised candidates; CVoiceSchControl, the application manager's member that
// forwards to it.
//
// A segment that does not fit in what is left of the buffer is refused (VoiceSearch gives 0 and
// nothing is queued) instead of being copied past its end. Segment bytes are copied into the
// buffer when queued and again by the client when sent, so the caller's memory is never kept.
//
// A client is taken for the next segment only once the end of its last request has been handled
// here, not as soon as it is idle: a client whose answer is done but whose notice still waits in
// the queue holds that answer, and sending on it would lose the answer and leave the notice
// naming a request no client has any more.
//
// Threads: everything runs on the Java thread that drives the engine; no lock.
#ifndef SERVICES_CVOICESCHENGINE_H
#define SERVICES_CVOICESCHENGINE_H

#include <stdint.h>

#include "CHttpClient.h"
#include "CVArray.h"
#include "CVString.h"
#include "cJSON.h"

class CSearchControl;

struct tag_VoiceRequestData {
    const unsigned char* pData;
    int32_t nLen;
    int32_t nIndex;  // -1 or 1: the first segment of a recording
};

struct tag_VoiceSearchResult {
    CVArray<CVString, CVString&> texts;
};

enum EN_VOICE_RESULT_TYPE { VOICE_RESULT_NONE = 0, VOICE_RESULT_FINAL = 1, VOICE_RESULT_MORE = 2 };

class CVoiceDataCache {
public:
    enum { BUFFER_BYTES = 92160 };
    CVoiceDataCache() : m_pBuffer(nullptr), m_nUsed(0) {}
    virtual ~CVoiceDataCache() { UnInit(); }
    int Init();
    // The next n bytes, or null when they would reach the end of the buffer.
    unsigned char* GetVoiceMem(int n);
    void UnInit();

private:
    unsigned char* m_pBuffer;
    int m_nUsed;
};

class CVoiceSchEngine {
public:
    enum { CLIENTS = 3 };
    CVoiceSchEngine();
    virtual ~CVoiceSchEngine();

    int Init();
    int UnInit() { return 1; }
    // The city sent with every segment comes from it; null sends 0.
    void SetSearchControl(CSearchControl* control) { m_pSearch = control; }
    void SetIdentity(CVString& identity) { m_strIdentity = identity; }
    void SetGlobalKey(CVString& key) { m_strGlobalKey = key; }
    int VoiceSearch(tag_VoiceRequestData& segment);
    int PostVoiceData();
    void StopVoiceSearch();
    void CancelRequest();
    int GetVoiceSearchResult(tag_VoiceSearchResult& out);
    static int GetErrNo(cJSON* root, int& out);
    int ParseVoiceRst(uint32_t id, EN_VOICE_RESULT_TYPE& state, int& status);
    int MsgProc(unsigned int msg, unsigned int wParam, uint32_t lParam);
    int QueuedCount() const { return m_queue.GetSize(); }
    CHttpClient& Client(int i) { return m_clients[i]; }

private:
    CHttpClient m_clients[CLIENTS];
    CVArray<tag_VoiceRequestData, tag_VoiceRequestData&> m_queue;
    CVArray<CVString, CVString&> m_candidates;
    uint32_t m_ids[CLIENTS];
    bool m_inFlight[CLIENTS];  // sent, and its end not handled yet
    CVoiceDataCache m_cache;
    CVString m_strUrl;
    CVString m_strIdentity;
    CVString m_strGlobalKey;
    CSearchControl* m_pSearch;
};

class CVoiceSchControl {
public:
    CVoiceSchControl() {}
    virtual ~CVoiceSchControl() {}
    int Init() { return m_engine.Init(); }
    int UnInit() { return m_engine.UnInit(); }
    int VoiceSearch(tag_VoiceRequestData& segment) { return m_engine.VoiceSearch(segment); }
    void StopVoiceSearch() { m_engine.StopVoiceSearch(); }
    int GetVoiceSearchResult(tag_VoiceSearchResult& out) { return m_engine.GetVoiceSearchResult(out); }
    void SetGlobalKey(CVString& key) { m_engine.SetGlobalKey(key); }
    void SetIdentity(CVString& identity) { m_engine.SetIdentity(identity); }
    int MsgProc(unsigned int msg, unsigned int wParam, uint32_t lParam)
    {
        m_engine.MsgProc(msg, wParam, lParam);
        return 0;
    }
    CVoiceSchEngine& Engine() { return m_engine; }

private:
    CVoiceSchEngine m_engine;
};

#endif
