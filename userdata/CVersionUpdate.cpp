/*
 * Checks for a newer package and downloads it in numbered parts, using one HTTP client and one
 * buffer for both stages. NewVersionCheck sends the query; MsgProc receives the client's notices,
 * has the answer parsed, and later appends each finished part to the package and requests the
 * next. The parsed answer outlives the buffer, since the download takes its address, part count
 * and digest from it. Part index and progress together record how far the download is, and
 * progress of exactly 1.0 means that the current part is complete. CNavVersionUpdate runs the same
 * steps with its own address, stages, messages and base version.
 */
#include "CVersionUpdate.h"

#include <string.h>
#include <strings.h>

#include <vector>

#include "CJsonObjParser.h"
#include "CSysOSAPI.h"
#include "CUrlTranslater.h"
#include "CVCMMap.h"
#include "CVFile.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "MD5.h"
#include "ServiceAddress.h"
#include "VJavaCall.h"

namespace {

const uint32_t kBuiltIn[3] = {3, 1, 0};

}  // namespace

CVersionUpdate::CVersionUpdate() : CVersionUpdate(E_HTTP_REQ_UPDATE, 501, 502, 2004, "uptmp.apk") {}

CVersionUpdate::CVersionUpdate(EN_HTTP_REQ_TYPE type, int checkStage, int downloadStage, int firstMessage,
                               const char* file)
    : m_pBuffer(nullptr),
      m_nReceived(0),
      m_nStage(0),
      m_nRequestId(0),
      m_nPartIndex(0),
      m_fProgress(0.0f),
      m_fLastProgress(0.0f),
      m_nSizeTries(0),
      m_eType(type),
      m_nCheckStage(checkStage),
      m_nDownloadStage(downloadStage),
      m_nFirstMessage(firstMessage),
      m_szFile(file)
{
}

CVersionUpdate::~CVersionUpdate() { UnInitInternal(); }

int CVersionUpdate::GetCheckUrl(CVString& url)
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g && g->m_pUrlTranslater ? g->m_pUrlTranslater->GetVersionCheckUrl(url) : 0;
}

int CVersionUpdate::InitInternal()
{
    CVMem::Deallocate(m_pBuffer);
    m_pBuffer = (char*)CVMem::Allocate(BUFFER_BYTES);
    if (!m_pBuffer)
        return 0;
    memset(m_pBuffer, 0, BUFFER_BYTES);
    m_nReceived = 0;
    // The client gets the address of the counter as well as the buffer, so m_nReceived follows the
    // transfer without further calls.
    m_client.RegsiterBuffer(m_pBuffer, &m_nReceived, BUFFER_BYTES);
    m_client.SetRequestType(m_eType);
    m_client.SetNeedReceicedMSG(1);
    m_fLastProgress = 0.0f;
    m_fProgress = 0.0f;
    m_nPartIndex = 0;
    m_nSizeTries = 0;
    return 1;
}

int CVersionUpdate::UnInitInternal()
{
    // The request is cancelled and the buffer unregistered before the memory is freed; otherwise
    // the client would still hold a pointer to it.
    m_client.CancelRequest(nullptr);
    m_client.RegsiterBuffer(nullptr, nullptr, 0);
    CVMem::Deallocate(m_pBuffer);
    m_pBuffer = nullptr;
    m_nReceived = 0;
    return 1;
}

int CVersionUpdate::NewVersionCheck()
{
    m_client.SetMaxReadFaildCnt(3);
    // A higher id makes notices of earlier requests stale, because MsgProc drops lower ones.
    // Clearing the answer next means that a failed check leaves no package to download.
    ++m_nRequestId;
    m_answer = tag_NewVerinfo();
    CVString url;
    if (!GetCheckUrl(url))
        return 0;
    if (!InitInternal())
        return 0;
    m_nStage = (int16_t)m_nCheckStage;
    uint32_t id = m_nRequestId;
    return m_client.RequestGet(url, id, 1) ? 1 : 0;
}

int CVersionUpdate::DownLoadVersionUpFile() { return Download(1); }

// Requests the part after m_nPartIndex. With checkComplete set, it refuses while the current part
// is unfinished; MsgProc passes 0 to repeat a part whose size could not be confirmed.
int CVersionUpdate::Download(int checkComplete)
{
    m_client.SetMaxReadFaildCnt(300000);
    // No usable answer: there is no package to ask for.
    if (m_answer.fragNum < 1 || !m_answer.file[0])
        return 0;
    if (m_nPartIndex > m_answer.fragNum)
        return 0;
    if (checkComplete && m_nPartIndex > 0 && m_fProgress != 1.0f)
        return 0;
    // The last part is in: asking again would start over and delete the finished package.
    if (m_nPartIndex == m_answer.fragNum && m_fProgress == 1.0f)
        return 0;
    // InitInternal also resets the part index, so a download that has lost its buffer begins again
    // at part 1.
    if (!m_pBuffer && !InitInternal())
        return 0;
    // Parts are appended to the package, so an old file must go before the first one, or its bytes
    // would precede the new data.
    if (m_nPartIndex == 0) {
        m_strPackage = CSysOSAPI::GetModuleFileName();
        m_strPackage += m_szFile;
        CVFile::Remove(m_strPackage);
        if (!InitInternal())
            return 0;
        m_nStage = (int16_t)m_nDownloadStage;
    }
    ++m_nPartIndex;
    m_fProgress = 0.0f;
    memset(m_pBuffer, 0, BUFFER_BYTES);
    m_nReceived = 0;
    char part[24];
    // Parts are numbered from 1 and the name is added straight to the answer's file text: "x.apk"
    // with two parts gives "x.apk1.pkg" and "x.apk2.pkg".
    snprintf(part, sizeof part, "%d.pkg", (int)m_nPartIndex);
    CVString url(m_answer.file);
    url += part;
    ++m_nRequestId;
    uint32_t id = m_nRequestId;
    return m_client.RequestGet(url, id, 1);
}

int CVersionUpdate::Cancel()
{
    if (!m_strPackage.IsEmpty())
        CVFile::Remove(m_strPackage);
    m_nPartIndex = 0;
    m_fProgress = 0.0f;
    return UnInitInternal();
}

void CVersionUpdate::SplitVersion(const CVString& text, uint32_t out[3])
{
    out[0] = out[1] = out[2] = 0;
    int at = 0;
    for (int i = 0; i < 3 && at <= text.GetLength(); ++i) {
        int dot = text.Find((int)'.', at);
        CVString piece = dot < 0 ? text.Mid(at) : text.Mid(at, dot - at);
        out[i] = (uint32_t)_wtoi(piece);
        if (dot < 0)
            break;
        at = dot + 1;
    }
}

// An answer with a version text above 16 characters, or a file not ending in "apk", never counts
// as newer. The numbers are compared from the left, so 3.10.0 is above 3.9.0, and equal versions
// are not above. The parsed numbers are also stored in the answer.
int CVersionUpdate::IsAbove(const uint32_t base[3])
{
    if (strlen(m_answer.version) > 16)
        return 0;
    const char* dot = strrchr(m_answer.file, '.');
    if (!dot || strcasecmp(dot + 1, "apk") != 0)
        return 0;
    uint32_t v[3];
    SplitVersion(CVString(m_answer.version), v);
    for (int i = 0; i < 3; ++i)
        m_answer.verNumbers[i] = (int32_t)v[i];
    if (v[0] != base[0])
        return v[0] > base[0];
    if (v[1] != base[1])
        return v[1] > base[1];
    return v[2] > base[2];
}

int CVersionUpdate::IsNewVersion() { return IsAbove(kBuiltIn); }

int CVersionUpdate::FilePrefixUsable() const
{
    if (!m_answer.file[0])
        return 1;  // no package named: nothing will be fetched
    CVString origin = GetServiceAddress(SVC_UPDATE);
    origin += "/";
    CVString file(m_answer.file);
    // The slash is part of the compared prefix, so a host whose name merely begins with the
    // service's does not match. Something must also follow the slash.
    return file.GetLength() > origin.GetLength() && file.Left(origin.GetLength()).Compare((const unsigned short*)origin) == 0;
}

void CVersionUpdate::PharseVersionCheckData()
{
    if (!m_pBuffer) {
        PostUpdateUIMessage(3);
        return;
    }
    int size = 0;
    char* gbk = m_nReceived > 0 ? Utf8ToAnsic(m_pBuffer, (int)m_nReceived, size) : nullptr;
    if (!gbk) {
        PostUpdateUIMessage(102);
        return;
    }
    cJSON* root = cJSON_Parse(gbk);
    // The converted text can go now because cJSON keeps its own copies of the strings.
    VFreeCounted(gbk);
    CJsonObjParser parser;
    int ok = root && parser.ParseNewVerInfo(root, m_answer);
    cJSON_Delete(root);
    if (!ok || !FilePrefixUsable()) {
        // A refused answer may already be partly filled in; resetting it makes Download find no
        // package.
        m_answer = tag_NewVerinfo();
        PostUpdateUIMessage(3);
        return;
    }
    m_fProgress = 0.0f;
    m_nPartIndex = 0;
    PostUpdateUIMessage(0);
}

void CVersionUpdate::PostUpdateUIMessage(int code)
{
    if (code != 0) {
        JNI_callBackProc(2000, m_nStage, code);
        return;
    }
    // The force value selects one of three consecutive messages: from 2004, force 1 gives 2005,
    // force 2 gives 2006, and other values give 2004.
    int message = m_nFirstMessage + (m_answer.force == 1 ? 1 : m_answer.force == 2 ? 2 : 0);
    if (m_nStage == m_nCheckStage) {
        if (IsNewVersion())
            JNI_callBackProc(message, m_nStage, m_answer.fileSize);
        else
            JNI_callBackProc(m_nFirstMessage, m_nStage, 0);
        return;
    }
    int count = m_answer.fragNum > 0 ? m_answer.fragNum : 1;
    int value;
    // Percentage over all parts: part 3 of 4, half received, gives (200 + 50) / 4 = 62 after
    // truncation. The finished last part reports 255 when the digest matches and 256 when it does
    // not, instead of 100.
    if (m_nPartIndex != m_answer.fragNum || m_fProgress != 1.0f)
        value = (int)((100.0f * (float)(m_nPartIndex - 1) + m_fProgress * 100.0f) / (float)count);
    else
        value = Checkfile_MD5() ? 255 : 256;
    JNI_callBackProc(message, m_nStage, value);
}

int CVersionUpdate::Checkfile_MD5()
{
    CVFile f;
    if (m_strPackage.IsEmpty() || !f.Open(m_strPackage, VFILE_READ))
        return 0;
    int n = f.GetLength();
    std::vector<unsigned char> data(n > 0 ? (size_t)n : 1);
    // An empty or incompletely read package counts as a digest mismatch.
    int ok = n > 0 && f.Read(data.data(), (uint32_t)n) == (uint32_t)n;
    f.Close();
    if (!ok)
        return 0;
    unsigned char digits[50] = {0};
    MD5::MD5Check(digits, data.data(), (unsigned int)n);
    return strcmp((const char*)digits, m_answer.md5sum) == 0 ? 1 : 0;
}

void CVersionUpdate::PartFailed()
{
    // The same part is asked again by the next DownLoadVersionUpFile.
    m_client.CancelRequest(nullptr);
    ++m_nRequestId;  // later notices of the failed request are stale
    // Stepping back with progress 1.0 makes the previous part look complete, which Download
    // requires. If part 3 fails, the index becomes 2 and the next call asks for part 3 again; if
    // part 1 fails, the package starts over.
    --m_nPartIndex;
    m_fProgress = 1.0f;
    m_nSizeTries = 0;
    PostUpdateUIMessage(2);
}

void CVersionUpdate::GetNetWorkResponse(tag_NewVerinfo& answer, int& part, float& progress) const
{
    answer = m_answer;
    part = m_nPartIndex;
    progress = m_fProgress;
}

int CVersionUpdate::MsgProc(unsigned int message, unsigned int wParam, uint32_t lParam)
{
    if ((int)wParam != (int)m_eType || lParam < m_nRequestId)
        return -1;
    if (message == HTTP_NOTIFY_REDIRECT) {
        m_client.RepeatLastReq(1);
        return 0;
    }
    if (m_nStage == m_nCheckStage) {
        if (message == HTTP_NOTIFY_COMPLETE) {
            // Parsing reads the receive buffer, so it must come before UnInitInternal frees it.
            PharseVersionCheckData();
            CVMainGlobalMan* g = GetGlobalMan();
            if (g) {
                g->m_nVersionParsed = 1;
                if (IsNewVersion())
                    g->m_nNewVersionKnown = 1;
            }
            UnInitInternal();
        } else if (message >= HTTP_NOTIFY_NET_FAIL && message <= HTTP_NOTIFY_SERVER_ERROR) {
            UnInitInternal();
            PostUpdateUIMessage(2);
        }
        return 0;
    }
    if (m_nStage != m_nDownloadStage)
        return 0;
    if ((message >= HTTP_NOTIFY_NET_FAIL && message <= HTTP_NOTIFY_SERVER_ERROR) || message == HTTP_NOTIFY_RECV_ERROR) {
        PartFailed();
        return -1;
    }
    int total = m_client.GetResContentTotalSize();
    if (message == HTTP_NOTIFY_PROGRESS) {
        if (total <= 0 || (unsigned)total < m_nReceived)
            return 0;
        m_fProgress = (float)m_nReceived / (float)total;
        // Having every byte is not yet completion. Holding the value at 0.9 keeps Download from
        // taking the part as finished before it has been checked and written.
        if (m_fProgress == 1.0f)
            m_fProgress = 0.9f;
        if ((double)m_fProgress - (double)m_fLastProgress >= 0.001)
            PostUpdateUIMessage(0);
        m_fLastProgress = m_fProgress;
        return 0;
    }
    if (message != HTTP_NOTIFY_COMPLETE)
        return 0;
    // An error page is not a part of the package.
    int status = m_client.GetResStatus();
    if (status != 200 && status != 206) {
        PartFailed();
        return -1;
    }
    if (total <= 0 || (unsigned)total < m_nReceived) {
        if (++m_nSizeTries >= SIZE_TRIES) {
            PartFailed();
            return -1;
        }
        --m_nPartIndex;
        // Repeating part 1 goes through InitInternal, which clears the try count. It is saved and
        // restored here, or the limit would never be reached for that part.
        int tries = m_nSizeTries;
        Download(0);
        m_nSizeTries = tries;
        return -1;
    }
    m_nSizeTries = 0;
    m_fProgress = (float)m_nReceived / (float)total;
    if (m_fProgress != 1.0f) {
        PostUpdateUIMessage(0);
        m_fLastProgress = m_fProgress;
        return 0;
    }
    CVFile f;
    // The first part finds no file, since Download removed it, and so creates one; later parts
    // open the existing file and append.
    if (!f.Open(m_strPackage, VFILE_READWRITE) && !f.Open(m_strPackage, VFILE_READWRITE | VFILE_CREATE)) {
        UnInitInternal();
        PostUpdateUIMessage(4);
        return -1;
    }
    f.SeekToEnd();
    int written = f.Write(m_pBuffer, m_nReceived) == m_nReceived;
    // The file must be closed before the final message, whose digest check opens and reads it
    // again.
    f.Close();
    if (!written) {
        UnInitInternal();
        PostUpdateUIMessage(4);
        return -1;
    }
    // Download moves to the next part and sets progress to 0, so the message below reports the new
    // position: after part 3 of 4 it says 75. After the last part, index and progress stay as they
    // are, which triggers the digest check.
    if (m_nPartIndex < m_answer.fragNum)
        Download(1);
    else
        UnInitInternal();
    PostUpdateUIMessage(0);
    m_fLastProgress = m_fProgress == 1.0f ? 0.0f : m_fProgress;
    return 0;
}

CNavVersionUpdate::CNavVersionUpdate()
    : CVersionUpdate(E_HTTP_REQ_NAVUPDATE, 514, 515, 2007, "upnav.apk"), m_nVersionKnown(0)
{
}

int CNavVersionUpdate::GetCheckUrl(CVString& url)
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g && g->m_pUrlTranslater ? g->m_pUrlTranslater->GetNavModuleVersionCheckUrl(url, 1) : 0;
}

int CNavVersionUpdate::NewVersionCheck()
{
    if (!m_nVersionKnown) {
        m_strInstalled = JNI_GetNavModuleVersion();
        // Without an installed version there is nothing to compare with, so no request is sent.
        if (m_strInstalled.IsEmpty())
            return 0;
    }
    return CVersionUpdate::NewVersionCheck();
}

int CNavVersionUpdate::IsNewVersion()
{
    // The base is the installed module's version, not the built-in numbers that the base class
    // uses.
    uint32_t installed[3];
    SplitVersion(m_strInstalled, installed);
    return IsAbove(installed);
}
