/*
 * Uploads the navigation module's function and track records one after the other through a single
 * HTTP client. A timer tick offers the function record first and turns to the track record only
 * when no function request was queued; the completion of a function upload also starts the track
 * upload. Because one client serves both, m_nSendState records which upload a notification belongs
 * to, and MsgProc uses it to decide which files to confirm. Init must run before any send, since
 * it hands the client its answer buffer and starts the timer.
 */
#include "CLogNavEngine.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "CSysInfo.h"
#include "CSysOSAPI.h"
#include "CUrlTranslater.h"
#include "CUserFile.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "VTime.h"

namespace {

// Null when there is no global record or it holds no device information, so callers test the
// result before using it.
CSysInfo* DeviceInfo()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pSysInfo : nullptr;
}

CUrlTranslater* Urls()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pUrlTranslater : nullptr;
}

int32_t GetI32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never
    // shifts into the sign bit of an int. The bytes 2C 01 00 00 give 300.
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

bool IsAsciiAlnum(unsigned short c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// The state has to start as SEND_IDLE explicitly: zero is SEND_FUNCTION, and a zeroed state would
// make the first completion look like an answer to a function upload.
CLogNavEngine::CLogNavEngine(const CVString& storageCard)
    : m_nReqId(0), m_nReceived(0), m_nSendState(SEND_IDLE), m_nTrackLength(0), m_nTrackCount(0),
      m_pfnVersion(nullptr), m_pVersionOwner(nullptr)
{
    memset(m_aFunction, 0, sizeof(m_aFunction));
    memset(m_aAnswer, 0, sizeof(m_aAnswer));
    m_strFolder = storageCard;
    if (m_strFolder.IsEmpty()) {
        CSysInfo* info = DeviceInfo();
        m_strFolder = info && !info->m_strSDCardPath.IsEmpty() ? info->m_strSDCardPath : CSysOSAPI::GetSDCardPath();
    }
    m_strFolder += "pnav/log/";
}

CLogNavEngine::~CLogNavEngine()
{
    // The client was given pointers to m_aAnswer and m_nReceived, so the request is cancelled
    // before those members go away with the object.
    m_client.CancelRequest(nullptr);
    m_client.UnInit();
}

CVString CLogNavEngine::Path(const char* name) const { return m_strFolder + name; }

int CLogNavEngine::Init()
{
    m_client.Init(1, 20480, 1);
    m_client.SetRequestType(E_HTTP_REQ_NAVLOG);
    m_client.RegsiterBuffer(m_aAnswer, &m_nReceived, ANSWER_BYTES);
    m_client.SetUseGzip(1);
    CVMainGlobalMan* g = GetGlobalMan();
    // Without an engine window no timer runs and Init still returns 1; uploads then start only
    // through OnUICommand or direct calls.
    if (g && g->m_pVWnd)
        g->m_pVWnd->SetTimer(TIMER_ID, TIMER_PERIOD);
    return 1;
}

int CLogNavEngine::UnInit()
{
    CVFile::Remove(Path("navfunrec.tmp"));
    ForgetPending(1);
    return 1;
}

void CLogNavEngine::SetModuleVersionSource(PFN_MODULE_VERSION source, void* owner)
{
    m_pfnVersion = source;
    m_pVersionOwner = owner;
}

// Pass 0 when the file has already been renamed or was never created, so that only the name is
// dropped.
void CLogNavEngine::ForgetPending(int removeFile)
{
    if (removeFile && !m_strPending.IsEmpty())
        CVFile::Remove(m_strPending);
    m_strPending.Empty();
}

int CLogNavEngine::UpLoadLog(uint32_t* words, int count, const char* product)
{
    CUrlTranslater* urls = Urls();
    CVString url, model(product);
    if (!urls || !urls->GetLogUrl(url, words, count, 0, &model))
        return 0;
    // The id grows only once a URL exists, so a failed URL build uses up no id.
    ++m_nReqId;
    return m_client.RequestGet(url, m_nReqId, 0);
}

// Returns 0 in three different situations: the file cannot be opened, it is malformed and has been
// deleted, or the client refused the request and the file is kept. SendUserLogData tells them
// apart by looking for the file afterwards.
int CLogNavEngine::UpLoadLog(const CVString& path)
{
    CVFile file;
    if (!file.Open(path, VFILE_READ))
        return 0;
    int32_t length = file.GetLength();
    // This bound keeps both the read into m_aFunction and the words array below within their 116
    // bytes.
    if (length < 0 || length > FUNCTION_RECORD_BYTES) {
        file.Close();
        CVFile::Remove(path);
        return 0;
    }
    uint32_t got = length > 0 ? file.Read(m_aFunction, (uint32_t)length) : 0;
    file.Close();
    if (got != (uint32_t)length) {
        CVFile::Remove(path);
        return 0;
    }
    uint32_t words[FUNCTION_RECORD_BYTES / 4];
    // Bytes after the last full word are not sent: 116 bytes give 29 words, 10 bytes give 2.
    int count = length / 4;
    for (int i = 0; i < count; ++i)
        words[i] = (uint32_t)GetI32(m_aFunction + 4 * i);
    if (!UpLoadLog(words, count, "nav"))
        return 0;
    // Set only after the request was queued, so a refused upload leaves the previous state in
    // place.
    m_nSendState = SEND_FUNCTION;
    return 1;
}

int CLogNavEngine::SendUserLogData()
{
    CVString tmp = Path("navfunrec.tmp");
    if (UpLoadLog(tmp))
        return 1;
    // A record that is still there was read but could not be queued: it waits for the next tick,
    // and the newer record waits behind it rather than being renamed over it.
    CVFile waiting;
    // Opening serves as the existence test, since the 0 from UpLoadLog does not say whether the
    // file is missing, discarded or merely refused.
    if (waiting.Open(tmp, VFILE_READ)) {
        waiting.Close();
        return 0;
    }
    // The rename takes the record away from the name the navigation module writes to before it is
    // read. It fails when there is no new record, which ends the attempt.
    if (!CVFile::Rename(Path("navfunrec.dat"), tmp))
        return 0;
    return UpLoadLog(tmp);
}

CVString CLogNavEngine::NewTrackFileName() const
{
    CSysInfo* info = DeviceInfo();
    CVString imei;
    {
        // The inner block ends the hold as soon as the text has been taken, so the OS query below
        // runs outside it.
        CSysInfo::TextHold texts(info);
        imei = info ? info->m_strIMEI : CVString();
    }
    if (imei.IsEmpty())
        imei = CSysOSAPI::GetDeviceIMEI();
    // The IMEI becomes part of a path: only letters and digits may pass.
    for (int i = 0; i < imei.GetLength(); ++i) {
        if (!IsAsciiAlnum(imei[i]))
            imei.SetAt(i, '_');
    }
    tagCVTime t;
    VTime_GetCurrentTime(&t);
    char stamp[32];
    // Zero padding gives each field a fixed width, so names sort by time. The resolution is one
    // second: two names made within the same second are equal.
    snprintf(stamp, sizeof(stamp), "%04d%02d%02d%02d%02d%02d", (int)t.nYear, (int)t.nMonth, (int)t.nDay,
             (int)t.nHour, (int)t.nMinute, (int)t.nSecond);
    CVString name = m_strFolder;
    name += stamp;
    name += "_";
    name += imei;
    name += "_1.dat";
    return name;
}

// Moves the valid part of the track record into tempPath and consumes the record. The stored
// length counts from the start of the file, header included: with 1000 bytes read, a length of 648
// and a count of 5, the first 648 bytes are written, so UpLoadUDCLog finds the same header again.
int CLogNavEngine::WriteRecord2File(const CVString& tempPath)
{
    std::vector<unsigned char> work(TRACK_RECORD_MAX);
    CVString record = Path("navtrackrec.dat");
    if (!m_file.Open(record, VFILE_READWRITE))
        return 0;
    int32_t size = m_file.GetLength();
    if (size < 0 || size > TRACK_RECORD_MAX) {
        m_file.Close();
        CVFile::Remove(record);
        return 0;
    }
    uint32_t got = size > 0 ? m_file.Read(work.data(), (uint32_t)size) : 0;
    m_file.Close();
    // Fewer than 8 bytes cannot hold both header words; the zero count then fails the check below.
    m_nTrackLength = got >= 8 ? GetI32(work.data()) : 0;
    m_nTrackCount = got >= 8 ? GetI32(work.data() + 4) : 0;
    // Deleted before the header is judged, so a bad record is not picked up again on the next
    // tick.
    CVFile::Remove(record);
    if (m_nTrackCount <= 2 || m_nTrackLength < 0 || m_nTrackLength > (int32_t)got) {
        m_nTrackLength = 0;
        m_nTrackCount = 0;
        return 0;
    }
    // Written and synced in place (its own name as the temporary one): the rename that follows
    // never publishes a half-written file.
    return CUserFile::WriteAtomic(tempPath, work.data(), (size_t)m_nTrackLength, tempPath);
}

// Returns 1 when the file was queued. On 0 the file still exists only if the client refused it;
// one that fails the header checks, or for which no URL can be made, is deleted.
int CLogNavEngine::UpLoadUDCLog(const CVString& path)
{
    CVFile file;
    if (!file.Open(path, VFILE_READ))
        return 0;
    int32_t size = file.GetLength();
    int32_t length = 0, count = 0;
    // Nine bytes are the 8-byte header and at least one byte after it. For a shorter file, length
    // and count stay 0 and the range check below rejects it.
    if (size >= 9) {
        unsigned char head[8];
        if (file.Read(head, 8) == 8) {
            length = GetI32(head);
            count = GetI32(head + 4);
        }
    }
    file.Close();
    if (size <= TRACK_RECORD_MAX && length >= 1 && length <= TRACK_RECORD_MAX && count >= 1) {
        CUrlTranslater* urls = Urls();
        CVString url;
        if (urls && urls->GetPNavUDCUploadRequestUrl(url)) {
            ++m_nReqId;
            // The client is reused, so parameters and data of an earlier POST are cleared before
            // this file is attached.
            m_client.ClearPostParam();
            m_client.ClearPostData();
            m_client.AddPostFile(CVString("datafile"), path, CVString("application/octet-stream"));
            if (m_client.RequestPost(url, m_nReqId)) {
                m_nSendState = SEND_TRACK;
                return 1;
            }
            // Not queued (network switched off, no connection): the file waits for the next tick.
            return 0;
        }
    }
    // The name must go together with its file. SendUDCLogData passes m_strPending itself as path,
    // so path is empty after ForgetPending and must not be used past this point.
    if (path.Compare((const unsigned short*)m_strPending) == 0)
        ForgetPending(1);
    else
        CVFile::Remove(path);
    return 0;
}

int CLogNavEngine::SendUDCLogData()
{
    if (!m_strPending.IsEmpty() && UpLoadUDCLog(m_strPending))
        return 1;
    m_strPending = NewTrackFileName();
    CVString temp = Path("userdata_temp.dat");
    // The result is not needed: with no temporary file to move, the rename below fails and the new
    // name is dropped.
    WriteRecord2File(temp);
    if (!CVFile::Rename(temp, m_strPending)) {
        ForgetPending(0);  // no file behind the name
        return 0;
    }
    return UpLoadUDCLog(m_strPending);
}

// Leaves m_nSendState alone, so while it is SEND_IDLE the completion of this request changes no
// files. The version is empty until SetModuleVersionSource supplies a callback.
int CLogNavEngine::UpLoadPVLog()
{
    CUrlTranslater* urls = Urls();
    CVString url, model("nav");
    CVString version = m_pfnVersion ? m_pfnVersion(m_pVersionOwner) : CVString();
    if (!urls || !urls->GetPVLogUrl(url, CVString("nav"), &model, &version))
        return 0;
    ++m_nReqId;
    return m_client.RequestGet(url, m_nReqId, 0);
}

int CLogNavEngine::OnUICommand(unsigned int wParam)
{
    if (wParam == 0)
        return UpLoadPVLog();
    // The second call runs only when the first queued nothing, so one command queues at most one
    // upload.
    if (wParam == 1)
        return SendUserLogData() || SendUDCLogData();
    return 0;
}

// Removes only the renamed copy; a "navfunrec.dat" written while the upload was running stays for
// the next round.
void CLogNavEngine::ResetUserLogData()
{
    memset(m_aFunction, 0, sizeof(m_aFunction));
    CVFile::Remove(Path("navfunrec.tmp"));
}

void CLogNavEngine::ResetUDCLogData()
{
    if (m_client.GetResStatus() == 200 && !m_strPending.IsEmpty()) {
        CVString accepted = Path("navtrackrec.tmp");
        // The previously accepted copy is removed first to free the name for the new one.
        CVFile::Remove(accepted);
        CVFile::Rename(m_strPending, accepted);
        ForgetPending(0);
    } else {
        ForgetPending(1);
    }
}

int CLogNavEngine::MsgProc(unsigned int message, unsigned int wParam, int32_t lParam)
{
    (void)lParam;
    switch (message) {
    case 8:
        if (wParam == TIMER_ID && !SendUserLogData())
            SendUDCLogData();
        break;
    case HTTP_NOTIFY_COMPLETE:
        if (m_nSendState == SEND_FUNCTION) {
            int status = m_client.GetResStatus();
            // Any other status leaves "navfunrec.tmp" in place, and the next tick sends it again.
            if (status >= 200 && status < 300)
                ResetUserLogData();
            // Must come before SendUDCLogData, which sets SEND_TRACK when it queues a request;
            // setting idle afterwards would make the track answer go unrecognised.
            m_nSendState = SEND_IDLE;
            SendUDCLogData();
        } else if (m_nSendState == SEND_TRACK) {
            ResetUDCLogData();
            m_nSendState = SEND_IDLE;
        }
        break;
    case HTTP_NOTIFY_NET_FAIL:
    case 1005:
    case HTTP_NOTIFY_SERVER_ERROR:
        // A failed function upload keeps its file for a later tick and gives the track log its
        // turn. A failed track upload changes nothing here.
        if (m_nSendState == SEND_FUNCTION)
            SendUDCLogData();
        break;
    case HTTP_NOTIFY_REDIRECT:
        // The state is kept, so the answer to the repeated request is still credited to the same
        // upload.
        m_client.RepeatLastReq(1);
        return 0;
    default:
        break;
    }
    return 0;
}
