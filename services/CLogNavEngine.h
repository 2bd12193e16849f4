// CLogNavEngine: uploads the two log files that the separately installed navigation module writes
// into "pnav/log/" on the storage card, and the navigation module's page-view log (request type 18).
//
//  - the function record "navfunrec.dat" is renamed to "navfunrec.tmp" and sent as a GET of
//    "/net.gif" (at most 116 bytes, as little-endian 32-bit words, product "nav");
//  - the track record "navtrackrec.dat" (int32 valid length, int32 record count, records) has its
//    valid part copied to "userdata_temp.dat", which is renamed to a file named after the time and
//    the device ("%04d%02d%02d%02d%02d%02d_IMEI_1.dat") and POSTed as the multipart field
//    "datafile" to "/up". Status 200 makes it "navtrackrec.tmp"; any other status deletes it. A
//    track file that was named but not yet answered stays pending and is tried before a new one.
// Timer 1009 every 600000 ms runs the function log, then (or on its answer) the track log.
//
// What it keeps safe:
//  - in the track file name every IMEI character other than an ASCII letter or digit becomes "_",
//    so no IMEI ("/", "..") moves the file out of the log folder; real IMEIs stay as they are;
//  - "userdata_temp.dat" is flushed and synced before its rename, so a crash never leaves a
//    half-written track file under the name that is uploaded;
//  - a track length beyond the bytes the record holds is an inconsistent record (deleted), never a
//    copy of bytes that the file did not have;
//  - a function log is confirmed only by a 2xx answer; a function log or track file that the
//    client refused to queue stays pending instead of being deleted, and a newer function record
//    is never renamed over an unsent one.
//
// All work runs on the thread that delivers engine and UI messages; no lock. The navigation module
// writes the ".dat" files from its own process; they are renamed or deleted before they are read
// in full.
#ifndef SERVICES_CLOGNAVENGINE_H
#define SERVICES_CLOGNAVENGINE_H

#include <stdint.h>

#include "CHttpClient.h"
#include "CVFile.h"
#include "CVString.h"

// The installed navigation module's version, from its owner (the module's update checker).
typedef CVString (*PFN_MODULE_VERSION)(void* owner);

class CLogNavEngine {
public:
    enum {
        FUNCTION_RECORD_BYTES = 116,
        TRACK_RECORD_MAX = 3072,
        ANSWER_BYTES = 500,
        TIMER_ID = 1009,
        TIMER_PERIOD = 600000,
        UI_NAV_LOG = 4117
    };
    enum { SEND_FUNCTION = 0, SEND_TRACK = 1, SEND_IDLE = 2 };

    // The log folder is the storage card folder (with its trailing "/") + "pnav/log/"; an empty
    // storage card means the device's (the device information record's, else the OS layer's).
    explicit CLogNavEngine(const CVString& storageCard = CVString());
    ~CLogNavEngine();
    CLogNavEngine(const CLogNavEngine&) = delete;
    CLogNavEngine& operator=(const CLogNavEngine&) = delete;

    // One connection, blocks of 20480, relay form, request type 18, the answer buffer, gzip, timer
    // 1009 on the engine window of the global record (when there is one). 1.
    int Init();
    // Deletes "navfunrec.tmp" and the pending track file. 1.
    int UnInit();

    // 1 when a request was queued.
    int SendUserLogData();
    int SendUDCLogData();
    // GET of the page-view log with the installed module's version; the GET's result.
    int UpLoadPVLog();
    // UI message 4117: wParam 0 the page-view log, 1 the function log or else the track log.
    int OnUICommand(unsigned int wParam);
    int MsgProc(unsigned int message, unsigned int wParam, int32_t lParam);

    void SetModuleVersionSource(PFN_MODULE_VERSION source, void* owner);
    // The owner's way to the notifications (event callback) of the client.
    CHttpClient& Client() { return m_client; }
    const CVString& GetLogFolder() const { return m_strFolder; }
    const CVString& GetPendingTrackFile() const { return m_strPending; }
    int GetSendState() const { return m_nSendState; }
    // The id of the last request made (ids grow before each request).
    uint32_t GetLastRequestId() const { return m_nReqId; }

private:
    CVString Path(const char* name) const;
    int UpLoadLog(const CVString& path);
    int UpLoadLog(uint32_t* words, int count, const char* product);
    int UpLoadUDCLog(const CVString& path);
    int WriteRecord2File(const CVString& tempPath);
    CVString NewTrackFileName() const;
    void ResetUserLogData();
    void ResetUDCLogData();
    void ForgetPending(int removeFile);

    unsigned char m_aFunction[FUNCTION_RECORD_BYTES];
    CHttpClient m_client;
    uint32_t m_nReqId;
    char m_aAnswer[ANSWER_BYTES];
    unsigned m_nReceived;
    int m_nSendState;
    CVString m_strPending;
    CVString m_strFolder;
    int32_t m_nTrackLength;
    int32_t m_nTrackCount;
    CVFile m_file;
    PFN_MODULE_VERSION m_pfnVersion;
    void* m_pVersionOwner;
};

#endif
