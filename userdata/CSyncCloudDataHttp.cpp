/*
 * Builds the account service's requests and turns their answers into records. Each request first
 * passes through CancelSyncData, because one client and its form fields serve them all; the caller
 * then waits for the client's notification and calls ParseCloudRst with the kind it asked for.
 * That runs ReadBody for the converted text, cJSON for the tree and ReadBlock for the entry lists.
 * Records are members of the object, so a returned pointer is borrowed and the next answer of that
 * kind overwrites it.
 */
#include "CSyncCloudDataHttp.h"

#include <string.h>

#include "CUrlTranslater.h"
#include "CVCMMap.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "ServiceAddress.h"
#include "cJSON.h"

namespace {

CVString AccountUrl(const char* path, int withSuffix)
{
    CVString url = GetServiceAddress(SVC_ACCOUNT);
    url += path;
    if (withSuffix) {
        url += "?";
        CVMainGlobalMan* g = GetGlobalMan();
        CVString suffix;
        if (g && g->m_pUrlTranslater && g->m_pUrlTranslater->GetPhoneInfoUrl(suffix, 1))
            url += suffix;
    }
    return url;
}

// A missing member, one of another type and a real 0 all read as 0. An answer without "status"
// therefore goes on as status 0 and is judged by its blocks.
int Number(cJSON* obj, const char* name)
{
    cJSON* item = cJSON_GetObjectItem(obj, name);
    return item && item->type == cJSON_Number ? item->valueint : 0;
}

// Converts in two passes: the first, without a buffer, gives the number of units, the second
// writes them into the string's own buffer. Null or empty text gives an empty string.
CVString FromGbk(const char* text)
{
    CVString out;
    int n = text ? (int)strlen(text) : 0;
    if (n <= 0)
        return out;
    int units = VUtil_MultiByteToWideChar(0, text, n, nullptr, 0);
    if (units <= 0)
        return out;
    unsigned short* buf = out.GetBufferSetLength(units);
    if (buf)
        VUtil_MultiByteToWideChar(0, text, n, buf, units);
    return out;
}

CVString Printed(cJSON* item)
{
    char* text = cJSON_Print(item);
    CVString out = FromGbk(text);
    CVMem::Deallocate(text);
    return out;
}

// A block's entries; 0 when "data" is missing, not an array or holds a non-object.
int ReadBlock(cJSON* block, tagSyncBlock& out, int download)
{
    out.data_version = Number(block, "data_version");
    // Kept as the service sent it but not used as a bound: a "size" of 50 with three array
    // elements still gives at most three entries.
    out.size = Number(block, "size");
    out.entries.RemoveAll();
    cJSON* data = cJSON_GetObjectItem(block, "data");
    if (!data || data->type != cJSON_Array)
        return 0;
    int n = cJSON_GetArraySize(data);
    for (int i = 0; i < n; ++i) {
        cJSON* e = cJSON_GetArrayItem(data, i);
        if (!e || e->type != cJSON_Object)
            return 0;
        tagSyncData entry;
        entry.id = Number(e, "id");
        entry.reserved = 0;
        entry.type = Number(e, "type");
        entry.action = Number(e, "action");
        cJSON* body = cJSON_GetObjectItem(e, "data");
        int hasBody = body && body->type == cJSON_Object;
        // A downloaded add or modify without a body has nothing to apply and is dropped; a delete
        // stays, with empty text. Upload entries are not dropped here, because CUserFavMan::Merge
        // pairs them with the sent items by position, and a gap would give later items the wrong
        // ids.
        if (download && (entry.action == 0 || entry.action == 1) && !hasBody)
            continue;
        if (hasBody && (download || entry.action == 1))
            entry.text = Printed(body);
        out.entries.Add(entry);
    }
    return 1;
}

}  // namespace

CSyncCloudDataHttp::CSyncCloudDataHttp() : m_uploadResult(0) {}

CSyncCloudDataHttp::~CSyncCloudDataHttp() { UnInit(); }

int CSyncCloudDataHttp::Init()
{
    m_client.Init(1, 20480, 1);
    m_client.SetRequestType(E_HTTP_REQ_FAVSYNC);
    m_client.SetUseGzip(1);
    return 1;
}

int CSyncCloudDataHttp::UnInit()
{
    m_client.CancelRequest(nullptr);
    m_client.UnInit();
    return 1;
}

int CSyncCloudDataHttp::CancelSyncData()
{
    // Without this the fields of the previous request would be posted again beside the new ones.
    m_client.ClearPostParam();
    m_client.ClearPostData();
    m_client.CancelRequest(nullptr);
    return 1;
}

int CSyncCloudDataHttp::SyncCloudData(const CVString& cookie, const CVString& postData, const CVString& localDataVersion,
                                      const CVString& type, uint32_t requestId)
{
    CancelSyncData();
    m_client.AddPostParam(CVString("zquss"), cookie);
    m_client.AddPostParam(CVString("post_data"), postData);
    m_client.AddPostParam(CVString("local_data_version"), localDataVersion);
    m_client.AddPostParam(CVString("type"), type);
    CVString url = AccountUrl("/user/sync", 1);
    return m_client.RequestPost(url, requestId);
}

int CSyncCloudDataHttp::UploadCloudData(const CVString& cookie, const CVString& postData, uint32_t requestId)
{
    CancelSyncData();
    m_client.AddPostParam(CVString("zquss"), cookie);
    m_client.AddPostParam(CVString("post_data"), postData);
    CVString url = AccountUrl("/user/upload", 1);
    return m_client.RequestPost(url, requestId);
}

// A plain GET that carries neither the cookie nor the phone suffix.
int CSyncCloudDataHttp::SyncCloudDataVersion(uint32_t requestId)
{
    CancelSyncData();
    CVString url = AccountUrl("/user/get_sync_status", 0);
    return m_client.RequestGet(url, requestId, 1);
}

// On success gbk is a zero-terminated block the caller releases with CVMem::Deallocate, and n is
// its length without the zero.
int CSyncCloudDataHttp::ReadBody(char*& gbk, int& n)
{
    gbk = nullptr;
    n = m_client.GetValidDataSize();
    if (n <= 0)
        return 0;
    char* raw = (char*)CVMem::Allocate((size_t)n + 1);
    if (!raw)
        return 0;
    int got = m_client.ReadData((unsigned char*)raw, n);
    if (got <= 0) {
        CVMem::Deallocate(raw);
        return 0;
    }
    // Closed at what was really read, which may be less than n; the extra byte allocated above
    // leaves room when it is all of n.
    raw[got] = 0;
    int size = 0;
    char* counted = Utf8ToAnsic(raw, got, size);
    CVMem::Deallocate(raw);
    if (!counted)
        return 0;
    // The converted text has its own release call, VFreeCounted, so it is copied into a CVMem
    // block. The size counts the closing zero: 10 characters give size 11 and n 10.
    gbk = (char*)CVMem::Allocate((size_t)size);
    if (gbk)
        memcpy(gbk, counted, (size_t)size);
    VFreeCounted(counted);
    n = size - 1;
    return gbk ? 1 : 0;
}

void* CSyncCloudDataHttp::ParseCloudRst(int kind, int& status)
{
    char* text = nullptr;
    int n = 0;
    // Reset first, so that an early return leaves -1 and LastServiceStatus does not report the
    // previous answer's status.
    m_nAnswered = -1;
    if (!ReadBody(text, n)) {
        status = STATUS_UNREADABLE;
        return nullptr;
    }
    cJSON* root = cJSON_Parse(text);
    CVMem::Deallocate(text);
    if (!root || root->type != cJSON_Object) {
        cJSON_Delete(root);
        status = STATUS_BAD;
        return nullptr;
    }
    int answered = Number(root, "status");
    // Kept before it is mapped: an answered 5 comes out as STATUS_BAD (3), but LastServiceStatus
    // still says 5, which lets MsgProc tell it from a 3 the service sent.
    m_nAnswered = answered;
    void* record = nullptr;
    if (answered == STATUS_SEVEN || answered == STATUS_BAD) {
        status = answered;
    } else if (answered != 0) {
        status = STATUS_BAD;
    } else if (kind == KIND_SYNC) {
        status = STATUS_OK;
        // m_sync is reused from answer to answer; without clearing, an answer with no "cookie"
        // would hand out the last one again.
        m_sync.need_set_cookie = 0;
        m_sync.zquss.Empty();
        cJSON* cookie = cJSON_GetObjectItem(root, "cookie");
        if (cookie && cookie->type == cJSON_Object) {
            m_sync.need_set_cookie = Number(cookie, "need_set_cookie");
            cJSON* z = cJSON_GetObjectItem(cookie, "zquss");
            if (z && z->type == cJSON_String && z->valuestring)
                m_sync.zquss = FromGbk(z->valuestring);
        }
        // A missing block gives STATUS_BAD. Blocks that are there but whose entries cannot be read
        // leave the status at 0 with a null record, so callers must test the record too.
        cJSON* down = cJSON_GetObjectItem(root, "download");
        cJSON* up = cJSON_GetObjectItem(root, "upload");
        if (!down || down->type != cJSON_Object || !up || up->type != cJSON_Object)
            status = STATUS_BAD;
        else if (ReadBlock(up, m_sync.upload, 0) && ReadBlock(down, m_sync.download, 1))
            record = &m_sync;
    } else if (kind == KIND_VERSION) {
        status = STATUS_OK;
        m_version.status = 0;
        m_version.data_size = Number(root, "data_size");
        m_version.data_version = Number(root, "data_version");
        record = &m_version;
    } else {
        // An upload answer ends here: success is the status alone, with no record.
        status = STATUS_OK;
    }
    cJSON_Delete(root);
    return record;
}
