#include "CVCMMap.h"

#include <climits>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "CVFile.h"
#include "CVGlobalMan.h"
#include "CVMem.h"
#include "CVString.h"
#include "Utf8Blocks.h"

namespace {

inline unsigned Word(const unsigned char* p)
{
    return (unsigned)p[0] | ((unsigned)p[1] << 8);
}

inline const CVCMMap* CurrentMap()
{
    CVGlobalMan* g = CVGlobalMan::GetGlobalMan();
    return g ? g->m_pCMMap : nullptr;
}

// The page every index entry without values points at.
const unsigned short* NonePage()
{
    static unsigned short page[256];
    static bool filled = [] {
        for (unsigned short& v : page)
            v = CVCMMap::NO_VALUE;
        return true;
    }();
    (void)filled;
    return page;
}

inline bool IsLead(unsigned b)
{
    return b - 0x81u < 0x7Eu;
}

// Frees an index and the pair table whose rows serve as its lead pages (pairs may be null).
void FreeIndex(const unsigned short**& index, unsigned short*& pairs)
{
    if (index) {
        for (unsigned i = 0; i < 256; ++i)
            if (index[i] != NonePage() && !(pairs && IsLead(i)))
                CVMem::Deallocate((void*)index[i]);
        CVMem::Deallocate(index);
        index = nullptr;
    }
    CVMem::Deallocate(pairs);
    pairs = nullptr;
}

// Builds the page index of a loaded table; false when memory runs out.
bool BuildIndex(const tagVCMSection* sections, unsigned count, const unsigned short**& index)
{
    index = (const unsigned short**)CVMem::Allocate(256 * sizeof(unsigned short*));
    if (!index)
        return false;
    for (int i = 0; i < 256; ++i)
        index[i] = NonePage();
    for (unsigned s = 0; s < count; ++s) {
        for (unsigned k = 0; k < sections[s].nCount; ++k) {
            unsigned code = sections[s].nFirstCode + k;
            if (code > 0xFFFF)
                break;
            unsigned short value = sections[s].pValues[k];
            if (value == CVCMMap::NO_VALUE)
                continue;
            unsigned short* page = (unsigned short*)index[code >> 8];
            if (page == NonePage()) {
                page = (unsigned short*)CVMem::Allocate(256 * sizeof(unsigned short));
                if (!page) {
                    unsigned short* noPairs = nullptr;
                    FreeIndex(index, noPairs);
                    return false;
                }
                for (int i = 0; i < 256; ++i)
                    page[i] = CVCMMap::NO_VALUE;
                index[code >> 8] = page;
            }
            page[code & 0xFF] = value;
        }
    }
    return true;
}

// Builds the pair table of a GBK -> UTF-16 index and moves the lead pages into its rows; null
// (the index unchanged) when memory runs out.
unsigned short* BuildPairs(const unsigned short** index)
{
    unsigned short* pairs = (unsigned short*)CVMem::Allocate(65536 * sizeof(unsigned short));
    if (!pairs)
        return nullptr;
    for (unsigned b = 0; b < 256; ++b) {
        unsigned short* row = pairs + 256 * b;
        if (IsLead(b)) {
            memcpy(row, index[b], 256 * sizeof(unsigned short));
            if (index[b] != NonePage())
                CVMem::Deallocate((void*)index[b]);
            index[b] = row;
        } else {
            unsigned short unit = b == 0x80 ? 0x20AC : b == 0xFF ? CVCMMap::NO_VALUE : (unsigned short)b;
            for (int k = 0; k < 256; ++k)
                row[k] = unit;
        }
    }
    return pairs;
}

// Builds the direct table of a UTF-16 -> GBK index (see UnitBytesTable); null when memory runs out.
unsigned short* BuildUnitBytes(const unsigned short* const* index)
{
    unsigned short* bytes = (unsigned short*)CVMem::Allocate(65536 * sizeof(unsigned short));
    if (!bytes)
        return nullptr;
    for (unsigned u = 0; u < 65536; ++u) {
        unsigned v = index[u >> 8][u & 0xFF];
        bytes[u] = u < 0x80 ? (unsigned short)u : v != CVCMMap::NO_VALUE && v >= 0x100 ? (unsigned short)v : 0;
    }
    return bytes;
}

void FreeSections(tagVCMSection*& sections, unsigned count)
{
    if (!sections)
        return;
    for (unsigned i = 0; i < count; ++i)
        CVMem::Deallocate(sections[i].pValues);
    CVMem::Deallocate(sections);
    sections = nullptr;
}

// Loads one table file into map; true when the file opened.
bool LoadTable(CVCMMap& map, const unsigned short* folder, const char* name, int type)
{
    CVString path(folder);
    path += name;
    CVFile file;
    if (!file.Open(path, VFILE_READ))
        return false;
    int32_t length = file.GetLength();
    if (length > 0) {
        unsigned char* image = (unsigned char*)CVMem::Allocate((size_t)length);
        if (image) {
            file.SeekToBegin();
            uint32_t got = file.Read(image, (uint32_t)length);
            map.InitializeMapData(image, got, type);
            CVMem::Deallocate(image);
        }
    }
    file.Close();
    return true;
}

}  // namespace

CVCMMap::CVCMMap()
    : m_pMBSections(nullptr), m_pWBSections(nullptr), m_pMBIndex(nullptr), m_pWBIndex(nullptr), m_pMBPairs(nullptr),
      m_pWBBytes(nullptr)
{
    memset(m_MBHeader, 0, sizeof m_MBHeader);
    memset(m_WBHeader, 0, sizeof m_WBHeader);
}

CVCMMap::~CVCMMap()
{
    ReleaseData(VCONV_GBK_TO_UNICODE);
    ReleaseData(VCONV_UNICODE_TO_GBK);
}

int CVCMMap::InitVCMMap(const unsigned short* folder)
{
    bool mb = LoadTable(*this, folder, "MP.dat", VCONV_GBK_TO_UNICODE);
    bool wb = LoadTable(*this, folder, "WP.dat", VCONV_UNICODE_TO_GBK);
    return mb && wb ? 1 : 0;
}

int CVCMMap::InitializeMapData(const unsigned char* data, uint32_t size, int type)
{
    if (type != VCONV_GBK_TO_UNICODE && type != VCONV_UNICODE_TO_GBK)
        return 1;
    ReleaseData(type);
    unsigned short* header = type == VCONV_GBK_TO_UNICODE ? m_MBHeader : m_WBHeader;
    tagVCMSection*& sections = type == VCONV_GBK_TO_UNICODE ? m_pMBSections : m_pWBSections;
    memset(header, 0, 4 * sizeof(unsigned short));
    if (!data || size < 8)
        return 1;
    for (int i = 0; i < 4; ++i)
        header[i] = (unsigned short)Word(data + 2 * i);
    unsigned n = header[2];
    if (n == 0)
        return 1;
    // The whole directory and every section's values must lie inside the image.
    uint64_t need = 8 + 4ull * n;
    if (need > size) {
        header[2] = 0;
        return 1;
    }
    for (unsigned i = 0; i < n; ++i)
        need += 2ull * Word(data + 8 + 4 * i + 2);
    if (need > size) {
        header[2] = 0;
        return 1;
    }
    sections = (tagVCMSection*)CVMem::Allocate(sizeof(tagVCMSection) * n);
    if (!sections) {
        header[2] = 0;
        return 1;
    }
    memset(sections, 0, sizeof(tagVCMSection) * n);
    for (unsigned i = 0; i < n; ++i) {
        sections[i].nFirstCode = (unsigned short)Word(data + 8 + 4 * i);
        sections[i].nCount = (unsigned short)Word(data + 8 + 4 * i + 2);
    }
    const unsigned char* values = data + 8 + 4 * n;
    for (unsigned i = 0; i < n; ++i) {
        unsigned count = sections[i].nCount;
        if (count == 0)
            continue;
        unsigned short* v = (unsigned short*)CVMem::Allocate(2 * (size_t)count);
        if (!v) {
            FreeSections(sections, n);
            header[2] = 0;
            return 1;
        }
        for (unsigned k = 0; k < count; ++k)
            v[k] = (unsigned short)Word(values + 2 * k);
        sections[i].pValues = v;
        values += 2 * count;
    }
    const unsigned short**& index = type == VCONV_GBK_TO_UNICODE ? m_pMBIndex : m_pWBIndex;
    if (!BuildIndex(sections, n, index)) {
        FreeSections(sections, n);
        header[2] = 0;
    } else if (type == VCONV_GBK_TO_UNICODE) {
        m_pMBPairs = BuildPairs(m_pMBIndex);
    } else {
        m_pWBBytes = BuildUnitBytes(m_pWBIndex);
    }
    return 1;
}

int CVCMMap::FindSectionIndex(unsigned short code, int type) const
{
    const tagVCMSection* s;
    int n;
    if (type == VCONV_GBK_TO_UNICODE) {
        s = m_pMBSections;
        n = m_MBHeader[2];
    } else if (type == VCONV_UNICODE_TO_GBK) {
        s = m_pWBSections;
        n = m_WBHeader[2];
    } else {
        return -1;
    }
    if (!s || n == 0)
        return -1;
    unsigned c = code;
    if (c < s[0].nFirstCode || c > (unsigned)s[n - 1].nFirstCode + s[n - 1].nCount)
        return -1;
    if (c < (unsigned)s[0].nFirstCode + s[0].nCount)
        return 0;
    if (c >= s[n - 1].nFirstCode && c < (unsigned)s[n - 1].nFirstCode + s[n - 1].nCount)
        return n - 1;
    int low = 0, high = n - 1;
    while (low < high) {
        int middle = (low + high) / 2;
        if (c < s[middle].nFirstCode) {
            high = middle;
        } else {
            if (c < (unsigned)s[middle].nFirstCode + s[middle].nCount)
                return middle;
            low = middle + 1;
        }
    }
    return -1;
}

void CVCMMap::ReleaseData(int type)
{
    if (type == VCONV_GBK_TO_UNICODE) {
        FreeIndex(m_pMBIndex, m_pMBPairs);
        FreeSections(m_pMBSections, m_MBHeader[2]);
    } else if (type == VCONV_UNICODE_TO_GBK) {
        unsigned short* noPairs = nullptr;
        FreeIndex(m_pWBIndex, noPairs);
        CVMem::Deallocate(m_pWBBytes);
        m_pWBBytes = nullptr;
        FreeSections(m_pWBSections, m_WBHeader[2]);
    }
}

const unsigned short* CVCMMap::GetHeader(int type) const
{
    if (type == VCONV_GBK_TO_UNICODE)
        return m_MBHeader;
    if (type == VCONV_UNICODE_TO_GBK)
        return m_WBHeader;
    return nullptr;
}

const tagVCMSection* CVCMMap::GetSections(int type) const
{
    if (type == VCONV_GBK_TO_UNICODE)
        return m_pMBSections;
    if (type == VCONV_UNICODE_TO_GBK)
        return m_pWBSections;
    return nullptr;
}

// ---- conversions ----
//
// Each converting loop alternates two parts: a bulk part over the characters that cannot overrun
// the output whatever they turn out to be (so it tests no room per character), and a careful
// step for one character that is unusual, cut short, or too close to the end of the room.

namespace {

// An index whose every page is NonePage: conversions without a table need no null test.
const unsigned short* const* EmptyIndex()
{
    static const unsigned short* index[256];
    static bool filled = [] {
        for (const unsigned short*& page : index)
            page = NonePage();
        return true;
    }();
    (void)filled;
    return index;
}

// The page index of the global map's table.
const unsigned short* const* MapIndex(int type)
{
    const CVCMMap* map = CurrentMap();
    const unsigned short* const* index = map ? map->PageIndex(type) : nullptr;
    return index ? index : EmptyIndex();
}

// The global map's UTF-16 -> GBK direct table, null without one.
const unsigned short* MapUnitBytes()
{
    const CVCMMap* map = CurrentMap();
    return map ? map->UnitBytesTable() : nullptr;
}

// The global map's pair table, null without one.
const unsigned short* MapPairs()
{
    const CVCMMap* map = CurrentMap();
    return map ? map->PairTable() : nullptr;
}

inline int Min(int a, int b)
{
    return a < b ? a : b;
}

inline int Max(int a, int b)
{
    return a > b ? a : b;
}

int GbkCount(const unsigned char* p, int length)
{
    int n = 0, i = 0;
    while (i < length) {
        unsigned b = p[i];
        if (b == 0)
            break;
        if (b < 0x81) {
            ++n;
            ++i;
        } else if (b == 0xFF) {
            ++i;
        } else {
            if (i + 1 >= length || p[i + 1] == 0)
                break;  // a lead byte without its trail: dropped
            ++n;        // counted whether it maps or not
            i += 2;
        }
    }
    return n;
}

// ---- GBK blocks ----
//
// Text is taken 64 bytes at a time from a character boundary. Which bytes start a character
// is worked out for the whole block from its mask of lead-range bytes (0x81..0xFE), with no
// jump per character: any other byte, alone or as a trail, is followed by a boundary, so every
// run of lead-range bytes starts at a boundary and its leads are the run's first, third, fifth
// ... byte. Each character is then one look-up of its two bytes in the pair table, whose rows
// of non-lead bytes give the byte's own unit whatever follows. Mixed Chinese and ASCII text
// changes kind every few characters, and a jump per character mispredicts at each change.

const int kBlock = 64;

inline size_t LowestBit(uint64_t x)
{
#if defined(__GNUC__)
    return (size_t)__builtin_ctzll(x);
#else
    size_t k = 0;
    while (!(x & 1)) {
        x >>= 1;
        ++k;
    }
    return k;
#endif
}

// c[0] * 256 + c[1], by one 16-bit load where the compiler allows.
inline size_t PairAt(const unsigned char* c)
{
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint16_t w;
    memcpy(&w, c, 2);
    return __builtin_bswap16(w);
#else
    return (size_t)c[0] << 8 | c[1];
#endif
}

// The masks of a block (bit j for byte j): lead-range bytes, and whether any byte is zero.
#if defined(__SSE2__)
inline uint64_t LeadRangeMask(const unsigned char* q, bool& zero)
{
    const __m128i flip = _mm_set1_epi8((char)0x80), none = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi8(0x7F);
    uint64_t mask = 0;
    __m128i zeros = none;
    for (int k = 0; k < kBlock / 16; ++k) {
        __m128i v = _mm_loadu_si128((const __m128i*)(q + 16 * k));
        __m128i x = _mm_xor_si128(v, flip);  // 0x81..0xFE become 1..0x7E
        __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(x, none), _mm_cmpgt_epi8(top, x));
        mask |= (uint64_t)(unsigned)_mm_movemask_epi8(lead) << (16 * k);
        zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(v, none));
    }
    zero = _mm_movemask_epi8(zeros) != 0;
    return mask;
}
#else
inline uint64_t Load64(const unsigned char* p)
{
    return (uint64_t)p[0] | (uint64_t)p[1] << 8 | (uint64_t)p[2] << 16 | (uint64_t)p[3] << 24 |
           (uint64_t)p[4] << 32 | (uint64_t)p[5] << 40 | (uint64_t)p[6] << 48 | (uint64_t)p[7] << 56;
}

inline uint64_t LeadRangeMask(const unsigned char* q, bool& zero)
{
    const uint64_t kHigh = 0x8080808080808080ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t kOnes = 0x0101010101010101ull;
    uint64_t mask = 0, zeros = 0;
    for (int k = 0; k < kBlock / 8; ++k) {
        uint64_t w = Load64(q + 8 * k);
        uint64_t low = w & kLow7;
        uint64_t notClear = low + kLow7;          // top bit of a byte: its low seven bits are not all 0
        uint64_t notSet = (low ^ kLow7) + kLow7;  // ... not all 1 (0x80 and 0xFF are no leads)
        zeros |= (w - kOnes) & ~w;
        uint64_t tops = w & notClear & notSet & kHigh;
        // Gathers the eight top bits into the low byte's order (byte j to bit 56 + j).
        mask |= ((tops * 0x0002040810204081ull) >> 56) << (8 * k);
    }
    zero = (zeros & kHigh) != 0;
    return mask;
}
#endif

// Converts the block at q (a boundary, kBlock + 1 bytes readable, no zero byte among the first
// kBlock) into out, which has room for kBlock units; returns the units written and sets taken
// to the bytes consumed (a lead in the last byte is left for the next block).
inline int PairBlock(const unsigned short* pairs, const unsigned char* q, uint64_t leadRange,
                     unsigned short* out, int& taken)
{
    const uint64_t kEven = 0x5555555555555555ull;
    uint64_t runStarts = leadRange & ~(leadRange << 1);
    // Adding a run's first bit clears the whole run: what is left are the runs starting odd.
    uint64_t oddRuns = (leadRange + (runStarts & kEven)) & leadRange;
    uint64_t leads = (leadRange & ~oddRuns & kEven) | (oddRuns & ~kEven);
    uint64_t starts = ~(leads << 1);
    taken = kBlock;
    if (leads >> 63) {
        starts &= ~(1ull << 63);
        taken = kBlock - 1;
    }
    unsigned short* o = out;
    unsigned none = 0;
    do {
        const unsigned char* c = q + LowestBit(starts);
        starts &= starts - 1;
        unsigned short u = pairs[PairAt(c)];
        none |= u + 1u;  // bit 16 for a NO_VALUE
        *o++ = u;
    } while (starts);
    int n = (int)(o - out);
    if (none & 0x10000u) {
        // Characters without a value are dropped (rare: the store above does not wait for them).
        int k = 0;
        for (int m = 0; m < n; ++m)
            if (out[m] != CVCMMap::NO_VALUE)
                out[k++] = out[m];
        n = k;
    }
    return n;
}

// At the start of a cache line: see UnitsToUtf8.
#if defined(__GNUC__)
__attribute__((noinline, aligned(64)))
#endif
int GbkToUnits(const unsigned char* p, int length, unsigned short* out, int outSize)
{
    const unsigned short* const* index = MapIndex(VCONV_GBK_TO_UNICODE);
    const unsigned short* pairs = MapPairs();
    int n = 0, i = 0;
    while (i < length) {
        if (pairs) {
            while (length - i > kBlock && outSize - n >= kBlock) {
                bool zero;
                uint64_t leadRange = LeadRangeMask(p + i, zero);
                if (zero)
                    break;
                int taken;
                n += PairBlock(pairs, p + i, leadRange, out + n, taken);
                i += taken;
            }
        }
        // Every byte gives at most one unit; the bulk part reads the byte after each lead. It
        // covers one block's length at most, so that the block part resumes after a zero byte.
        int stop = Min(i + Min(Min(outSize - n, length - i), kBlock), length - 1);
        while (i < stop) {
            unsigned b = p[i];
            if (IsLead(b)) {
                unsigned trail = p[i + 1];
                if (trail == 0)
                    return n;
                unsigned short v = index[b][trail];
                out[n] = v;  // an unmapped value is overwritten by the next unit
                n += v != CVCMMap::NO_VALUE;
                i += 2;
            } else if (b - 1u < 0x7Fu) {
                out[n++] = (unsigned short)b;
                ++i;
            } else {
                break;
            }
        }
        if (i >= length)
            break;
        unsigned b = p[i];
        if (b == 0)
            break;
        if (b <= 0x80) {
            if (n >= outSize)
                break;
            out[n++] = b == 0x80 ? (unsigned short)0x20AC : (unsigned short)b;
            ++i;
        } else if (b == 0xFF) {
            ++i;
        } else {
            if (i + 1 >= length || p[i + 1] == 0)
                break;  // a lead byte without its trail: dropped
            unsigned short v = index[b][p[i + 1]];
            if (v != CVCMMap::NO_VALUE) {
                if (n >= outSize)
                    break;
                out[n++] = v;
            }
            i += 2;
        }
    }
    return n;
}

// Length of the UTF-8 sequence that starts with b.
inline int SequenceLength(unsigned b)
{
    return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : b < 0xFC ? 5 : 6;
}

// Decodes the sequence at c of take bytes (all present and non-zero); the code point, with the
// lead byte's bits for the four-byte form only (the longer forms keep their low 16 bits anyway).
inline uint32_t Decode(const unsigned char* c, int take)
{
    switch (take) {
    case 1: return c[0];
    case 2: return ((c[0] & 0x1Fu) << 6) | (c[1] & 0x3Fu);
    case 3: return ((c[0] & 0x0Fu) << 12) | ((c[1] & 0x3Fu) << 6) | (c[2] & 0x3Fu);
    case 4: return ((c[0] & 0x07u) << 18) | ((c[1] & 0x3Fu) << 12) | ((c[2] & 0x3Fu) << 6) | (c[3] & 0x3Fu);
    case 5: return ((c[1] & 0x3Fu) << 18) | ((c[2] & 0x3Fu) << 12) | ((c[3] & 0x3Fu) << 6) | (c[4] & 0x3Fu);
    default:
        return ((c[1] & 0x3Fu) << 24) | ((c[2] & 0x3Fu) << 18) | ((c[3] & 0x3Fu) << 12) | ((c[4] & 0x3Fu) << 6) |
               (c[5] & 0x3Fu);
    }
}

// Takes the sequence at p + i: its length, or 0 when the text ends (length or zero byte) inside it.
inline int Take(const unsigned char* p, int i, int length)
{
    int take = SequenceLength(p[i]);
    if (take > length - i)
        return 0;
    for (int k = 1; k < take; ++k)
        if (p[i + k] == 0)
            return 0;
    return take;
}

inline bool IsPair(int take, uint32_t value)
{
    return take == 4 && value >= 0x10000 && value <= 0x10FFFF;
}

// How far a character-by-character stretch goes before the block parts are tried again.
const int kUtf8Resume = 64;

int Utf8Count(const unsigned char* p, int length)
{
    int n = 0, i = 0;
    while (i < length && p[i]) {
        int take = Take(p, i, length);
        if (take == 0)
            break;
        n += IsPair(take, Decode(p + i, take)) ? 2 : 1;
        i += take;
    }
    return n;
}

#if defined(__GNUC__)
__attribute__((noinline, aligned(64)))  // see UnitsToUtf8
#endif
int Utf8ToUnits(const unsigned char* p, int length, unsigned short* out, int outSize)
{
    int n = 0, i = 0;
    while (i < length) {
        int taken;
        n += Utf8BlocksToUnits(p + i, length - i, out + n, outSize - n, &taken);
        i += taken;
        // The bulk part takes ASCII and three-byte forms (one unit from at least one byte) and
        // reads two bytes ahead. It covers one block's length at most, so that the block part
        // resumes after whatever stopped it.
        int stop = Min(i + Min(Min(outSize - n, length - i), kUtf8Resume), length - 2);
        while (i < stop) {
            unsigned b = p[i];
            if (b - 1u < 0x7Fu) {
                out[n++] = (unsigned short)b;
                ++i;
            } else if (b - 0xE0u < 0x10u) {
                unsigned c1 = p[i + 1], c2 = p[i + 2];
                if (c1 == 0 || c2 == 0)
                    return n;  // cut short by the terminating zero
                out[n++] = (unsigned short)(((b & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu));
                i += 3;
            } else {
                break;
            }
        }
        if (i >= length || p[i] == 0)
            break;
        int take = Take(p, i, length);
        if (take == 0)
            break;  // cut short by the length or the terminating zero
        uint32_t value = Decode(p + i, take);
        if (IsPair(take, value)) {
            if (outSize - n < 2)
                break;
            value -= 0x10000;
            out[n] = (unsigned short)(0xD800 | (value >> 10));
            out[n + 1] = (unsigned short)(0xDC00 | (value & 0x3FF));
            n += 2;
        } else {
            if (n >= outSize)
                break;
            out[n++] = (unsigned short)(value & 0xFFFF);
        }
        i += take;
    }
    return n;
}

int UnitsToGbkCount(const unsigned short* s, int length)
{
    const unsigned short* const* index = MapIndex(VCONV_UNICODE_TO_GBK);
    int n = 0;
    for (int i = 0; i < length; ++i) {
        unsigned u = s[i];
        if (u < 0x80) {
            if (u == 0)
                break;
            ++n;
            continue;
        }
        unsigned v = index[u >> 8][u & 0xFF];
        if (v != CVCMMap::NO_VALUE && v >= 0x100)
            n += 2;
    }
    return n;
}

// Values below 0x100 would be a single byte or carry a zero byte: they count as no counterpart.
#if defined(__GNUC__)
__attribute__((noinline, aligned(64)))  // see UnitsToUtf8
#endif
// *reach: the end of what the bulk parts stored, which may lie past the bytes converted.
int UnitsToGbk(const unsigned short* s, int length, unsigned char* out, int outSize, int* reach)
{
    const unsigned short* const* index = MapIndex(VCONV_UNICODE_TO_GBK);
    const unsigned short* direct = MapUnitBytes();
    int n = 0, i = 0, stored = 0;
    while (i < length) {
        // Every unit gives at most two bytes, and the bulk part stores two each time.
        int stop = i + Min((outSize - n) / 2, length - i);
        if (direct) {
            // One look-up per unit gives both bytes and, by its value, their count.
            for (; i < stop; ++i) {
                unsigned u = s[i];
                if (u == 0) {
                    *reach = stored;
                    return n;
                }
                unsigned t = direct[u];
                out[n] = (unsigned char)t;
                out[n + 1] = (unsigned char)(t >> 8);
                stored = n + 2;
                n += (int)((t != 0) + (t >= 0x100));
            }
        }
        for (; i < stop; ++i) {
            unsigned u = s[i];
            if (u == 0) {
                *reach = stored;
                return n;
            }
            unsigned v = index[u >> 8][u & 0xFF];
            unsigned ascii = u < 0x80;
            unsigned pair = (ascii ^ 1u) & (v != CVCMMap::NO_VALUE) & (v >= 0x100);
            unsigned mask = 0u - ascii;
            out[n] = (unsigned char)((u & mask) | (v & ~mask));
            out[n + 1] = (unsigned char)(v >> 8);
            stored = n + 2;
            n += (int)(ascii + 2 * pair);
        }
        if (i >= length)
            break;
        unsigned u = s[i];
        if (u == 0)
            break;
        if (u < 0x80) {
            if (n >= outSize)
                break;
            out[n++] = (unsigned char)u;
        } else {
            unsigned v = index[u >> 8][u & 0xFF];
            if (v != CVCMMap::NO_VALUE && v >= 0x100) {
                if (outSize - n < 2)
                    break;
                out[n] = (unsigned char)(v & 0xFF);
                out[n + 1] = (unsigned char)(v >> 8);
                n += 2;
            }
        }
        ++i;
    }
    *reach = stored;
    return n;
}

// The UTF-8 form of u, or of the pair u, next; its byte count (0 for a lone surrogate) and
// whether it used next.
inline int Utf8Form(unsigned u, unsigned next, unsigned char* b, bool& usedNext)
{
    usedNext = false;
    if (u < 0x80) {
        b[0] = (unsigned char)u;
        return 1;
    }
    if (u < 0x800) {
        b[0] = (unsigned char)(0xC0 | (u >> 6));
        b[1] = (unsigned char)(0x80 | (u & 0x3F));
        return 2;
    }
    if (u - 0xD800u >= 0x800u) {
        b[0] = (unsigned char)(0xE0 | (u >> 12));
        b[1] = (unsigned char)(0x80 | ((u >> 6) & 0x3F));
        b[2] = (unsigned char)(0x80 | (u & 0x3F));
        return 3;
    }
    if (u >= 0xDC00 || next < 0xDC00 || next >= 0xE000)
        return 0;  // a lone surrogate has no UTF-8 form
    uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
    b[0] = (unsigned char)(0xF0 | (cp >> 18));
    b[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
    b[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
    b[3] = (unsigned char)(0x80 | (cp & 0x3F));
    usedNext = true;
    return 4;
}

int UnitsToUtf8Count(const unsigned short* s, int length)
{
    int n = 0;
    unsigned char b[4];
    for (int i = 0; i < length && s[i]; ++i) {
        bool usedNext;
        n += Utf8Form(s[i], i + 1 < length ? s[i + 1] : 0, b, usedNext);
        i += usedNext;
    }
    return n;
}

// Its own function at the start of a cache line: the bulk loop's speed depends on where it sits
// (by up to a sixth), and inlined into its caller it would move with every change around it.
#if defined(__GNUC__)
__attribute__((noinline, aligned(64)))
#endif
// *reach: as for UnitsToGbk.
int UnitsToUtf8(const unsigned short* s, int length, unsigned char* out, int outSize, int* reach)
{
    int n = 0, i = 0, stored = 0;
    while (i < length) {
        int taken, blocks;
        int at = n;
        n += UnitBlocksToUtf8(s + i, length - i, out + n, outSize - n, &taken, &blocks);
        if (taken)
            stored = Max(stored, at + blocks);
        i += taken;
        // Every unit other than a surrogate gives at most three bytes. Bounded like the
        // UTF-8 reading's bulk part.
        int stop = i + Min(Min((outSize - n) / 3, length - i), kUtf8Resume);
        for (; i < stop; ++i) {
            unsigned u = s[i];
            if (u == 0 || u - 0xD800u < 0x800u)
                break;  // the zero unit or a surrogate
            // Three bytes are stored for every unit and the count moves by its length, which
            // spares a mispredicted jump at each change between ASCII and Chinese text.
            static const unsigned char kMark[4] = {0, 0x00, 0xC0, 0xE0};
            static const unsigned char kShift0[4] = {0, 0, 6, 12};
            static const unsigned char kShift1[4] = {0, 0, 0, 6};
            unsigned take = 1u + (u >= 0x80) + (u >= 0x800);
            out[n] = (unsigned char)(kMark[take] | (u >> kShift0[take]));
            out[n + 1] = (unsigned char)(0x80 | ((u >> kShift1[take]) & 0x3F));
            out[n + 2] = (unsigned char)(0x80 | (u & 0x3F));
            stored = Max(stored, n + 3);
            n += (int)take;
        }
        if (i >= length || s[i] == 0)
            break;
        unsigned char b[4];
        bool usedNext;
        int k = Utf8Form(s[i], i + 1 < length ? s[i + 1] : 0, b, usedNext);
        if (outSize - n < k)
            break;
        memcpy(out + n, b, (size_t)k);
        n += k;
        i += 1 + (int)usedNext;
    }
    *reach = stored;
    return n;
}

}  // namespace

int VUtil_MultiByteToWideChar(unsigned int codePage, const char* text, int length,
                              unsigned short* out, int outSize)
{
    if (!text || length <= 0)
        return 0;
    const unsigned char* p = (const unsigned char*)text;
    if (!out)
        return codePage == 0 ? GbkCount(p, length) : Utf8Count(p, length);
    if (outSize <= 0)
        return 0;
    return codePage == 0 ? GbkToUnits(p, length, out, outSize) : Utf8ToUnits(p, length, out, outSize);
}

int VUtil_WideCharToMultiByte(unsigned int codePage, const unsigned short* text, int length,
                              char* out, int outSize, const char*, int*)
{
    if (!text || length == 0)
        return 0;
    if (out && outSize <= 0)
        return 0;
    if (length < 0)
        length = wcslen(text);  // up to the zero unit: measured first, as the block parts read whole blocks
    unsigned char* o = (unsigned char*)out;
    int n, reach = 0;
    if (codePage == 0)
        n = out ? UnitsToGbk(text, length, o, outSize, &reach) : UnitsToGbkCount(text, length);
    else
        n = out ? UnitsToUtf8(text, length, o, outSize, &reach) : UnitsToUtf8Count(text, length);
    if (out && n < outSize) {
        // The bulk parts store whole units or blocks ahead of what they keep; past the text the
        // caller finds its terminator and no stray bytes of those stores ("rgc" taken from a
        // zero-filled field must read back as "rgc").
        int end = Min(Max(reach, n + 1), outSize);
        memset(o + n, 0, (size_t)(end - n));
    }
    // UTF-8 results count room for the terminator.
    return codePage != 0 && n > 0 ? n + 1 : n;
}

char* Utf8ToAnsic(const char* text, int length, int& size)
{
    if (!text || length <= 0)
        return nullptr;
    int units = VUtil_MultiByteToWideChar(65001, text, length, nullptr, 0);
    unsigned short* wide = (unsigned short*)VAllocCounted((uint32_t)units + 1, sizeof(unsigned short));
    if (!wide)
        return nullptr;
    units = VUtil_MultiByteToWideChar(65001, text, length, wide, units);
    int bytes = VUtil_WideCharToMultiByte(0, wide, units, nullptr, 0, nullptr, nullptr);
    char* gbk = (char*)VAllocCounted((uint32_t)bytes + 1, 1);
    if (gbk) {
        bytes = VUtil_WideCharToMultiByte(0, wide, units, gbk, bytes, nullptr, nullptr);
        gbk[bytes] = 0;
        size = bytes + 1;
    }
    VFreeCounted(wide);
    return gbk;
}

char* Utf8ToAnsic(const char* text, unsigned int length, unsigned int& size)
{
    int n = 0;
    char* gbk = Utf8ToAnsic(text, length > (unsigned)INT_MAX ? INT_MAX : (int)length, n);
    if (gbk)
        size = (unsigned)n;
    return gbk;
}
