// Offline city packages read by the package reader: every tile of the generator's city package
// (levels 11-20) and national package (levels 3-10) resolves to exactly the entity the online store
// would decode for it; header rules, broken variants, and mutated or cut packages.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <array>
#include <random>

#include "CZVDBBuffer.h"
#include "CZVDCPhone.h"
#include "CZVMDDataVMP.h"
#include "CZVMDFrame.h"
#include "CZVMDInfo.h"
#include "EntityDump.h"
#include "MapgenPeer.h"
#include "OfflinePeer.h"
#include "VBytes.h"

namespace {

std::string OnlineDump(const std::string& cid)
{
    std::vector<unsigned char> bytes = ReadFileVector(CityDir() + "/tiles/" + cid + ".bin");
    CZVDBEntiy e;
    uint32_t n = e.Read((const char*)bytes.data(), (uint32_t)bytes.size());
    return n == bytes.size() ? DumpEntity(e, 0) : std::string("unreadable");  // lengths differ by design
}

class PackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new std::string(TempFolder("vmp") + "/");
        city = new Package(MakePackage(*dir, ""));
        national = new Package(MakePackage(*dir, "--national"));
    }
    static void TearDownTestSuite()
    {
        delete city;
        delete national;
        delete dir;
    }
    void SetUp() override
    {
        CZVDCPhone::SetScreenType(1);
        ASSERT_FALSE(city->tiles.empty());
        ASSERT_EQ(1, frame.Init(CVString(dir->c_str()), 64, &buffer));
    }

    // Every tile at every level of its row: the stored ones decode as online, empty ones are known
    // empty, holes give nothing.
    void CheckAll(const Package& p, const char* name, int kind)
    {
        int raw = 0, zlib = 0, empty = 0, holes = 0;
        for (const PackageTile& t : p.tiles) {
            int low, high;
            RowLevels(t.row, low, high);
            for (int level = low; level <= high; ++level) {
                CZVDBEntiy* e = frame.Query(CVString(name), kind, (unsigned short)level, &t.bound, 0);
                if (t.state == "hole") {
                    EXPECT_EQ(nullptr, e) << t.row << " " << level;
                    VDelete(e);
                    ++holes;
                    continue;
                }
                ASSERT_TRUE(e) << t.cid << " level " << level;
                EXPECT_EQ(t.bound.left, e->GetID().m_rcBound.left);
                EXPECT_EQ(t.bound.top, e->GetID().m_rcBound.top);
                if (t.state == "empty") {
                    EXPECT_EQ(1u, e->m_ulStateA);
                    EXPECT_EQ(0, e->GetSize());
                    ++empty;
                } else {
                    ASSERT_EQ(OnlineDump(t.cid), DumpEntity(*e, 0)) << t.cid << " level " << level;
                    (t.state == "raw" ? raw : zlib)++;
                }
                VDelete(e);
            }
        }
        EXPECT_GT(raw, 0);
        EXPECT_GT(zlib, 0);
        EXPECT_GT(empty, 0);
        EXPECT_GT(holes, 0);
    }

    static std::string* dir;
    static Package* city;
    static Package* national;
    CZVDBBuffer buffer;
    CZVMDFrame frame;
};

std::string* PackageTest::dir = nullptr;
Package* PackageTest::city = nullptr;
Package* PackageTest::national = nullptr;

TEST_F(PackageTest, EveryCityTileResolvesToItsOnlineEntity)
{
    CheckAll(*city, "yunhu", 0);
    EXPECT_GT(frame.GetSaveFlax(), 0u);
    // levels outside the package clamp into it: 21 reads the level-20 band
    const PackageTile* fine = nullptr;
    for (const PackageTile& t : city->tiles)
        if (t.row == 0 && t.state == "zlib" && !fine)
            fine = &t;
    ASSERT_TRUE(fine);
    CZVDBEntiy* e = frame.Query(CVString("yunhu"), 0, 21, &fine->bound, 0);
    ASSERT_TRUE(e);
    EXPECT_EQ(OnlineDump(fine->cid), DumpEntity(*e, 0));
    VDelete(e);
    // presence only: nothing decoded
    uint32_t flax = frame.GetSaveFlax();
    e = frame.Query(CVString("yunhu"), 0, 18, &fine->bound, 1);
    ASSERT_TRUE(e);
    EXPECT_EQ(1u, e->m_ulStateB);
    EXPECT_EQ(0, e->GetSize());
    EXPECT_EQ(flax, frame.GetSaveFlax());
    VDelete(e);
    // a rectangle over two tiles gives nothing
    CVRect two(fine->bound.left, fine->bound.top, fine->bound.right + 1, fine->bound.bottom);
    EXPECT_EQ(nullptr, frame.Query(CVString("yunhu"), 0, 18, &two, 0));
    EXPECT_EQ(nullptr, frame.Query(CVString("nosuch"), 0, 18, &fine->bound, 0));
    EXPECT_EQ(nullptr, frame.Query(CVString(), 0, 18, &fine->bound, 0));
}

TEST_F(PackageTest, EveryNationalTileResolvesToItsOnlineEntity)
{
    CheckAll(*national, "quanguo", 1);
    // the open package is not reopened for another kind, even once its file is gone
    EXPECT_EQ(1, frame.LoadStorage(CVString("quanguo"), 0));
    EXPECT_EQ(1, frame.GetOpenKind());
}

// A header of the given fields; layers are (offset, data level, level count).
std::string Header(int mark, int32_t bl, int32_t bb, int32_t br, int32_t bt, int minLevel, int maxLevel,
                   const std::vector<std::array<int, 3>>& layers, const char* magic = "ZORQA", int count = -1)
{
    std::string h(256, '\0');
    unsigned char* p = (unsigned char*)&h[0];
    VPutLE32(p + 52, 131);
    VPutLE32(p + 56, (uint32_t)mark);
    memcpy(p + 64, magic, strlen(magic) + 1);
    int32_t b[4] = {bl, bb, br, bt};
    for (int i = 0; i < 4; ++i)
        VPutLE32(p + 112 + 4 * i, (uint32_t)b[i]);
    p[128] = (unsigned char)minLevel;
    p[130] = (unsigned char)maxLevel;
    VPutLE32(p + 132, (uint32_t)(count < 0 ? (int)layers.size() : count));
    for (size_t i = 0; i < layers.size() && i < 15; ++i) {
        VPutLE32(p + 136 + 8 * i, (uint32_t)layers[i][0]);
        p[140 + 8 * i] = (unsigned char)layers[i][1];
        p[142 + 8 * i] = (unsigned char)layers[i][2];
    }
    return h;
}

TEST(PackageHeader, RulesAndStartLevels)
{
    struct Case {
        const char* what;
        std::string head;
        bool ok;
    } cases[] = {
        {"good", Header(1000, 0, 0, 100, 100, 14, 20, {{{300, 18, 4}}, {{400, 15, 3}}}), true},
        {"mark 999", Header(999, 0, 0, 100, 100, 14, 20, {{{300, 18, 4}}}), false},
        {"left equals right", Header(1000, 100, 0, 100, 100, 14, 20, {{{300, 18, 4}}}), false},
        {"bottom above top", Header(1000, 0, 100, 100, 0, 14, 20, {{{300, 18, 4}}}), false},
        {"levels reversed", Header(1000, 0, 0, 100, 100, 15, 14, {{{300, 18, 4}}}), false},
        {"16 layers", Header(1000, 0, 0, 100, 100, 3, 20, {{{300, 18, 1}}}, "ZORQA", 16), false},
        {"more layers than levels", Header(1000, 0, 0, 100, 100, 0, 1, {{{300, 18, 1}}}, "ZORQA", 2), false},
        {"magic", Header(1000, 0, 0, 100, 100, 14, 20, {{{300, 18, 4}}}, "ZORQB"), false},
        {"level count 0", Header(1000, 0, 0, 100, 100, 14, 20, {{{300, 18, 0}}}), false},
        {"no layers", Header(1000, 0, 0, 100, 100, 14, 20, {}), true},
    };
    for (const Case& c : cases) {
        CZVMDInfo info;
        EXPECT_EQ(c.ok ? 256u : 0u, info.Read(c.head.data(), (uint32_t)c.head.size())) << c.what;
        EXPECT_EQ(0u, info.Read(c.head.data(), 255)) << c.what;
    }
    CZVMDInfo info;
    std::string h = cases[0].head;
    ASSERT_EQ(256u, info.Read(h.data(), 256));
    struct Level {
        unsigned short level, index, start, data;
    } levels[] = {{14, 1, 14, 15}, {16, 1, 14, 15}, {17, 0, 17, 18}, {20, 0, 17, 18}, {21, 0, 17, 18}, {12, 1, 14, 15}};
    for (const Level& l : levels) {
        unsigned short index = 9, start = 0, data = 0;
        ASSERT_TRUE(info.GetLayer(l.level, index, start, data)) << l.level;
        EXPECT_EQ(l.index, index) << l.level;
        EXPECT_EQ(l.start, start) << l.level;
        EXPECT_EQ(l.data, data) << l.level;
    }

    CZVMDLayer layer;
    std::string head(64, '\0');
    for (int i = 0; i < 8; ++i)
        head[i] = 2;
    VPutLE32((unsigned char*)&head[12], 0x4001);
    ASSERT_EQ(64u, layer.ReadHead(head.data(), 64));
    EXPECT_EQ(4u, layer.GetDataLength());
    EXPECT_EQ(-1, layer.m_nStored);
    head[5] = 0;
    EXPECT_EQ(0u, layer.ReadHead(head.data(), 64));

    CZVMDIdxParcel parcel;
    EXPECT_EQ(0, parcel.Init(0, 8, 4));
    EXPECT_EQ(0, parcel.Init(128, 128, 4));  // 65536 bytes
    ASSERT_EQ(1, parcel.Init(127, 128, 4));
    EXPECT_EQ(nullptr, parcel.GetAt(127 * 128));
}

TEST_F(PackageTest, BrokenVariantsDoNotOpen)
{
    for (const char* v : {"mark999", "bound", "div0"}) {
        std::string sub = *dir + v + "/";
        Package p = MakePackage(sub, std::string("--variant ") + v);
        ASSERT_FALSE(p.file.empty()) << v;
        CZVMDFrame f;
        ASSERT_EQ(1, f.Init(CVString(sub.c_str()), 16, &buffer));
        EXPECT_EQ(0, f.LoadStorage(CVString("yunhu"), 0)) << v;
        EXPECT_TRUE(f.GetOpenName().IsEmpty()) << v;
    }
}

// A national package whose coarsest layer cuts the national square into cells of about one unit
// (divisions 127 x 6, 4, 4: legal by every rule of the header). A level-3 tile spans millions of
// them; the lookup stops at the second key it meets and gives null, as for any tile that spans
// several entities. The import refuses such a package (package manager tests).
TEST_F(PackageTest, AOneUnitGridStopsTheLookupAtItsSecondKey)
{
    std::string sub = *dir + "finegrid/";
    Package p = MakePackage(sub, "--national --variant finegrid");
    ASSERT_FALSE(p.file.empty());
    CZVMDFrame f;
    ASSERT_EQ(1, f.Init(CVString(sub.c_str()), 16, &buffer));
    ASSERT_EQ(1, f.LoadStorage(CVString("quanguo"), 1)) << "the header is legal";
    CVRect square(8388608, 8388608, 16777216, 0);
    CZVDBIDArray ids;
    ASSERT_EQ(1, f.LoadIDTab(3, &square, ids, 2));
    EXPECT_EQ(2, ids.GetSize()) << "one is told from several by the second key";
    CVRect quarter(8388608, 4194304, 12582912, 0);
    EXPECT_EQ(1, f.LoadIDTab(3, &quarter, ids, 101));
    EXPECT_EQ(101, ids.GetSize());
    EXPECT_EQ(nullptr, f.Query(CVString("quanguo"), 1, 3, &square, 0));
    EXPECT_EQ(nullptr, f.Query(CVString("quanguo"), 1, 3, &square, 1));
    // The import's check: the layer is finer than the engine's tiles of its data level; the
    // generator's own packages are not.
    CVFile file;
    ASSERT_TRUE(file.Open(CVString(p.file.c_str()), VFILE_READ));
    char head[CZVMDInfo::LENGTH];
    ASSERT_EQ((uint32_t)sizeof head, file.Read(head, sizeof head));
    EXPECT_EQ(0, CZVMDDataVMP::PackageGridsFit(file, head, file.GetLength()));
    file.Close();
    for (const Package* good : {city, national}) {
        ASSERT_TRUE(file.Open(CVString(good->file.c_str()), VFILE_READ));
        ASSERT_EQ((uint32_t)sizeof head, file.Read(head, sizeof head));
        EXPECT_EQ(1, CZVMDDataVMP::PackageGridsFit(file, head, file.GetLength())) << good->file;
        file.Close();
    }
}

// A stored record patched in place: a record the reader must refuse, for one tile only.
TEST_F(PackageTest, DamagedEntityRecordsFailOnlyTheirTile)
{
    std::string sub = *dir + "patched/";
    Package p = MakePackage(sub, "");
    std::vector<unsigned char> bytes = ReadFileVector(p.file);
    ASSERT_EQ(1, frame.Init(CVString(sub.c_str()), 64, &buffer));
    // Find the first raw and the first zlib tile's record through the reader's own index.
    const PackageTile* raw = nullptr;
    const PackageTile* zlib = nullptr;
    for (const PackageTile& t : p.tiles) {
        if (t.row == 0 && t.state == "raw" && !raw)
            raw = &t;
        if (t.row == 0 && t.state == "zlib" && !zlib)
            zlib = &t;
    }
    ASSERT_TRUE(raw && zlib);
    auto offsetOf = [&](const PackageTile& t) -> uint32_t {
        CZVDBIDArray ids;
        EXPECT_EQ(1, frame.LoadStorage(CVString("yunhu"), 0));
        EXPECT_EQ(1, frame.LoadIDTab(18, &t.bound, ids));
        CZVDBID key = ids[0];
        CZVMDIdxBlockSet* s = frame.LoadIndex(key);
        CZVMDIdxBlock* b = frame.LoadIndex(key, s);
        CZVMDIdxParcel* pa = frame.LoadIndex(key, b);
        return pa && pa->GetAt(key.m_nEntity) ? *pa->GetAt(key.m_nEntity) : 0;
    };
    uint32_t rawAt = offsetOf(*raw), zAt = offsetOf(*zlib);
    ASSERT_GT(rawAt, 0u);
    ASSERT_GT(zAt, 0u);
    frame.Release();
    ASSERT_EQ(1, frame.Init(CVString(sub.c_str()), 64, &buffer));
    struct Patch {
        const char* what;
        uint32_t at;
        uint32_t value;
        bool zlibTile;
    } patches[] = {
        {"mark", 4, 999, false},
        {"raw length 0", 8, 0, false},
        {"raw length past the file", 8, 0x7FFFFFF0, false},
        {"stored equals raw", 12, 0, true},  // value filled below
        {"stored past the file", 12, 0x7FFFFFF0, true},
        {"raw length differs from the inflated one", 8, 0, true},  // value filled below
    };
    for (Patch& pt : patches) {
        std::vector<unsigned char> b = bytes;
        uint32_t base = pt.zlibTile ? zAt : rawAt;
        uint32_t rawLength = VGetLE32(&b[base + 8]);
        uint32_t value = pt.value;
        if (!strcmp(pt.what, "stored equals raw"))
            value = rawLength;
        if (!strcmp(pt.what, "raw length differs from the inflated one"))
            value = rawLength + 1;
        VPutLE32(&b[base + pt.at], value);
        WriteFileBytes(p.file, b.data(), b.size());
        frame.Release();
        ASSERT_EQ(1, frame.Init(CVString(sub.c_str()), 64, &buffer));
        const PackageTile& hit = pt.zlibTile ? *zlib : *raw;
        const PackageTile& other = pt.zlibTile ? *raw : *zlib;
        CZVDBEntiy* e = frame.Query(CVString("yunhu"), 0, 18, &hit.bound, 0);
        EXPECT_EQ(nullptr, e) << pt.what;
        VDelete(e);
        e = frame.Query(CVString("yunhu"), 0, 18, &other.bound, 0);
        ASSERT_TRUE(e) << pt.what;
        EXPECT_EQ(OnlineDump(other.cid), DumpEntity(*e, 0));
        VDelete(e);
    }
}

// Mutated and cut packages: every outcome is a clean failure or an entity; nothing reads outside
// what was allocated (the sanitizer build checks).
TEST_F(PackageTest, MutatedAndCutPackagesFailCleanly)
{
    std::string sub = *dir + "fuzz/";
    Package p = MakePackage(sub, "");
    const std::vector<unsigned char> good = ReadFileVector(p.file);
    std::vector<const PackageTile*> probes;
    for (const PackageTile& t : p.tiles)
        if (probes.size() < 12 && (t.state != "hole" || probes.size() % 3 == 0))
            probes.push_back(&t);
    std::mt19937 rng(20121130);
    int opened = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<unsigned char> b = good;
        if (round % 10 == 9) {
            b.resize(rng() % b.size());
        } else {
            int n = 1 + (int)(rng() % 8);
            for (int i = 0; i < n; ++i) {
                // mostly the header and the index, which sit at the two ends of the file
                size_t at = rng() % 3 == 0 ? rng() % 256 : (rng() % 2 ? b.size() - 1 - rng() % 4096 : rng() % b.size());
                b[at] = (unsigned char)(rng() % 3 == 0 ? 0xFF : rng());
            }
        }
        WriteFileBytes(p.file, b.data(), b.size());
        CZVMDFrame f;
        ASSERT_EQ(1, f.Init(CVString(sub.c_str()), 8, &buffer));
        if (f.LoadStorage(CVString("yunhu"), 0))
            ++opened;
        for (const PackageTile* t : probes) {
            int low, high;
            RowLevels(t->row, low, high);
            CZVDBEntiy* e = f.Query(CVString("yunhu"), 0, (unsigned short)low, &t->bound, round % 2);
            VDelete(e);
        }
    }
    EXPECT_GT(opened, 0);
}

}  // namespace
