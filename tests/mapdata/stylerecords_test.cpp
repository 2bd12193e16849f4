// The style and resource pack records of the data configuration: their missions, the checks that
// decide whether a downloaded style or pack replaces the installed one, the satellite default
// image, and the configuration commands that run those updates.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "../vi/CodePageEnv.h"
#include "CMapResMan.h"
#include "CVMainGlobalMan.h"
#include "CZVDBMission.h"
#include "CZVDEDataCfg.h"
#include "StyleFixtures.h"

using namespace stylefix;

namespace {

// Gives each test its own folders and its own configuration. The generated styles go to "gen",
// apart from the "cfg" folder that the records work on, so a style counts as installed or
// downloaded once a test puts it into "cfg" under the right name.
class StyleRecordTest : public ::testing::Test {
protected:
    CodePageEnv env;
    TempDir dir;
    CZVDEDataCfg cfg;

    void SetUp() override
    {
        // The configuration must be initialised before any test touches its records, because they
        // look for their files in the first folder passed here.
        ASSERT_EQ(cfg.Init(Text(dir + "cfg/"), Text(dir + "vmp/"), Text(dir + "tmp/")), 1);
        ASSERT_TRUE(GenerateStyles(dir + "gen"));
    }
    std::string Cfg(const std::string& name) { return dir + "cfg/" + name; }
};

TEST_F(StyleRecordTest, MissionsOfTheThreeStyles)
{
    struct Case {
        CZVDCStyleBase* record;
        int type;
        const char* name;
        const char* query;
    } cases[] = {{&cfg.m_mapStyle, 4, "mapstyle", "?qt=vFile&c=mstyle&fv=102"},
                 {&cfg.m_itsStyle, 5, "trafficstyle", "?qt=vFile&c=istyle&fv=103"},
                 {&cfg.m_domStyle, 6, "satellitestyle", "?qt=vFile&c=sstyle&fv=102"}};
    for (const Case& c : cases) {
        CZVDBMission m;
        ASSERT_EQ(c.record->GetMission(m), 1);
        EXPECT_EQ((int)m.m_eType, c.type);
        EXPECT_EQ(Narrow(m.m_strName), c.name);
        // The query is searched for inside the URL, so the host in front and any parameters behind
        // it may change without failing this test.
        EXPECT_NE(Narrow(m.m_strUrl).find(c.query), std::string::npos) << Narrow(m.m_strUrl);
        EXPECT_EQ(m.IsValid(), 1);
        CVString path;
        // The suffix goes after the extension: "mapstyle" becomes cfg/mapstyle.sty_svc, the name
        // under which the update commands expect a finished download.
        ASSERT_EQ(m.GetFilePath(Text(dir + "cfg/"), "_svc", path), 1);
        EXPECT_EQ(Narrow(path), Cfg(std::string(c.name) + ".sty_svc"));
    }
}

TEST_F(StyleRecordTest, DownloadedStylesAreCheckedBeforeTheyReplace)
{
    const Bytes map = ReadFile(dir + "gen/mapstyle.sty"), traffic = ReadFile(dir + "gen/trafficstyle.sty"),
                sat = ReadFile(dir + "gen/satellitestyle.sty");
    ASSERT_FALSE(map.empty() || traffic.empty() || sat.empty());
    Bytes badMd5 = map;
    // One flipped bit in the MD5 text at the front leaves the body intact. The next variant does
    // the reverse at byte 100, so both sides of the comparison are covered.
    badMd5[3] ^= 1;
    Bytes changedBody = map;
    changedBody[100] ^= 1;
    Bytes short64(map.begin(), map.begin() + 64);
    Bytes just65(map.begin(), map.begin() + 65);
    // With a valid stamp the digest no longer explains a refusal, so this input reaches the check
    // of the kind, which 65 bytes do not carry.
    StampStyle(just65);
    // Commands 105, 106 and 107 serve the map, traffic and satellite style. The two wrong-kind
    // cases hand a correctly generated file to another style's command, so the kind is what gets
    // them refused.
    struct Case {
        const char* what;
        int command;
        const char* file;
        Bytes update;
        int result;
        bool accepted;
    } cases[] = {
        {"map style", 105, "mapstyle.sty", map, 1, true},
        {"traffic style", 106, "trafficstyle.sty", traffic, 1, true},
        {"satellite style", 107, "satellitestyle.sty", sat, 1, true},
        {"satellite style of kind 103", 107, "satellitestyle.sty", traffic, 0, false},
        {"traffic style of kind 102", 106, "trafficstyle.sty", map, 0, false},
        {"MD5 text wrong", 105, "mapstyle.sty", badMd5, 0, false},
        {"body changed", 105, "mapstyle.sty", changedBody, 0, false},
        {"64 bytes", 105, "mapstyle.sty", short64, 0, false},
        {"65 bytes, stamped, no kind", 105, "mapstyle.sty", just65, 0, false},
    };
    const Bytes installed = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFile(Cfg(c.file), installed));
        ASSERT_TRUE(WriteFile(Cfg(std::string(c.file) + "_svc"), c.update));
        EXPECT_EQ(cfg.OnCommand(c.command, nullptr, nullptr), c.result);
        EXPECT_EQ(ReadFile(Cfg(c.file)), c.accepted ? c.update : installed);
        // An accepted update is moved over the installed file, so its own name disappears. A
        // refused style stays on disk, unlike a resource pack whose digest fails.
        EXPECT_EQ(Exists(Cfg(std::string(c.file) + "_svc")), !c.accepted);
        // Clears what a refused case left behind. Otherwise the next case, or the check without
        // downloads below, would start with a stale update.
        remove(Cfg(std::string(c.file) + "_svc").c_str());
    }
    // Nothing downloaded: 1 and nothing changes; a command nobody serves: 0.
    for (int command : {105, 106, 107, 110})
        EXPECT_EQ(cfg.OnCommand(command, nullptr, nullptr), 1) << command;
    EXPECT_EQ(cfg.OnCommand(111, nullptr, nullptr), 0);
    // The last map style case was refused, so the file still holds "old" after the commands that
    // found nothing to install.
    EXPECT_EQ(ReadFile(Cfg("mapstyle.sty")), installed);
    // The style manager takes the replaced files.
    ASSERT_TRUE(WriteFile(Cfg("mapstyle.sty_svc"), map));
    ASSERT_TRUE(WriteFile(Cfg("trafficstyle.sty_svc"), traffic));
    ASSERT_TRUE(WriteFile(Cfg("satellitestyle.sty_svc"), sat));
    for (int command : {105, 106, 107})
        EXPECT_EQ(cfg.OnCommand(command, nullptr, nullptr), 1) << command;
    // A fresh manager loads from the folder the commands have just filled, which shows that the
    // installed files are usable together and not merely equal byte for byte.
    CMapResMan res;
    EXPECT_EQ(res.LoadMapRes(Text(dir + "cfg/"), 0, 96), 1);
}

TEST_F(StyleRecordTest, SatelliteDefaultImageIsReadOnce)
{
    ASSERT_TRUE(GenerateResPack(dir + "cfg/"));
    CMapResMan res;
    CVMainGlobalMan* g = GetGlobalMan();
    ASSERT_NE(g, nullptr);
    CZVDCDOMStyle& dom = cfg.m_domStyle;
    EXPECT_EQ(dom.LoadDefaultImage(), 0);  // no map resources yet: not retried
    EXPECT_EQ(dom.LoadDefaultImage(), 0);
    // The failed attempt is remembered, so the record is initialised again before the next load is
    // expected to work.
    ASSERT_EQ(dom.Init(Text(dir + "cfg/")), 1);

    // The global manager now points at a local object, so the pointer has to be cleared before
    // this test returns.
    g->m_pMapResMan = &res;
    ASSERT_EQ(res.InitResPackFile(Text(dir + "cfg/")), 1);
    ASSERT_EQ(dom.LoadDefaultImage(), 1);
    const unsigned char* image = dom.GetDefaultImage();
    ASSERT_NE(image, nullptr);
    int size = dom.GetDefaultImageSize();
    EXPECT_EQ(size, res.GetResPackFile().GetFileLength(Text("SatEmptyMap.jpeg")));
    EXPECT_EQ(0, memcmp(image, "\xFF\xD8\xFF\xE0", 4));  // a JFIF stream
    // "JFIF" starts at byte 6: four bytes of markers come first, then the two-byte length of the
    // segment.
    EXPECT_EQ(0, memcmp(image + 6, "JFIF", 4));
    EXPECT_EQ(dom.LoadDefaultImage(), 1);
    // The same pointer shows that the second load kept the buffer. Callers may hold it until
    // Release, after which the getter returns null.
    EXPECT_EQ(dom.GetDefaultImage(), image);  // kept, not read again

    dom.Release();
    EXPECT_EQ(dom.GetDefaultImage(), nullptr);
    // A name that the pack does not contain makes the load return 0, even with the map resources
    // in place.
    dom.m_strDefaultImage = "nothing.jpeg";
    EXPECT_EQ(dom.LoadDefaultImage(), 0);
    g->m_pMapResMan = nullptr;
}

// A pack image stamped by the engine's own rule.
Bytes Stamped(const Bytes& image, TempDir& d)
{
    // The stamping routine works on a file path, so the image goes through a scratch file that
    // each call overwrites.
    WriteFile(d + "stamp.rs", image);
    CResPackFile::AddMd5ToDestFile(Text(d + "stamp.rs"));
    return ReadFile(d + "stamp.rs");
}

TEST_F(StyleRecordTest, ResourcePackUpdates)
{
    TempDir work;
    // The two packs share the entry "b" and differ in the others, which makes the update a partial
    // one that has to be merged with the installed pack.
    const Bytes installed = MakePackOf({{"b", "old-b"}, {"c", "cc"}}, 0, 3);
    const Bytes partial = Stamped(MakePackOf({{"a", "aa"}, {"b", "new-b"}}, 1, 4), work);
    Bytes wrongMd5 = partial;
    // Byte 20 lies inside the MD5 text, which fills bytes 14 to 45 of the head.
    wrongMd5[20] ^= 1;
    // Stamped after the compatibility id was set, so its digest is right and the id alone causes
    // the refusal.
    Bytes wrongCompat = Stamped(MakePackOf({{"a", "aa"}}, 0, 4, 2), work);
    struct Case {
        const char* what;
        Bytes update;
        int result;
        // A pack that fails the digest or compatibility check is deleted, while one of 46 bytes,
        // the bare head, is left where it is.
        bool updateStays;
        bool merged;
    } cases[] = {
        {"good partial update", partial, 1, false, true},
        {"MD5 text differs", wrongMd5, 0, false, false},
        {"compatibility id 2", wrongCompat, 0, false, false},
        {"46 bytes", Bytes(partial.begin(), partial.begin() + 46), 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFile(Cfg("ResPack.rs"), installed));
        ASSERT_TRUE(WriteFile(Cfg("ResPack.rs_svc"), c.update));
        // A merged pack from an earlier case would otherwise make this one look merged.
        remove(Cfg("ResPack.rs_new").c_str());
        EXPECT_EQ(cfg.OnCommand(110, nullptr, nullptr), c.result);
        EXPECT_EQ(Exists(Cfg("ResPack.rs_svc")), c.updateStays);
        EXPECT_EQ(Exists(Cfg("ResPack.rs_new")), c.merged);
        // The command never writes to the installed pack. Its result goes to ResPack.rs_new, so
        // the old pack stays readable whatever the outcome.
        EXPECT_EQ(ReadFile(Cfg("ResPack.rs")), installed);
        remove(Cfg("ResPack.rs_svc").c_str());
    }
    // The generated packs: the one over 1 MiB is checked by its samples and taken whole.
    ASSERT_TRUE(GenerateResPack(dir + "gen/"));
    ASSERT_EQ(0, rename((dir + "gen/updates/big.rs").c_str(), Cfg("ResPack.rs_svc").c_str()));
    EXPECT_EQ(cfg.OnCommand(110, nullptr, nullptr), 1);
    CResPackFile merged;
    ASSERT_EQ(merged.LoadResPackFile(Text(Cfg("ResPack.rs_new"))), 1);
    EXPECT_EQ(merged.GetFileLength(Text("filler.bin")), 1300000);
    ASSERT_EQ(0, rename((dir + "gen/damaged/bad_md5.rs").c_str(), Cfg("ResPack.rs_svc").c_str()));
    EXPECT_EQ(cfg.OnCommand(110, nullptr, nullptr), 0);
    EXPECT_FALSE(Exists(Cfg("ResPack.rs_svc")));
}

TEST_F(StyleRecordTest, StampAtTheLimitIsWhatTheUpdateChecks)
{
    // 1,048,622 bytes are digested whole, one more by the samples: a pack stamped by the
    // generator (hashlib) passes the update's check at both lengths.
    for (int total : {1048622, 1048623}) {
        SCOPED_TRACE(total);
        std::string table = "{\"ua\":0,\"files\":[]}";
        // 46 bytes of head and 19 of table leave 1,048,557 bytes of body for the smaller length,
        // so head, table and body add up to the total.
        std::string body((size_t)total - 46 - table.size(), 'q');
        // A different letter every 4099 bytes breaks up the uniform filling, so a digest taken
        // over shifted or missing ranges is likely to differ.
        for (size_t i = 0; i < body.size(); i += 4099)
            body[i] = (char)('a' + i % 23);
        Bytes image = MakePack(table, Bytes(body.begin(), body.end()), 9);
        ASSERT_TRUE(WriteFile(Cfg("ResPack.rs_svc"), image));
        // The image is written twice: first unstamped, so that the generator can digest the file,
        // then with the 32 characters copied in behind the first 14 bytes.
        std::string md5 = GeneratorPackMd5(Cfg("ResPack.rs_svc"));
        ASSERT_EQ(md5.size(), 32u);
        memcpy(image.data() + 14, md5.data(), 32);
        ASSERT_TRUE(WriteFile(Cfg("ResPack.rs_svc"), image));
        remove(Cfg("ResPack.rs_new").c_str());
        EXPECT_EQ(cfg.OnCommand(110, nullptr, nullptr), 1);
        EXPECT_EQ(ReadFile(Cfg("ResPack.rs_new")).size(), (size_t)total);
    }
}

TEST_F(StyleRecordTest, ResourcePackMission)
{
    // The local version is 3 and the latest 5, so a URL with serv=4 or serv=7 must have taken that
    // number from the partial file.
    CZVDCVersion& v = cfg.m_version;
    v.m_rcdLocal.m_nMapRes = 3;
    v.m_rcdLatest.m_nMapRes = 5;
    struct Case {
        const char* what;
        bool pack;
        Bytes segment;  // empty: none
        bool svc;
        const char* query;
    } cases[] = {
        {"no download yet", true, {}, false, "&v=3&serv=5"},
        {"segment of 5 bytes", true, Bytes{'R', 'S', 4, 0, 0}, false, "&v=3&serv=5"},
        {"resumed download keeps its version", true, MakePackOf({}, 0, 4), false, "&v=3&serv=4"},
        {"finished but not merged: resumes after it", true, MakePackOf({}, 0, 7), true, "&v=3&serv=7"},
        {"no installed pack", false, MakePackOf({}, 0, 4), false, "&v=0&serv=5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three files are removed because a case can leave a pack or a segment that would
        // change the next URL.
        remove(Cfg("ResPack.rs").c_str());
        remove(Cfg("ResPack.rs_seg").c_str());
        remove(Cfg("ResPack.rs_svc").c_str());
        if (c.pack) {
            ASSERT_TRUE(WriteFile(Cfg("ResPack.rs"), MakePackOf({}, 0, 3)));
        }
        if (!c.segment.empty()) {
            ASSERT_TRUE(WriteFile(Cfg(c.svc ? "ResPack.rs_svc" : "ResPack.rs_seg"), c.segment));
        }
        CZVDBMission m;
        ASSERT_EQ(cfg.m_mapRes.GetMission(m, &v), 1);
        EXPECT_EQ((int)m.m_eType, 12);
        EXPECT_EQ(Narrow(m.m_strName), "ResPack");
        std::string url = Narrow(m.m_strUrl);
        EXPECT_NE(url.find("?qt=vFile&c=rsc" + std::string(c.query) + "&fv=1"), std::string::npos) << url;
        // A finished but unmerged download is renamed back to the segment, so the name is free in
        // every case.
        EXPECT_FALSE(Exists(Cfg("ResPack.rs_svc")));
        if (c.svc) {
            EXPECT_EQ(ReadFile(Cfg("ResPack.rs_seg")), c.segment);
            // Refresh counts the bytes already on disk, so the transfer continues behind them and
            // does not start over.
            ASSERT_EQ(m.Refresh(Text(dir + "cfg/")), 1);
            EXPECT_EQ(m.m_nReceived, (int)c.segment.size());
        }
    }
    CZVDBMission m;
    // The version record supplies the numbers for the URL. Without it no mission is made and the
    // result is 0.
    EXPECT_EQ(cfg.m_mapRes.GetMission(m, nullptr), 0);
}

}  // namespace
