/*
 * Keeps the list of saved routes in memory, newest first, and mirrors it in one file. The Build
 * methods turn a search result into a record, AddNaviPath puts a copy at the front, and a change
 * to the list rewrites the whole file from the slots. The file holds a header, fixed slots and
 * then variable bus blocks, which the slots point to by offset. Raw answers live in a separate
 * cache under the record's key, which OnSearch uses to show a route again. LoadRoadPathHisMan must
 * run first: it sets the path and creates the file that later saves require.
 */
#include "CRoadPathHisMan.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "CResultKeeper.h"
#include "CSysUserDataMan.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CVWnd.h"
#include "RouteResult.h"

namespace {

// Version bytes for a newly created file; an existing file keeps its own bytes when it is
// rewritten.
const unsigned char kCreateVersion[3] = {3, 1, 0};

void Post(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam)
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(type, message, wParam, lParam);
}

bool SameUnits(const unsigned short* a, const unsigned short* b) { return wcscmp(a, b) == 0; }

// A GBK field of the result into a units field of the record (zero-terminated, cut to fit).
void FromGbk(const char* gbk, size_t bytes, unsigned short* units, int n)
{
    memset(units, 0, sizeof(unsigned short) * (size_t)n);
    // The source array may be filled to its end without a terminator, so the length is bounded by
    // its size.
    size_t len = strnlen(gbk, bytes);
    if (len == 0)
        return;
    std::string text(gbk, len);
    CVString s(text.c_str());
    // At most n - 1 units are copied: a field of 32 units takes 31 and a closing zero.
    wcsncpy(units, (const unsigned short*)s, n - 1);
    units[n - 1] = 0;
}

// Fills what car and foot routes share. Both ends are marked as given by point, so a later
// comparison uses the coordinates and not the uids. The plan kind is left to the caller.
void CarLikeRecord(const tag_CarRouteRst& r, int kind, CNaviPathHis& rec)
{
    rec.FreeBus();
    rec.routeKind = kind;
    rec.startByPoint = rec.goalByPoint = 1;
    _VPoint s = r.start.pt.GetPartPt(0, 0), g = r.end.pt.GetPartPt(0, 0);
    rec.startX = s.x;
    rec.startY = s.y;
    rec.goalX = g.x;
    rec.goalY = g.y;
    rec.cityId = 0;
    FromGbk(r.start.keyword, sizeof r.start.keyword, rec.startName, CNaviPathHis::PLACE_UNITS);
    FromGbk(r.end.keyword, sizeof r.end.keyword, rec.goalName, CNaviPathHis::PLACE_UNITS);
    memset(rec.key, 0, sizeof rec.key);
    // A key of any other length is not stored; the record then has an empty key and OnSearch gives
    // up at once.
    if (r.cacheKey.GetLength() == CHisCacheEngine::KEY_UNITS)
        rec.SetKey(r.cacheKey);
}

// The flag is the stored record's, and the caller has already found it equal to the other
// record's. Flag 1 compares coordinates, 0 compares uids, and any other value matches nothing.
bool EndMatches(int32_t flag, int32_t ax, int32_t ay, int32_t bx, int32_t by, const unsigned short* au,
                const unsigned short* bu)
{
    if (flag == 1)
        return ax == bx && ay == by;
    if (flag == 0)
        return SameUnits(au, bu);
    return false;
}

}  // namespace

CPOIUID::CPOIUID() { memset(uid, 0, sizeof uid); }

// Must give exactly what WriteBlock writes, because WriteImage sizes the file and places the next
// block with it. Example: one leg of 3 lines whose first line has 2 uids takes 4 + 8 + 6 *
// CPOIUID::BYTES.
size_t CBusInfo::BlockBytes() const
{
    size_t n = 4;
    for (int i = 0; i < legs.GetSize(); ++i) {
        const CBusLeg& leg = legs[i];
        size_t per = leg.GetSize() > 0 ? (size_t)leg[0].uids.GetSize() : 0;
        n += 8 + (size_t)leg.GetSize() * per * CPOIUID::BYTES;
    }
    return n;
}

void CBusInfo::WriteBlock(unsigned char* p) const
{
    CUserFile::PutU32(p, (uint32_t)legs.GetSize());
    p += 4;
    for (int i = 0; i < legs.GetSize(); ++i) {
        const CBusLeg& leg = legs[i];
        // The file stores one uid count for a whole leg, taken from its first line, so BlockBytes
        // must choose it the same way.
        int per = leg.GetSize() > 0 ? leg[0].uids.GetSize() : 0;
        CUserFile::PutU32(p, (uint32_t)leg.GetSize());
        CUserFile::PutU32(p + 4, (uint32_t)per);
        p += 8;
        for (int l = 0; l < leg.GetSize(); ++l) {
            const COneRoute& line = leg[l];
            for (int u = 0; u < per; ++u) {
                if (u < line.uids.GetSize())
                    CUserFile::PutUnits(p, line.uids[u].uid, CPOIUID::UNITS);
                else
                    memset(p, 0, CPOIUID::BYTES);
                p += CPOIUID::BYTES;
            }
        }
    }
}

CNaviPathHis::CNaviPathHis()
    : routeKind(0), planKind(0), startByPoint(0), goalByPoint(0), startX(0), startY(0), goalX(0), goalY(0),
      cityId(0), bus(nullptr)
{
    memset(name, 0, sizeof name);
    memset(startName, 0, sizeof startName);
    memset(goalName, 0, sizeof goalName);
    memset(startUid, 0, sizeof startUid);
    memset(goalUid, 0, sizeof goalUid);
    memset(key, 0, sizeof key);
}

// The bus pointer must be null before the assignment, which frees the old bus and would otherwise
// delete an uninitialised pointer.
CNaviPathHis::CNaviPathHis(const CNaviPathHis& src) : bus(nullptr) { *this = src; }

CNaviPathHis& CNaviPathHis::operator=(const CNaviPathHis& src)
{
    // Without this check, assigning a record to itself would free the bus that is about to be
    // copied.
    if (this == &src)
        return *this;
    memcpy(name, src.name, sizeof name);
    memcpy(startName, src.startName, sizeof startName);
    memcpy(goalName, src.goalName, sizeof goalName);
    routeKind = src.routeKind;
    planKind = src.planKind;
    startByPoint = src.startByPoint;
    goalByPoint = src.goalByPoint;
    startX = src.startX;
    startY = src.startY;
    goalX = src.goalX;
    goalY = src.goalY;
    cityId = src.cityId;
    memcpy(startUid, src.startUid, sizeof startUid);
    memcpy(goalUid, src.goalUid, sizeof goalUid);
    memcpy(key, src.key, sizeof key);
    FreeBus();
    // Each record owns its own CBusInfo, so the copy is deep; sharing the pointer would make two
    // destructors delete it.
    if (src.bus)
        bus = new CBusInfo(*src.bus);
    return *this;
}

CNaviPathHis::~CNaviPathHis() { FreeBus(); }

void CNaviPathHis::FreeBus()
{
    delete bus;
    // Cleared so that a second call, or the destructor after it, deletes nothing twice.
    bus = nullptr;
}

CVString CNaviPathHis::Key() const { return CHisCacheEngine::KeyFromField(key, KEY_BYTES); }
void CNaviPathHis::SetKey(const CVString& k) { CHisCacheEngine::KeyToField(k, key, KEY_BYTES); }

// A null text gives an empty name, and a longer one is cut to MAX_NAME units.
void CNaviPathHis::SetName(const unsigned short* text)
{
    memset(name, 0, sizeof name);
    if (text)
        wcsncpy(name, text, MAX_NAME);
    name[MAX_NAME] = 0;
}

// The offsets are the file format and must stay equal to those in ReadSlot. The bus itself is not
// written here; the slot only carries the position of its block, 0 for none.
void CNaviPathHis::WriteSlot(unsigned char* p, uint32_t busOffset) const
{
    memset(p, 0, SLOT_BYTES);
    CUserFile::PutUnits(p, name, NAME_UNITS);
    CUserFile::PutUnits(p + 44, startName, PLACE_UNITS);
    CUserFile::PutUnits(p + 244, goalName, PLACE_UNITS);
    CUserFile::PutU32(p + 444, (uint32_t)routeKind);
    CUserFile::PutU32(p + 448, (uint32_t)planKind);
    CUserFile::PutU32(p + 452, (uint32_t)startByPoint);
    CUserFile::PutU32(p + 456, (uint32_t)goalByPoint);
    CUserFile::PutU32(p + 460, (uint32_t)startX);
    CUserFile::PutU32(p + 464, (uint32_t)startY);
    CUserFile::PutU32(p + 468, (uint32_t)goalX);
    CUserFile::PutU32(p + 472, (uint32_t)goalY);
    CUserFile::PutU32(p + 476, (uint32_t)cityId);
    CUserFile::PutUnits(p + 480, startUid, UID_UNITS);
    CUserFile::PutUnits(p + 544, goalUid, UID_UNITS);
    memcpy(p + 608, key, KEY_BYTES);
    CUserFile::PutU32(p + 676, busOffset);
}

// Gives the offset of the bus block and leaves bus null; the loader reads the block and attaches
// it.
uint32_t CNaviPathHis::ReadSlot(const unsigned char* p)
{
    FreeBus();
    CUserFile::GetUnits(p, name, NAME_UNITS);
    CUserFile::GetUnits(p + 44, startName, PLACE_UNITS);
    CUserFile::GetUnits(p + 244, goalName, PLACE_UNITS);
    routeKind = (int32_t)CUserFile::GetU32(p + 444);
    planKind = (int32_t)CUserFile::GetU32(p + 448);
    startByPoint = (int32_t)CUserFile::GetU32(p + 452);
    goalByPoint = (int32_t)CUserFile::GetU32(p + 456);
    startX = (int32_t)CUserFile::GetU32(p + 460);
    startY = (int32_t)CUserFile::GetU32(p + 464);
    goalX = (int32_t)CUserFile::GetU32(p + 468);
    goalY = (int32_t)CUserFile::GetU32(p + 472);
    cityId = (int32_t)CUserFile::GetU32(p + 476);
    CUserFile::GetUnits(p + 480, startUid, UID_UNITS);
    CUserFile::GetUnits(p + 544, goalUid, UID_UNITS);
    memcpy(key, p + 608, KEY_BYTES);
    // The last unit of the key is forced to zero, so a damaged file cannot leave the key text
    // without an end.
    key[KEY_BYTES - 1] = 0;
    key[KEY_BYTES - 2] = 0;
    return CUserFile::GetU32(p + 676);
}

// Shows the route again from its cached answer. Success means that the keeper took the record, and
// posts 2000 with 0 to both the UI and the engine; a missing answer or a refusal posts 11 to the
// UI alone. An empty key or unknown route kind returns without a message.
int CNaviPathHis::OnSearch()
{
    CVString k = Key();
    if (k.IsEmpty())
        return 0;
    EN_APP_RESULT_TYPE kind;
    if (routeKind == ROUTE_CAR)
        kind = APP_RESULT_CAR_ROUTE;
    else if (routeKind == ROUTE_BUS)
        kind = APP_RESULT_BUS_ROUTE;
    else if (routeKind == ROUTE_FOOT)
        kind = APP_RESULT_FOOT_ROUTE;
    else
        return 0;
    CSysUserDataMan* man = CSysUserDataMan::Registered();
    CAppDataRef rec;
    if (man)
        rec = man->GetRoadPathHisMan().GetCache().AskCache(k, kind);
    if (!rec.IsEmpty()) {
        if (kind == APP_RESULT_BUS_ROUTE) {
            tag_BusRouteRst* r = rec.As<tag_BusRouteRst>();
            // An answer without a usable city code takes the one saved with the record.
            if (r->currentCity.code < 1)
                r->currentCity.code = cityId;
        } else {
            tag_CarRouteRst* r = rec.As<tag_CarRouteRst>();
            if (r->currentCity.code < 1)
                r->currentCity.code = cityId;
        }
        if (CResultKeeper::Keep(kind, rec)) {
            Post(EMSGTYPE_UI, 2000, kind, 0);
            Post(EMSGTYPE_ENGINE, 2000, kind, 0);
            return 1;
        }
    }
    // Searching the route again belongs to the navigation UI above; without the raw answer the
    // replay reports that nothing was found.
    Post(EMSGTYPE_UI, 2000, kind, 11);
    return 0;
}

CRoadPathHisMan::CRoadPathHisMan() : m_nCount(0), m_nVersion(310) {}
CRoadPathHisMan::~CRoadPathHisMan() {}

void CRoadPathHisMan::ClearAll()
{
    // Assigning a blank record also frees the bus the slot owned.
    for (int i = 0; i < MAX_RECORDS; ++i)
        m_aSlots[i] = CNaviPathHis();
    m_nCount = 0;
}

// Gives a new CBusInfo that the caller owns, or null when the offset or a count does not fit the
// file. A failure part way frees what was built.
CBusInfo* CRoadPathHisMan::ReadBusBlock(const CUserBytes& bytes, uint32_t offset)
{
    size_t size = bytes.size();
    // An offset below BUS_AT would point into the header or the slots. Testing offset > size first
    // keeps the subtraction from wrapping below zero.
    if (offset < BUS_AT || offset > size || size - offset < 4)
        return nullptr;
    const unsigned char* p = bytes.data() + offset;
    size_t left = size - offset - 4;
    uint32_t legs = CUserFile::GetU32(p);
    p += 4;
    // Every count is held against the bytes that must follow it, and the objects made for it
    // against the file's size, so a claimed count never allocates more than the file holds.
    if (legs > left / 8 || (unsigned long long)legs * sizeof(CBusLeg) > size)
        return nullptr;
    CBusInfo* info = new CBusInfo;
    info->legs.SetSize((int)legs);
    for (uint32_t i = 0; i < legs; ++i) {
        if (left < 8) {
            delete info;
            return nullptr;
        }
        uint32_t lines = CUserFile::GetU32(p), per = CUserFile::GetU32(p + 4);
        p += 8;
        left -= 8;
        unsigned long long need = (unsigned long long)lines * per * CPOIUID::BYTES;
        if (need > left || (unsigned long long)lines * sizeof(COneRoute) > size) {
            delete info;
            return nullptr;
        }
        CBusLeg& leg = info->legs[(int)i];
        leg.SetSize((int)lines);
        for (uint32_t l = 0; l < lines; ++l) {
            leg[(int)l].uids.SetSize((int)per);
            for (uint32_t u = 0; u < per; ++u) {
                CUserFile::GetUnits(p, leg[(int)l].uids[(int)u].uid, CPOIUID::UNITS);
                p += CPOIUID::BYTES;
            }
        }
        // Matches the distance p has moved through the loops above, so left stays the number of
        // bytes from p to the end.
        left -= (size_t)need;
    }
    return info;
}

// Works in two passes: the first adds up the bus blocks to size the image, the second fills it.
// Both must pick the same records, or the blocks would not fit the space made for them.
int CRoadPathHisMan::WriteImage(const unsigned char version[3])
{
    size_t size = BUS_AT;
    for (int i = 0; i < m_nCount; ++i) {
        if (m_aSlots[i].routeKind == CNaviPathHis::ROUTE_BUS && m_aSlots[i].bus)
            size += m_aSlots[i].bus->BlockBytes();
    }
    if (size > 0x7FFFFFF0u)
        return 0;
    CUserBytes image(size, 0);
    CUserFile::PutHeader(image.data(), version, (uint32_t)m_nCount, CUserFile::COMPLETE);
    size_t at = BUS_AT;
    // Unused slots are written too, as blank records, so the blocks start at BUS_AT whatever the
    // count.
    for (int i = 0; i < MAX_RECORDS; ++i) {
        const CNaviPathHis& r = m_aSlots[i];
        uint32_t offset = 0;
        if (i < m_nCount && r.routeKind == CNaviPathHis::ROUTE_BUS && r.bus) {
            // Example: if the first bus block takes 100 bytes, its slot gets BUS_AT and the next
            // bus record's slot gets BUS_AT + 100.
            offset = (uint32_t)at;
            r.bus->WriteBlock(image.data() + at);
            at += r.bus->BlockBytes();
        }
        r.WriteSlot(image.data() + SLOTS_AT + i * CNaviPathHis::SLOT_BYTES, offset);
    }
    return CUserFile::WriteAtomic(m_strPath, image.data(), image.size());
}

int CRoadPathHisMan::SaveRoadPathHisMan()
{
    // A save only replaces a file that exists; creating one is left to LoadRoadPathHisMan.
    if (m_strPath.IsEmpty() || !CUserFile::Exists(m_strPath))
        return 0;
    unsigned char version[3];
    if (!CUserFile::ReadVersion(m_strPath, version))
        memcpy(version, kCreateVersion, 3);
    return WriteImage(version);
}

// Gives 1 when the file was read whole or newly created, else 0. After a partly damaged file the
// result is 0 although the records that could be read are in the list.
int CRoadPathHisMan::LoadRoadPathHisMan(const CVString& folder)
{
    m_cache.init(folder, CVString("pathcache.Index"), CVString("pathcache.dat"), 7, 20);
    m_strPath = folder + "pathhis.dat";
    ClearAll();
    CUserBytes bytes;
    if (!CUserFile::ReadAll(m_strPath, bytes)) {
        // A file that exists but cannot be read is left alone; only a missing one is created.
        if (CUserFile::Exists(m_strPath))
            return 0;
        m_nVersion = 310;
        return WriteImage(kCreateVersion);
    }
    CUserFile::Header head;
    int whole = 0;
    if (CUserFile::GetHeader(bytes, head)) {
        m_nVersion = head.Number();
        // Only the slots in use must be present: a count of 3 asks for SLOTS_AT + 3 * SLOT_BYTES
        // bytes.
        if (head.complete == CUserFile::COMPLETE && head.count <= MAX_RECORDS &&
            bytes.size() >= SLOTS_AT + (size_t)head.count * CNaviPathHis::SLOT_BYTES) {
            whole = 1;
            m_nCount = (int)head.count;
            for (int i = 0; i < m_nCount; ++i) {
                uint32_t offset = m_aSlots[i].ReadSlot(bytes.data() + SLOTS_AT + i * CNaviPathHis::SLOT_BYTES);
                if (m_aSlots[i].routeKind != CNaviPathHis::ROUTE_BUS || offset == 0)
                    continue;
                m_aSlots[i].bus = ReadBusBlock(bytes, offset);
                // A bad block costs the record only its bus details; the record stays, and the
                // file is rewritten below.
                if (!m_aSlots[i].bus)
                    whole = 0;
            }
        }
    }
    if (whole)
        return 1;
    // Refused or partly damaged: the file stays under the ".bad" name and what could be read
    // takes its place under its own version bytes.
    unsigned char version[3];
    memcpy(version, bytes.size() >= 3 ? bytes.data() : kCreateVersion, 3);
    // The rewrite depends on the rename, so the damaged original is not overwritten when it could
    // not be set aside.
    if (CUserFile::SetAside(m_strPath))
        WriteImage(version);
    return 0;
}

int CRoadPathHisMan::FindName(const unsigned short* name) const
{
    for (int i = 0; i < m_nCount; ++i) {
        if (SameUnits(m_aSlots[i].name, name))
            return i;
    }
    return -1;
}

// Gives -2 for an empty name or one already in the list and -1 when the list is full; otherwise
// the result of the save.
int CRoadPathHisMan::AddNaviPath(const CNaviPathHis* record)
{
    if (!record)
        return 0;
    CNaviPathHis rec(*record);
    rec.name[CNaviPathHis::MAX_NAME] = 0;
    if (rec.name[0] == 0 || FindName(rec.name) >= 0)
        return -2;
    if (m_nCount >= MAX_RECORDS)
        return -1;
    // Moves from the back so that no slot is overwritten before it is copied: with 3 records, 2
    // goes to 3, 1 to 2 and 0 to 1, which frees slot 0 for the newest.
    for (int i = m_nCount; i > 0; --i)
        m_aSlots[i] = m_aSlots[i - 1];
    m_aSlots[0] = rec;
    ++m_nCount;
    m_cache.SaveCache(rec.Key());
    return SaveRoadPathHisMan();
}

// Gives 0 on success, -4 for a null argument, -3 for an empty or too long name, -2 when the new
// name is taken, and -1 when the old name is not found or the save fails. Renaming to the same
// name counts as taken.
int CRoadPathHisMan::ModifyNaviPathName(const unsigned short* oldName, const unsigned short* newName)
{
    if (!oldName || !newName)
        return -4;
    int n = wcslen(newName);
    if (n == 0 || n > CNaviPathHis::MAX_NAME)
        return -3;
    if (FindName(newName) >= 0)
        return -2;
    for (int i = 0; i < m_nCount; ++i) {
        if (!SameUnits(m_aSlots[i].name, oldName))
            continue;
        CNaviPathHis before(m_aSlots[i]);
        m_aSlots[i].SetName(newName);
        if (SaveRoadPathHisMan())
            return 0;
        // A failed save takes the new name back, so memory keeps agreeing with the file.
        m_aSlots[i] = before;
    }
    return -1;
}

// Gives the index of the first record for the same route, or -1. The names of the record and its
// places play no part; kinds, city and ends decide.
int CRoadPathHisMan::IsNaviPathExist(const CNaviPathHis* r) const
{
    if (!r)
        return -1;
    for (int i = 0; i < m_nCount; ++i) {
        const CNaviPathHis& s = m_aSlots[i];
        if (s.routeKind != r->routeKind || s.planKind != r->planKind || s.startByPoint != r->startByPoint ||
            s.goalByPoint != r->goalByPoint || s.cityId != r->cityId)
            continue;
        if (!EndMatches(s.startByPoint, s.startX, s.startY, r->startX, r->startY, s.startUid, r->startUid) ||
            !EndMatches(s.goalByPoint, s.goalX, s.goalY, r->goalX, r->goalY, s.goalUid, r->goalUid))
            continue;
        // Bus records with the same number of legs must also agree line by line and uid by uid, so
        // two plans between the same ends can count as different routes.
        if (s.routeKind == CNaviPathHis::ROUTE_BUS && s.bus && r->bus && s.bus->GetCount() != 0 &&
            s.bus->GetCount() == r->bus->GetCount()) {
            bool same = true;
            for (int l = 0; same && l < s.bus->GetCount(); ++l) {
                const CBusLeg& a = s.bus->legs[l];
                const CBusLeg& b = r->bus->legs[l];
                same = a.GetSize() == b.GetSize();
                for (int k = 0; same && k < a.GetSize(); ++k) {
                    same = a[k].uids.GetSize() == b[k].uids.GetSize();
                    for (int u = 0; same && u < a[k].uids.GetSize(); ++u)
                        same = SameUnits(a[k].uids[u].uid, b[k].uids[u].uid);
                }
            }
            if (!same)
                continue;
        }
        return i;
    }
    return -1;
}

int CRoadPathHisMan::CleanNaviPath(int first, int count)
{
    if (first < 0 || first >= m_nCount || count <= 0)
        return 0;
    // With 5 records, first 3 and count 10, only 2 are removed.
    if (count > m_nCount - first)
        count = m_nCount - first;
    for (int i = first; i < first + count; ++i) {
        m_aSlots[i].FreeBus();
        // The answer must go before the slots are shifted, because the shift overwrites the key
        // that names it.
        m_cache.RemoveAt(m_aSlots[i].Key());
    }
    // Example: removing 2 of 5 records from index 1 copies slot 3 to 1 and slot 4 to 2; slots 3
    // and 4 are then blanked, which frees their bus copies.
    for (int i = first; i + count < m_nCount; ++i)
        m_aSlots[i] = m_aSlots[i + count];
    m_nCount -= count;
    for (int i = m_nCount; i < MAX_RECORDS; ++i)
        m_aSlots[i] = CNaviPathHis();
    SaveRoadPathHisMan();
    return 1;
}

int CRoadPathHisMan::CleanNaviPath(const CNaviPathHis* record)
{
    int i = IsNaviPathExist(record);
    return i < 0 ? 0 : CleanNaviPath(i, 1);
}

int CRoadPathHisMan::CleanNaviPath(const CVString& key)
{
    // Records without an answer have an empty key, so an empty argument would otherwise remove the
    // first of them.
    if (key.IsEmpty())
        return 0;
    for (int i = 0; i < m_nCount; ++i) {
        if (m_aSlots[i].Key().Compare((const unsigned short*)key) == 0)
            return CleanNaviPath(i, 1);
    }
    return 0;
}

int CRoadPathHisMan::GetNaviPathContent(CNaviPathHis*& first)
{
    // Hands out the manager's own slots, not copies: adding or removing a record shifts what the
    // pointer shows, and the caller must not free it.
    first = m_aSlots;
    return m_nCount;
}

int CRoadPathHisMan::BuildCarRouteToFavoPath(const tag_CarRouteRst* result, int planKind, CNaviPathHis& record)
{
    if (!result)
        return 0;
    CarLikeRecord(*result, CNaviPathHis::ROUTE_CAR, record);
    record.planKind = planKind;
    return 1;
}

int CRoadPathHisMan::BuildFootRouteToFavoPath(const tag_CarRouteRst* result, CNaviPathHis& record)
{
    if (!result)
        return 0;
    CarLikeRecord(*result, CNaviPathHis::ROUTE_FOOT, record);
    return 1;
}

// Turns one plan of a bus answer into a record. The index counts from 0 and must lie within the
// answer's schemes; otherwise the call gives 0 and leaves the record untouched.
int CRoadPathHisMan::BuildBusRouteToFavoPath(const tag_BusRouteRst* result, int planIndex, int planKind,
                                             CNaviPathHis& record)
{
    if (!result || planIndex < 0 || planIndex >= result->schemes.GetSize())
        return 0;
    const tag_BusRouteRst& r = *result;
    record.FreeBus();
    record.routeKind = CNaviPathHis::ROUTE_BUS;
    record.planKind = planKind;
    // A uid of at least 2 characters identifies the end by uid (0); an empty or one-character uid
    // makes it an end by point (1).
    record.startByPoint = strnlen(r.start.uid, sizeof r.start.uid) > 1 ? 0 : 1;
    record.goalByPoint = strnlen(r.end.uid, sizeof r.end.uid) > 1 ? 0 : 1;
    if (r.start.pt.GetPartSize() > 0) {
        _VPoint s = r.start.pt.GetPartPt(0, 0);
        record.startX = s.x;
        record.startY = s.y;
    }
    if (r.end.pt.GetPartSize() > 0) {
        _VPoint g = r.end.pt.GetPartPt(0, 0);
        record.goalX = g.x;
        record.goalY = g.y;
    }
    record.cityId = r.currentCity.code;
    FromGbk(r.start.uid, sizeof r.start.uid, record.startUid, CNaviPathHis::UID_UNITS);
    FromGbk(r.end.uid, sizeof r.end.uid, record.goalUid, CNaviPathHis::UID_UNITS);
    FromGbk(r.start.keyword, sizeof r.start.keyword, record.startName, CNaviPathHis::PLACE_UNITS);
    FromGbk(r.end.keyword, sizeof r.end.keyword, record.goalName, CNaviPathHis::PLACE_UNITS);

    // One leg, one line per step of the plan with the uids of that step's transfer stops.
    const tag_BusRoute& plan = r.schemes[planIndex];
    record.bus = new CBusInfo;
    record.bus->legs.SetSize(1);
    CBusLeg& leg = record.bus->legs[0];
    leg.SetSize(plan.stopGroups.GetSize());
    for (int g = 0; g < plan.stopGroups.GetSize(); ++g) {
        const CBusTransStopArray& stops = plan.stopGroups[g];
        for (int k = 0; k < stops.GetSize(); ++k) {
            CPOIUID uid;
            FromGbk(stops[k].boardUid, sizeof stops[k].boardUid, uid.uid, CPOIUID::UNITS);
            leg[g].uids.Add(uid);
        }
    }

    memset(record.key, 0, sizeof record.key);
    if (r.cacheKey.GetLength() != CHisCacheEngine::KEY_UNITS) {
        record.SetKey(r.cacheKey);
        return 1;
    }
    // The plan number follows the 32 digits as text: byte 32 is the low byte of unit 16.
    unsigned char field[CNaviPathHis::KEY_BYTES];
    CHisCacheEngine::KeyToField(r.cacheKey, field, sizeof field);
    // Plans are numbered from 1 in the key: index 0 writes "1". Index 11 writes "12", bytes 0x31
    // and 0x32, so unit 16 becomes 0x3231.
    snprintf((char*)field + 32, sizeof field - 32, "%d", planIndex + 1);
    memcpy(record.key, field, sizeof field);
    record.key[CNaviPathHis::KEY_BYTES - 1] = 0;
    record.key[CNaviPathHis::KEY_BYTES - 2] = 0;
    CVString longer = record.Key();
    // The answer is copied under the longer key because AddNaviPath, OnSearch and CleanNaviPath
    // use the record's key. Removing this record later therefore leaves the entry under the plain
    // key alone.
    if (!m_cache.HasCache(longer)) {
        int n = 0;
        unsigned char* answer = m_cache.AskCache(r.cacheKey, n);
        if (answer) {
            m_cache.AddCache(longer, answer, n);
            CVMem::Deallocate(answer);
        }
    }
    return 1;
}
