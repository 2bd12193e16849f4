// CZVIDDataset: the real-time traffic data set: the mission queue shared by tile and event requests,
// the one-socket HTTP client, the tile stores (CZVIDDataTMP), the event lists (CZVIDDataEVT), the
// label cache (10 entities) and the tile cache (1 entity).
//
// A tile request empties the queue (a newer view wins over pending requests) and goes first; event
// requests join at the tail. When the traffic layer was switched on (g_bItsSwitchToShow), the next
// tile request whose first tile lies in a city with traffic statistics carries "&stat=1&c=C" once.
//
// Threads and locks, in this order: the data-set lock (the loader thread's queries through the
// facade, and the clean command of the Java caller's thread, which empties the tile cache), the
// request lock (current mission, request id, repeat flag, receive buffer, tile package), a store
// lock, the blob cache's lock. The loader thread waits for the request lock only to start a tile
// request; the socket thread (MsgProc, RstProc, Request()) and 1100 from the Java caller's thread
// only try it once, so a busy lock drops that notification. Nothing is posted or sent while a
// lock that a callee needs is held.
//
// Behaviour kept safe where a plain reading would not:
//  - one sender at a time: the loader and the socket thread both start missions and the request lock
//    is let go before the send, so a start that meets a send in progress leaves it to that sender,
//    which looks at the queue again when its send returns; the receive buffer is reset under the lock;
//  - the receive buffer is bounded (MAX_ANSWER_BYTES); a longer answer is dropped;
//  - posts made under the request lock (new traffic data, new event lists) reach the application
//    after the lock is let go (CVPostLater).
#ifndef MAPDATA_CZVIDDATASET_H
#define MAPDATA_CZVIDDATASET_H

#include <stdint.h>

#include <atomic>

#include "CHttpClient.h"
#include "CVMutex.h"
#include "CVString.h"
#include "CZVDBBuffer.h"
#include "CZVDBEntiy.h"
#include "CZVDBMission.h"
#include "CZVDBMissionQueue.h"
#include "CZVIDDataEVT.h"
#include "CZVIDDataTMP.h"
#include "CZVObjectCache.h"

class CZVDEDataCfg;

class CZVIDDataset {
public:
    enum { MAX_ANSWER_BYTES = 8 * 1024 * 1024 };

    CZVIDDataset();
    virtual ~CZVIDDataset();
    CZVIDDataset(const CZVIDDataset&) = delete;
    CZVIDDataset& operator=(const CZVIDDataset&) = delete;

    int Init(const CVString& cfgFolder, const CVString& vmpFolder, const CVString& tmpFolder,
             const CVString& previousTmpFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, int labelCapacity,
             int tileCapacity, int memoryEntries, int fileEntries, int byteLimit);
    void Release();

    // Loader thread, under the data-set lock. Owned by the tile / label cache.
    CZVDBEntiy* QueryBacks(const CZVDBID* tile);
    CZVDBEntiy* QueryLable(const CZVDBID* key);
    // The tile request (loader thread); 1 when queued and tried.
    int Request(CZVDBID** tiles, int count);
    // Sends the next mission when the client is idle; 1 when sent.
    int Request();
    int Repeated();
    int RstProc(unsigned int code, unsigned int wParam, uint32_t requestId);
    // Socket thread (and 1100 on the Java caller's thread); always -1, -1 too for a type other than 16.
    int MsgProc(int type, unsigned int code, unsigned int wParam, uint32_t lParam);
    int OnCommand(int action, void* in, void** out);
    // Queues an event mission at the tail and tries to send.
    int RequestEvents(int cityId, const CVString& eventTime);

    CVMutex& GetLock() { return m_lock; }
    CZVIDDataTMP& GetTMP() { return m_tmp; }
    CZVIDDataEVT& GetEVT() { return m_evt; }
    CZVDBMissionQueue& GetQueue() { return m_queue; }
    CHttpClient& GetHttpClient() { return m_http; }
    uint32_t GetRequestId();

private:
    CZVDEDataCfg* m_pCfg;
    CZVDBBuffer* m_pBuffer;
    CZVDBMissionQueue m_queue;
    CVMutex m_requestLock;
    CHttpClient m_http;
    // Written under the request lock, read without it (GetRequestId).
    std::atomic<uint32_t> m_ulRequestId;
    CZVDBMission m_mission;
    int m_bRepeated;
    int m_bSending;  // a mission is being sent (the request lock is not held then)
    CZVDBBuffer m_receive;
    CZVIDDataEVT m_evt;
    CZVIDDataTMP m_tmp;
    CZVIDCache m_labels;
    CZVIDCache m_tiles;
    CVMutex m_lock;
};

#endif
