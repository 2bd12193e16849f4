// CSyncCloudDataHttp: the HTTP side of the favourites' cloud synchronisation (request type 19):
// the synchronisation, upload and version requests to the account service (SVC_ACCOUNT of the
// service-address table) and the reading of their answers into records.
//
// Threads: requests are made and answers read on the Java caller's thread; the client's socket
// thread only fills the client's buffer and sends the notifications, which the facade handles.
//
// Behaviour kept safe: every count of an answer is bounded by the entries actually present; the
// account cookie goes only into the form field "zquss" and is never logged; a body that cannot be
// read, converted or parsed gives no record and changes nothing.
#ifndef USERDATA_CSYNCCLOUDDATAHTTP_H
#define USERDATA_CSYNCCLOUDDATAHTTP_H

#include <stdint.h>

#include "CHttpClient.h"
#include "CVArray.h"
#include "CVString.h"

struct tagSyncData {
    int32_t id;
    int32_t reserved;
    int32_t type;    // 0 place, 1 route
    int32_t action;  // 0 add, 1 modify, 2 delete
    CVString text;   // the entry's "data" object as JSON text, or empty
};

struct tagSyncBlock {
    int32_t data_version = 0;
    int32_t size = 0;
    CVArray<tagSyncData, tagSyncData&> entries;
};

struct tagSyncCloudRst {
    int32_t need_set_cookie = 0;
    CVString zquss;
    tagSyncBlock upload;
    tagSyncBlock download;
};

struct tagSyncVersionRst {
    int32_t status = 0;
    CVString text;
    int32_t data_size = 0;
    int32_t data_version = 0;
};

class CSyncCloudDataHttp {
public:
    enum { KIND_VERSION = 516, KIND_SYNC = 517, KIND_UPLOAD = 518 };
    enum { STATUS_OK = 0, STATUS_BAD = 3, STATUS_SEVEN = 7, STATUS_UNREADABLE = 102 };

    CSyncCloudDataHttp();
    ~CSyncCloudDataHttp();

    int Init();
    int UnInit();
    int SyncCloudData(const CVString& cookie, const CVString& postData, const CVString& localDataVersion,
                      const CVString& type, uint32_t requestId);
    int UploadCloudData(const CVString& cookie, const CVString& postData, uint32_t requestId);
    int SyncCloudDataVersion(uint32_t requestId);
    int CancelSyncData();
    // Reads the answer of the kind under way. status: 0 read; 102 no body or not convertible;
    // 3 not JSON, a status other than 0/3/7, or a missing block; 7 or 3 as the service answered.
    // Returns the synchronisation or version record (owned here), or null.
    void* ParseCloudRst(int kind, int& status);
    int GetSyncDataRst(int&) { return 1; }
    // The "status" member of the last answer read, -1 when it had no JSON object.
    int LastServiceStatus() const { return m_nAnswered; }

    CHttpClient& Client() { return m_client; }

private:
    int ReadBody(char*& gbk, int& n);

    CHttpClient m_client;
    tagSyncVersionRst m_version;
    int32_t m_uploadResult;
    int m_nAnswered = -1;
    tagSyncCloudRst m_sync;
};

#endif
