// Mutation fuzz of every binary user-file reader: valid files from the Python peer, cut at many
// lengths, with flipped bytes and with absurd counts, lengths and offsets written over their words.
// Every reader must refuse cleanly (result 0 or 1, nothing read past the file, which the sanitizer
// build checks) and never ask for a block larger than the file it reads (checked here in the plain
// build by counting the allocator's largest request).
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>

#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CKeyWordsHisMan.h"
#include "CPOIHisMan.h"
#include "CRoadPathHisMan.h"
#include "HexText.h"
#include "CodePageEnv.h"
#include "NetPeer.h"
#include "UserFilesPeer.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Set only when neither sanitizer is on, because those builds bring their own allocator and a
// second malloc would clash with it. The allocation checks below vanish with it.
#define ME_COUNT_ALLOCATIONS 1
#endif

namespace {
// Raised only around the load call, so strings and file writes of the test itself are not counted.
std::atomic<bool> g_tracking{false};
// The largest single request since Check last reset it, not a running total.
std::atomic<size_t> g_largest{0};

// Runs inside malloc, so it must not allocate, and it may be entered from several threads at once.
inline void Note(size_t n)
{
    if (!g_tracking.load(std::memory_order_relaxed))
        return;
    size_t cur = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads cur, so the loop ends once n is stored or another thread has
    // stored something at least as large.
    while (n > cur && !g_largest.compare_exchange_weak(cur, n)) {
    }
}
}  // namespace

#ifdef ME_COUNT_ALLOCATIONS
// The C library's allocator under our own names, so that every request passes through Note.
extern "C" {
// Calling malloc by its public name from the replacements would recurse without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n)
{
    Note(n);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t m)
{
    Note(n * m);
    return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n)
{
    Note(n);
    return __libc_realloc(p, n);
}
// The two aligned forms below go through here, so their requests are counted too.
void* memalign(size_t a, size_t n)
{
    Note(n);
    return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) { return memalign(a, n); }
int posix_memalign(void** out, size_t a, size_t n)
{
    void* p = memalign(a, n);
    // 12 is ENOMEM: posix_memalign returns its error, and *out stays untouched on failure.
    if (!p)
        return 12;
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace {

using userfiles::Folder;
using userfiles::PlaceBytes;

// Fixed-size work of a load that does not depend on the file: the replacement images written after
// a refusal (at most 13664 bytes) and the answer cache's small tables.
const size_t kFixedSlack = 64 * 1024;

struct Target {
    const char* name;
    const char* file;
    std::string seed;
    std::vector<size_t> words;           // offsets of counts, lengths and offsets
    // Builds a new reader on each call, so no state passes from one mutation to the next.
    std::function<int(const CVString&)> load;
};

// Peer makes a valid seed, Fuzz derives mutations from it, and Check writes each one to disk and
// loads it.
class ReaderFuzzTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(env.Loaded()); }
    std::string File(const char* name) const { return dir.Path() + "/" + name; }

    void Check(const Target& t, const std::string& bytes, const std::string& what)
    {
        ASSERT_TRUE(WriteFile(File(t.file), bytes));
        remove((File(t.file) + ".bad").c_str());
        // Reset before tracking starts; tracking stops before the assertions, whose messages
        // allocate.
        g_largest = 0;
        g_tracking = true;
        int r = t.load(Folder(dir.Path()));
        g_tracking = false;
        ASSERT_TRUE(r == 0 || r == 1) << t.name << " " << what << ": " << r;
#ifdef ME_COUNT_ALLOCATIONS
        // The bound follows the mutated file, not the seed: a file cut to 0 bytes still allows
        // 65536.
        ASSERT_LE(g_largest.load(), bytes.size() + kFixedSlack) << t.name << " " << what;
#endif
    }

    void Fuzz(const Target& t)
    {
        const std::string& seed = t.seed;
        ASSERT_GT(seed.size(), 64u);
        Check(t, seed, "seed");
#ifdef ME_COUNT_ALLOCATIONS
        // Uses the value left by the seed run just above. Without it, a counter that never fired
        // would let every upper bound pass.
        ASSERT_GE(g_largest.load(), seed.size()) << "the counter sees the reader's own buffer";
#endif
        // Gives at most 60 cuts: a 1000-byte seed has step 17 and is cut at 0, 17, ... 986, 59
        // cuts in all.
        size_t step = seed.size() / 60 + 1;
        for (size_t n = 0; n < seed.size(); n += step)
            Check(t, seed.substr(0, n), "cut at " + std::to_string(n));
        // Covers -1, the largest and smallest signed values, and the file size with its neighbour,
        // where an off-by-one bounds check would show.
        const uint32_t absurd[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x10000u, (uint32_t)seed.size(),
                                   (uint32_t)seed.size() + 1, 1, 0};
        for (size_t at : t.words) {
            for (uint32_t v : absurd) {
                std::string b = seed;
                // Writes low byte first, so 0x10000 becomes 00 00 01 00. Bytes that would fall
                // past the end are dropped.
                for (int i = 0; i < 4 && at + i < b.size(); ++i)
                    b[at + i] = (char)((v >> (8 * i)) & 0xFF);
                Check(t, b, "word at " + std::to_string(at) + " = " + std::to_string(v));
            }
        }
        // The fixed seed makes a failing "flips" number reproducible.
        std::mt19937 rng(77);
        for (int i = 0; i < 250; ++i) {
            std::string b = seed;
            int flips = 1 + (int)(rng() % 4);
            // The mask is 1 to 255, never 0, so each flip changes its byte, though two on the same
            // byte may cancel.
            for (int f = 0; f < flips; ++f)
                b[rng() % b.size()] ^= (char)(1 + rng() % 255);
            Check(t, b, "flips " + std::to_string(i));
        }
    }

    std::string Peer(const char* kind, const std::string& json)
    {
        std::string path = File("seed.bin");
        // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function with a
        // result.
        EXPECT_TRUE(userfiles::Write(kind, path, json));
        std::string b = ReadFileBytes(path);
        remove(path.c_str());
        return b;
    }

    CodePageEnv env;
    TempDir dir;
};

TEST_F(ReaderFuzzTest, PoiHistory)
{
    std::string d0 = PlaceBytes("a", 1, 1, true), d1 = PlaceBytes("b", 1, 1, true);
    std::string slot = "{\"kind\": 1, \"name\": \"n\", \"detail\": 1}";
    std::string seed = Peer("poihis", "{\"slots\": [" + slot + ", " + slot + "], \"details\": [\"" + Hex(d0) + "\", \"" +
                                          Hex(d1) + "\"]}");
    size_t details = CPOIHisMan::DETAILS_AT;
    Target load{"load", "poihis.dat", seed,
                {4, 8, CPOIHisMan::L_AT, details + 152, details + 156 + 24 + 192, 64 + 200},
                [](const CVString& f) {
                    CPOIHisMan h;
                    return h.LoadPOIHisMan(f);
                }};
    Fuzz(load);
    // Same file and offsets, now through POIHisManValid in place of LoadPOIHisMan.
    Target valid = load;
    valid.name = "validation";
    valid.load = [](const CVString& f) {
        CPOIHisMan h;
        return h.POIHisManValid(f);
    };
    Fuzz(valid);

    std::string oldSeed = Peer("poihis", "{\"version\": [1,4,0], \"slots\": [" + slot + ", " + slot + "], \"details\": [\"" +
                                             Hex(std::string(356, '\0')) + "\", \"" + Hex(std::string(356, '\0')) + "\"]}");
    valid.seed = oldSeed;
    // The old detail blocks are 356 bytes each, so the last two offsets hit the same word, at 152,
    // in the first and second block.
    valid.words = {4, 8, CPOIHisMan::OLD_L_AT, CPOIHisMan::OLD_DETAILS_AT + 152, CPOIHisMan::OLD_DETAILS_AT + 356 + 152};
    Fuzz(valid);
}

TEST_F(ReaderFuzzTest, RouteHistory)
{
    std::string seed = Peer("pathhis",
                            "{\"slots\": [{\"name\": \"b\", \"kind\": 1}, {\"name\": \"c\", \"kind\": 1}], "
                            "\"bus\": {\"0\": [[[\"a\", \"b\"], [\"c\", \"d\"]], [[\"e\"]]], \"1\": [[[\"f\"]]]}}");
    size_t block = CRoadPathHisMan::BUS_AT;
    // Slots are 680 bytes apart from offset 64, so 740 and 1420 are the same word in slots 0 and
    // 1; the rest lie in the bus block.
    Fuzz({"route", "pathhis.dat", seed,
          {4, 8, 64 + 676, 64 + 680 + 676, block, block + 4, block + 8, block + 12 + 4 * 64, block + 16 + 4 * 64},
          [](const CVString& f) {
              CRoadPathHisMan h;
              return h.LoadRoadPathHisMan(f);
          }});
}

TEST_F(ReaderFuzzTest, KeywordHistory)
{
    std::string seed = Peer("hotkey", "{\"words\": [\"one\", \"two words\", \"x\"]}");
    // Four offsets with eight values each give 32 aimed cases, besides the cuts and flips.
    Fuzz({"keywords", "hotkey.dat", seed, {4, 8, 64, 64 + 8}, [](const CVString& f) {
              CKeyWordsHisMan h;
              return h.LoadKeyWordsHisMan(f);
          }});
}

}  // namespace
