/*
 * Stores the place history as fixed slots in memory and as one file image that each save rebuilds
 * in full. Loading reads the slots first, then hands the detail records that follow to the slots
 * that announce one, and completes them from the answer cache. Changes shift the slots so that the
 * valid ones stay packed from 0 to the count, then save. The record removed last is held back
 * together with its cached answer, so that one restore can bring it back. The slot lock covers
 * these operations and the marker callback; the private helpers expect their caller to hold it.
 */
#include "CPOIHisMan.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "CResultKeeper.h"
#include "CSysUserDataMan.h"
#include "CUserFile.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CVWnd.h"
#include "PoiInfoBytes.h"

namespace {

const unsigned char kVersion[3] = {1, 5, 2};

int NameLength(const unsigned short* s)
{
    return s ? wcslen(s) : 0;
}

int SameName(const unsigned short* a, const unsigned short* b)
{
    return wcscmp(a, b) == 0;
}

void PostUi(unsigned int message, unsigned int wParam, int32_t lParam)
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_UI, message, wParam, lParam);
}

}  // namespace

tagCPOIInfo::tagCPOIInfo() : kind(0), x(0), y(0), classWord(0), detail(nullptr)
{
    memset(name, 0, sizeof name);
    memset(uid, 0, sizeof uid);
    memset(key, 0, sizeof key);
}

// The pointer must be null before the assignment runs, because the assignment first frees whatever
// detail points to.
tagCPOIInfo::tagCPOIInfo(const tagCPOIInfo& src) : detail(nullptr) { *this = src; }

tagCPOIInfo& tagCPOIInfo::operator=(const tagCPOIInfo& src)
{
    // Without this test a self-assignment would free the detail and then copy from it.
    if (this == &src)
        return *this;
    kind = src.kind;
    memcpy(name, src.name, sizeof name);
    memcpy(uid, src.uid, sizeof uid);
    x = src.x;
    y = src.y;
    classWord = src.classWord;
    memcpy(key, src.key, sizeof key);
    FreeDetail();
    if (src.detail)
        detail = new tag_PoiInfo(*src.detail);
    return *this;
}

tagCPOIInfo::~tagCPOIInfo() { FreeDetail(); }

void tagCPOIInfo::FreeDetail()
{
    delete detail;
    detail = nullptr;
}

CVString tagCPOIInfo::Key() const { return CHisCacheEngine::KeyFromField(key, KEY_BYTES); }
void tagCPOIInfo::SetKey(const CVString& k) { CHisCacheEngine::KeyToField(k, key, KEY_BYTES); }

void tagCPOIInfo::SetName(const unsigned short* text)
{
    memset(name, 0, sizeof name);
    if (text)
        wcsncpy(name, text, MAX_NAME);
    // A text of 20 units or more fills the copied part without a terminator, so one is set behind
    // it.
    name[MAX_NAME] = 0;
}

// The fields lie back to back: the name at 4 takes 22 * 2 bytes up to 48, the uid 32 * 2 up to
// 112, and the key at 132 its 68 up to 200. The memset leaves the last four bytes zero. Only a
// flag for the detail goes into the slot; WriteImage puts the detail itself behind all the slots.
void tagCPOIInfo::WriteSlot(unsigned char* p) const
{
    memset(p, 0, SLOT_BYTES);
    CUserFile::PutU32(p, kind);
    CUserFile::PutUnits(p + 4, name, NAME_UNITS);
    CUserFile::PutUnits(p + 48, uid, UID_UNITS);
    CUserFile::PutF64(p + 112, x);
    CUserFile::PutF64(p + 120, y);
    CUserFile::PutU32(p + 128, classWord);
    memcpy(p + 132, key, KEY_BYTES);
    CUserFile::PutU32(p + 200, detail ? 1u : 0u);
}

uint32_t tagCPOIInfo::ReadSlot(const unsigned char* p)
{
    FreeDetail();
    kind = CUserFile::GetU32(p);
    CUserFile::GetUnits(p + 4, name, NAME_UNITS);
    CUserFile::GetUnits(p + 48, uid, UID_UNITS);
    x = CUserFile::GetF64(p + 112);
    y = CUserFile::GetF64(p + 120);
    classWord = CUserFile::GetU32(p + 128);
    memcpy(key, p + 132, KEY_BYTES);
    // Two zero bytes make the last 16-bit unit zero, so the key has an end whatever the file held.
    key[KEY_BYTES - 1] = 0;
    key[KEY_BYTES - 2] = 0;
    return CUserFile::GetU32(p + 200);
}

int tagCPOIInfo::OnSearch()
{
    CVString k = Key();
    if (kind != KIND_RGC || k.IsEmpty())
        return 0;
    CSysUserDataMan* man = CSysUserDataMan::Registered();
    CAppDataRef rec;
    if (man)
        rec = man->GetPOIHisMan().GetCache().AskCache(k, APP_RESULT_RGC);
    // Without a registered manager rec is still empty and takes the same path as a missing answer.
    // The window gets a message either way, 11 here and 0 on success; only a record of another
    // kind or without a key returns silently.
    if (rec.IsEmpty() || !CResultKeeper::Keep(APP_RESULT_RGC, rec)) {
        PostUi(2000, APP_RESULT_RGC, 11);
        return 0;
    }
    PostUi(2000, APP_RESULT_RGC, 0);
    return 1;
}

CPOIHisMan::CPOIHisMan() : m_nCount(0), m_nRemovedIndex(-1), m_bRemoved(0) { m_slotLock.Create(); }
CPOIHisMan::~CPOIHisMan() {}

void CPOIHisMan::ClearAll()
{
    for (int i = 0; i < MAX_RECORDS; ++i)
        m_aSlots[i] = tagCPOIInfo();
    m_nCount = 0;
}

// Works in two passes: the first sums the detail sizes to allocate the image, the second writes
// the details into it. L is taken from the sum and the file length from the bytes written, so
// GetSize and Write of a detail must agree.
int CPOIHisMan::WriteImage()
{
    size_t details = 0;
    for (int i = 0; i < m_nCount; ++i) {
        if (m_aSlots[i].detail)
            details += (size_t)m_aSlots[i].detail->GetSize();
    }
    // The room passed to Write is an int, so the detail area has to stay within its range.
    if (details > 0x7FFFFFF0u)
        return 0;
    CUserBytes image(DETAILS_AT + details, 0);
    CUserFile::PutHeader(image.data(), kVersion, (uint32_t)m_nCount, CUserFile::COMPLETE);
    // All 50 slots are written, the blank ones too, which keeps L at a fixed place: slot 49 starts
    // at 64 + 49 * 208 = 10256 and ends at 10464.
    for (int i = 0; i < MAX_RECORDS; ++i)
        m_aSlots[i].WriteSlot(image.data() + SLOTS_AT + i * tagCPOIInfo::SLOT_BYTES);
    CUserFile::PutU32(image.data() + L_AT, (uint32_t)details);
    size_t at = DETAILS_AT;
    for (int i = 0; i < m_nCount; ++i) {
        tag_PoiInfo* d = m_aSlots[i].detail;
        if (!d)
            continue;
        int n = d->Write((char*)image.data() + at, (int)(image.size() - at));
        // Giving up here leaves the file on disk as it was, since nothing has been written to it
        // yet.
        if (n <= 0)
            return 0;
        at += (size_t)n;
    }
    return CUserFile::WriteAtomic(m_strPath, image.data(), at);
}

int CPOIHisMan::CreateEmpty()
{
    ClearAll();
    return WriteImage();
}

int CPOIHisMan::SavePOIHisMan()
{
    if (m_strPath.IsEmpty() || !CUserFile::Exists(m_strPath))
        return 0;
    return WriteImage();
}

// The caller must have checked count against MAX_RECORDS: both words and the slots have just that
// many places. Slots are read first and kept even when the details turn out damaged, which is why
// the results 0 and -1 differ.
int CPOIHisMan::ReadBody(const CUserBytes& bytes, uint32_t count, uint32_t lAt, int fixedDetail, int deserialise)
{
    ClearAll();
    if (bytes.size() < SLOTS_AT + (size_t)count * tagCPOIInfo::SLOT_BYTES)
        return -1;
    uint32_t words[MAX_RECORDS];
    for (uint32_t i = 0; i < count; ++i)
        words[i] = m_aSlots[i].ReadSlot(bytes.data() + SLOTS_AT + i * tagCPOIInfo::SLOT_BYTES);
    m_nCount = (int)count;
    if (bytes.size() < (size_t)lAt + 4)
        return 0;
    uint32_t L = CUserFile::GetU32(bytes.data() + lAt);
    size_t at = (size_t)lAt + 4;
    // Compared by subtraction so that a huge L cannot overflow; the check above ensures that at is
    // not past the end.
    if (L > bytes.size() - at)
        return 0;
    const size_t end = at + L;
    char* area = (char*)bytes.data();
    // One detail read at pos (without its place text); the bytes it used, 0 when it fails.
    auto readAt = [&](size_t pos, tag_PoiInfo*& d) -> int {
        d = nullptr;
        if (pos >= end)
            return 0;
        int room = (int)(end - pos);
        // An old detail takes 356 bytes whatever Read consumes, so it needs that much room and the
        // next one starts exactly that far on.
        if (fixedDetail) {
            if (room < OLD_DETAIL_BYTES)
                return 0;
            room = OLD_DETAIL_BYTES;
        }
        d = new tag_PoiInfo;
        int used = d->Read(area + pos, room);
        if (used <= 0) {
            delete d;
            d = nullptr;
            return 0;
        }
        return fixedDetail ? (int)OLD_DETAIL_BYTES : used;
    };
    // Whether n details read back to back from pos and the last ends where the area ends: the
    // writer puts them so, which tells a true start from bytes inside a damaged detail.
    auto chainsToEnd = [&](size_t pos, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            tag_PoiInfo* d = nullptr;
            int used = readAt(pos, d);
            delete d;
            if (used <= 0)
                return false;
            pos += (size_t)used;
        }
        return pos == end;
    };
    std::vector<int> owners;  // the slots whose detail follows, in area order
    for (int i = 0; i < m_nCount; ++i)
        if (words[i] != 0)
            owners.push_back(i);
    int result = 1;
    for (size_t k = 0; k < owners.size();) {
        tag_PoiInfo* d = nullptr;
        int used = readAt(at, d);
        if (used > 0) {
            tagCPOIInfo& slot = m_aSlots[owners[k]];
            // The place text the detail carried lies behind its fixed part.
            const size_t fixed = (size_t)POI_FIXED_BYTES + (size_t)POI_CLA_BYTES * d->classes.GetSize() +
                                 (size_t)POI_BUSLINE_BYTES * d->passLines.GetSize();
            // Taken before at moves on to the next detail.
            const unsigned char* text = bytes.data() + at + fixed;
            size_t textLength = (size_t)used > fixed ? (size_t)used - fixed : 0;
            // For the old form used is the fixed 356 bytes and not what Read took, so the
            // difference does not measure a text.
            if (fixedDetail)
                textLength = 0;
            at += (size_t)used;
            slot.detail = d;
            if (deserialise)
                DeserialisePlaceInfo(slot, text, textLength);
            ++k;
            continue;
        }
        // A damaged detail costs its own slot. Old fixed-size details say where the next starts;
        // otherwise the next start is the first position from which the remaining details read
        // to the end of the area, dropping one more slot's detail while none does.
        result = 0;
        if (fixedDetail) {
            at += (size_t)OLD_DETAIL_BYTES;
            ++k;
            continue;
        }
        // With five details and the second damaged (k = 1), skip 1 looks for a start from which
        // three details read to the end, skip 2 for two, skip 3 for one. If none is found, skip
        // ends at 4, k becomes 5 and the outer loop stops. When the damaged detail is the last
        // one, the search does not run at all.
        size_t skip = 1;
        size_t resume = end;
        for (; skip < owners.size() - k; ++skip) {
            size_t rest = owners.size() - k - skip;
            // A start any later would leave no room for even the fixed part of a detail.
            for (size_t p = at + 1; p + POI_FIXED_BYTES <= end; ++p) {
                if (chainsToEnd(p, rest)) {
                    resume = p;
                    break;
                }
            }
            if (resume != end)
                break;
        }
        // The details read during the search were thrown away; the outer loop reads them again
        // from resume and gives them to their slots.
        k += skip;
        at = resume;
    }
    return result;
}

int CPOIHisMan::LoadPOIHisMan(const CVString& folder)
{
    CVMutexHold hold(m_slotLock);
    // The cache has to be set up before ReadBody, which asks it for the place texts of the
    // details.
    m_cache.init(folder, CVString("poicache.Index"), CVString("poicache.dat"), 7, 50);
    m_strPath = folder + "poihis.dat";
    CUserBytes bytes;
    if (!CUserFile::ReadAll(m_strPath, bytes)) {
        // An existing file that cannot be read is left alone, so that a passing read error does
        // not replace the history with an empty one.
        if (CUserFile::Exists(m_strPath))
            return 0;
        return CreateEmpty();
    }
    CUserFile::Header head;
    int whole = -1;
    // The count is checked before ReadBody relies on it. The version is not looked at here and the
    // offsets are those of the current layout, so a file below 151 has to go through
    // POIHisManValid first.
    if (CUserFile::GetHeader(bytes, head) && head.complete == CUserFile::COMPLETE && head.count <= MAX_RECORDS)
        whole = ReadBody(bytes, head.count, L_AT, 0, 1);
    if (whole == 1)
        return 1;
    // Refused, or a detail damaged: the file stays as it was under the ".bad" name, and what could
    // be read (nothing, or the slots with every detail that read whole) takes its place.
    if (whole < 0)
        ClearAll();
    // If the old file could not be moved away, nothing is written, because the new image would
    // replace its bytes.
    if (CUserFile::SetAside(m_strPath))
        WriteImage();
    return 0;
}

int CPOIHisMan::POIHisManValid(const CVString& folder)
{
    CVMutexHold hold(m_slotLock);
    m_strPath = folder + "poihis.dat";
    // From version 151 on this is a check alone and the slots stay empty; only the conversion of
    // an older file fills them.
    ClearAll();
    CUserBytes bytes;
    if (!CUserFile::ReadAll(m_strPath, bytes))
        return 0;
    CUserFile::Header head;
    if (!CUserFile::GetHeader(bytes, head) || head.complete != CUserFile::COMPLETE) {
        CUserFile::SetAside(m_strPath);
        return 0;
    }
    int version = head.Number();
    if (version > 151)
        return 1;
    unsigned long long length = bytes.size();
    if (version == 151) {
        // The details have a fixed size here, so the count determines the file length exactly: 3
        // records need 10468 + 3 * 356 = 11536 bytes.
        if (length == DETAILS_AT + (unsigned long long)OLD_DETAIL_BYTES * head.count && head.count <= MAX_RECORDS)
            return 1;
        CUserFile::SetAside(m_strPath);
        return 0;
    }
    // The tests run from left to right, so ReadBody sees only a count of at most 20 and a length
    // that fits it. Unlike loading, the conversion accepts no partial result. The last argument is
    // 0 because the answer cache is not set up on this path.
    if (head.count > OLD_MAX_RECORDS || length != OLD_DETAILS_AT + (unsigned long long)OLD_DETAIL_BYTES * head.count ||
        ReadBody(bytes, head.count, OLD_L_AT, 1, 0) != 1) {
        ClearAll();
        CUserFile::SetAside(m_strPath);
        return 0;
    }
    // The slots read from the old layout are written back in the current one; this is the
    // conversion itself.
    if (!WriteImage()) {
        ClearAll();
        return 0;
    }
    return 1;
}

int CPOIHisMan::FindName(const unsigned short* name, int from) const
{
    for (int i = from; i < m_nCount; ++i) {
        if (SameName(m_aSlots[i].name, name))
            return i;
    }
    return -1;
}

// Returns -1 when the history is full, -2 when the name is empty or, with check, already taken, 0
// for a null record or an unusable index, and otherwise the result of the save.
int CPOIHisMan::AddPOIInfo(const tagCPOIInfo* record, int index, int check)
{
    CVMutexHold hold(m_slotLock);
    if (!record)
        return 0;
    // Copied before the slots move, because record may point into them: GetPOIContent hands out
    // that address. After an insert at 0, a pointer to slot 3 would see what was in slot 2.
    tagCPOIInfo rec(*record);
    rec.name[tagCPOIInfo::MAX_NAME] = 0;
    if (rec.name[0] == 0)
        return -2;
    if (m_nCount >= MAX_RECORDS)
        return -1;
    // An index equal to the count appends; a larger one would leave a blank slot among the valid
    // ones.
    if (index < 0 || index > MAX_RECORDS - 1 || index > m_nCount)
        return 0;
    if (check && FindName(rec.name, 0) >= 0)
        return -2;
    // Runs from the end down so that no slot is overwritten before it has been copied: with 3
    // records and index 1, slot 2 goes to 3, then 1 to 2.
    for (int i = m_nCount; i > index; --i)
        m_aSlots[i] = m_aSlots[i - 1];
    m_aSlots[index] = rec;
    ++m_nCount;
    m_cache.SaveCache(rec.Key());
    return SavePOIHisMan();
}

int CPOIHisMan::CheckNewName(const unsigned short* newName, int check) const
{
    int n = NameLength(newName);
    if (n == 0 || n > tagCPOIInfo::MAX_NAME)
        return -3;
    return check && FindName(newName, 0) >= 0 ? -2 : 0;
}

int CPOIHisMan::RenameAndSave(int index, const unsigned short* newName)
{
    tagCPOIInfo before(m_aSlots[index]);
    m_aSlots[index].SetName(newName);
    if (SavePOIHisMan())
        return 1;
    m_aSlots[index] = before;  // a failed save changes nothing
    return 0;
}

int CPOIHisMan::ModifyPOIName(const unsigned short* oldName, const unsigned short* newName, int check)
{
    CVMutexHold hold(m_slotLock);
    if (!oldName || !newName)
        return -4;
    if (int bad = CheckNewName(newName, check))
        return bad;
    // One record is renamed at most. A further match is tried only when the save for the one
    // before failed and its name was put back.
    for (int i = FindName(oldName, 0); i >= 0; i = FindName(oldName, i + 1)) {
        if (RenameAndSave(i, newName))
            return 0;
    }
    return -1;
}

int CPOIHisMan::ModifyPOIName(int index, const unsigned short* newName, int check)
{
    CVMutexHold hold(m_slotLock);
    if (index < 0 || index >= m_nCount)
        return -1;
    if (!newName)
        return -4;
    if (int bad = CheckNewName(newName, check))
        return bad;
    // An unchanged name gets here only without check; with check the record's own name already
    // counts as taken and gives -2.
    if (SameName(m_aSlots[index].name, newName))
        return 0;
    return RenameAndSave(index, newName) ? 0 : -1;
}

// Removes a run of records but keeps its last one for Restore. With 5 records, first 1 and count
// 2, slot 1 is dropped for good, slot 2 is held, slots 3 and 4 move to 1 and 2, the last two slots
// are blanked and the count becomes 3.
int CPOIHisMan::CleanPOIInfo(int first, int count)
{
    CVMutexHold hold(m_slotLock);
    if (first < 0 || first >= m_nCount || count <= 0)
        return 0;
    // Written as a subtraction, since first + count could overflow for a very large count.
    if (count > m_nCount - first)
        count = m_nCount - first;
    // There is one place for a removed record, so an earlier one can no longer come back and its
    // cached answer goes now. The cached answer of the newly held record stays until then.
    if (m_bRemoved) {
        m_cache.RemoveAt(m_removed.Key());
        m_removed = tagCPOIInfo();
        m_bRemoved = 0;
        m_nRemovedIndex = -1;
    }
    int last = first + count - 1;
    for (int i = first; i < last; ++i) {
        m_aSlots[i].FreeDetail();
        m_cache.RemoveAt(m_aSlots[i].Key());
    }
    // Held at the run's first index: the records behind the run move down, so that is where it
    // goes back (for a run of one, its own index; a run cut at the count stays restorable).
    m_removed = m_aSlots[last];
    m_nRemovedIndex = first;
    m_bRemoved = 1;
    for (int i = first; i + count < m_nCount; ++i)
        m_aSlots[i] = m_aSlots[i + count];
    // After the move these slots still hold copies of moved or removed records. Blanking them
    // frees the details and makes the next image write zeros there.
    for (int i = m_nCount - count; i < m_nCount; ++i)
        m_aSlots[i] = tagCPOIInfo();
    m_nCount -= count;
    SavePOIHisMan();
    return 1;
}

int CPOIHisMan::CleanPOIInfo(const tagCPOIInfo* record)
{
    CVMutexHold hold(m_slotLock);
    if (!record || record->uid[0] == 0)
        return 0;
    for (int i = 0; i < m_nCount; ++i) {
        // Removes the first match only. The call takes the slot lock a second time on the same
        // thread, so the lock has to be re-entrant.
        if (m_aSlots[i].uid[0] != 0 && wcscmp(m_aSlots[i].uid, record->uid) == 0)
            return CleanPOIInfo(i, 1);
    }
    return 0;
}

int CPOIHisMan::Restore()
{
    CVMutexHold hold(m_slotLock);
    // The index is tested against the count as in AddPOIInfo, so that the record goes back without
    // leaving a gap.
    if (!m_bRemoved || m_removed.name[0] == 0 || m_nCount >= MAX_RECORDS || m_nRemovedIndex < 0 ||
        m_nRemovedIndex > MAX_RECORDS - 1 || m_nRemovedIndex > m_nCount)
        return 0;
    for (int i = m_nCount; i > m_nRemovedIndex; --i)
        m_aSlots[i] = m_aSlots[i - 1];
    m_aSlots[m_nRemovedIndex] = m_removed;
    ++m_nCount;
    m_bRemoved = 0;
    // Clearing the held record makes a second Restore return 0.
    m_removed = tagCPOIInfo();
    return SavePOIHisMan();
}

int CPOIHisMan::GetPOIContent(tagCPOIInfo*& first)
{
    // The caller gets the slots themselves and not a copy; later changes move or free what the
    // pointer shows.
    first = m_aSlots;
    return m_nCount;
}

namespace {

struct Span {
    const char* p;
    size_t n;
    size_t keyLength;  // the key's bytes, quotes included
};

// Splits a place text of the form the engine writes ({"key":"value",...} in printable ASCII, no
// blanks, no escapes: values are URL-encoded) into its members, in one pass; false for any other
// form or more than max members.
bool SplitFlatMembers(const char* t, size_t n, Span* out, int max, int& count)
{
    count = 0;
    if (n < 2 || t[0] != '{' || t[n - 1] != '}')
        return false;
    if (n == 2)
        return true;
    const size_t end = n - 1;  // the closing brace
    // A quoted run of printable ASCII without backslashes, starting at i; i is left past its quote.
    auto quoted = [&](size_t& i) {
        if (i >= end || t[i] != '"')
            return false;
        for (++i; i < end && t[i] != '"'; ++i) {
            unsigned char c = (unsigned char)t[i];
            if (c < 0x20 || c >= 0x80 || c == '\\')
                return false;
        }
        if (i >= end)
            return false;
        ++i;
        return true;
    };
    size_t i = 1;
    while (count < max) {
        size_t at = i;
        if (!quoted(i))
            return false;
        size_t keyEnd = i;
        if (i >= end || t[i] != ':')
            return false;
        ++i;
        if (!quoted(i))
            return false;
        // For {"a":"1","b":"2"} the first member starts at 1 with 7 bytes, 3 of them the quoted
        // key, and the second starts at 9.
        out[count++] = Span{t + at, i - at, keyEnd - at};
        if (i == end)
            return true;
        if (t[i] != ',')
            return false;
        ++i;
    }
    // Reached when max members have been read and a comma announces one more.
    return false;
}

// Orders members by their bytes, the shorter first when one begins with the other. Equal sets thus
// sort into the same sequence, and members with the same key end up side by side.
bool SpanLess(const Span& a, const Span& b)
{
    int c = memcmp(a.p, b.p, std::min(a.n, b.n));
    return c != 0 ? c < 0 : a.n < b.n;
}

// True when applying the place text a (an bytes) to a map that has the text b applied changes
// nothing: the same bytes (a text applied again sets every key to the value it already has), or
// flat place texts holding the same members with each key once, whatever their order.
bool SameFlatMembers(const char* a, size_t an, const char* b, size_t bn)
{
    // The flat form has no blanks, so texts with the same members have the same length in any
    // order. A false result here costs no more than another parse.
    if (an != bn)
        return false;
    if (memcmp(a, b, an) == 0)
        return true;
    enum { MAX = 64 };
    Span x[MAX], y[MAX];
    int nx = 0, ny = 0;
    if (!SplitFlatMembers(a, an, x, MAX, nx) || !SplitFlatMembers(b, bn, y, MAX, ny) || nx != ny)
        return false;
    std::sort(x, x + nx, SpanLess);
    std::sort(y, y + ny, SpanLess);
    for (int i = 0; i < nx; ++i) {
        if (x[i].n != y[i].n || memcmp(x[i].p, y[i].p, x[i].n) != 0)
            return false;
        // With a repeated key the order decides which value remains, so such texts do not count as
        // equal when their bytes differ. Checking x is enough, because y has matched it up to
        // here.
        if (i > 0 && x[i].keyLength == x[i - 1].keyLength && memcmp(x[i].p, x[i - 1].p, x[i].keyLength) == 0)
            return false;
    }
    return true;
}

}  // namespace

int CPOIHisMan::DeserialisePlaceInfo(tagCPOIInfo& record) { return DeserialisePlaceInfo(record, nullptr, 0); }

int CPOIHisMan::DeserialisePlaceInfo(tagCPOIInfo& record, const unsigned char* applied, size_t appliedLength)
{
    CVString k = record.Key();
    if (k.IsEmpty() || !record.detail)
        return 0;
    int length = 0;
    unsigned char* text = m_cache.AskCache(k, length);
    if (!text)
        return 0;
    // The cached bytes are read as a text, up to a zero byte if they hold one.
    size_t n = strnlen((const char*)text, (size_t)length);
    // The text is parsed into the detail's map unless the record's own text already put the same
    // members there. The public overload passes no applied text and so parses whatever it finds.
    int ok = applied && SameFlatMembers((const char*)text, n, (const char*)applied, appliedLength)
                 ? 1
                 : ReadPlaceInfoText(text, n, record.detail->extMap);
    // The buffer from AskCache belongs to this method and is freed on both paths.
    CVMem::Deallocate(text);
    return ok;
}

namespace {

// Cuts towards zero: 1.239 becomes 123 and -1.239 becomes -123. Values outside the range are
// caught first, because converting them to int32_t is undefined.
int32_t Hundredths(double v)
{
    double h = v * 100.0;
    // Has to come before the range tests: a NaN fails both of them and would reach the conversion.
    if (!(h == h))
        return 0;  // not a number
    if (h >= 2147483647.0)
        return INT32_MAX;
    if (h <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)h;
}

}  // namespace

int CPOIHisMan::GetPOIVectorDataCallBack(tagDataset& data, uint32_t&)
{
    CSysUserDataMan* man = CSysUserDataMan::Registered();
    if (!man)
        return 1;
    CPOIHisMan& his = man->GetPOIHisMan();
    CVMutexHold hold(his.m_slotLock);
    for (int i = 0; i < his.m_nCount; ++i) {
        const tagCPOIInfo& rec = his.m_aSlots[i];
        CGeoElement e;
        e.m_attr.m_nIndex = i;
        e.m_attr.m_nDrawStyle = 6;
        e.m_attr.m_nKind = 1;
        e.m_attr.m_nIconStyle = 22;
        e.m_attr.m_nSecondIconStyle = 22;
        e.m_attr.m_strName = CVString(rec.name);
        _VPoint p;
        p.x = Hundredths(rec.x);
        p.y = Hundredths(rec.y);
        e.m_geo = CComplexPt(p);
        data.arrElements.Add(e);
    }
    return 1;
}

// text is changed only when the result is 1, so a caller can set a default beforehand; a missing
// member and one that is not a string both give 0.
int CPOIHisMan::GetJsonItem(cJSON* object, const char* name, CVString& text)
{
    if (!object || object->type != cJSON_Object || !name)
        return 0;
    cJSON* item = cJSON_GetObjectItem(object, name);
    if (!item || item->type != cJSON_String || !item->valuestring)
        return 0;
    text = CVString(item->valuestring);
    return 1;
}
