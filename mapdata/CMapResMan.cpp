/*
 * Loads the map's drawing styles and icons and answers look-ups in them. Binary style files are
 * parsed into one set per style; a look-up goes from an object type at a level to its list of
 * record ids, and from there to the first record of the wanted kind. JSON texts from the resource
 * pack fill separate tables of point styles, line styles and icons. Icon pixels are decoded from
 * the pack on first request and cached in the icon under the icon lock. The pack must therefore be
 * opened by InitResPackFile before extension resources or icon images are asked for.
 */
#include "CMapResMan.h"

#include <string.h>

#include <new>
#include <vector>

#include "CVFile.h"
#include "CVMem.h"
#include "ImageConvert.h"
#include "VBytes.h"
#include "VNumeric.h"
#include "cJSON.h"

namespace {

// Largest style file LoadMapRes reads (the real ones are a few hundred kilobytes).
const int32_t kStyleFileLimit = 64 * 1024 * 1024;

// Indexed by style, so the order must match EMAPSTYLE and the file names set in the constructor.
const char* const kStyleFolder[CMapResMan::STYLE_COUNT] = {"MapRes/", "TrafficRes/", "SatelliteRes/"};

// Open-addressed table from a 16-bit key to a value: one multiply and, almost always, one probe.
template <class VALUE>
class U16Table {
public:
    // Sizes the table to a power of two of at least 8 slots and at least twice count: 4 keys get 8
    // slots, 5 keys get 16. The table does not grow later. At least half the slots stay empty, and
    // the probe loops of At and Find need an empty slot to end on an absent key.
    void Init(size_t count)
    {
        unsigned bits = 3;
        while (((size_t)1 << bits) < count * 2)
            ++bits;
        m_slots.assign((size_t)1 << bits, Slot());
        m_mask = (uint32_t)(((size_t)1 << bits) - 1);
        m_shift = 32 - bits;
    }
    // The slot of key (inserted when new); Init must have made room for every key.
    VALUE& At(uint16_t key)
    {
        // Linear probing. Entries are never removed, so a run of used slots has no gaps and a key
        // is met before the first empty slot.
        uint32_t i = Hash(key);
        while (m_slots[i].used && m_slots[i].key != key)
            i = (i + 1) & m_mask;
        m_slots[i].used = 1;
        m_slots[i].key = key;
        return m_slots[i].value;
    }
    const VALUE* Find(uint32_t key) const
    {
        // A table that was never given a size has no slot to probe.
        if (m_slots.empty())
            return nullptr;
        uint32_t i = Hash(key);
        for (;;) {
            const Slot& s = m_slots[i];
            if (!s.used)
                return nullptr;
            if (s.key == key)
                return &s.value;
            i = (i + 1) & m_mask;
        }
    }
    template <class F>
    void ForEach(F f)
    {
        for (Slot& s : m_slots)
            if (s.used)
                f(s.value);
    }

private:
    struct Slot {
        uint16_t key = 0;
        uint16_t used = 0;
        VALUE value = VALUE();
    };
    // The product wraps modulo 2^32 and its top bits pick the slot; with 16 slots the shift is 28,
    // which leaves 4 bits.
    uint32_t Hash(uint32_t key) const { return ((key * 0x9E3779B1u) >> m_shift) & m_mask; }

    std::vector<Slot> m_slots;
    uint32_t m_mask = 0;
    uint32_t m_shift = 0;
};

// An index rather than a pointer, because the id pool moves in memory as it grows during loading.
struct IdRun {
    uint32_t first = 0;  // index into the style's id pool
    uint32_t count = 0;
};

uint16_t Le16(const unsigned char* p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

// A zero-terminated name inside [p, p + room); false when it runs to the end unterminated.
bool NameIn(const unsigned char* p, size_t room, const char*& name)
{
    // The name is not copied: it points into the file buffer and is valid only as long as that
    // buffer.
    if (!memchr(p, 0, room))
        return false;
    name = (const char*)p;
    return true;
}

// An empty file, one above the limit or a short read gives 0. The resize can throw std::bad_alloc,
// which the caller has to catch.
int ReadWholeFile(const CVString& path, std::vector<unsigned char>& data)
{
    CVFile file;
    if (!file.Open(path, VFILE_READ))
        return 0;
    int32_t length = file.GetLength();
    if (length <= 0 || length > kStyleFileLimit)
        return 0;
    data.resize((size_t)length);
    return file.Read(data.data(), (uint32_t)length) == (uint32_t)length;
}

// Member as integer when it is a number; keeps value otherwise.
void TakeInt(cJSON* object, const char* name, int& value)
{
    cJSON* item = cJSON_GetObjectItem(object, name);
    if (item && item->type == cJSON_Number)
        value = item->valueint;
}

void TakeDouble(cJSON* object, const char* name, double& value)
{
    cJSON* item = cJSON_GetObjectItem(object, name);
    if (item && item->type == cJSON_Number)
        value = item->valuedouble;
}

}  // namespace

// One loaded style. The record table owns the records; the resolved list only points at them, so
// both live and die together. IdRun positions apply to ids while loading and to resolved
// afterwards, which is why the two lists must keep the same order.
struct CMapResMan::tagStyleSet {
    std::vector<U16Table<IdRun>> levels;     // level k + 1
    std::vector<uint16_t> ids;               // the id lists of every level, in file order (while loading)
    // The id lists resolved once the records are read: each id's record and its kind (none: a kind
    // no look-up asks for), so a look-up walks one short array without touching the record map.
    struct Resolved {
        uint32_t kind;
        tagMapDisStyle* record;
    };
    std::vector<Resolved> resolved;
    U16Table<tagMapDisStyle*> records;       // style id -> owned record

    ~tagStyleSet()
    {
        records.ForEach([](tagMapDisStyle*& r) { delete r; });
    }
};

tagMapDisIconStyle::~tagMapDisIconStyle()
{
    CVMem::Deallocate(pPixels);
}

CMapResMan::CMapResMan() : m_nStyleCount(0), m_imageRes(10)
{
    // The index is the EMAPSTYLE value that LoadMapRes passes on with the file's contents.
    m_strStyleFile[0] = "mapstyle.sty";
    m_strStyleFile[1] = "trafficstyle.sty";
    m_strStyleFile[2] = "satellitestyle.sty";
    memset(m_styleHead, 0, sizeof m_styleHead);
    memset(m_bkColor, 0, sizeof m_bkColor);
    // Null marks a style that is not loaded; loading and releasing delete whatever pointer stands
    // here.
    for (int s = 0; s < STYLE_COUNT; ++s)
        m_pStyles[s] = nullptr;
    m_iconLock.Create();
}

CMapResMan::~CMapResMan()
{
    ReleaseMapRes();
    ReleaseExtensionRes();
    m_resPack.Release();
}

// The folder is joined to the names as it stands, so it must end with its separator. A merged file
// beside an update that is still there counts as unfinished and is removed; a merged file alone
// counts as complete and takes the pack's place. This has to happen before the pack is loaded, or
// the old contents would be read.
int CMapResMan::InitResPackFile(const CVString& folder)
{
    m_strPackFolder = folder;
    CVString pack = folder + "ResPack.rs";
    CVString update = folder + "ResPack.rs_svc";
    CVString merged = folder + "ResPack.rs_new";
    CVFile probe;
    if (probe.Open(update, VFILE_READ)) {
        // A merge was started and did not finish: the update will be merged again.
        probe.Close();
        CVFile::Remove(merged);
    }
    if (probe.Open(merged, VFILE_READ)) {
        probe.Close();
        CVFile::Rename(merged, pack);  // replaces the installed pack in one step
    }
    return m_resPack.LoadResPackFile(pack);
}

// Works on the files in the folder given to InitResPackFile and returns 0 before that call. The
// pack already loaded is not reloaded here; a merged file is put in place by the next
// InitResPackFile.
int CMapResMan::Merger2RsFiles()
{
    if (m_strPackFolder.IsEmpty())
        return 0;
    return CResPackFile::Merger2RsFiles(m_strPackFolder + "ResPack.rs", m_strPackFolder + "ResPack.rs_svc",
                                        m_strPackFolder + "ResPack.rs_new") ? 1 : 0;
}

// On success the caller owns text and frees it with CVMem::Deallocate; on failure text is null. An
// entry of length 0 counts as a failure.
int CMapResMan::ReadPackText(const char* name, char*& text)
{
    text = nullptr;
    CVString key(name);
    int length = m_resPack.GetFileLength(key);
    if (length <= 0)
        return 0;
    // One byte more than the entry, for the terminating zero that cJSON_Parse relies on.
    text = (char*)CVMem::Allocate((size_t)length + 1);
    if (!text)
        return 0;
    if (!m_resPack.ReadFileContent(key, (unsigned char*)text, length)) {
        CVMem::Deallocate(text);
        text = nullptr;
        return 0;
    }
    text[length] = 0;
    return 1;
}

// Reads the point, line and icon lists in that order and stops with 0 at the first one that is
// missing or is not a JSON array. What the earlier lists gave stays loaded: with line.sty missing,
// the point styles can still be looked up.
int CMapResMan::LoadExtensionRes()
{
    ReleaseExtensionRes();
    static const char* const kFiles[3] = {"point.sty", "line.sty", "imgres.cfg"};
    for (int f = 0; f < 3; ++f) {
        char* text = nullptr;
        if (!ReadPackText(kFiles[f], text))
            return 0;
        cJSON* root = cJSON_Parse(text);
        CVMem::Deallocate(text);
        if (!root || root->type != cJSON_Array) {
            cJSON_Delete(root);
            return 0;
        }
        // A member an object lacks keeps the value of the object before it.
        int id = 0, src = 0, width = 0, height = 0, r = 0, g = 0, b = 0, weight = 0, cap = 0, start = 0, end = 0,
            dash = 0;
        double opacity = 0.0;
        for (cJSON* o = root->child; o; o = o->next) {
            // A skipped element takes no place in the style arrays. That matters because points
            // and lines are later found by position, not by their id member.
            if (o->type != cJSON_Object)
                continue;
            TakeInt(o, "id", id);
            if (f == 0) {
                TakeInt(o, "srcID", src);
                TakeInt(o, "width", width);
                TakeInt(o, "height", height);
                tagPointStyle p = {(uint32_t)id, (uint32_t)src, (uint16_t)width, (uint16_t)height};
                m_pointStyles.Add(p);
            } else if (f == 1) {
                TakeInt(o, "r", r);
                TakeInt(o, "g", g);
                TakeInt(o, "b", b);
                TakeInt(o, "weight", weight);
                TakeInt(o, "endcap", cap);
                TakeDouble(o, "opacity", opacity);
                TakeInt(o, "startArrow", start);
                TakeInt(o, "endArrow", end);
                TakeInt(o, "dashstyle", dash);
                // Opacity runs from 0 to 1 and alpha from 0 to 255: 1.0 gives 255, while 2.0 gives
                // 510 and is clamped to 255. The float kept in fOpacity is not clamped.
                int32_t alpha = VTruncToInt32(opacity * 255.0);
                alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
                tagLineStyle l;
                l.nId = (uint32_t)id;
                l.nColor = MapClr((unsigned)r, (unsigned)g, (unsigned)b, (unsigned)alpha);
                l.nWeight = (uint32_t)weight;
                l.nEndCap = (unsigned char)cap;
                l.fOpacity = (float)opacity;
                l.nStartArrow = (unsigned char)start;
                l.nEndArrow = (unsigned char)end;
                l.nDashStyle = (unsigned char)dash;
                m_lineStyles.Add(l);
            } else {
                cJSON* s = cJSON_GetObjectItem(o, "src");
                tagMapDisIconStyle* icon = new (std::nothrow) tagMapDisIconStyle(MAPDIS_POINT);
                if (!icon)
                    break;
                // The first character of src is dropped, whatever it is. The test for a non-empty
                // string keeps the + 1 from stepping past the terminator.
                if (s && s->type == cJSON_String && s->valuestring[0])
                    icon->strName = CVString(s->valuestring + 1);
                // The id goes through uint32_t so that a negative one is not sign-extended in a
                // 64-bit pointer; GetImageRes builds its key from a uint32_t in the same way.
                void* key = (void*)(uintptr_t)(uint32_t)id;
                void* old = nullptr;
                // The map holds bare pointers, so the icon of a repeated id must be deleted before
                // its entry is overwritten.
                if (m_imageRes.Lookup(key, old))
                    delete (tagMapDisIconStyle*)old;
                m_imageRes.SetAt(key, icon);
            }
        }
        cJSON_Delete(root);
    }
    return 1;
}

// Pointers handed out by GetPointStyle, GetLineDrawParam, GetImageRes and GetPointDrawParam are
// invalid after this. The icons are deleted one by one because the map does not own them.
void CMapResMan::ReleaseExtensionRes()
{
    m_pointStyles.RemoveAll();
    m_lineStyles.RemoveAll();
    void* pos = m_imageRes.GetStartPosition();
    while (pos) {
        void* key = nullptr;
        void* value = nullptr;
        m_imageRes.GetNextAssoc(pos, key, value);
        delete (tagMapDisIconStyle*)value;
    }
    m_imageRes.RemoveAll();
}

// Drops all styles first, then loads them in order and returns 0 at the first failure. Styles
// loaded before it stay usable: if the second file is missing, the first style answers look-ups
// and the other two are null. The last parameter is ignored.
int CMapResMan::LoadMapRes(const CVString& folder, unsigned int density, unsigned int)
{
    ReleaseMapRes();
    m_nStyleCount = STYLE_COUNT;
    for (int s = 0; s < STYLE_COUNT; ++s) {
        std::vector<unsigned char> data;
        try {
            if (!ReadWholeFile(folder + m_strStyleFile[s], data))
                return 0;
        } catch (const std::bad_alloc&) {
            return 0;
        }
        if (!LoadMapStyle((EMAPSTYLE)s, data.data(), (uint32_t)data.size(), density))
            return 0;
    }
    return 1;
}

// Parses one style from memory; data is not needed after the return. The old set is deleted before
// anything is checked, so a failed load leaves the style empty with a zero background colour.
// Positions are kept in 64 bits so that a large offset or count in the file cannot wrap around and
// pass a range check.
int CMapResMan::LoadMapStyle(EMAPSTYLE style, const unsigned char* data, uint32_t size, unsigned int density)
{
    if ((unsigned)style >= STYLE_COUNT)
        return 0;
    m_nStyleCount = STYLE_COUNT;
    delete m_pStyles[style];
    m_pStyles[style] = nullptr;
    memset(m_bkColor[style], 0, sizeof m_bkColor[style]);
    // 73 bytes reach up to and including the section count at offset 72.
    if (!data || size < 73)
        return 0;
    memcpy(m_styleHead, data + 64, 8);
    const uint64_t end = size;
    unsigned n = data[72];
    if (n == 0 || 73 + 4ull * n > end)
        return 0;
    // There is one section per density, and a density beyond the last falls back to section 0.
    // With n = 2, density 1 reads its offset at byte 77, and density 3 reads the one at byte 73.
    unsigned section = density < n ? density : 0;
    uint64_t at = VGetLE32(data + 73 + 4 * section);
    if (at + 9 > end)
        return 0;
    // A section starts with four colour bytes, the level count and the offset of the records,
    // counted from the start of the file. The levels follow directly at byte 9.
    const unsigned char* bk = data + at;
    unsigned levels = data[at + 4];
    uint64_t recordAt = VGetLE32(data + at + 5);
    uint64_t pos = at + 9;

    tagStyleSet* set = nullptr;
    try {
        set = new tagStyleSet;
        set->levels.resize(levels);
        for (unsigned k = 0; k < levels; ++k) {
            if (pos + 1 > end)
                throw 0;
            // A level is a group count, one 16-bit entry count per group, then the entries. An
            // entry of group j is a type and j + 1 ids, 4 + 2j bytes. Counts of 2 and 1 make 3
            // entries in 2 * 4 + 1 * 6 = 14 bytes.
            unsigned groups = data[pos++];
            if (pos + 2ull * groups > end)
                throw 0;
            const unsigned char* counts = data + pos;
            pos += 2ull * groups;
            // Every entry must be in the file before the table is sized for them.
            size_t entries = 0;
            uint64_t bytes = 0;
            for (unsigned j = 0; j < groups; ++j) {
                entries += Le16(counts + 2 * j);
                bytes += (uint64_t)Le16(counts + 2 * j) * (4 + 2 * j);
            }
            if (pos + bytes > end)
                throw 0;
            set->levels[k].Init(entries);
            for (unsigned j = 0; j < groups; ++j) {
                uint64_t bytes = (uint64_t)Le16(counts + 2 * j) * (4 + 2 * j);
                if (pos + bytes > end)
                    throw 0;
                for (unsigned e = 0, c = Le16(counts + 2 * j); e < c; ++e) {
                    const unsigned char* p = data + pos + (uint64_t)e * (4 + 2 * j);
                    IdRun& run = set->levels[k].At(Le16(p));  // a repeated type replaces the earlier list
                    run.first = (uint32_t)set->ids.size();
                    run.count = j + 1;
                    for (unsigned i = 0; i <= j; ++i)
                        set->ids.push_back(Le16(p + 2 + 2 * i));
                }
                pos += bytes;
            }
        }

        if (recordAt + 1 > end)
            throw 0;
        // The record part is a kind count, then 3 bytes per kind (16-bit record count, record
        // size), then the records kind after kind. Only the first six kinds are read; records of
        // further kinds lie behind them and are left alone, but their table rows still have to be
        // stepped over.
        unsigned kinds = data[recordAt];
        if (recordAt + 1 + 3ull * kinds > end)
            throw 0;
        const unsigned char* table = data + recordAt + 1;
        pos = recordAt + 1 + 3ull * kinds;
        // The fewest bytes a record of each kind must have for its fixed fields and a terminated name.
        static const unsigned kMinSize[6] = {4, 37, 6, 20, 18, 31};
        unsigned readKinds = kinds < 6 ? kinds : 6;
        size_t total = 0;
        uint64_t bytes = 0;
        for (unsigned kind = 0; kind < readKinds; ++kind) {
            total += Le16(table + 3 * kind);
            bytes += (uint64_t)Le16(table + 3 * kind) * table[3 * kind + 2];
        }
        if (pos + bytes > end)
            throw 0;
        set->records.Init(total);
        for (unsigned kind = 0; kind < readKinds; ++kind) {
            unsigned count = Le16(table + 3 * kind);
            unsigned rsize = table[3 * kind + 2];
            // Comes before the size check, so a kind without records may state any record size.
            if (count == 0)
                continue;
            if (rsize < kMinSize[kind] || pos + (uint64_t)count * rsize > end)
                throw 0;
            // Steps by the stated size, so a record longer than its known fields is accepted and
            // the rest of it ignored.
            for (unsigned e = 0; e < count; ++e, pos += rsize) {
                const unsigned char* r = data + pos;
                tagMapDisStyle* rec = nullptr;
                const char* name = nullptr;
                const char* name2 = nullptr;
                switch (kind) {
                case MAPDIS_POINT:
                case MAPDIS_ROADTEXTURE: {
                    // A point's name may run to the end of its record; a road texture's is held to
                    // bytes 3 to 26, because its extra value starts at 27. The check comes before
                    // the allocation, since a record not yet in the table would not be freed by
                    // the throw.
                    if (!NameIn(r + 3, kind == MAPDIS_POINT ? rsize - 3 : 24, name))
                        throw 0;
                    tagMapDisIconStyle* icon = new tagMapDisIconStyle(kind);
                    rec = icon;
                    icon->strName = MakeImageName(style, name, r[2]);
                    if (kind == MAPDIS_ROADTEXTURE)
                        icon->nExtra = VGetLE32(r + 27);
                    break;
                }
                case MAPDIS_LINE: {
                    // Two name fields of 10 bytes, terminator included, each followed by its image
                    // type byte at 25 and 36.
                    if (!NameIn(r + 15, 10, name) || !NameIn(r + 26, 10, name2))
                        throw 0;
                    tagMapDisLineStyle* line = new tagMapDisLineStyle;
                    rec = line;
                    line->nBorderClr = VGetLE32(r + 2);
                    line->nFillClr = VGetLE32(r + 6);
                    line->nFlags = r[10];
                    line->nWidth = r[11];
                    line->nWidth2 = r[12];
                    line->nOption1 = r[13];
                    line->nOption2 = r[14];
                    line->strTexture1 = MakeImageName(style, name, r[25]);
                    line->strTexture2 = MakeImageName(style, name2, r[36]);
                    break;
                }
                case MAPDIS_SURFACE: {
                    tagMapDisSurfaceStyle* surface = new tagMapDisSurfaceStyle;
                    rec = surface;
                    surface->nFillClr = VGetLE32(r + 2);
                    break;
                }
                case MAPDIS_HOUSE: {
                    tagMapDisHouseStyle* house = new tagMapDisHouseStyle;
                    rec = house;
                    house->nHeight = Le16(r + 2);
                    // Stored in hundredths: 250 becomes 2.5.
                    house->fScale = (float)(Le16(r + 4) / 100.0);
                    house->nOption1 = r[6];
                    house->nOption2 = r[7];
                    house->nClr1 = VGetLE32(r + 8);
                    house->nClr2 = VGetLE32(r + 12);
                    house->nClr3 = VGetLE32(r + 16);
                    break;
                }
                default: {
                    tagMapDisTextStyle* text = new tagMapDisTextStyle;
                    rec = text;
                    text->nClr1 = VGetLE32(r + 2);
                    text->nClr2 = VGetLE32(r + 6);
                    text->nClr3 = VGetLE32(r + 10);
                    text->nFontSize = r[14];
                    text->nOption1 = r[15];
                    text->nSize2 = r[16];
                    text->nOption3 = r[17];
                    break;
                }
                }
                // A new slot starts as null, so the delete does nothing for a first record. Ids
                // are shared by all kinds: a line with the id of an earlier icon replaces that
                // icon.
                tagMapDisStyle*& slot = set->records.At(Le16(r));
                delete slot;  // a later record with the same id replaces the entry
                slot = rec;
            }
        }
        // Done only after the last record is in, because a repeated id deletes the earlier record
        // and would leave a pointer to it here. An id without a record gets a kind that matches no
        // request.
        set->resolved.resize(set->ids.size());
        for (size_t i = 0; i < set->ids.size(); ++i) {
            tagMapDisStyle* const* rec = set->records.Find(set->ids[i]);
            set->resolved[i].record = rec ? *rec : nullptr;
            set->resolved[i].kind = rec ? (*rec)->nKind : 0xFFFFFFFFu;
        }
        // Swapping with an empty vector gives the memory back, which clear() would not do.
        std::vector<uint16_t>().swap(set->ids);
    } catch (...) {
        // A bad count, offset, record size or name, or no memory: the style builds nothing.
        delete set;
        return 0;
    }
    // Set only once the whole style has parsed. A byte of 255 becomes 1.0, and 51 becomes 0.2.
    for (int c = 0; c < 4; ++c)
        m_bkColor[style][c] = bk[c] / 255.0f;
    m_pStyles[style] = set;
    return 1;
}

// Records returned by GetResParam are invalid after this. The background colours keep their last
// values.
void CMapResMan::ReleaseMapRes()
{
    for (int s = 0; s < STYLE_COUNT; ++s) {
        delete m_pStyles[s];
        m_pStyles[s] = nullptr;
    }
    m_nStyleCount = 0;
}

int CMapResMan::GetLevelCount(EMAPSTYLE style) const
{
    if ((unsigned)style >= STYLE_COUNT || !m_pStyles[style])
        return 0;
    return (int)m_pStyles[style]->levels.size();
}

// Levels count from 1. When a type lists several records of the wanted kind, the first in file
// order wins. The record stays owned by the style and is valid until that style is reloaded or
// released.
tagMapDisStyle* CMapResMan::GetResParam(uint32_t type, uint32_t level, EMAPDISSTYLE kind, EMAPSTYLE style) const
{
    if ((uint32_t)style >= m_nStyleCount || (uint32_t)style >= STYLE_COUNT || type > 0xFFFF)
        return nullptr;
    const tagStyleSet* set = m_pStyles[style];
    if (!set || level < 1 || level > set->levels.size())
        return nullptr;
    const IdRun* run = set->levels[level - 1].Find(type);
    if (!run)
        return nullptr;
    const tagStyleSet::Resolved* ids = set->resolved.data() + run->first;
    for (uint32_t i = 0; i < run->count; ++i)
        if (ids[i].kind == (uint32_t)kind)
            return ids[i].record;
    return nullptr;
}

// Points at the manager's own array, so the caller must not free it. For a style that failed to
// load the colour is zero, not null.
float* CMapResMan::GetBackGroundDefaultClr(EMAPSTYLE style)
{
    if ((unsigned)style >= STYLE_COUNT)
        return nullptr;
    return m_bkColor[style];
}

// The id is the 1-based position in the list: 1 gives the first element, and the nId field is not
// compared.
tagPointStyle* CMapResMan::GetPointStyle(int id)
{
    if (id < 1 || id > m_pointStyles.GetSize())
        return nullptr;
    return &m_pointStyles[id - 1];
}

tagMapDisIconStyle* CMapResMan::GetImageRes(uint32_t id)
{
    void* value = nullptr;
    if (!m_imageRes.Lookup((void*)(uintptr_t)id, value))
        return nullptr;
    return (tagMapDisIconStyle*)value;
}

// Goes from the point style to its icon through nSrcId; null when either is missing. The icon's
// pixels may not be loaded yet.
tagMapDisIconStyle* CMapResMan::GetPointDrawParam(int id)
{
    tagPointStyle* p = GetPointStyle(id);
    return p ? GetImageRes(p->nSrcId) : nullptr;
}

// Line ids start at 60 and count by position: 60 is the first line style, 61 the second.
tagLineStyle* CMapResMan::GetLineDrawParam(int id)
{
    if (id < 60 || id - 60 >= m_lineStyles.GetSize())
        return nullptr;
    return &m_lineStyles[id - 60];
}

// Smallest power of two not below v. Subtracting 1 keeps exact powers: 64 becomes 63, then 64
// again, while 100 becomes 99, is filled up to 127 and gives 128. Both 0 and values above 2^31
// wrap around to 0.
unsigned int CMapResMan::Next2Pow(unsigned int v)
{
    v -= 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

// Either output pointer may be null when only one side is wanted.
void CMapResMan::GetTextureSize(unsigned int width, unsigned int height, unsigned int* textureWidth,
                                unsigned int* textureHeight)
{
    if (textureWidth)
        *textureWidth = Next2Pow(width);
    if (textureHeight)
        *textureHeight = Next2Pow(height);
}

// Builds the name under which the pack is searched: "road" with type 0 in the first style gives
// "MapRes/road.png". A type other than 0 or 1 adds no ending. A missing name gives an empty
// string, which LoadIconImage takes as having no image.
CVString CMapResMan::MakeImageName(EMAPSTYLE style, const char* name, unsigned int imageType)
{
    if (!name || !*name)
        return CVString();
    CVString out((unsigned)style < STYLE_COUNT ? kStyleFolder[style] : "");
    out += CVString(name);
    if (imageType == 0)
        out += ".png";
    else if (imageType == 1)
        out += ".gif";
    return out;
}

// Returns 1 at once when the pixels are there already. The lock is held through reading and
// decoding, so two threads asking for the same icon decode it once. The icon's fields are written
// only after success, so a failure leaves them as they were.
int CMapResMan::LoadIconImage(tagMapDisIconStyle* icon)
{
    if (!icon)
        return 0;
    m_iconLock.Lock();
    int ok = icon->pPixels != nullptr;
    if (!ok && !icon->strName.IsEmpty()) {
        int length = m_resPack.GetFileLength(icon->strName);
        unsigned char* file = length > 0 ? (unsigned char*)CVMem::Allocate((size_t)length) : nullptr;
        char* decoded = nullptr;
        int size = length;
        unsigned int w = 0, h = 0;
        int bits = 0;
        if (file && m_resPack.ReadFileContent(icon->strName, file, length))
            decoded = TranslatePng2PngData((char*)file, &size, &w, &h, &bits);
        CVMem::Deallocate(file);
        if (decoded) {
            unsigned int tw = Next2Pow(w), th = Next2Pow(h);
            unsigned char* pixels = (unsigned char*)decoded;
            // Textures need power-of-two sides, so other sizes are copied into a larger zeroed
            // buffer, the image in its first rows and columns. An image of 20 x 30 at 32 bits goes
            // into 32 x 32: 80 bytes are copied per row, and rows lie 128 bytes apart.
            if (tw != w || th != h) {
                size_t row = (size_t)w * (unsigned)bits / 8, stride = (size_t)tw * (unsigned)bits / 8;
                pixels = (unsigned char*)CVMem::Allocate(stride * th);
                if (pixels) {
                    memset(pixels, 0, stride * th);
                    for (unsigned int y = 0; y < h; ++y)
                        memcpy(pixels + stride * y, decoded + row * y, row);
                }
                // Also reached when the padded buffer could not be allocated; pixels is then null
                // and the icon stays unloaded.
                CVMem::Deallocate(decoded);
            }
            if (pixels) {
                icon->nWidth = w;
                icon->nHeight = h;
                icon->nTexWidth = tw;
                icon->nTexHeight = th;
                icon->nBits = (uint32_t)bits;
                // The icon takes over the buffer, padded or as decoded, and frees it in
                // FreeIconImage or its destructor.
                icon->pPixels = pixels;
                ok = 1;
            }
        }
    }
    m_iconLock.Unlock();
    return ok;
}

int CMapResMan::GetIconSize(tagMapDisIconStyle* icon, uint32_t& width, uint32_t& height)
{
    width = height = 0;
    if (!icon)
        return 0;
    m_iconLock.Lock();
    // The size is known only after decoding, so the first request loads the image, and its pixels
    // stay in memory afterwards. Once known, the size is answered without loading, even after
    // FreeIconImage.
    if (icon->nWidth == 0 && icon->nHeight == 0)
        LoadIconImage(icon);  // the lock is recursive
    width = icon->nWidth;
    height = icon->nHeight;
    m_iconLock.Unlock();
    return width || height ? 1 : 0;
}

// Drops only the pixels. The sizes stay for GetIconSize, and the null pointer makes the next
// LoadIconImage decode again. Pixel pointers taken earlier must no longer be used.
void CMapResMan::FreeIconImage(tagMapDisIconStyle* icon)
{
    if (!icon)
        return;
    m_iconLock.Lock();
    CVMem::Deallocate(icon->pPixels);
    icon->pPixels = nullptr;
    m_iconLock.Unlock();
}
