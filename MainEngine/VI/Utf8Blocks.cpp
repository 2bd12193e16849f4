#include "Utf8Blocks.h"

#include <cstdint>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VI_UTF8_SHUFFLE 1
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#if defined(VI_UTF8_SHUFFLE)
namespace {

// UTF-8 -> UTF-16 works on windows of 8 bytes: the characters that start there (at most 8)
// each get a 16-bit lane. The gather table, indexed by the window's start bits, brings a
// character's first two bytes into its lane (lead low) and its third byte into the same lane
// of a second register; the lead byte then says which form the lane holds.
struct Gather {
    alignas(16) unsigned char first[16];
    alignas(16) unsigned char third[16];
};

struct GatherTable {
    Gather entry[256];
    unsigned char count[256];
};

constexpr GatherTable MakeGatherTable()
{
    GatherTable t{};
    for (unsigned idx = 0; idx < 256; ++idx) {
        unsigned k = 0;
        for (unsigned s = 0; s < 8; ++s) {
            if (!(idx >> s & 1u))
                continue;
            t.entry[idx].first[2 * k] = (unsigned char)s;
            t.entry[idx].first[2 * k + 1] = (unsigned char)(s + 1);
            t.entry[idx].third[2 * k] = (unsigned char)(s + 2);
            t.entry[idx].third[2 * k + 1] = 0x80;
            ++k;
        }
        for (unsigned lane = k; lane < 8; ++lane) {
            t.entry[idx].first[2 * lane] = t.entry[idx].first[2 * lane + 1] = 0x80;
            t.entry[idx].third[2 * lane] = t.entry[idx].third[2 * lane + 1] = 0x80;
        }
        t.count[idx] = (unsigned char)k;
    }
    return t;
}

constexpr GatherTable kGather = MakeGatherTable();

// UTF-16 -> UTF-8 spreads four units over four 32-bit lanes of three candidate bytes each; the
// pack table, indexed by which units are one-byte (low four bits) and three-byte (high four),
// squeezes out the bytes a unit's form does not use.
struct PackTable {
    alignas(16) unsigned char shuffle[256][16];
    unsigned char length[256];
};

constexpr PackTable MakePackTable()
{
    PackTable t{};
    for (unsigned idx = 0; idx < 256; ++idx) {
        unsigned k = 0;
        for (unsigned unit = 0; unit < 4; ++unit) {
            unsigned bytes = (idx >> unit & 1u) ? 1 : (idx >> (unit + 4) & 1u) ? 3 : 2;
            for (unsigned b = 0; b < bytes; ++b)
                t.shuffle[idx][k++] = (unsigned char)(4 * unit + b);
        }
        t.length[idx] = (unsigned char)k;
        for (; k < 16; ++k)
            t.shuffle[idx][k] = 0x80;
    }
    return t;
}

constexpr PackTable kPack = MakePackTable();

// A chunk is 64 bytes of input; its windows start below byte 40, so every character they take
// ends by byte 50, inside the part of the chunk whose structure was checked.
constexpr int kChunk = 64;
constexpr int kLastWindow = 40;
constexpr uint64_t kChecked = (uint64_t(1) << 51) - 1;

inline uint64_t Mask16(__m128i v, __m128i keep, __m128i want, int shift)
{
    unsigned m = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, keep), want));
    return (uint64_t)m << shift;
}

__attribute__((target("ssse3"))) int Utf8BlocksShuffle(const unsigned char* p, int length, unsigned short* out,
                                                       int outSize, int* taken)
{
    const __m128i c0 = _mm_set1_epi8((char)0xC0), x80 = _mm_set1_epi8((char)0x80);
    const __m128i e0 = _mm_set1_epi8((char)0xE0), f0 = _mm_set1_epi8((char)0xF0);
    const __m128i zero = _mm_setzero_si128();
    const __m128i w80 = _mm_set1_epi16(0x80), wF0 = _mm_set1_epi16(0xF0), wE0 = _mm_set1_epi16(0xE0);
    const __m128i w3F = _mm_set1_epi16(0x3F), w1F = _mm_set1_epi16(0x1F), wFF = _mm_set1_epi16(0xFF);
    int i = 0, n = 0;
    while (length - i >= kChunk && outSize - n >= kChunk) {
        const unsigned char* c = p + i;
        uint64_t cont = 0, lead2 = 0, lead3 = 0, ascii = 0;
        for (int k = 0; k < 4; ++k) {
            __m128i v = _mm_loadu_si128((const __m128i*)(c + 16 * k));
            cont |= Mask16(v, c0, x80, 16 * k);
            lead2 |= Mask16(v, e0, c0, 16 * k);
            lead3 |= Mask16(v, f0, e0, 16 * k);
            ascii |= (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpgt_epi8(v, zero)) << (16 * k);
        }
        uint64_t starts = ascii | lead2 | lead3;
        // Every byte is ASCII (not zero), a two- or three-byte lead or a continuation, and the
        // continuations are exactly the ones the leads call for; anything else is the caller's.
        uint64_t wrong = (cont ^ ((lead2 | lead3) << 1 | lead3 << 2)) | ~(starts | cont);
        if (wrong & kChecked)
            break;
        int pos = 0;
        do {
            unsigned idx = (unsigned)(starts >> pos) & 0xFFu;
            __m128i v = _mm_loadu_si128((const __m128i*)(c + pos));
            __m128i a = _mm_shuffle_epi8(v, _mm_load_si128((const __m128i*)kGather.entry[idx].first));
            __m128i b = _mm_shuffle_epi8(v, _mm_load_si128((const __m128i*)kGather.entry[idx].third));
            __m128i one = _mm_cmpeq_epi16(_mm_and_si128(a, w80), zero);
            __m128i three = _mm_cmpeq_epi16(_mm_and_si128(a, wF0), wE0);
            __m128i second = _mm_and_si128(_mm_srli_epi16(a, 8), w3F);
            // The 16-bit shift keeps only the lead's low four bits of a three-byte form.
            __m128i v3 = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(a, 12), _mm_slli_epi16(second, 6)),
                                      _mm_and_si128(b, w3F));
            __m128i v2 = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(a, w1F), 6), second);
            __m128i multi = _mm_or_si128(_mm_and_si128(three, v3), _mm_andnot_si128(three, v2));
            __m128i units = _mm_or_si128(_mm_and_si128(one, _mm_and_si128(a, wFF)), _mm_andnot_si128(one, multi));
            _mm_storeu_si128((__m128i*)(out + n), units);
            n += kGather.count[idx];
            pos += 8 + __builtin_ctzll(starts >> (pos + 8));  // the next start, by byte pos + 10
        } while (pos < kLastWindow);
        i += pos;
    }
    *taken = i;
    return n;
}

__attribute__((target("ssse3"))) int UnitBlocksShuffle(const unsigned short* s, int length, unsigned char* out,
                                                       int outSize, int* taken, int* reach)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i wFF80 = _mm_set1_epi16((short)0xFF80), wF800 = _mm_set1_epi16((short)0xF800);
    const __m128i wD800 = _mm_set1_epi16((short)0xD800), w3F = _mm_set1_epi16(0x3F);
    const __m128i w80 = _mm_set1_epi16(0x80), wC0 = _mm_set1_epi16(0xC0), wE0 = _mm_set1_epi16(0xE0);
    int i = 0, n = 0, stored = 0;
    // Eight units give at most 24 bytes; the second 16-byte store starts at most 12 bytes in.
    while (length - i >= 8 && outSize - n >= 32) {
        __m128i u = _mm_loadu_si128((const __m128i*)(s + i));
        __m128i halt = _mm_or_si128(_mm_cmpeq_epi16(u, zero), _mm_cmpeq_epi16(_mm_and_si128(u, wF800), wD800));
        if (_mm_movemask_epi8(halt))
            break;
        __m128i one = _mm_cmpeq_epi16(_mm_and_si128(u, wFF80), zero);
        __m128i upToTwo = _mm_cmpeq_epi16(_mm_and_si128(u, wF800), zero);
        __m128i high6 = _mm_srli_epi16(u, 6);
        __m128i low = _mm_or_si128(_mm_and_si128(u, w3F), w80);
        __m128i mid = _mm_or_si128(_mm_and_si128(high6, w3F), w80);
        __m128i lead2 = _mm_or_si128(high6, wC0);
        __m128i lead3 = _mm_or_si128(_mm_srli_epi16(u, 12), wE0);
        __m128i lead = _mm_or_si128(_mm_and_si128(upToTwo, lead2), _mm_andnot_si128(upToTwo, lead3));
        lead = _mm_or_si128(_mm_and_si128(one, u), _mm_andnot_si128(one, lead));
        __m128i next = _mm_or_si128(_mm_and_si128(upToTwo, low), _mm_andnot_si128(upToTwo, mid));
        __m128i firstTwo = _mm_or_si128(lead, _mm_slli_epi16(next, 8));
        unsigned forms = (unsigned)_mm_movemask_epi8(_mm_packs_epi16(one, _mm_xor_si128(upToTwo, _mm_cmpeq_epi16(u, u))));
        unsigned idx0 = (forms & 0x0Fu) | ((forms >> 4) & 0xF0u);
        unsigned idx1 = ((forms >> 4) & 0x0Fu) | ((forms >> 8) & 0xF0u);
        __m128i half0 = _mm_unpacklo_epi16(firstTwo, low);
        __m128i half1 = _mm_unpackhi_epi16(firstTwo, low);
        _mm_storeu_si128((__m128i*)(out + n),
                         _mm_shuffle_epi8(half0, _mm_load_si128((const __m128i*)kPack.shuffle[idx0])));
        n += kPack.length[idx0];
        _mm_storeu_si128((__m128i*)(out + n),
                         _mm_shuffle_epi8(half1, _mm_load_si128((const __m128i*)kPack.shuffle[idx1])));
        stored = n + 16;
        n += kPack.length[idx1];
        i += 8;
    }
    *taken = i;
    *reach = stored;
    return n;
}

bool HaveShuffle()
{
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return yes;
}

}  // namespace
#endif

int Utf8BlocksToUnits(const unsigned char* p, int length, unsigned short* out, int outSize, int* taken)
{
#if defined(VI_UTF8_SHUFFLE)
    if (HaveShuffle())
        return Utf8BlocksShuffle(p, length, out, outSize, taken);
#endif
    (void)p, (void)length, (void)out, (void)outSize;
    *taken = 0;
    return 0;
}

int UnitBlocksToUtf8(const unsigned short* s, int length, unsigned char* out, int outSize, int* taken, int* reach)
{
#if defined(VI_UTF8_SHUFFLE)
    if (HaveShuffle())
        return UnitBlocksShuffle(s, length, out, outSize, taken, reach);
#endif
    (void)s, (void)length, (void)out, (void)outSize;
    *taken = 0;
    *reach = 0;
    return 0;
}
