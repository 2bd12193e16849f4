/*
 * Downloads offline city packages and configuration files one at a time, and answers map queries
 * from installed packages. Commands change the city list and fill m_queue; Request makes the next
 * entry m_mission and sends it; MsgProc leads the client's notifications to RstProc, which passes
 * the bytes on to the mission. A finished city queues engine message 12, and OnUsrcityImport
 * checks its package and moves it to where Query can use it. An answer or repeat that meets a busy
 * request lock is noted in an atomic and taken up when a later entry point ends, where FlushPosts
 * also delivers the queued messages.
 */
#include "CZVMDDataVMP.h"

#include <stdio.h>
#include <string.h>

#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CZVDEDataCfg.h"
#include "CZVDEDataEngine.h"
#include "CZVMDInfo.h"
#include "CZVMTAutoLock.h"
#include "MD5.h"
#include "VTime.h"
#include "VBytes.h"
#include "ZVIDGrids.h"

namespace {

// The list lock of the downloaded cities, held for a scope.
struct ListLock : CZVMTAutoLock {
    explicit ListLock(CZVDEDataCfg* cfg) : CZVMTAutoLock(&cfg->m_userdat.GetLock()) {}
};

// A city gets state 2 when it is queued and 1 when its request has gone out, so both count. The
// other states set here are 3 suspended, 4 imported, 5 refused at import, 6 request failed, 7 data
// not taken or batch suspension of kind 2, and 8 batch suspension of kind 1.
bool IsDownloading(signed char s)
{
    return s == 1 || s == 2;
}

// The configuration files a version answer may renew, in the order their downloads go to the head
// of the queue (so the last runs first): the version word that says whether it changed, its
// mission, whether an unfinished download of it is dropped first, and how a finished one is
// moved in (none for the resource pack, which the map resources take in themselves).
struct CfgFile {
    EZVDBMissionType type;
    // A pointer to member, so one row reads the same word in both m_rcdLatest and m_rcdLocal.
    int32_t CZVDCVersionRecord::*version;
    int (*mission)(CZVDEDataCfg& c, CZVDBMission& m);
    bool dropUnfinished;
    int (*update)(CZVDEDataCfg& c);
};

// The member is a template argument, which makes each instance a plain function whose address fits
// the mission column of CfgFile.
template <auto record>
int MissionOf(CZVDEDataCfg& c, CZVDBMission& m)
{
    return (c.*record).GetMission(m);
}

template <auto record>
int UpdateOf(CZVDEDataCfg& c)
{
    return (c.*record).Update();
}

int MapResMission(CZVDEDataCfg& c, CZVDBMission& m)
{
    return c.m_mapRes.GetMission(m, &c.m_version);
}

const CfgFile kCfgFiles[] = {
    {EZVDB_MISSION_DOMSTYLE, &CZVDCVersionRecord::m_nDOMStyle, &MissionOf<&CZVDEDataCfg::m_domStyle>, true,
     &UpdateOf<&CZVDEDataCfg::m_domStyle>},
    {EZVDB_MISSION_ITSSTYLE, &CZVDCVersionRecord::m_nITSStyle, &MissionOf<&CZVDEDataCfg::m_itsStyle>, true,
     &UpdateOf<&CZVDEDataCfg::m_itsStyle>},
    {EZVDB_MISSION_MAPSTYLE, &CZVDCVersionRecord::m_nMapStyle, &MissionOf<&CZVDEDataCfg::m_mapStyle>, true,
     &UpdateOf<&CZVDEDataCfg::m_mapStyle>},
    {EZVDB_MISSION_MAPRES, &CZVDCVersionRecord::m_nMapRes, &MapResMission, false, nullptr},
    {EZVDB_MISSION_HOTCITY, &CZVDCVersionRecord::m_nHotcity, &MissionOf<&CZVDEDataCfg::m_hotcity>, true,
     &UpdateOf<&CZVDEDataCfg::m_hotcity>},
    {EZVDB_MISSION_DIRECTORY, &CZVDCVersionRecord::m_nDirectory, &MissionOf<&CZVDEDataCfg::m_directory>, true,
     &UpdateOf<&CZVDEDataCfg::m_directory>},
};

// Null for the version and city missions, which have no row, so the result has to be tested.
const CfgFile* CfgFileOf(EZVDBMissionType type)
{
    for (const CfgFile& f : kCfgFiles)
        if (f.type == type)
            return &f;
    return nullptr;
}

}  // namespace

// m_ulMsgInterval 0 means that each change of a city's percentage is reported and that the list is
// saved only at the last chunk. Command 215 sets another interval.
CZVMDDataVMP::CZVMDDataVMP()
    : m_pCfg(nullptr), m_pCache(nullptr), m_pBuffer(nullptr), m_ulRequestId(0), m_bRepeated(0), m_bFirstChunk(0),
      m_ulLastMsgTime(0), m_ulMsgInterval(0), m_ulLastSaveTime(0), m_bSaveNow(1), m_nRepeatPending(0), m_nAnswerPending(0), m_ulAnswerPendingId(0),
      m_ulFailedRequest(0)
{
    m_frameLock.Create();
    m_requestLock.Create();
    m_importLock.Create();
}

CZVMDDataVMP::~CZVMDDataVMP()
{
    Release();
}

// Only appends under its own guard, so it can be called while other locks are held; delivery waits
// for FlushPosts.
void CZVMDDataVMP::Queue(EMSGTYPE type, unsigned int wParam, int32_t lParam)
{
    std::lock_guard<std::mutex> g(m_postGuard);
    m_posts.push_back(Post{type, 65289, wParam, lParam});
}

void CZVMDDataVMP::FlushPosts()
{
    std::vector<Post> posts;
    {
        std::lock_guard<std::mutex> g(m_postGuard);
        // The list is swapped out and delivered without the guard. A receiver that leads back into
        // Queue would otherwise lock the same std::mutex twice; what it adds waits for the next
        // flush.
        posts.swap(m_posts);
    }
    for (const Post& p : posts)
        Deliver(p.type, p.message, p.wParam, p.lParam);
}

void CZVMDDataVMP::Deliver(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam)
{
    CVMainGlobalMan* g = GetGlobalMan();
    // Without a main window the message is dropped.
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(type, message, wParam, lParam);
}

// Returns a reference, so the cases without a folder, such as a version mission, need the static
// empty string. The range test relies on the enumerators from DIRECTORY to DOMSTYLE lying next to
// each other.
const CVString& CZVMDDataVMP::FolderOf(EZVDBMissionType type) const
{
    static const CVString none;
    if (!m_pCfg)
        return none;
    if (type == EZVDB_MISSION_CITY)
        return m_strFolder;
    if ((type >= EZVDB_MISSION_DIRECTORY && type <= EZVDB_MISSION_DOMSTYLE) || type == EZVDB_MISSION_MAPRES)
        return m_pCfg->GetCfgFolder();
    return none;
}

uint32_t CZVMDDataVMP::GetRequestId()
{
    // Without the request lock: a reader must never make the socket thread's try of it fail,
    // which would drop the answer it brings.
    return m_ulRequestId.load();
}

CZVDBMission CZVMDDataVMP::GetCurrentMission()
{
    // The caller gets a copy and works on it without the lock; by then another mission may be the
    // current one.
    CZVMTAutoLock hold(&m_requestLock);
    return m_mission;
}

int CZVMDDataVMP::Init(const CVString& vmpFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, int entityCount,
                       CZVMDCache* cache)
{
    if (vmpFolder.IsEmpty() || !cfg || !buffer || !cache)
        return 0;
    // Makes a second Init start from a clean state: the old client, queue and frame go before the
    // new folder is taken over.
    Release();
    m_strFolder = vmpFolder;
    m_pCfg = cfg;
    m_pBuffer = buffer;
    m_pCache = cache;
    const unsigned short* f = vmpFolder;
    if (!CVFile::IsDirectoryExit(f))
        CVFile::CreateDirectory(f);
    m_http.Init(3, 20480, 0);
    m_http.SetKeepAlive(1);
    m_http.SetRequestType(E_HTTP_REQ_OFFLINE);
    m_http.SetTimeOut(10000);
    m_http.SetMaxReadFaildCnt(6);
    m_http.SetEventCallBack(CZVDEDataEngine::MsgProc);
    {
        CZVMTAutoLock hold(&m_requestLock);
        m_ulRequestId = 0;
        m_mission.Release();
    }
    if (!m_frame.Init(vmpFolder, entityCount, buffer)) {
        // Undoes the steps above. m_pCfg is null again, which is how Request, MsgProc and
        // OnCommand recognise an object that is not ready.
        Release();
        return 0;
    }
    m_pCfg->m_userdat.ChkMission();
    CVString ids, versions;
    {
        ListLock hold(m_pCfg);
        m_pCfg->m_userdat.GetDataCIDV(ids, versions);
    }
    // The version question carries the ids and versions of the listed cities, so its answer can
    // bring city updates as well as new configuration versions.
    CZVDBMission version;
    if (m_pCfg->m_version.GetMission(version, ids, versions))
        m_queue.AddTail(version);
    Request();
    if (!ids.IsEmpty())
        g_bHasOffPackage.store(1);
    // These three calls also end MsgProc and OnCommand. The order matters: a deferred answer or
    // repeat may queue messages, which the flush then still delivers.
    RunPendingAnswer();
    RunPendingRepeat();
    FlushPosts();
    return 1;
}

void CZVMDDataVMP::Release()
{
    // The client stops first, then queue and frame go, and m_pCfg is cleared last under the
    // request lock, so an answer that holds that lock keeps its configuration until it is done.
    m_http.CancelRequest(nullptr);
    m_http.UnInit();
    m_queue.Release();
    {
        CZVMTAutoLock hold(&m_frameLock);
        m_frame.Release();
    }
    CZVMTAutoLock hold(&m_requestLock);
    m_mission.Release();
    m_strFolder.Empty();
    m_pCfg = nullptr;
    m_pBuffer = nullptr;
}

int CZVMDDataVMP::Request()
{
    // While a deferred answer waits, no new mission may start: it would replace m_mission and
    // raise the id, and RstProc would then drop the waiting answer as old.
    if (!m_pCfg || m_nAnswerPending.load() || !m_requestLock.Lock(1000))
        return 0;
    if (m_http.IsBusy(nullptr)) {
        m_requestLock.Unlock();
        return 0;
    }
    CZVDBMission next;
    if (!m_queue.GetHead(next) || !next.IsValid()) {
        m_requestLock.Unlock();
        return 0;
    }
    // A new id for each new mission lets RstProc tell late notifications apart: once request 5 is
    // current, an answer with id 4 is ignored. A repeat keeps its id.
    ++m_ulRequestId;
    m_bRepeated = 0;
    m_mission = next;
    int sent = Send(0);
    m_requestLock.Unlock();
    if (sent)
        MarkSent(next);
    return sent;
}

void CZVMDDataVMP::RunPendingRepeat()
{
    // The exchange takes and clears the wish in one step, so it runs once. 2 asks to cancel the
    // running request first, 1 does not. If the lock is busy again, Repeated notes it anew.
    int pending = m_nRepeatPending.exchange(0);
    if (pending)
        Repeated(pending == 2);
}

// A mission is repeated at most once: m_bRepeated blocks a second try until Request starts a
// mission and clears it. The result is 1 only when a request went out.
int CZVMDDataVMP::Repeated(int cancelRunning)
{
    if (!m_pCfg)
        return 0;
    if (!m_requestLock.Lock(0)) {
        int want = cancelRunning ? 2 : 1;
        int old = m_nRepeatPending.load();
        // Only raises the value: a waiting 1 may become 2, but a waiting 2 is not lowered to 1. A
        // failed exchange reloads old, so the condition is tested afresh and the body can stay
        // empty.
        while (old < want && !m_nRepeatPending.compare_exchange_weak(old, want)) {
        }
        return 0;
    }
    if (cancelRunning && m_mission.IsValid() && !m_bRepeated && m_http.IsBusy(nullptr))
        m_http.CancelRequest(nullptr);
    int sent = 0;
    if (!m_http.IsBusy(nullptr) && m_mission.IsValid() && !m_bRepeated) {
        m_bRepeated = 1;
        sent = Send(1);
    } else if (m_mission.IsValid()) {
        m_bRepeated = 1;
    }
    CZVDBMission current = m_mission;
    // A copy was taken above because m_mission may change as soon as the lock is gone, and
    // MarkSent needs the city that was sent.
    m_requestLock.Unlock();
    if (sent)
        MarkSent(current);
    return sent;
}

// Under the request lock.
int CZVMDDataVMP::Send(int)
{
    // Chooses the client settings by mission type. The version answer, which is parsed from
    // memory, is asked for with gzip. Cities and map resources ask for progress notifications,
    // because RstProc takes their data chunk by chunk; the other files are taken whole at 1003.
    EZVDBMissionType type = m_mission.m_eType;
    m_http.ClearRequestHeader();
    int gzip = 0, progress = 0;
    if (type == EZVDB_MISSION_VERSION) {
        gzip = 1;
    } else if (type >= EZVDB_MISSION_DIRECTORY && type <= EZVDB_MISSION_DOMSTYLE) {
        m_mission.Refresh(FolderOf(type));
    } else if (type == EZVDB_MISSION_CITY || type == EZVDB_MISSION_MAPRES) {
        m_mission.Refresh(FolderOf(type));
        progress = 1;
    }
    m_http.SetUseGzip(gzip);
    m_http.SetNeedReceicedMSG(progress);
    char range[32];
    // Asks for the rest of the file: with 4096 bytes received the header is "bytes=4096-", for a
    // fresh start "bytes=0-".
    snprintf(range, sizeof range, "bytes=%d-", m_mission.m_nReceived);
    m_http.AddRequestHeader(CVString("Range"), CVString(range));
    m_receive.Allocate(1024);
    // Tells RstProc that the next bytes are the first of this answer, the one moment when it can
    // see that a resume was not honoured.
    m_bFirstChunk = 1;
    CVString url = m_mission.m_strUrl;
    uint32_t id = m_ulRequestId;
    int ok = m_http.RequestGet(url, id, 1);
    // Lets the first change of the percentage be saved at once instead of after three message
    // intervals.
    if (ok && type == EZVDB_MISSION_CITY)
        m_bSaveNow = 1;
    return ok ? 1 : 0;
}

// After the request lock is let go: the answer handling may already be running for this request,
// so the list is not saved under the request lock (a notification would find it busy and be lost),
// and a state the answer already set (failed, not writable) is not overwritten.
void CZVMDDataVMP::MarkSent(const CZVDBMission& sent)
{
    if (sent.m_eType != EZVDB_MISSION_CITY)
        return;
    ListLock hold(m_pCfg);
    CZVDCUserdatRecord* r = m_pCfg->m_userdat.GetAt(sent.m_strName);
    if (!r || r->m_local.m_cState != 2)
        return;
    r->m_local.m_cState = 1;
    // A list that cannot be saved stops the download. The cancel acts only if this city is still
    // the current mission.
    if (!m_pCfg->m_userdat.Save())
        CancelCurrentIf(sent.m_strName, 0);
}

int CZVMDDataVMP::MsgProc(unsigned int code, unsigned int requestType, uint32_t requestId)
{
    if (!m_pCfg)
        return -1;
    switch (code) {
    case 1002:
        RstProc(code, requestType, requestId);
        break;
    case 1003:
        // The next mission starts only after a handled answer; a deferred one still needs
        // m_mission as it is.
        if (RstProc(code, requestType, requestId) != ANSWER_DEFERRED)
            Request();
        break;
    case 1004:
    case 1005:
    case 1006: {
        CZVDBMission m = GetCurrentMission();
        // Kept with its request id for a 1009 that may follow, since the Request below can replace
        // m_mission before that.
        m_failed = m;
        m_ulFailedRequest = requestId;
        // A failed map resource loses its partial data. A city's partial data is not removed here;
        // the city gets state 6 and is reported with status 10.
        if (m.m_eType == EZVDB_MISSION_MAPRES)
            m.RmCache(FolderOf(m.m_eType));
        else if (m.m_eType == EZVDB_MISSION_CITY)
            CityFailed(m.m_strName, 6, 10);
        Request();
        break;
    }
    case 1008:
        // The setting has to be in place before the repeat goes out.
        m_http.SetNoRange(1);
        Repeated(1);
        break;
    case 1009:
        RestartChanged(requestId);
        break;
    case 1100:
    case 1120:
        Repeated();
        break;
    default:
        break;
    }
    RunPendingAnswer();
    RunPendingRepeat();
    FlushPosts();
    return -1;
}

// The client reports a file that changed under a download as 1006 and then 1009 for the same
// request; the 1006 has already failed the mission and may have sent the next one. The changed
// mission starts again from byte 0: its segment goes, its city is downloading again, and it is
// repeated at once when it is still the current mission, else put first in the queue.
void CZVMDDataVMP::RestartChanged(uint32_t requestId)
{
    CZVDBMission current = GetCurrentMission();
    // The remembered mission counts only if the ids match; otherwise the change belongs to the
    // current one. It is cleared next, so one failure is restarted once.
    CZVDBMission m = m_failed.IsValid() && requestId == m_ulFailedRequest ? m_failed : current;
    m_failed = CZVDBMission();
    if (!m.IsValid())
        return;
    m.RmCache(FolderOf(m.m_eType));
    m.m_nReceived = 0;
    if (m.m_eType == EZVDB_MISSION_CITY) {
        ListLock hold(m_pCfg);
        CZVDCUserdatRecord* r = m_pCfg->m_userdat.GetAt(m.m_strName);
        // Only the failure state is turned back into waiting. A city suspended or imported in the
        // meantime keeps its state.
        if (r && r->m_local.m_cState == 6) {
            r->m_local.m_cState = 2;
            m_pCfg->m_userdat.Save();
        }
    }
    // Type and name together identify a mission, because m_mission may already hold the one that
    // was sent after the failure.
    if (current.IsValid() && current.m_eType == m.m_eType && current.m_strName.Compare(m.m_strName) == 0) {
        Repeated(1);
        return;
    }
    m_queue.AddHead(m);
    Request();
}

// Stores the new state and then reports the status with the city's id. If the city is no longer
// listed, id stays 0 and nothing is reported. The message is raised after the list lock is
// released.
void CZVMDDataVMP::CityFailed(const CVString& pinyin, int state, int status)
{
    int id = 0;
    {
        ListLock hold(m_pCfg);
        if (CZVDCUserdatRecord* r = m_pCfg->m_userdat.GetAt(pinyin)) {
            r->m_local.m_cState = (signed char)state;
            // A failed update leaves the installed version, which still differs from the
            // service's: the update is offered again.
            if ((state == 6 || state == 7) && r->m_local.m_nVersion != r->m_server.m_nVersion)
                r->m_local.m_nUpdate = 1;
            id = r->m_local.m_nId;
            m_pCfg->m_userdat.Save();
        }
    }
    if (id)
        Ui((unsigned)status, id);
}

void CZVMDDataVMP::OnVersionAnswer()
{
    CZVDEDataCfg* c = m_pCfg;
    CZVDCUserdatElementArray cities;
    if (c->m_version.RstParse(m_receive.GetData(), (unsigned)m_receive.GetUsed(), cities) != 0)
        return;
    CZVDCVersionRecord& latest = c->m_version.m_rcdLatest;
    CZVDCVersionRecord& local = c->m_version.m_rcdLocal;
    if (latest.m_nData != local.m_nData) {
        // This word has no row in kCfgFiles and so no download to wait for: it is taken over at
        // once. The words with a row change in RstProc, except that a map resource or file that
        // fails to move in leaves its word as it was.
        local.m_nData = latest.m_nData;
        c->m_version.Save();
        Ui(7, 0);
    }
    const CVString& cfg = c->GetCfgFolder();
    CZVDBMission m;
    for (const CfgFile& f : kCfgFiles) {
        // When map style and directory both differ, the directory is put at the head after the map
        // style and so is downloaded before it.
        if (latest.*f.version == local.*f.version || !f.mission(*c, m))
            continue;
        if (f.dropUnfinished)
            m.RmCache(cfg);
        m_queue.AddHead(m);
    }
    if (cities.GetSize() > 0)
        OnUsrcityRefresh(&cities);
}

void CZVMDDataVMP::RunPendingAnswer()
{
    const uint32_t id = m_ulAnswerPendingId.load();
    const unsigned code = m_nAnswerPending.exchange(0);
    // Only a final answer leads on to the next mission; after a 1002 the request is still running.
    // The exchange above has cleared the code, without which Request would refuse.
    if (code && RstProc(code, 0, id) != ANSWER_DEFERRED && code == 1003)
        Request();
}

// Gives ANSWER_DEFERRED when the lock was busy, -1 when there is no configuration, the request is
// outdated or the read fell short, and 0 once the answer was handled, even if its content was
// refused.
int CZVMDDataVMP::RstProc(unsigned int code, unsigned int, uint32_t requestId)
{
    if (!m_pCfg)
        return -1;
    if (!m_requestLock.Lock(0)) {
        // Only tried: the holder may be waiting for the socket thread that calls this.
        m_ulAnswerPendingId.store(requestId);
        // Keeps the higher code, so a waiting 1003 is not replaced by a 1002. One later pass is
        // enough for several notifications, since it reads all the bytes the client holds by then.
        unsigned old = m_nAnswerPending.load();
        while (old < code && !m_nAnswerPending.compare_exchange_weak(old, code)) {
        }
        return ANSWER_DEFERRED;
    }
    if (requestId < m_ulRequestId) {
        m_requestLock.Unlock();
        return -1;
    }
    // One chunk at a time: what was handled before is gone.
    m_receive.Allocate(1024);
    int n = m_http.GetValidDataSize();
    if (n > 0) {
        char* p = m_receive.GetBytes((size_t)n, 0);
        // The buffer counts as used only after a complete read, so half a chunk is not passed on.
        if (!p || m_http.ReadData((unsigned char*)p, n) != n) {
            m_requestLock.Unlock();
            return -1;
        }
        m_receive.AddUsed((size_t)n);
    }
    int status = m_http.GetResStatus(nullptr);
    bool good = status == 0 || status == 200 || status == 206;
    int count = (int)m_receive.GetUsed();
    const char* bytes = m_receive.GetData();
    EZVDBMissionType type = m_mission.m_eType;
    const CVString& folder = FolderOf(type);
    CZVDEDataCfg* c = m_pCfg;
    // A resume that the server answers whole restarts the segment.
    if (good && m_bFirstChunk && status == 200 && m_mission.m_nReceived > 0 &&
        (type == EZVDB_MISSION_CITY || type == EZVDB_MISSION_MAPRES)) {
        // With 4096 bytes held and status 200 instead of 206, the body begins at byte 0; appended
        // to the segment it would put the first 4096 bytes in twice.
        m_mission.RmCache(folder);
        m_mission.m_nReceived = 0;
    }
    // An empty progress notification leaves the flag set, so the resume check waits for the first
    // real bytes.
    if (count > 0 || code == 1003)
        m_bFirstChunk = 0;
    if (type == EZVDB_MISSION_VERSION) {
        if (code == 1003 && good && count > 0)
            OnVersionAnswer();
    } else if (type >= EZVDB_MISSION_DIRECTORY && type <= EZVDB_MISSION_DOMSTYLE) {
        if (code == 1003 && good && count > 0) {
            if (!m_mission.Recevied(folder, bytes, count, 1)) {
                m_http.CancelRequest(nullptr);
            } else {
                const CfgFile* f = CfgFileOf(type);
                if (f && f->update && f->update(*c) == 1) {
                    // The local word follows only when the file was moved in. Otherwise the two
                    // words still differ, and the next version answer asks for the file again.
                    c->m_version.m_rcdLocal.*f->version = c->m_version.m_rcdLatest.*f->version;
                    c->m_version.Save();
                }
            }
        }
    } else if (type == EZVDB_MISSION_CITY) {
        if (code == 1003 && !good) {
            if (status == 204) {
                // Nothing to send: suspended, so the user can begin it again.
                CityFailed(m_mission.m_strName, 3, 0);
            } else {
                CityFailed(m_mission.m_strName, 6, 10);
            }
        } else if (good && (count > 0 || code == 1003)) {
            // A final notification without bytes still goes through Recevied, because last is what
            // completes the file.
            int last = code == 1003;
            if (!m_mission.Recevied(folder, bytes, count, last)) {
                m_http.CancelRequest(nullptr);
                CityFailed(m_mission.m_strName, 7, 0);
                Ui((unsigned)-1, 0);
            } else {
                m_mission.m_nReceived += count;
                int total = m_http.GetResContentTotalSize();
                int id = 0, changed = 0, saved = 1;
                uint32_t now = V_GetTickCount();
                {
                    ListLock hold(c);
                    CZVDCUserdatRecord* r = c->m_userdat.GetAt(m_mission.m_strName);
                    if (r) {
                        id = r->m_local.m_nId;
                        // The size the server reports replaces the listed one, and the percentage
                        // below is worked out from it.
                        if (total > 0)
                            r->m_local.m_nSize = total;
                        int size = r->m_local.m_nSize;
                        // 2,500,000 of 10,000,000 bytes gives 25. An unknown size gives 0, and a
                        // listed size that is too small is held at 100 by the limits below.
                        int ratio = size > 0 ? (int)((float)m_mission.m_nReceived / (float)size * 100.0f) : 0;
                        if (ratio < 0)
                            ratio = 0;
                        if (ratio > 100)
                            ratio = 100;
                        changed = ratio != r->m_local.m_nRatio;
                        r->m_local.m_nRatio = ratio;
                        // The last chunk saves the list whatever the percentage. In between it is
                        // saved only on a change and at most once in three intervals: with an
                        // interval of 500, after 1500 ticks. The unsigned difference stays right
                        // when the tick counter wraps.
                        if (last) {
                            saved = c->m_userdat.Save();
                        } else if (changed && m_ulMsgInterval > 0 &&
                                   (m_bSaveNow || now - m_ulLastSaveTime >= 3 * m_ulMsgInterval)) {
                            c->m_userdat.Save();
                            m_bSaveNow = 0;
                            m_ulLastSaveTime = now;
                        }
                        if (changed && (m_ulMsgInterval == 0 || now - m_ulLastMsgTime >= m_ulMsgInterval)) {
                            // The percentage goes in the low 16 bits and the city id above it: id
                            // 131 at 25 percent gives 131 * 65536 + 25 = 8585241.
                            Ui(PROGRESS_STATUS, (int32_t)((uint32_t)ratio | ((uint32_t)id << 16)));
                            m_ulLastMsgTime = now;
                        }
                    }
                }
                // id is 0 when the city was removed from the list during the download; then
                // nothing is announced. Message 12 goes out only after the list was saved;
                // otherwise the city ends up suspended.
                if (last && id) {
                    if (saved) {
                        Queue(EMSGTYPE_ENGINE, 12, 0);
                    } else {
                        CityFailed(m_mission.m_strName, 3, 0);
                        m_http.CancelRequest(nullptr);
                    }
                }
            }
        }
    } else if (type == EZVDB_MISSION_MAPRES) {
        if (good && code == 1002 && count > 0) {
            if (!m_mission.Recevied(folder, bytes, count, 0))
                m_http.CancelRequest(nullptr);
            else
                m_mission.m_nReceived += count;
        } else if (good && code == 1003) {
            if (!m_mission.Recevied(folder, bytes, count, 1)) {
                m_http.CancelRequest(nullptr);
            } else if (c->m_mapRes.Update()) {
                // As with the other files, the local word changes only after the new resources
                // were taken in, so a failed update is asked for again.
                c->m_version.m_rcdLocal.m_nMapRes = c->m_version.m_rcdLatest.m_nMapRes;
                c->m_version.Save();
            }
        }
    }
    m_receive.Allocate(1024);
    m_requestLock.Unlock();
    return 0;
}

// Cancels the running request when it is the mission of that name (any name when empty: any city).
void CZVMDDataVMP::CancelCurrentIf(const CVString& name, int raiseId)
{
    CZVMTAutoLock hold(&m_requestLock);
    if (m_mission.m_eType != EZVDB_MISSION_CITY)
        return;
    if (!name.IsEmpty() && m_mission.m_strName.Compare((const unsigned short*)name) != 0)
        return;
    m_http.CancelRequest(nullptr);
    // Notifications of the cancelled request may still be on their way; with the id raised,
    // RstProc drops them as old. Releasing the mission also leaves Repeated nothing to send.
    if (raiseId)
        ++m_ulRequestId;
    m_mission.Release();
}

// Marks the record as waiting and puts its mission in the queue, at the front if head is set. An
// older entry of the same name goes first, so the city is queued once. Saving the list and calling
// Request are left to the caller.
int CZVMDDataVMP::StartCity(CZVDCUserdatRecord& r, int head)
{
    CZVDBMission m;
    if (!r.GetMission(m))
        return 0;
    r.m_local.m_cState = 2;
    m_queue.RemoveAt(m.m_strName);
    return head ? m_queue.AddHead(m) : m_queue.AddTail(m);
}

int CZVMDDataVMP::OnWifcityAddRcd(int id)
{
    if (!m_pCfg || !m_pCfg->m_directory.GetAt(id))
        return 0;
    CVMutex& lock = m_pCfg->m_userdat.GetLock();
    // The list lock is only tried here; when it is busy the city is not added and the caller gets
    // 0, the same as for a city already listed.
    if (!lock.Lock(0))
        return 0;
    int listed = m_pCfg->m_userdat.GetAt(id) != nullptr;
    lock.Unlock();
    if (listed)
        return 0;
    CZVDCWifilogRecord rec;
    rec.m_nId = id;
    int r = m_pCfg->m_wifilog.Add(rec);
    if (r == 1 || r == 2)
        Ui((unsigned)r, id);
    return r;
}

// The id may stand for a whole region: Port collects its cities, and each usable one is put at the
// front of the list and of the queue. Cities already imported are left alone, and those already
// listed are moved up and started again.
int CZVMDDataVMP::OnUsrcityAddRcd(int id)
{
    CZVDCDirectoryRecord* d = m_pCfg->m_directory.GetAt(id);
    if (!d)
        return 0;
    CZVDCDirectoryRecordPtrArray leaves;
    d->Port(&leaves);
    int lastId = 0, any = 0;
    CVArray<CVString, CVString&> restart;
    {
        ListLock hold(m_pCfg);
        CZVDCUserdat& u = m_pCfg->m_userdat;
        // Backwards, because each city goes to the front: for A, B, C the loop inserts C, B, A and
        // the list reads A, B, C. lastId ends as the first city of the region that was started.
        for (int i = leaves.GetSize() - 1; i >= 0; --i) {
            const CZVDCDirectoryRecord* city = leaves[i];
            if (!CZVDCDirectoryRecord::IsUsablePinyin(city->m_strPinyin))
                continue;
            CZVDCUserdatRecord* r = u.GetAt(city->m_nId);
            if (!r) {
                CZVDCUserdatRecord n;
                FromDirectory(n.m_local, *city);
                n.m_local.m_nVersion = city->m_nVersion;
                n.m_local.m_nSize = city->m_nSize;
                n.m_local.m_nRatio = 0;
                n.m_local.m_nUpdate = 0;
                n.m_local.m_cState = 2;
                n.m_server = n.m_local;
                if (!StartCity(n, 1))
                    continue;
                u.m_aRecords.InsertAt(0, n);
            } else if (r->m_local.m_cState == 4) {
                continue;
            } else {
                // Copied first, since RemoveAt takes away the record that r points to.
                CZVDCUserdatRecord moved = *r;
                u.m_aRecords.RemoveAt(u.IndexOf(city->m_nId));
                if (!StartCity(moved, 1))
                    continue;
                u.m_aRecords.InsertAt(0, moved);
                restart.Add(moved.m_local.m_strPinyin);
            }
            lastId = city->m_nId;
            any = 1;
        }
        // -1 marks a list that could not be saved: no request is started and no message raised.
        if (any && !u.Save())
            any = -1;
    }
    // Done after the list lock is released. A city that was running is cancelled under its old id,
    // and Request then finds it at the front of the queue.
    for (int i = 0; i < restart.GetSize(); ++i)
        CancelCurrentIf(restart[i], 1);
    if (any == 1) {
        Request();
        Ui(9, lastId);
    }
    return 1;
}

int CZVMDDataVMP::OnUsrcityRefresh(CZVDCUserdatElementArray* elements)
{
    if (!elements)
        return 0;
    int found = 0;
    {
        ListLock hold(m_pCfg);
        for (int i = 0; i < elements->GetSize(); ++i) {
            const CZVDCUserdatElement& e = (*elements)[i];
            CZVDCUserdatRecord* r = m_pCfg->m_userdat.GetAt(e.m_nId);
            if (!r)
                continue;
            found = 1;
            // An update whose download is under way or suspended keeps the installed version
            // until its import; the same offer again is that update, not a new one to ask for.
            signed char state = r->m_local.m_cState;
            // Has to be worked out before the server's version is overwritten. With version 3
            // installed and 5 being downloaded, another offer of 5 changes nothing, while an offer
            // of 6 sets m_nUpdate again.
            bool sameUpdateUnderWay = (state == 1 || state == 2 || state == 3) && r->m_local.m_nUpdate == 0 &&
                                      r->m_server.m_nVersion == e.m_nVersion;
            r->m_server.m_nVersion = e.m_nVersion;
            r->m_server.m_nSize = e.m_nSize;
            if (r->m_local.m_nVersion != r->m_server.m_nVersion && !sameUpdateUnderWay)
                r->m_local.m_nUpdate = 1;
        }
        if (found)
            m_pCfg->m_userdat.Save();
    }
    if (found)
        Ui(4, (int32_t)m_pCfg->m_version.m_rcdLatest.m_nDate);
    return 1;
}

void CZVMDDataVMP::PrepareUpdate(CZVDCUserdatRecord& r) const
{
    // Only the unfinished download goes; the installed package serves until the new one is
    // imported over it, and its version stays until then (the import takes the new package's).
    CVString file = m_strFolder + r.m_local.m_strPinyin + ".dat";
    CVFile::Remove(file + "_seg");
    CVFile::Remove(file + "_svc");
    r.m_local.m_nSize = r.m_server.m_nSize;
    r.m_local.m_nRatio = 0;
    // 0 here with state 1, 2 or 3 is what OnUsrcityRefresh takes as an update under way.
    r.m_local.m_nUpdate = 0;
}

// Copies only what describes the city. Version, size, percentage, update mark and state are the
// caller's to fill in.
void CZVMDDataVMP::FromDirectory(CZVDCUserdatElement& e, const CZVDCDirectoryRecord& d)
{
    e.m_nId = d.m_nId;
    e.m_strName = d.m_strName;
    e.m_strPinyin = d.m_strPinyin;
    e.m_strShort = d.m_strShort;
    e.m_nCityLevel = d.m_nCityLevel;
    e.m_nX = d.m_nX;
    e.m_nY = d.m_nY;
}

int CZVMDDataVMP::QueueCity(int id, int update)
{
    int saved = 0;
    {
        ListLock hold(m_pCfg);
        CZVDCUserdatRecord* r = m_pCfg->m_userdat.GetAt(id);
        // The two callers exclude each other: a city with an update on offer is started only
        // through OnUsrcityUpdate, one without only through OnUsrcityBeginLoad.
        if (!r || r->m_local.m_nUpdate != (update ? 1 : 0))
            return 0;
        if (update)
            PrepareUpdate(*r);
        CZVDBMission m;
        if (!r->GetMission(m))
            return 0;
        r->m_local.m_cState = 2;
        saved = m_pCfg->m_userdat.Save();
        // Queued only once the new state is saved, so a download does not start for a list that
        // could not be written.
        if (saved) {
            m_queue.RemoveAt(m.m_strName);
            m_queue.AddTail(m);
        }
    }
    if (!saved)
        return 0;
    Request();
    Ui(0, id);
    return 1;
}

int CZVMDDataVMP::OnUsrcityBeginLoad(int id)
{
    return QueueCity(id, 0);
}

int CZVMDDataVMP::OnUsrcityUpdate(int id)
{
    return QueueCity(id, 1);
}

int CZVMDDataVMP::OnUsrcitySuspend(int id)
{
    CVString name;
    {
        ListLock hold(m_pCfg);
        CZVDCUserdatRecord* r = m_pCfg->m_userdat.GetAt(id);
        if (!r)
            return 0;
        r->m_local.m_cState = 3;
        if (!m_pCfg->m_userdat.Save())
            return 1;
        // The name is copied because r must not be used once the list lock is gone.
        name = r->m_local.m_strPinyin;
    }
    // The queue entry goes before the running request is cancelled; the other way round, a Request
    // in between could start the same city again.
    m_queue.RemoveAt(name);
    CancelCurrentIf(name, 1);
    Request();
    Ui(0, id);
    return 1;
}

int CZVMDDataVMP::OnUsrcityRemove(int id, int notify)
{
    CZVDCDirectoryRecord* d = m_pCfg->m_directory.GetAt(id);
    if (!d)
        return 0;
    CZVDCDirectoryRecordPtrArray leaves;
    d->Port(&leaves);
    int any = 0;
    // Handles one city at a time and takes the locks anew for each, so the list is not held for
    // the whole region. Cities that are not listed are skipped.
    for (int i = 0; i < leaves.GetSize(); ++i) {
        CVString name;
        {
            ListLock hold(m_pCfg);
            CZVDCUserdatRecord* r = m_pCfg->m_userdat.GetAt(leaves[i]->m_nId);
            if (!r)
                continue;
            name = r->m_local.m_strPinyin;
            {
                // The frame may hold the package open.
                CZVMTAutoLock frame(&m_frameLock);
                // An open package is closed before its record is removed, and the frame lock is
                // held across both, so Query cannot open it again in between.
                if (m_frame.GetOpenName().Compare((const unsigned short*)name) == 0)
                    m_frame.Close();
                m_pCfg->m_userdat.RemoveAt(leaves[i]->m_nId);
            }
        }
        any = 1;
        m_queue.RemoveAt(name);
        CancelCurrentIf(name, 1);
        Request();
    }
    if (any && notify)
        Ui(0, id);
    return any;
}

int CZVMDDataVMP::OnUsrcityClean()
{
    m_queue.RemoveAt(EZVDB_MISSION_CITY);
    // An empty name matches any city, so whichever city is running is stopped. Other missions go
    // on.
    CancelCurrentIf(CVString(), 1);
    Request();
    {
        ListLock hold(m_pCfg);
        CZVMTAutoLock frame(&m_frameLock);
        m_frame.Close();
        m_pCfg->m_userdat.RemoveAll();
    }
    m_pCfg->m_wifilog.RemoveAll();
    return 1;
}

int CZVMDDataVMP::OnOfflineReqSuspend()
{
    // City missions are set aside in the queue until OnOfflineReqResume lifts this, so the Request
    // at the end can go on with configuration files.
    m_queue.SetOmit(EZVDB_MISSION_CITY);
    CZVDBMission current = GetCurrentMission();
    if (current.m_eType == EZVDB_MISSION_CITY) {
        CancelCurrentIf(current.m_strName, 1);
        int id = 0, saved = 0;
        {
            ListLock hold(m_pCfg);
            if (CZVDCUserdatRecord* r = m_pCfg->m_userdat.GetAt(current.m_strName)) {
                r->m_local.m_cState = 3;
                id = r->m_local.m_nId;
                saved = m_pCfg->m_userdat.Save();
            }
        }
        if (saved) {
            // The interrupted city returns to the front, ahead of the cities that were still
            // waiting.
            m_queue.AddHead(current);
            Ui(0, id);
        }
    }
    Request();
    return 1;
}

int CZVMDDataVMP::OnOfflineReqResume()
{
    m_queue.SetOmit(EZVDB_MISSION_NONE);
    Request();
    return 1;
}

// Calls change for each record under the list lock; it returns whether it altered the record. The
// list is then saved once, and one request and one message follow for the whole batch. Both are
// left out when the save fails, though the result still tells that something changed.
template <class CHANGE>
int CZVMDDataVMP::ChangeEvery(CHANGE change)
{
    int any = 0, saved = 0;
    {
        ListLock hold(m_pCfg);
        CZVDCUserdatRecordArray& list = m_pCfg->m_userdat.m_aRecords;
        for (int i = 0; i < list.GetSize(); ++i)
            if (change(list[i]))
                any = 1;
        if (any)
            saved = m_pCfg->m_userdat.Save();
    }
    if (saved) {
        Request();
        Ui(0, 0);
    }
    return any;
}

int CZVMDDataVMP::OnUsrcityBatBegin(int kind)
{
    return ChangeEvery([this, kind](CZVDCUserdatRecord& r) {
        signed char s = r.m_local.m_cState;
        bool start = false;
        if (kind == 0) {
            // Kind 0 starts what is neither downloading nor imported and has no update on offer.
            // Kind 1 starts the updates on offer.
            start = s != 1 && s != 2 && s != 4 && !r.m_local.m_nUpdate;
        } else if (kind == 1) {
            // -1 (never queued) counts as above 2.
            if ((s == 0 || s > 2 || s == -1) && r.m_local.m_nUpdate == 1) {
                PrepareUpdate(r);
                start = true;
            }
        } else if (kind == 2) {
            // Kind 2 resumes what OnUsrcityBatSuspend stopped with its kind 1, which sets state 8;
            // kind 3 tries failed requests again.
            start = s == 8;
        } else if (kind == 3) {
            start = s == 6;
        }
        // Added at the tail, so the queue follows the order of the list.
        return start && StartCity(r, 0);
    });
}

int CZVMDDataVMP::OnUsrcityBatSuspend(int kind)
{
    // As with a single city, the queue is emptied of cities before the running one is cancelled,
    // so that none can start in between.
    m_queue.RemoveAt(EZVDB_MISSION_CITY);
    CancelCurrentIf(CVString(), 1);
    return ChangeEvery([kind](CZVDCUserdatRecord& r) {
        if (!IsDownloading(r.m_local.m_cState))
            return false;
        r.m_local.m_cState = kind == 1 ? 8 : kind == 2 ? 7 : 3;
        return true;
    });
}

// Bytes 0 to 31 hold the digest itself and are left out. Up to MD5_WHOLE_LIMIT the rest is hashed
// whole, so a file of 1000 bytes gives 968. A longer file is hashed from three samples: after the
// digest, from the middle on and at the end. An empty result means that the file could not be read
// or is too short.
std::string CZVMDDataVMP::PackageMD5(CVFile& file, int32_t length)
{
    std::vector<unsigned char> sample;
    auto readAt = [&](int32_t at, int32_t n) {
        size_t old = sample.size();
        sample.resize(old + (size_t)n);
        return file.Seek(at, VFILE_SEEK_BEGIN) == at && file.Read(sample.data() + old, (uint32_t)n) == (uint32_t)n;
    };
    bool ok;
    if (length > MD5_WHOLE_LIMIT)
        ok = readAt(32, MD5_SAMPLE) && readAt(length / 2, MD5_SAMPLE) && readAt(length - MD5_SAMPLE, MD5_SAMPLE);
    else
        ok = length >= 32 && readAt(32, length - 32);
    if (!ok)
        return std::string();
    unsigned char text[33] = {0};
    MD5::MD5Check(text, sample.data(), (unsigned)sample.size());
    return std::string((const char*)text, 32);
}

// Gives 0 only when a layer's grid was read and does not fit. A head or layer that cannot be read
// gives 1 and is left to the frame.
int CZVMDDataVMP::PackageGridsFit(CVFile& file, const char* head, int32_t length)
{
    CZVMDInfo info;
    if (info.Read(head, CZVMDInfo::LENGTH) != CZVMDInfo::LENGTH)
        return 1;
    // The stored values go in as 0, 3, 2, 1, the same exchange ImportOne makes for the city's
    // bounds.
    CVRect bound(info.m_nDataBound[0], info.m_nDataBound[3], info.m_nDataBound[2], info.m_nDataBound[1]);
    for (int i = 0; i < info.m_aLayers.GetSize(); ++i) {
        const CZVMDIdxLayer* l = info.m_aLayers[i];
        unsigned char div[8];
        int32_t at = (int32_t)l->m_ulOffset;
        // All 8 bytes must lie inside the file: with a length of 1000, offset 992 is the last one
        // accepted. The subtraction cannot wrap, because ImportOne lets only files with a full
        // head get this far.
        if (l->m_ulOffset > (uint32_t)length - sizeof div || file.Seek(at, VFILE_SEEK_BEGIN) != at ||
            file.Read(div, sizeof div) != sizeof div)
            return 1;  // an unreadable layer head: the frame refuses the package when it opens it
        int32_t d[8];
        for (int k = 0; k < 8; ++k)
            d[k] = div[k];
        if (!CZVMDID_GridFitsTiles(bound, l->m_usDataLevel, d))
            return 0;
    }
    return 1;
}

// Checks one downloaded package, enters its city as imported and renames the file over the
// installed one. The result is that of the rename, or 0 if it did not get there. stop is set when
// the list cannot be saved, which ends the caller's loop.
int CZVMDDataVMP::ImportOne(const CVString& entry, int notify, int removeBad, int& imported, int& stop)
{
    int dot = entry.Find('.');
    // "abc.dat_svc" gives "abc". A name without a dot, or with one at the start, gives an empty
    // base.
    CVString base = dot > 0 ? entry.Left(dot) : CVString();
    if (!CZVDCDirectoryRecord::IsUsablePinyin(base))
        return 0;  // not a name this engine writes: left alone
    CVString file = m_strFolder + base + ".dat";
    CVString svc = file + "_svc";
    CVFile f;
    if (!f.Open(svc, VFILE_READWRITE))
        return 0;
    int32_t length = f.GetLength();
    char head[CZVMDInfo::LENGTH];
    bool headOk = length >= (int32_t)sizeof head && f.Seek(0, VFILE_SEEK_BEGIN) == 0 &&
                  f.Read(head, sizeof head) == sizeof head && VGetLE32((const unsigned char*)head + 56) == 1000;
    if (!headOk) {
        f.Close();
        if (removeBad)
            CVFile::Remove(svc);
        return 0;
    }
    std::string md5(head, 32);
    // The head holds the digest text at 0, the city id at 52, the mark 1000 at 56, the version at
    // 60 and four bounds from 96 on.
    int id = (int)VGetLE32((const unsigned char*)head + 52);
    int version = (int)VGetLE32((const unsigned char*)head + 60);
    int32_t cb[4];
    for (int i = 0; i < 4; ++i)
        cb[i] = (int32_t)VGetLE32((const unsigned char*)head + 96 + 4 * i);
    std::string mine = PackageMD5(f, length);
    // A grid the engine cannot use is a damaged package, whatever its digest says: refused like a
    // digest mismatch (the city shows the failed check and is offered again).
    bool gridsFit = mine.size() != 32 || PackageGridsFit(f, head, length);
    f.Close();
    if (mine.size() != 32) {
        if (removeBad)
            CVFile::Remove(svc);
        return 0;
    }
    if (mine != md5 || !gridsFit) {
        // With notify set the refusal is not recorded. If the file was left in place, the second
        // pass of OnUsrcityImport, with notify 0, meets it again and sets state 5.
        if (!notify) {
            int saved = 1;
            {
                ListLock hold(m_pCfg);
                if (CZVDCUserdatRecord* r = m_pCfg->m_userdat.GetAt(id)) {
                    r->m_local.m_cState = 5;
                    saved = m_pCfg->m_userdat.Save();
                }
            }
            if (!saved) {
                stop = 1;
                return 0;
            }
            Ui(0, id);
        }
        if (removeBad)
            CVFile::Remove(svc);
        return 0;
    }
    // The id in the head decides which city this is; the target file is named after the
    // directory's entry, not after the file found.
    CZVDCDirectoryRecord* d = m_pCfg->m_directory.GetAt(id);
    if (!d || !CZVDCDirectoryRecord::IsUsablePinyin(d->m_strPinyin))
        return 0;
    CZVDCUserdatRecord rec;
    FromDirectory(rec.m_local, *d);
    rec.m_local.m_nVersion = version;
    rec.m_local.m_nSize = length;
    rec.m_local.m_nRatio = 100;
    rec.m_local.m_nUpdate = 0;
    // Copied before the state is set. Equal versions on both sides mean that no update is on
    // offer.
    rec.m_server = rec.m_local;
    rec.m_local.m_cState = 4;
    rec.m_rcBound = CVRect(cb[0], cb[3], cb[2], cb[1]);
    // A download of the same city still waiting or running is dropped, since its package is being
    // put in place now.
    m_queue.RemoveAt(d->m_strPinyin);
    CancelCurrentIf(d->m_strPinyin, 1);
    {
        ListLock hold(m_pCfg);
        CZVDCUserdat& u = m_pCfg->m_userdat;
        int at = u.IndexOf(id);
        if (at >= 0)
            u.m_aRecords[at] = rec;
        else
            u.m_aRecords.InsertAt(0, rec);
        // Saved before the rename: if this fails, the downloaded file is still under its old name
        // and can be imported later.
        if (!u.Save()) {
            if (!notify)
                Ui(0, id);
            stop = 1;
            return 0;
        }
    }
    if (!notify)
        Ui(0, id);
    int moved;
    {
        // Held from the close to the rename, so that Query cannot open the old package while it is
        // being replaced.
        CZVMTAutoLock frame(&m_frameLock);
        if (m_frame.GetOpenName().Compare((const unsigned short*)d->m_strPinyin) == 0)
            m_frame.Close();
        CVString target = m_strFolder + d->m_strPinyin + ".dat";
        CVFile::Remove(target + "_seg");
        // The rename replaces the old package in one step.
        moved = CVFile::Rename(svc, target);
    }
    ++imported;
    g_bHasOffPackage.store(1);
    if (notify && moved)
        Ui(102, imported);
    return moved;
}

int CZVMDDataVMP::OnUsrcityImport(int notify, int removeBad)
{
    if (!m_pCfg)
        return 0;
    // With notify the call waits its turn. Without it, an import already under way is enough, and
    // the call returns 1 at once.
    if (notify) {
        m_importLock.Lock();
    } else if (!m_importLock.Lock(0)) {
        return 1;
    }
    if (m_strFolder.IsEmpty()) {
        m_importLock.Unlock();
        return 0;
    }
    CVArray<CVString, CVString&> names;
    CVString folder = m_strFolder, pattern(".dat_svc");
    CVFile::GetDir(folder, pattern, names);
    if (names.GetSize() == 0) {
        m_importLock.Unlock();
        return 0;
    }
    if (notify)
        Ui(101, names.GetSize());
    int imported = 0, stop = 0;
    for (int i = 0; i < names.GetSize() && !stop; ++i)
        ImportOne(names[i], notify, removeBad, imported, stop);
    if (notify && imported > 0)
        Ui(6, imported);
    m_importLock.Unlock();
    // Runs once more for files that came in or were left during the first pass. The lock has to be
    // free by now, because the inner call only tries it; with notify 0 it does not call itself
    // again.
    if (notify)
        OnUsrcityImport(0, removeBad);
    return imported;
}

// Looks first in the package that is already open, then in those the city list names for the
// rectangle. The locks are tried once and not waited for, so null can also mean that the list or
// the frame was busy.
CZVDBEntiy* CZVMDDataVMP::Query(unsigned short level, const CVRect* rect, int presenceOnly)
{
    if (!rect || !m_pCfg)
        return nullptr;
    int kind = level >= 11 ? 0 : 1;
    if (!m_frame.GetOpenName().IsEmpty() && m_frameLock.Lock(0)) {
        CZVDBEntiy* e = nullptr;
        if (!m_frame.GetOpenName().IsEmpty() && m_frame.GetOpenKind() == kind) {
            // A copy, so the name passed in does not change if the frame changes its own while it
            // works.
            CVString open = m_frame.GetOpenName();
            e = m_frame.Query(open, kind, level, rect, presenceOnly);
        }
        m_frameLock.Unlock();
        if (e)
            return e;
    }
    CVArray<CVString, CVString&> pinyins;
    CVMutex& list = m_pCfg->m_userdat.GetLock();
    if (!list.Lock(0))
        return nullptr;
    m_pCfg->m_userdat.Query(level, rect, pinyins);
    list.Unlock();
    for (int i = 0; i < pinyins.GetSize(); ++i) {
        // A busy frame skips this package only; the next one is still tried.
        if (!m_frameLock.Lock(0))
            continue;
        CZVDBEntiy* e = m_frame.Query(pinyins[i], kind, level, rect, presenceOnly);
        m_frameLock.Unlock();
        if (e)
            return e;
    }
    return nullptr;
}

int CZVMDDataVMP::OnCommand(int action, void* in, void** out)
{
    if (!m_pCfg)
        return 0;
    int* num = static_cast<int*>(in);
    int r = 0;
    switch (action) {
    case 100:
        r = m_pCfg->OnDircitySearch(static_cast<CVString*>(in), out);
        break;
    case 101:
        r = m_pCfg->OnHotcityGetAll(out);
        break;
    case 102:
        r = num ? OnWifcityAddRcd(*num) : 0;
        break;
    case 108:
        r = m_pCfg->OnDircityIDQuery(num, out);
        break;
    case 200:
        // Hands out the live list, not a copy, so later changes show through the pointer.
        if (out) {
            *out = &m_pCfg->m_userdat.m_aRecords;
            r = 1;
        }
        break;
    case 201:
        if (out && num) {
            // The lock covers the lookup alone. The pointer leads into the list and is good only
            // until the list changes.
            ListLock hold(m_pCfg);
            *out = m_pCfg->m_userdat.GetAt(*num);
            r = *out != nullptr;
        }
        break;
    case 202:
        r = num ? OnUsrcityAddRcd(*num) : 0;
        break;
    case 203:
        r = OnUsrcityRefresh(static_cast<CZVDCUserdatElementArray*>(in));
        break;
    case 204:
        r = num ? OnUsrcityBeginLoad(*num) : 0;
        break;
    case 205:
        r = num ? OnUsrcityUpdate(*num) : 0;
        break;
    case 206:
        r = num ? OnUsrcitySuspend(*num) : 0;
        break;
    case 207:
        r = num ? OnUsrcityRemove(*num, 1) : 0;
        break;
    case 208: {
        ListLock hold(m_pCfg);
        r = m_pCfg->m_userdat.GetDataSize();
        break;
    }
    case 209:
        r = OnUsrcityClean();
        break;
    case 210: {
        // Here out is an input: it points to a pointer to the removeBad value. If either pointer
        // is null, bad files are kept.
        int** bad = reinterpret_cast<int**>(out);
        r = OnUsrcityImport(num ? *num : 0, bad && *bad ? **bad : 0);
        break;
    }
    case 211:
        r = OnOfflineReqSuspend();
        break;
    case 212:
        r = OnOfflineReqResume();
        break;
    case 213:
        r = num ? OnUsrcityBatBegin(*num) : 0;
        break;
    case 214:
        r = num ? OnUsrcityBatSuspend(*num) : 0;
        break;
    case 215:
        if (num) {
            CZVMTAutoLock hold(&m_requestLock);
            // A negative interval becomes 0, which reports each change. The request lock is taken
            // because RstProc reads the value under it.
            m_ulMsgInterval = (uint32_t)(*num < 0 ? 0 : *num);
        }
        r = num ? 1 : 0;
        break;
    default:
        return 0;
    }
    // This command may have held the request lock when a notification came, so what was deferred
    // is made up for here. An unknown action returns before this.
    RunPendingAnswer();
    RunPendingRepeat();
    FlushPosts();
    return r;
}
