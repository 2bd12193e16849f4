// CVersionUpdate: the application's update check and package download; CNavVersionUpdate: the
// same for the separately installed navigation module. A check asks the update service for the
// newest version; a download fetches the package in numbered parts ("%d.pkg" after the answer's
// file prefix), appends them to one file in the module folder and checks its MD5 digest. Outcomes
// and progress go straight to Java through JNI_callBackProc (messages 2004-2006 or 2007-2009 by
// the answer's "force", and 2000 for failures); the global manager's words say that a newer
// version is known (m_nNewVersionKnown) and that an answer was parsed (m_nVersionParsed).
//
// Threads: every call runs on the thread that delivers engine messages and JNI actions; the
// client's socket thread only fills the receive buffer and sends the notifications. No engine lock
// is held when calling Java.
//
// Behaviour kept safe where a plain reading would stall or trust too much:
//  - a part whose request fails (1004-1006, 102) or is answered with an error status (never
//    appended to the package), or that comes without a usable size three times
//    (the last part too), is reported as 2000 (download stage, 2) and the next
//    DownLoadVersionUpFile asks that part again rather than leaving the download stuck silently;
//  - an answer whose file prefix is not on the update service's origin is unusable (2000 (check
//    stage, 3)): nothing is downloaded from elsewhere;
//  - a progress of exactly 100% is shown as at most 90% of that part until the part completes;
//  - once the last part is in, or without a usable answer, DownLoadVersionUpFile asks nothing
//    (starting over would delete the finished package).
#ifndef USERDATA_CVERSIONUPDATE_H
#define USERDATA_CVERSIONUPDATE_H

#include <stdint.h>

#include "CHttpClient.h"
#include "CVString.h"
#include "ResultRecords.h"

class CVersionUpdate {
public:
    enum { BUFFER_BYTES = 307200, SIZE_TRIES = 3 };

    CVersionUpdate();
    virtual ~CVersionUpdate();
    CVersionUpdate(const CVersionUpdate&) = delete;
    CVersionUpdate& operator=(const CVersionUpdate&) = delete;

    virtual int NewVersionCheck();
    int DownLoadVersionUpFile();
    int MsgProc(unsigned int message, unsigned int wParam, uint32_t lParam);
    int Cancel();
    virtual int IsNewVersion();
    int Checkfile_MD5();
    int InitInternal();
    int UnInitInternal();
    void GetNetWorkResponse(tag_NewVerinfo& answer, int& part, float& progress) const;

    CHttpClient& Client() { return m_client; }
    const CVString& PackagePath() const { return m_strPackage; }
    uint32_t GetRequestId() const { return m_nRequestId; }

protected:
    // The variant: request type, stages, first callback message, package file name.
    CVersionUpdate(EN_HTTP_REQ_TYPE type, int checkStage, int downloadStage, int firstMessage, const char* file);
    virtual int GetCheckUrl(CVString& url);
    // 1 when the answer's version a.b.c is above base (unsigned comparison).
    int IsAbove(const uint32_t base[3]);
    static void SplitVersion(const CVString& text, uint32_t out[3]);

private:
    int Download(int checkComplete);
    void PharseVersionCheckData();
    void PostUpdateUIMessage(int code);
    void PartFailed();
    int FilePrefixUsable() const;

    CVString m_strPackage;
    CHttpClient m_client;
    char* m_pBuffer;
    unsigned m_nReceived;
    int16_t m_nStage;
    uint32_t m_nRequestId;
    tag_NewVerinfo m_answer;
    int32_t m_nPartIndex;
    float m_fProgress;
    float m_fLastProgress;
    int m_nSizeTries;

    const EN_HTTP_REQ_TYPE m_eType;
    const int m_nCheckStage;
    const int m_nDownloadStage;
    const int m_nFirstMessage;
    const char* const m_szFile;
};

class CNavVersionUpdate : public CVersionUpdate {
public:
    CNavVersionUpdate();
    int NewVersionCheck() override;
    int IsNewVersion() override;
    // The installed module's version, from the utility action that passes it.
    void SetInstalledVersion(const CVString& version)
    {
        m_strInstalled = version;
        m_nVersionKnown = 1;
    }

protected:
    int GetCheckUrl(CVString& url) override;

private:
    int m_nVersionKnown;
    CVString m_strInstalled;
};

#endif
