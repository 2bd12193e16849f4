// CZVMDDataVMP: the offline city package manager. It owns the engine's download line for whole
// files: at start-up it asks the service for the latest versions and downloads the city directory,
// hot cities, styles and resource pack that changed; on the user's commands (200-215, and 100-102,
// 108 on the configuration records) it adds, starts, suspends, updates, removes and imports city
// packages, resuming downloads with Range requests; it reports every change of a city as UI message
// 65289; and it answers the vector data set's look-up of a tile in the installed packages.
//
// Threads and locks. Commands and the import run on the Java caller's thread, notifications on the
// socket thread, Query on the loader thread. Four recursive locks:
//   request lock: request id, current mission, repeated flag, receive buffer, answer handling.
//     Request waits up to 1000 ms, Repeated and RstProc try it once, commands that abandon a
//     request wait for it to raise the id (so late answers are stale);
//   the downloaded-city list's own lock (CZVDCUserdat): taken inside the request lock, never the
//     other way round; Query and command 102 only try it;
//   frame lock: the package reader; Query only tries it (the loader thread never waits), the import
//     waits for it before it replaces a package;
//   import lock: one import at a time.
// Messages to the Java side are collected while locks are held and posted after the entry point has
// let go of them.
//
// Behaviour kept safe where a plain reading would not:
//  - a resume answered 200 (not 206) restarts the segment instead of appending the whole body to it;
//    the receive buffer holds one chunk at a time;
//  - an update (205, batch kind 1) deletes only the segment and the finished download; the installed
//    package keeps serving until the import renames the new file over it, so a download that fails
//    midway leaves the city usable;
//  - a total size of 0 gives ratio 0; a completion answered 204 suspends the city (state 3) instead
//    of leaving it downloading; begin and update give 0 when the list could not be saved;
//  - pinyins from the directory, the list or the folder are file names only (letters, digits, '_',
//    '-'); anything else is skipped without touching a file;
//  - command 210 with a null in or out takes that flag as 0;
//  - a repeat (1008, 1009, 1100, 1120) that finds the request lock busy is kept and run when the
//    holder's entry point ends, instead of being dropped; the list is saved after a request is sent
//    outside the request lock, so an early answer never meets it busy;
//  - a content change (the client's 1006 and then 1009 for the same request) restarts the mission
//    the 1006 failed from byte 0, its city back to downloading, even when the 1006 already moved
//    on to another mission; a mission whose segment is gone asks from byte 0, not from the count
//    it had before.
#ifndef MAPDATA_CZVMDDATAVMP_H
#define MAPDATA_CZVMDDATAVMP_H

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "CHttpClient.h"
#include "CVMutex.h"
#include "CZVDBBuffer.h"
#include "CZVDBMissionQueue.h"
#include "CZVDCDirectoryRecord.h"
#include "CZVDCUserdatRecord.h"
#include "CZVMDFrame.h"

class CZVDEDataCfg;

class CZVMDDataVMP {
public:
    enum { PROGRESS_STATUS = 8, MD5_SAMPLE = 204800, MD5_WHOLE_LIMIT = 32 + 1048576 };

    CZVMDDataVMP();
    virtual ~CZVMDDataVMP();
    CZVMDDataVMP(const CZVMDDataVMP&) = delete;
    CZVMDDataVMP& operator=(const CZVMDDataVMP&) = delete;

    int Init(const CVString& vmpFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, int entityCount, CZVMDCache* cache);
    void Release();
    CZVDBEntiy* Query(unsigned short level, const CVRect* rect, int presenceOnly);
    int MsgProc(unsigned int code, unsigned int requestType, uint32_t requestId);
    int OnCommand(int action, void* in, void** out);
    int Request();
    // cancelRunning: the running answer is unusable (1008, 1009), so a busy client is stopped first
    // instead of refusing the repeat, which would leave the mission waiting for nothing.
    int Repeated(int cancelRunning = 0);
    int RstProc(unsigned int code, unsigned int requestType, uint32_t requestId);

    int OnWifcityAddRcd(int id);
    int OnUsrcityAddRcd(int id);
    int OnUsrcityRefresh(CZVDCUserdatElementArray* elements);
    int OnUsrcityBeginLoad(int id);
    int OnUsrcityUpdate(int id);
    int OnUsrcitySuspend(int id);
    int OnUsrcityRemove(int id, int notify);
    int OnUsrcityClean();
    int OnUsrcityImport(int notify, int removeBad);
    int OnOfflineReqSuspend();
    int OnOfflineReqResume();
    int OnUsrcityBatBegin(int kind);
    int OnUsrcityBatSuspend(int kind);

    // The MD5 text of a package body as the import checks it; empty when a read fails.
    static std::string PackageMD5(CVFile& file, int32_t length);
    // 0 when a layer of the package (header head, file open) has a grid finer than the engine's
    // tiles of its data level: such a package could never serve a tile, and every lookup in it
    // would walk its cells. A header the frame would refuse anyway is left to it (1).
    static int PackageGridsFit(CVFile& file, const char* head, int32_t length);

    CHttpClient& GetHttpClient() { return m_http; }
    CZVDBMissionQueue& GetQueue() { return m_queue; }
    CVMutex& GetRequestLock() { return m_requestLock; }
    CVMutex& GetFrameLock() { return m_frameLock; }
    uint32_t GetRequestId();
    CZVDBMission GetCurrentMission();

protected:
    // Hands one collected message to the engine window (a test records them instead).
    virtual void Deliver(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam);

private:
    struct Post {
        EMSGTYPE type;
        unsigned int message;
        unsigned int wParam;
        int32_t lParam;
    };
    void Queue(EMSGTYPE type, unsigned int wParam, int32_t lParam);
    void Ui(unsigned int wParam, int32_t lParam) { Queue(EMSGTYPE_UI, wParam, lParam); }
    void FlushPosts();
    const CVString& FolderOf(EZVDBMissionType type) const;
    int Send(int repeat);
    void MarkSent(const CZVDBMission& sent);
    void CityFailed(const CVString& pinyin, int state, int status);
    void CancelCurrentIf(const CVString& name, int raiseId);
    int StartCity(CZVDCUserdatRecord& r, int head);
    // Begin (update 0) or update (1) one city: 0 unless its update flag says so and the list saved.
    int QueueCity(int id, int update);
    void PrepareUpdate(CZVDCUserdatRecord& r) const;
    static void FromDirectory(CZVDCUserdatElement& e, const CZVDCDirectoryRecord& d);
    int ImportOne(const CVString& entry, int notify, int removeBad, int& imported, int& stop);
    // Under the list lock: change(record) on every downloaded city; when one changed and the list
    // was saved, the next request goes out and the UI hears (0, 0). 1 when one changed.
    template <class CHANGE>
    int ChangeEvery(CHANGE change);
    void OnVersionAnswer();

    CVString m_strFolder;
    CZVDEDataCfg* m_pCfg;
    CZVMDCache* m_pCache;
    CZVDBBuffer* m_pBuffer;
    CVMutex m_frameLock;
    CZVMDFrame m_frame;
    CZVDBMissionQueue m_queue;
    CVMutex m_requestLock;
    CHttpClient m_http;
    // Written under the request lock, read without it (GetRequestId).
    std::atomic<uint32_t> m_ulRequestId;
    CZVDBMission m_mission;
    int m_bRepeated;
    int m_bFirstChunk;
    CZVDBBuffer m_receive;
    CVMutex m_importLock;
    uint32_t m_ulLastMsgTime;
    uint32_t m_ulMsgInterval;
    uint32_t m_ulLastSaveTime;
    int m_bSaveNow;

    // A repeat that met the request lock held by another thread (a command sending a request
    // while its notification already arrived): 1 plain, 2 with cancelRunning. Whoever leaves an
    // entry point next runs it, so the mission is not left waiting for nothing.
    std::atomic<int> m_nRepeatPending;
    void RunPendingRepeat();

    // An answer notification (1002 a chunk, 1003 the end; the end wins) that met the request lock
    // held by another thread, as when the answer arrives before the command that sent the request
    // has let the lock go; and its request id. Whoever leaves an entry point next handles it, and
    // no new request goes out before, so that the answer is neither lost nor taken for a stale one.
    std::atomic<unsigned> m_nAnswerPending;
    std::atomic<uint32_t> m_ulAnswerPendingId;
    enum { ANSWER_DEFERRED = -2 };
    void RunPendingAnswer();

    // The mission the last 1006 failed and its request id, for the 1009 that may follow it
    // (socket thread only).
    CZVDBMission m_failed;
    uint32_t m_ulFailedRequest;
    void RestartChanged(uint32_t requestId);

    std::mutex m_postGuard;  // not an engine lock: guards only the list of messages to post
    std::vector<Post> m_posts;
};

#endif
