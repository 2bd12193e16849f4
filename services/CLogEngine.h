// CLogEngine: the usage log. It counts how often each of 250 numbered events happens and how much
// network traffic each ten-minute slot of the day used (slot = hour x 6 + minute / 10), and every
// five minutes (timer 1002) sends the counters, then the slots, to the log service as GETs of
// "/net.gif" (request type 4).
//
// Send state: 2 idle -> 0 usage log in flight -> 1 traffic log in flight -> 2. Each tick adds the
// map data engine's three request counters to events 173 to 175 and the traffic growth since the
// previous tick to the current slot, then sends.
//
// What it keeps safe:
//  - a tick adds its traffic to the slot; every slot gets two ticks, and a slot that kept only the
//    later one lost half of its traffic;
//  - counters and slots are cleared only by an answer that confirms them: a completed request with
//    an HTTP status outside 2xx confirms nothing, so its data stays and goes out again later.
//
// Counting, ticks and answers all run on the thread that delivers engine messages; no lock.
#ifndef SERVICES_CLOGENGINE_H
#define SERVICES_CLOGENGINE_H

#include <stdint.h>

#include "CHttpClient.h"
#include "VTime.h"

enum ELOGSTATUS : unsigned char {
    E_LOG_STATUS_NONE = 0
};

class CLogEngine {
public:
    enum {
        EVENT_COUNT = 250,
        SLOT_COUNT = 144,
        TIMER_ID = 1002,
        TIMER_PERIOD = 300000,
        EVENT_COMPASS_TO_2D = 148,
        EVENT_OFFLINE_REQUESTS = 173,
        EVENT_ONLINE_REQUESTS = 174,
        EVENT_CACHE_REQUESTS = 175
    };
    enum { SEND_USAGE = 0, SEND_TRAFFIC = 1, SEND_IDLE = 2 };

    CLogEngine();
    ~CLogEngine();
    CLogEngine(const CLogEngine&) = delete;
    CLogEngine& operator=(const CLogEngine&) = delete;

    // One connection, blocks of 20480, relay form, request type 4, gzip, timer 1002 on the engine
    // window of the global record (when there is one). 1.
    int Init();
    int UnInit();

    // Events above 249 (and below 0) are ignored.
    void AddUserLogObj(int event);
    void AddUserLogObj(int event, uint32_t n);
    void SetUserLogObjStatus(int event, uint32_t value);
    void SetUserLogStatus(ELOGSTATUS status) { m_cStatus = status; }
    ELOGSTATUS GetUserLogStatus() const { return m_cStatus; }
    int GetHttpResStatus() { return m_client.GetResStatus(); }
    // Stores value in the slot of the time (replacing it) and marks the slots changed.
    void SetFlaxLogData(const tagCVTime& time, uint32_t value);

    // GET of the log URL of the values (kind 0 counters, 1 slots); the GET's result, 0 without URL.
    int UpLoadLog(uint32_t* values, int count, int kind);
    int SendUserLogData();
    int SendFlaxLogData();
    void ResetUserLogData();
    void ResetFlaxLog();

    // Timer 1002, notifications of request type 4 and 1120. 0.
    int MsgProc(unsigned int message, unsigned int wParam, int32_t lParam);

    // The owner's way to the notifications (event callback) of the client.
    CHttpClient& Client() { return m_client; }
    int GetSendState() const { return m_cSendState; }
    // The id of the last request made (ids grow after each request).
    uint32_t GetLastRequestId() const { return m_nReqId - 1; }
    uint32_t GetCounter(int event) const { return event >= 0 && event < EVENT_COUNT ? m_aCounters[event] : 0; }
    uint32_t GetSlot(int slot) const { return slot >= 0 && slot < SLOT_COUNT ? m_aSlots[slot] : 0; }

private:
    void Tick();
    int Answered();
    static int SlotOf(const tagCVTime& time);

    ELOGSTATUS m_cStatus;
    uint32_t m_aCounters[EVENT_COUNT];
    uint32_t m_aSlots[SLOT_COUNT];
    int m_bCountersChanged;
    int m_bSlotsChanged;
    uint32_t m_nLastTotal;
    int m_nReserved;
    CHttpClient m_client;
    uint32_t m_nReqId;
    unsigned char m_cSendState;
};

#endif
