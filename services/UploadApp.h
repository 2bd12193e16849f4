// UploadApp: the position uploader. It drains its queue in batches of about 2048 units through its
// requester and turns a driving speed into an upload period. Nothing in the engine feeds the queue
// or starts the uploader: the location source carries one, idle.
//
// Runs on the owner's thread; no lock.
#ifndef SERVICES_UPLOADAPP_H
#define SERVICES_UPLOADAPP_H

#include <stdint.h>

#include "CLocationHttp.h"
#include "CVArray.h"
#include "CVString.h"

class CCacheQueue;

class UploadApp {
public:
    enum { BATCH_UNITS = 2048 };

    UploadApp();
    ~UploadApp();

    // Keeps the queue and sets the requester up for request type 5.
    int Init(CCacheQueue* queue);
    // -1 while busy or when the POST fails, 0 otherwise (also for an empty queue).
    int HttpPostFun();
    // HttpPostFun when the device information's connection flag is 1. 0.
    int uploadInfo();
    // 1100, 1004 to 1006 and 1120 end the batch in flight. 0.
    int NetMsgProc(unsigned int message, unsigned int wParam, int32_t lParam);
    // Upload period in ms for a speed in km/h.
    static int TimeControl(float speed);
    int PositonInfoList() { return 0; }
    CLocationHttp& GetRequester() { return m_http; }
    int IsBusy() const { return m_bBusy; }

private:
    CVString m_strReserved;
    CVArray<CVString, CVString&> m_batch;
    int32_t m_bBusy;
    int32_t m_nReserved;
    CLocationHttp m_http;
    CCacheQueue* m_pQueue;
};

#endif
