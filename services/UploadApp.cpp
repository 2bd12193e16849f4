/*
 * Moves queued position texts into one batch and posts it when the requester is free. Init has to
 * supply the queue first; without it HttpPostFun returns 0 and posts nothing.
 */
#include "UploadApp.h"

#include "CCacheQueue.h"
#include "CSysInfo.h"
#include "CVMainGlobalMan.h"
#include "VNumeric.h"

UploadApp::UploadApp() : m_bBusy(0), m_nReserved(0), m_pQueue(nullptr) {}

UploadApp::~UploadApp() {}

int UploadApp::Init(CCacheQueue* queue)
{
    m_pQueue = queue;
    return m_http.Init(E_HTTP_REQ_LOCATION2, queue);
}

int UploadApp::HttpPostFun()
{
    if (m_http.GetHttpClient().IsBusy(nullptr))
        return -1;
    if (!m_pQueue)
        return 0;
    m_batch.RemoveAll();
    int units = 0;
    // The limit is tested before each pop, so the text that crosses it still goes in: 2000 units
    // plus a 100-unit text make 2100.
    while (m_pQueue->size() != 0 && units < BATCH_UNITS) {
        CVString text = m_pQueue->pop();
        units += text.GetLength();
        m_batch.Add(text);
    }
    if (m_batch.GetSize() == 0)
        return 0;
    return m_http.UpLoadPos(m_batch, 0) ? 0 : -1;
}

int UploadApp::uploadInfo()
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pSysInfo && g->m_pSysInfo->m_cNetState.load() == 1)
        HttpPostFun();
    return 0;
}

int UploadApp::NetMsgProc(unsigned int message, unsigned int, int32_t)
{
    if (message == 1100 || (message >= 1004 && message <= 1006) || message == 1120)
        m_bBusy = 0;
    return 0;
}

int UploadApp::TimeControl(float speed)
{
    double period;
    // Zero and negative speeds end here, which keeps zero out of the divisions below; 30 km/h
    // gives 720000 / 30 = 24000 ms.
    if (speed - 0.00001f < 0.0001f)
        period = 120000;
    else if (speed < 20)
        period = 360000.0f / speed;
    else if (speed < 40)
        period = 720000.0f / speed;
    else if (speed < 100)
        period = 1800000.0f / speed;
    else if (speed < 200)
        period = 3600000.0f / speed;
    else
        period = 60000;
    return VTruncToInt32(period);
}
