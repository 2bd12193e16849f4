// Mutation fuzzing of the style file and resource pack loaders, run as a normal test with fixed
// seeds so a failure reproduces; ME_FUZZ_ITERATIONS runs it longer. Meant for the sanitizer build,
// where any read outside the file image, overflow or leak ends the test. Mutations start from the
// generated files and favour the counts, offsets and the table, where the checks are.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <random>

#include "../vi/CodePageEnv.h"
#include "CMapResMan.h"
#include "CResPackFile.h"
#include "StyleFixtures.h"

using namespace stylefix;

namespace {

int Iterations(int normal)
{
    const char* env = getenv("ME_FUZZ_ITERATIONS");
    return env ? atoi(env) : normal;
}

void Mutate(Bytes& b, std::mt19937& rng, size_t hotEnd)
{
    int edits = 1 + (int)(rng() % 4);
    for (int e = 0; e < edits && !b.empty(); ++e) {
        size_t end = (rng() % 4 != 0 && hotEnd > 0 && hotEnd <= b.size()) ? hotEnd : b.size();
        size_t at = rng() % end;
        switch (rng() % 6) {
        case 0:
            b[at] ^= (unsigned char)(1u << (rng() % 8));
            break;
        case 1:
            b[at] = (unsigned char)rng();
            break;
        case 2:
            b[at] = (rng() % 2) ? 0xFF : 0x00;
            break;
        case 3:
            b.resize(at + 1);  // cut
            break;
        case 4:
            b.insert(b.begin() + (long)at, (unsigned char)rng());
            break;
        default:
            if (at + 1 < b.size())
                b.erase(b.begin() + (long)at);
            break;
        }
    }
}

TEST(StyleFuzz, MutatedStyleFilesFailCleanly)
{
    CodePageEnv env;
    TempDir dir;
    ASSERT_TRUE(GenerateStyles(dir.Path()));
    const Bytes seeds[] = {ReadFile(dir + "mapstyle.sty"), ReadFile(dir + "trafficstyle.sty")};
    std::mt19937 rng(20261227);
    CMapResMan res;
    int loaded = 0;
    const int n = Iterations(3000);
    for (int i = 0; i < n; ++i) {
        Bytes b = seeds[i % 2];
        // The head and the first section's tables are the dense part of a style file.
        Mutate(b, rng, 600);
        Bytes exact(b);  // exactly its size, so a read past the end is caught
        int ok = res.LoadMapStyle(MAPSTYLE_TRAFFIC, exact.data(), (uint32_t)exact.size(), (unsigned)(rng() % 4));
        loaded += ok;
        if (!ok) {
            ASSERT_EQ(res.GetLevelCount(MAPSTYLE_TRAFFIC), 0);
            continue;
        }
        for (uint32_t level = 0; level <= 21; level += 3)
            for (uint32_t type : {101u, 201u, 301u, 410u, 611u, 650u, (uint32_t)(rng() & 0xFFFF)})
                for (int kind = 0; kind < 6; ++kind) {
                    tagMapDisStyle* r = res.GetResParam(type, level, (EMAPDISSTYLE)kind, MAPSTYLE_TRAFFIC);
                    if (r) {
                        ASSERT_EQ(r->nKind, (uint32_t)kind);
                    }
                }
    }
    EXPECT_GT(loaded, 0);  // some mutations leave a valid file
}

TEST(StyleFuzz, MutatedPacksLoadWholeOrNotAtAll)
{
    CodePageEnv env;
    TempDir dir;
    ASSERT_TRUE(GenerateResPack(dir.Path()));
    Bytes demo = ReadFile(dir + "ResPack.rs");
    Bytes small = MakePackOf({{"a", "0123456789"}, {"MapRes/b.png", "xyz"}, {"c", ""}}, 1, 2);
    ASSERT_GT(demo.size(), 46u);
    uint32_t demoTable = demo[10] | demo[11] << 8 | demo[12] << 16;
    std::mt19937 rng(4125);
    const int n = Iterations(1500);
    int loaded = 0;
    for (int i = 0; i < n; ++i) {
        bool useDemo = i % 5 == 0;
        Bytes b = useDemo ? demo : small;
        Mutate(b, rng, useDemo ? 46 + demoTable : b.size());
        ASSERT_TRUE(WriteFile(dir + "m.rs", b));
        CResPackFile pack;
        int ok = pack.LoadResPackFile(Text(dir + "m.rs"));
        loaded += ok;
        if (!ok) {
            ASSERT_EQ(pack.GetFileCount(), 0);
            continue;
        }
        for (const char* name : {"a", "MapRes/b.png", "c", "point.sty", "SatEmptyMap.jpeg", "road.png"}) {
            int length = pack.GetFileLength(Text(name));
            if (length < 0)
                continue;
            ASSERT_LE((size_t)length, b.size());
            Bytes content((size_t)length + 1);
            ASSERT_EQ(pack.ReadFileContent(Text(name), content.data(), length), 1) << name;
        }
    }
    EXPECT_GT(loaded, 0);
}

}  // namespace
