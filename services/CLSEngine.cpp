/*
 * Exchanges positions and friend settings with the sharing service over one HTTP client and keeps
 * the friends in a table that is saved to a file between runs. Uploads and configuration requests
 * both leave through Send under a rising request number. MsgProc drops notices with an older
 * number and gives a completed reply to ParseAppLSData, which updates the table, the marks sent
 * with later requests and the timer interval. UnInit writes the file before it frees the friends,
 * and the destructor only frees them, so UnInit must run first for the table to be saved.
 */
#include "CLSEngine.h"

#include <string.h>

#include <string>
#include <vector>

#include "Base64.h"
#include "CSysInfo.h"
#include "CVCMMap.h"
#include "CVFile.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CVWnd.h"
#include "FileReplace.h"
#include "VBytes.h"
#include "VTime.h"
#include "cJSON.h"

namespace {
const unsigned char kFileMagic[4] = {3, 1, 0, 0x62};
const char kNoTimeMark[] = "000000";

// A text field of the file: at most 32 units, UTF-16LE, zero-padded.
void PutText(unsigned char* at, const CVString& text)
{
    memset(at, 0, CLSEngine::TEXT_UNITS * 2);
    int n = text.GetLength();
    if (n > CLSEngine::TEXT_UNITS)
        n = CLSEngine::TEXT_UNITS;
    for (int i = 0; i < n; ++i) {
        at[2 * i] = (unsigned char)(text[i] & 0xFF);
        at[2 * i + 1] = (unsigned char)(text[i] >> 8);
    }
}

CVString GetText(const unsigned char* at)
{
    unsigned short units[CLSEngine::TEXT_UNITS + 1];
    int n = 0;
    for (; n < CLSEngine::TEXT_UNITS; ++n) {
        units[n] = (unsigned short)(at[2 * n] | (at[2 * n + 1] << 8));
        if (units[n] == 0)
            break;
    }
    units[n] = 0;
    return CVString(units);
}

// The form in which the file keeps a text.
CVString StoredForm(const CVString& text)
{
    return text.GetLength() > CLSEngine::TEXT_UNITS ? text.Left(CLSEngine::TEXT_UNITS) : text;
}

CVString JsonText(cJSON* item)
{
    if (!item)
        return CVString();
    if (item->type == cJSON_String && item->valuestring)
        return CVString(item->valuestring);
    if (item->type == cJSON_Number) {
        CVString s;
        s.Format((const unsigned short*)CVString("%d"), item->valueint);
        return s;
    }
    return CVString();
}

// Seconds of the service in ms, within 32 bits.
uint32_t Millis(int seconds)
{
    if (seconds <= 0)
        return 0;
    // 4294967 s is the largest value whose product, 4294967000, still fits; 4294968 s would
    // overflow and is held at UINT32_MAX.
    return seconds > 4294967 ? UINT32_MAX : (uint32_t)seconds * 1000u;
}

// The unsigned difference stays right when the tick count wraps: since 0xFFFFFF00 and now 0x100
// give 512 ms.
bool Elapsed(uint32_t now, uint32_t since, uint32_t span) { return (uint32_t)(now - since) > span; }
}  // namespace

CLSEngine::CLSEngine()
    : m_nReqId(0), m_strTm(kNoTimeMark), m_nInterval(FAST_INTERVAL), m_nTolerance(DEFAULT_TOLERANCE),
      m_nFailStart(0), m_bFailing(0), m_nFmax(DEFAULT_FMAX), m_nFastStart(0), m_bFast(0), m_bKeepUpdate(0),
      m_friends(10), m_cur{0, 0, 0, 0, 0}, m_last{0, 0, 0, 0, 0}, m_cPending(0)
{
}

CLSEngine::~CLSEngine()
{
    ClearFriends();
    m_client.UnInit();
}

CVString CLSEngine::FileName()
{
    CVMainGlobalMan* g = GetGlobalMan();
    CVString path = (g && g->m_pSysInfo) ? g->m_pSysInfo->m_strModulePath : CVString();
    path += "Fls.dat";
    return path;
}

int CLSEngine::Init()
{
    m_client.Init(1, 20480, 1);
    m_client.SetKeepAlive(1);
    m_client.SetRequestType(E_HTTP_REQ_LOCSHARE);
    m_client.SetUseGzip(0);
    m_nFailStart = 0;
    m_bFailing = 0;
    ClearFriends();
    m_friends.InitHashTable(256);
    LoadFile();
    return 1;
}

void CLSEngine::UnInit()
{
    SaveFile();
    ClearFriends();
}

void CLSEngine::ClearFriends()
{
    void* pos = m_friends.GetStartPosition();
    while (pos) {
        CVString key;
        void* value = nullptr;
        m_friends.GetNextAssoc(pos, key, value);
        delete static_cast<tagFLSFriend*>(value);
    }
    m_friends.RemoveAll();
}

tagFLSFriend* CLSEngine::FindFriend(const CVString& id)
{
    void* value = nullptr;
    if (!m_friends.Lookup(id, value))
        return nullptr;
    return static_cast<tagFLSFriend*>(value);
}

void CLSEngine::LoadFile()
{
    CVFile file;
    if (!file.Open(FileName(), VFILE_READ))
        return;
    int32_t length = file.GetLength();
    unsigned char head[FILE_HEADER];
    if (length < FILE_HEADER || file.Read(head, FILE_HEADER) != (uint32_t)FILE_HEADER)
        return;
    uint32_t count = VGetLE32(head + 4);
    CVString owner = GetText(head + 8);
    CVMainGlobalMan* g = GetGlobalMan();
    CVString device = (g && g->m_pSysInfo) ? g->m_pSysInfo->m_strIMSI : CVString();
    // The file holds at most 32 units, so a longer device id is cut in the same way before
    // comparing; a 40-unit id would otherwise never match its own file.
    if (owner.Compare((const unsigned short*)StoredForm(device)) == 0) {
        m_strId = GetText(head + 72);
        // Never more records than the file holds.
        uint32_t held = (uint32_t)(length - FILE_HEADER) / FILE_RECORD;
        for (uint32_t i = 0; i < count && i < held; ++i) {
            unsigned char rec[68];
            if (file.Seek((int32_t)(FILE_HEADER + FILE_RECORD * i), VFILE_SEEK_BEGIN) < 0 ||
                file.Read(rec, sizeof rec) != sizeof rec)
                break;
            CVString id = GetText(rec);
            // The first record of an id wins; SetAt with a second one would replace the pointer
            // and leak the first friend.
            if (FindFriend(id))
                continue;
            tagFLSFriend* f = new tagFLSFriend;
            f->strId = id;
            f->nState = (int32_t)VGetLE32(rec + 64);
            m_friends.SetAt(id, f);
        }
    }
    file.Close();
    if (count > 0)
        PostUI(UI_FRIEND_DATA, 1, 0);
}

void CLSEngine::SaveFile()
{
    CVMainGlobalMan* g = GetGlobalMan();
    CVString device = (g && g->m_pSysInfo) ? g->m_pSysInfo->m_strIMSI : CVString();
    uint32_t count = (uint32_t)m_friends.GetCount();
    std::vector<unsigned char> bytes(FILE_HEADER + FILE_RECORD * count, 0);
    memcpy(&bytes[0], kFileMagic, 4);
    VPutLE32(&bytes[4], count);
    PutText(&bytes[8], device);
    PutText(&bytes[72], m_strId);
    void* pos = m_friends.GetStartPosition();
    uint32_t i = 0;
    while (pos && i < count) {
        CVString key;
        void* value = nullptr;
        m_friends.GetNextAssoc(pos, key, value);
        tagFLSFriend* f = static_cast<tagFLSFriend*>(value);
        // States other than 3 are reset in the live table too, not just in the file. Positions are
        // not stored; they come back with the replies of the service.
        if (f->nState != 3)
            f->nState = 0;
        unsigned char* at = &bytes[FILE_HEADER + FILE_RECORD * i];
        PutText(at, f->strId);
        VPutLE32(at + 64, (uint32_t)f->nState);
        ++i;
    }
    ReplaceFileBytes(FileName(), bytes.data(), (uint32_t)bytes.size());
}

void CLSEngine::PostUI(unsigned int message, unsigned int wParam, int32_t lParam)
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_UI, message, wParam, lParam);
}

void CLSEngine::RestartTimer()
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (!g || !g->m_pVWnd)
        return;
    g->m_pVWnd->KillTimer(TIMER_ID);
    g->m_pVWnd->SetTimer(TIMER_ID, m_nInterval);
}

void CLSEngine::KeepUpdate(int on)
{
    if (on == m_bKeepUpdate)
        return;
    m_bKeepUpdate = on;
    CVMainGlobalMan* g = GetGlobalMan();
    if (!g || !g->m_pVWnd)
        return;
    if (on)
        g->m_pVWnd->SetTimer(TIMER_ID, m_nInterval);
    else
        g->m_pVWnd->KillTimer(TIMER_ID);
}

int CLSEngine::PostLSUpdateUrl(CVString& deviceId, tagFLSLocation& position)
{
    // Checked before m_cur changes: MsgProc copies m_cur to m_last when the reply arrives, so
    // replacing it during a request would record a position that was not sent. The skipped
    // position is not queued.
    if (m_client.IsBusy(nullptr))
        return 0;
    m_cur = position;
    tagFLSLocation send;
    // -1 stands for a field that equals the one in m_last. With last lon 100, lat 50 and now lon
    // 100, lat 60, the request gets lon -1 and lat 60.
    send.lon = m_cur.lon == m_last.lon ? -1 : m_cur.lon;
    send.lat = m_cur.lat == m_last.lat ? -1 : m_cur.lat;
    send.dir = m_cur.dir == m_last.dir ? -1 : m_cur.dir;
    send.speed = m_cur.speed == m_last.speed ? -1 : m_cur.speed;
    send.accuracy = m_cur.accuracy == m_last.accuracy ? -1 : m_cur.accuracy;
    ++m_nReqId;
    CVMainGlobalMan* g = GetGlobalMan();
    CUrlTranslater* urls = g ? g->m_pUrlTranslater : nullptr;
    CVString qt, body;
    if (!urls || !urls->GetLSUploadReqUrl(m_strUrl, qt, body, m_strId, deviceId, send, m_strTm))
        return 0;
    Send(qt, body, E_LS_UPLOAD);
    return 1;
}

int CLSEngine::PostLSConfigUrl(CVString& deviceId, CLSTextList* show, CLSTextList* hide, CLSTextList* add,
                               CLSTextList* del, CLSTextList* accept, CLSTextList* acceptId, CVString* geo,
                               CVString* t, CVString* cnt)
{
    // New share entries come with the "sk" items of a reply, so the old ones are dropped before
    // asking.
    if (add)
        m_share.RemoveAll();
    // Raised even with an upload still in flight: notices for that upload then carry a lower
    // number and MsgProc ignores them.
    ++m_nReqId;
    CVMainGlobalMan* g = GetGlobalMan();
    CUrlTranslater* urls = g ? g->m_pUrlTranslater : nullptr;
    CVString qt, body;
    if (!urls || !urls->GetLSConfigReqUrl(m_strUrl, qt, body, m_strTm, m_strId, deviceId, show, hide, add, del,
                                          accept, acceptId, geo, t, cnt)) {
        PostUI(UI_RESULT, RESULT_CONFIG, 8);
        return 0;
    }
    Send(qt, body, E_LS_CONFIG);
    m_bFast = 1;
    m_nFastStart = V_GetTickCount();
    return 1;
}

void CLSEngine::Send(CVString& qt, CVString& body, EN_LS_RESULT_TYPE kind)
{
    m_client.ClearPostParam();
    m_client.AddPostParam(CVString("qt"), qt);
    m_client.AddPostParam(CVString("v"), body);
    m_client.RequestPost(m_strUrl, m_nReqId);
    // Used when a reply names no kind of its own, and on failures, where there is no reply to read
    // it from.
    m_cPending = (unsigned char)kind;
}

void CLSEngine::CancelRequest(EN_LS_RESULT_TYPE) { m_client.CancelRequest(nullptr); }

int CLSEngine::RepeatLastReq() { return m_client.RepeatLastReq(0); }

void CLSEngine::OnInterval(int seconds)
{
    uint32_t wanted = Millis(seconds);
    if (!m_bFast) {
        // An equal interval leaves the timer alone, as restarting it would put off the next tick.
        // With updating off the new value is only stored, and KeepUpdate uses it later.
        if (wanted != m_nInterval) {
            m_nInterval = wanted;
            if (m_bKeepUpdate)
                RestartTimer();
        }
        return;
    }
    if (m_nInterval == FAST_INTERVAL)
        return;
    if (Elapsed(V_GetTickCount(), m_nFastStart, FAST_MODE_SPAN))
        m_bFast = 0;
    else
        m_nInterval = FAST_INTERVAL;
    RestartTimer();
}

void CLSEngine::ParseMember(cJSON* member)
{
    CVString id = JsonText(cJSON_GetObjectItem(member, "id"));
    if (cJSON* sk = cJSON_GetObjectItem(member, "sk")) {
        tagFSAddData add;
        add.strId = id;
        add.strSk = JsonText(sk);
        m_share.Add(add);
    }
    if (cJSON* fst = cJSON_GetObjectItem(member, "fst")) {
        // A non-zero "fst" goes to its own list. Above 1 the member stops there and does not touch
        // the friend table; with 1 it goes on to be handled as a friend too.
        if (fst->valueint != 0) {
            tagFSFstData entry;
            entry.strId = id;
            entry.nFst = fst->valueint;
            m_fst.Add(entry);
            if (fst->valueint > 1)
                return;
        }
    }
    tagFLSFriend* f = FindFriend(id);
    if (!f) {
        if (m_friends.GetCount() >= m_nFmax)
            return;
        f = new tagFLSFriend;
        f->strId = id;
        m_friends.SetAt(id, f);
    }
    cJSON* lon = cJSON_GetObjectItem(member, "lon");
    cJSON* lat = cJSON_GetObjectItem(member, "lat");
    // Read before "st", whose check for a missing position needs the new values. An absent field
    // keeps the earlier coordinate.
    if (lon)
        f->x = lon->valuedouble;
    if (lat)
        f->y = lat->valuedouble;
    if (cJSON* st = cJSON_GetObjectItem(member, "st")) {
        int32_t v = st->valueint;
        // The low 16 bits are the state and the upper ones go to nBs: 131073 (0x20001) gives state
        // 1 and nBs 2.
        f->nState = v & 0xFFFF;
        f->nBs = v >> 16;
        // State 2 takes the friend out of the table and leaves a -1 entry in m_fst. The map entry
        // goes before the object is deleted, so no lookup can return a freed pointer.
        if (f->nState == 2) {
            tagFSFstData entry;
            entry.strId = id;
            entry.nFst = -1;
            m_fst.Add(entry);
            m_friends.RemoveKey(id);
            delete f;
            return;
        }
        // At 0, 0 there is no position to show, so state 1 becomes 0 and the friend gets no
        // marker; 3 and 99 are kept.
        if (f->x == 0 && f->y == 0 && f->nState != 3 && f->nState != 99)
            f->nState = 0;
    }
    if (cJSON* dir = cJSON_GetObjectItem(member, "dir"))
        f->fDirection = (float)dir->valuedouble;
    if (cJSON* speed = cJSON_GetObjectItem(member, "speed"))
        f->fSpeed = (float)speed->valuedouble;
    if (cJSON* accuracy = cJSON_GetObjectItem(member, "accuracy"))
        f->fAccuracy = (float)accuracy->valuedouble;
}

// Unpacks the reply in steps: Base64, UTF-8 to the ANSI code page, then JSON. Returns 0 when a
// step fails, with 3 or 102 in status, and 1 when the reply could be read, even if it carries an
// error of the service in status.
int CLSEngine::ParseAppLSData(uint32_t, EN_LS_RESULT_TYPE& kind, int& status)
{
    // Until the reply names its own kind, it answers the request in flight.
    kind = (EN_LS_RESULT_TYPE)m_cPending;
    int size = m_client.GetValidDataSize();
    if (size <= 0) {
        status = 3;
        return 0;
    }
    std::vector<unsigned char> raw((size_t)size + 1, 0);
    int got = m_client.ReadData(raw.data(), size);
    if (got <= 0) {
        status = 3;
        return 0;
    }
    raw[(size_t)got] = 0;
    // Base64 turns 4 characters into 3 bytes; the extra 4 cover an incomplete last group, so 10
    // characters get 3 * 2 + 4 = 10 bytes.
    std::vector<char> decoded(3 * ((size_t)got / 4) + 4, 0);
    int n = decode(decoded.data(), (const char*)raw.data());
    if (n <= 0) {
        status = 3;
        return 0;
    }
    int gbkSize = 0;
    char* gbk = Utf8ToAnsic(decoded.data(), n, gbkSize);
    if (!gbk) {
        status = 102;
        return 0;
    }
    cJSON* root = cJSON_Parse(gbk);
    VFreeCounted(gbk);
    if (!root || root->type != cJSON_Object) {
        cJSON_Delete(root);
        status = 3;
        return 0;
    }
    if (cJSON* type = cJSON_GetObjectItem(root, "type"))
        kind = (EN_LS_RESULT_TYPE)type->valueint;
    if (cJSON* err = cJSON_GetObjectItem(root, "errno")) {
        status = err->valueint;
        // A refused request changes neither the table nor the marks, yet returns 1 so that MsgProc
        // does not start a failure period.
        if (status != 0) {
            cJSON_Delete(root);
            return 1;
        }
    }
    if (cJSON* tm = cJSON_GetObjectItem(root, "tm")) {
        // Tested before m_strTm is overwritten. The first reply drops the friends loaded from the
        // file and sets the limits; this has to precede "fls", or the clearing would also remove
        // the friends just received.
        bool first = m_strTm.Compare(kNoTimeMark) == 0;
        m_strTm = JsonText(tm);
        if (first) {
            ClearFriends();
            if (cJSON* tout = cJSON_GetObjectItem(root, "tout"))
                m_nTolerance = Millis(tout->valueint);
            if (cJSON* fmax = cJSON_GetObjectItem(root, "fmax"))
                m_nFmax = fmax->valueint;
        }
    }
    if (cJSON* id = cJSON_GetObjectItem(root, "id"))
        m_strId = JsonText(id);
    // An interval of no time would arm timer 1093 to fire without pause: only a positive number
    // of seconds counts, anything else is taken as no "dtm".
    cJSON* dtm = cJSON_GetObjectItem(root, "dtm");
    if (dtm && dtm->type == cJSON_Number && dtm->valueint > 0)
        OnInterval(dtm->valueint);
    if (cJSON* wk = cJSON_GetObjectItem(root, "wk"))
        m_strWk = JsonText(wk);
    cJSON* fls = cJSON_GetObjectItem(root, "fls");
    if (fls && fls->type == cJSON_Array) {
        for (cJSON* m = fls->child; m; m = m->next)
            if (m->type == cJSON_Object)
                ParseMember(m);
    }
    cJSON_Delete(root);
    return 1;
}

// Bears failures for m_nTolerance before giving up the friends' states. The first failure only
// notes the time. With a tolerance of 60000 ms and a first failure at 1000, one at 50000 changes
// nothing, while one at 62000 sets the states other than keep1 and keep2 to 0. The start is not
// moved, so later failures do the same again until a completed reply resets it.
void CLSEngine::FailurePeriod(int keep1, int keep2)
{
    uint32_t now = V_GetTickCount();
    if (!m_bFailing) {
        m_bFailing = 1;
        m_nFailStart = now;
        return;
    }
    if (!Elapsed(now, m_nFailStart, m_nTolerance))
        return;
    void* pos = m_friends.GetStartPosition();
    while (pos) {
        CVString key;
        void* value = nullptr;
        m_friends.GetNextAssoc(pos, key, value);
        tagFLSFriend* f = static_cast<tagFLSFriend*>(value);
        if (f->nState != keep1 && f->nState != keep2)
            f->nState = 0;
    }
    PostUI(UI_FRIEND_DATA, 1, 0);
}

int CLSEngine::MsgProc(unsigned int message, unsigned int wParam, int32_t lParam)
{
    // The low byte of wParam is the request type and lParam the request number. A late notice must
    // not touch the pending kind or the failure state, which belong to the newer request.
    if ((wParam & 0xFF) == E_HTTP_REQ_LOCSHARE && (uint32_t)lParam < m_nReqId)
        return -1;
    switch (message) {
    case HTTP_NOTIFY_COMPLETE: {
        m_bFailing = 0;
        m_nFailStart = 0;
        EN_LS_RESULT_TYPE kind = E_LS_NONE;
        int status = 0;
        // An unreadable reply counts as a failure and starts the period afresh from now.
        if (!ParseAppLSData((uint32_t)lParam, kind, status)) {
            m_bFailing = 1;
            m_nFailStart = V_GetTickCount();
            if (m_cPending == E_LS_CONFIG)
                PostUI(UI_RESULT, RESULT_CONFIG, 3);
        }
        // m_last moves only here. After a failed upload it keeps the old values, so fields that
        // differ from them are sent again next time.
        if (status == 0 && kind != E_LS_CONFIG)
            m_last = m_cur;
        PostUI(UI_FRIEND_DATA, (unsigned int)kind, status);
        break;
    }
    case 1004:
    case 1005:
    case 1006:
        m_client.CancelRequest(nullptr);
        // An upload is not repeated at once: the next tick sends the position again.
        if (m_cPending == E_LS_CONFIG)
            PostUI(UI_RESULT, RESULT_CONFIG, 2);
        // Only state 3 outlives this kind of failure; the out-of-memory case below also spares 99.
        FailurePeriod(3, 3);
        break;
    case HTTP_NOTIFY_NO_MEMORY:
        if (m_cPending == E_LS_CONFIG)
            PostUI(UI_RESULT, RESULT_CONFIG, 2);
        FailurePeriod(3, 99);
        break;
    case HTTP_NOTIFY_REDIRECT:
        m_client.RepeatLastReq(1);
        break;
    default:
        break;
    }
    return 0;
}
