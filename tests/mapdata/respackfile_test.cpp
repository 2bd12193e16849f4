// The resource pack reader, stamp and merge, checked against the packs tools/mapgen writes and
// reads (its reader and its MD5 come from Python's json and hashlib, not from our code).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "../vi/CodePageEnv.h"
#include "CResPackFile.h"
#include "CVFile.h"
#include "HexText.h"
#include "CVMem.h"
#include "StyleFixtures.h"
#include "cJSON.h"

using namespace stylefix;

namespace {

// Fixture for the pack tests. gtest builds a new one for each test, so every test starts with its
// own directory and nothing written by one can be seen by the next.
class ResPackTest : public ::testing::Test {
protected:
    // Declared before dir, so it is constructed first and destroyed last, after the directory.
    CodePageEnv env;
    TempDir dir;

    // Reads a packed file through the two calls a client makes, length first and then bytes.
    // Failures come back as marker strings because gtest's fatal assertions need a void function;
    // the caller's comparison then fails and shows which step went wrong. A negative size means
    // the whole file, while 0 is passed on as a real request.
    std::string Content(const CResPackFile& pack, const std::string& name, int size = -1)
    {
        int length = pack.GetFileLength(Text(name));
        if (length < 0)
            return "<missing>";
        if (size < 0)
            size = length;
        std::string out((size_t)size, '\0');
        if (!pack.ReadFileContent(Text(name), (unsigned char*)&out[0], size))
            return "<unreadable>";
        return out;
    }
};

TEST_F(ResPackTest, DemoPackServesEveryFileTheGeneratorWrote)
{
    ASSERT_TRUE(GenerateResPack(dir.Path()));
    // The expected values come from the generator's reader, so a mistake shared by our writer and
    // reader can't hide here. It gives a JSON object in which each packed name maps to its content
    // in hex.
    std::string desc = ReadPackWithGenerator(dir + "ResPack.rs");
    cJSON* root = cJSON_Parse(desc.c_str());
    ASSERT_NE(root, nullptr);
    cJSON* files = cJSON_GetObjectItem(root, "files");
    ASSERT_NE(files, nullptr);

    CResPackFile pack;
    ASSERT_EQ(pack.LoadResPackFile(Text(dir + "ResPack.rs")), 1);
    EXPECT_EQ(pack.GetVersion(), 1u);
    EXPECT_EQ(pack.GetCompatibleId(), 1u);
    EXPECT_EQ(pack.GetUpdateAll(), 0u);
    int count = 0;
    for (cJSON* f = files->child; f; f = f->next, ++count)
        EXPECT_EQ(Hex(Content(pack, f->string)), f->valuestring) << f->string;
    // The loop proves that no listed file is missing or altered; the equal count proves that the
    // pack reports no extra ones.
    EXPECT_EQ(pack.GetFileCount(), count);
    for (const char* name : {"point.sty", "line.sty", "imgres.cfg", "subway.cfg", "SatEmptyMap.jpeg", "road.png",
                             "MapRes/poi_bank.png", "TrafficRes/road_arrow.png", "SatelliteRes/poi_gov.png"})
        EXPECT_GT(pack.GetFileLength(Text(name)), 0) << name;
    // Names are compared exactly.
    EXPECT_EQ(pack.GetFileLength(Text("mapres/poi_bank.png")), -1);
    cJSON_Delete(root);
}

TEST_F(ResPackTest, TablesAndDamagedPacks)
{
    ASSERT_TRUE(GenerateResPack(dir.Path()));
    // One pack image with the expected load result and file count. The count is checked for
    // refused packs too, so a failed load must leave 0 files.
    struct Case {
        const char* what;
        Bytes image;
        int loads;
        int files;
    };
    // Offsets in the tables below count from the start of these six bytes: p 4 with l 2 is "ef".
    Bytes data = {'a', 'b', 'c', 'd', 'e', 'f'};
    // Bounds by example: p 0 + l 6 ends at 6 and loads, p 1 + l 6 ends at 7 and refuses the whole
    // pack. 4294967297 is 2^32 + 1, which would become a harmless 1 if cut to 32 bits before the
    // check. The second entry is used again by index after the loop, so keep its position.
    std::vector<Case> cases = {
        {"empty file list", MakePack("{\"ua\":0,\"files\":[]}", {}), 1, 0},
        {"element without a name is skipped",
         MakePack("{\"ua\":0,\"files\":[{\"p\":0,\"l\":2,\"n\":\"x\"},{\"p\":2,\"l\":2},{\"p\":4,\"l\":2,\"n\":\"z\"}]}",
                  data),
         1, 2},
        {"non-object element is skipped", MakePack("{\"ua\":0,\"files\":[7,{\"p\":0,\"l\":6,\"n\":\"x\"}]}", data), 1, 1},
        {"file ends exactly at the end", MakePack("{\"ua\":0,\"files\":[{\"p\":0,\"l\":6,\"n\":\"x\"}]}", data), 1, 1},
        {"file past the end", MakePack("{\"ua\":0,\"files\":[{\"p\":1,\"l\":6,\"n\":\"x\"}]}", data), 0, 0},
        {"negative length", MakePack("{\"ua\":0,\"files\":[{\"p\":0,\"l\":-1,\"n\":\"x\"}]}", data), 0, 0},
        {"fractional offset", MakePack("{\"ua\":0,\"files\":[{\"p\":0.5,\"l\":1,\"n\":\"x\"}]}", data), 0, 0},
        {"huge length", MakePack("{\"ua\":0,\"files\":[{\"p\":0,\"l\":4294967297,\"n\":\"x\"}]}", data), 0, 0},
        {"no ua", MakePack("{\"files\":[]}", {}), 0, 0},
        {"files not an array", MakePack("{\"ua\":0,\"files\":{}}", {}), 0, 0},
        {"table not an object", MakePack("[1,2]", {}), 0, 0},
        {"empty table", MakePack("", data), 0, 0},
        {"generated: bad magic", ReadFile(dir + "damaged/bad_magic.rs"), 0, 0},
        {"generated: table longer than the file", ReadFile(dir + "damaged/table_too_long.rs"), 0, 0},
        {"generated: cut after the table", ReadFile(dir + "damaged/truncated.rs"), 0, 0},
        {"generated: table not JSON", ReadFile(dir + "damaged/bad_json.rs"), 0, 0},
        {"generated: entry outside", ReadFile(dir + "damaged/entry_outside.rs"), 0, 0},
        {"generated: negative offset", ReadFile(dir + "damaged/entry_negative.rs"), 0, 0},
        {"generated: 20 bytes", ReadFile(dir + "damaged/short.rs"), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFile(dir + "case.rs", c.image));
        CResPackFile pack;
        EXPECT_EQ(pack.LoadResPackFile(Text(dir + "case.rs")), c.loads);
        EXPECT_EQ(pack.GetFileCount(), c.files);
        // Several refused tables do name "x", so this shows that no entry stays reachable after a
        // failed load.
        if (!c.loads) {
            EXPECT_EQ(pack.GetFileLength(Text("x")), -1);
        }
    }
    // The neighbours of a skipped element keep their bytes.
    ASSERT_TRUE(WriteFile(dir + "case.rs", cases[1].image));
    CResPackFile pack;
    ASSERT_EQ(pack.LoadResPackFile(Text(dir + "case.rs")), 1);
    EXPECT_EQ(Content(pack, "x"), "ab");
    EXPECT_EQ(Content(pack, "z"), "ef");
    CResPackFile none;
    EXPECT_EQ(none.LoadResPackFile(Text(dir + "absent.rs")), 0);
}

TEST_F(ResPackTest, ShortReadKeepsTheRecordedLength)
{
    std::string body;
    for (int i = 0; i < 100; ++i)
        body += (char)('A' + i % 26);
    // The two numbers after the file list are the ua value, 0 for a whole pack and 1 for a partial
    // update, and the version.
    ASSERT_TRUE(WriteFile(dir + "p.rs", MakePackOf({{"f", body}, {"g", "xyz"}}, 0, 1)));
    CResPackFile pack;
    ASSERT_EQ(pack.LoadResPackFile(Text(dir + "p.rs")), 1);
    // The short read comes first on purpose: the length and the full read after it use the same
    // object, and would show if asking for 10 bytes had changed the stored 100.
    EXPECT_EQ(Content(pack, "f", 10), body.substr(0, 10));
    EXPECT_EQ(pack.GetFileLength(Text("f")), 100);
    EXPECT_EQ(Content(pack, "f"), body);
    EXPECT_EQ(Content(pack, "g", 0), "");
    unsigned char b[4];
    EXPECT_EQ(pack.ReadFileContent(Text("nope"), b, 4), 0);
    // The name exists here, so the null buffer alone causes the refusal.
    EXPECT_EQ(pack.ReadFileContent(Text("g"), nullptr, 4), 0);
}

TEST_F(ResPackTest, StampAtTheDigestLimitAgainstHashlib)
{
    // 1048622 is the 46 header bytes plus exactly 1 MiB, the next size is one byte more, and the
    // last lies well beyond.
    for (int total : {1048622, 1048623, 2000001}) {
        SCOPED_TRACE(total);
        std::string table = "{\"ua\":0,\"files\":[]}";
        // The table follows the 46-byte header, and the data fills what is left. With this 19-byte
        // table the first size needs 1048557 data bytes.
        Bytes data((size_t)(total - 46 - (int)table.size()));
        // The shifted term changes every 512 bytes, so neighbouring blocks differ and a digest
        // taken over the wrong stretch would not match by chance.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = (unsigned char)(i * 131 + (i >> 9));
        Bytes image = MakePack(table, data);
        ASSERT_EQ((int)image.size(), total);
        ASSERT_TRUE(WriteFile(dir + "big.rs", image));
        ASSERT_EQ(CResPackFile::AddMd5ToDestFile(Text(dir + "big.rs")), 1);
        Bytes stamped = ReadFile(dir + "big.rs");
        ASSERT_EQ(stamped.size(), image.size());
        // The digest text fills bytes 14 to 45, 32 characters without a terminator. Everything
        // from byte 46 on must survive the stamping.
        EXPECT_EQ(std::string(stamped.begin() + 14, stamped.begin() + 46), GeneratorPackMd5(dir + "big.rs"));
        EXPECT_TRUE(std::equal(stamped.begin() + 46, stamped.end(), image.begin() + 46));
    }
    // The generator's own pack over 1 MiB carries the text our rule gives.
    ASSERT_TRUE(GenerateResPack(dir.Path()));
    Bytes big = ReadFile(dir + "updates/big.rs");
    ASSERT_GT(big.size(), 1048622u);
    CVFile f;
    ASSERT_TRUE(f.Open(Text(dir + "updates/big.rs"), VFILE_READ));
    // 32 digits and the terminator.
    char text[33];
    ASSERT_EQ(CResPackFile::ComputePackMd5(f, f.GetLength(), text), 1);
    EXPECT_EQ(std::string(text), std::string(big.begin() + 14, big.begin() + 46));

    // A file of just the header's size gets no stamp.
    ASSERT_TRUE(WriteFile(dir + "tiny.rs", Bytes(46, 'R')));
    EXPECT_EQ(CResPackFile::AddMd5ToDestFile(Text(dir + "tiny.rs")), 0);
    EXPECT_EQ(CResPackFile::AddMd5ToDestFile(Text(dir + "absent.rs")), 0);
}

// The merged file as the generator's reader sees it.
struct Read {
    // Owned by this struct and freed in the destructor, so a copy would free it twice. It is null
    // when the text does not parse, hence the check before the lookups.
    cJSON* root = nullptr;
    explicit Read(const std::string& path) { root = cJSON_Parse(ReadPackWithGenerator(path).c_str()); }
    ~Read() { cJSON_Delete(root); }
    std::string File(const char* name)
    {
        cJSON* f = cJSON_GetObjectItem(cJSON_GetObjectItem(root, "files"), name);
        return f ? f->valuestring : "<missing>";
    }
    // With sub, the lookup goes one object deeper, as in "offsets" then "a". An absent value gives
    // -1.
    int Number(const char* name, const char* sub = nullptr)
    {
        cJSON* f = cJSON_GetObjectItem(root, name);
        if (sub)
            f = cJSON_GetObjectItem(f, sub);
        return f ? f->valueint : -1;
    }
};

TEST_F(ResPackTest, PartialUpdateMergesWithTheInstalledPack)
{
    const std::string rs = dir + "ResPack.rs", svc = dir + "ResPack.rs_svc", nw = dir + "ResPack.rs_new";
    ASSERT_TRUE(WriteFile(rs, MakePackOf({{"b", "old-b"}, {"c", "installed-c"}}, 0, 3)));
    // The update's data area holds 6 bytes of a and 5 of b, so D is 11. The kept c lands right
    // there, not at 16, so the replaced b's old bytes are not carried in front of it.
    Bytes update = MakePackOf({{"a", "new-a!"}, {"b", "new-b"}}, 1, 4);
    ASSERT_TRUE(WriteFile(svc, update));
    ASSERT_EQ(CResPackFile::Merger2RsFiles(Text(rs), Text(svc), Text(nw)), 1);
    EXPECT_FALSE(Exists(svc));

    Read r(nw);
    ASSERT_NE(r.root, nullptr);
    EXPECT_EQ(r.File("a"), Hex("new-a!"));
    EXPECT_EQ(r.File("b"), Hex("new-b"));
    EXPECT_EQ(r.File("c"), Hex("installed-c"));
    EXPECT_EQ(r.Number("offsets", "a"), 0);
    EXPECT_EQ(r.Number("offsets", "b"), 6);
    EXPECT_EQ(r.Number("offsets", "c"), 11);  // D, the update's data area
    EXPECT_EQ(r.Number("version"), 4);
    EXPECT_EQ(r.Number("compat"), 1);
    Bytes merged = ReadFile(nw);
    // Merging leaves the digest field zeroed; stamping is a separate call.
    EXPECT_EQ(std::string(merged.begin() + 14, merged.begin() + 46), std::string(32, '\0'));
    // The installed pack is untouched.
    EXPECT_EQ(ReadFile(rs), MakePackOf({{"b", "old-b"}, {"c", "installed-c"}}, 0, 3));
}

TEST_F(ResPackTest, GeneratedPartialUpdateKeepsEveryInstalledFile)
{
    ASSERT_TRUE(GenerateResPack(dir.Path()));
    const std::string rs = dir + "ResPack.rs", svc = dir + "ResPack.rs_svc", nw = dir + "ResPack.rs_new";
    // The update is moved into place, and the generator's whole pack already stands at rs as the
    // installed one.
    ASSERT_EQ(0, rename((dir + "updates/partial.rs").c_str(), svc.c_str()));
    ASSERT_EQ(CResPackFile::Merger2RsFiles(Text(rs), Text(svc), Text(nw)), 1);
    Read installed(rs), merged(nw);
    ASSERT_NE(merged.root, nullptr);
    int count = 0;
    for (cJSON* f = cJSON_GetObjectItem(installed.root, "files")->child; f; f = f->next, ++count) {
        // The update replaces this file, so it alone may differ. The other new name adds one
        // entry, hence count + 1 below.
        if (strcmp(f->string, "MapRes/overlay/focus.png") != 0) {
            EXPECT_EQ(merged.File(f->string), f->valuestring) << f->string;
        }
    }
    EXPECT_NE(merged.File("MapRes/overlay/focus.png"), installed.File("MapRes/overlay/focus.png"));
    EXPECT_NE(merged.File("MapRes/overlay/new_badge.png"), "<missing>");
    CResPackFile pack;
    EXPECT_EQ(pack.LoadResPackFile(Text(nw)), 1);
    EXPECT_EQ(pack.GetFileCount(), count + 1);
}

TEST_F(ResPackTest, MergeRefusals)
{
    // The return value alone doesn't tell the outcome, so each case also says whether the update
    // file remains and whether a result appears.
    struct Case {
        const char* what;
        Bytes update;
        int result;
        bool updateStays;
        bool resultWritten;
    };
    Bytes installed = MakePackOf({{"b", "bb"}}, 0, 5);
    // Against installed version 5 and compatibility id 1: a partial needs a higher version, so 5
    // is refused, while a whole pack passes even with 1. Readable updates are deleted even when
    // refused; the damaged one stays. A partial without files succeeds but writes nothing.
    std::vector<Case> cases = {
        {"other compatibility id", MakePackOf({{"a", "aa"}}, 1, 6, 2), 0, false, false},
        {"whole pack of a lower version is taken", MakePackOf({{"a", "aa"}}, 0, 1), 1, false, true},
        {"partial of the same version", MakePackOf({{"a", "aa"}}, 1, 5), 0, false, false},
        {"partial without files", MakePackOf({}, 1, 6), 1, false, false},
        {"damaged update", Bytes{'R', 'S', 1, 0}, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory per case, since the merge deletes and creates files that the next case
        // would otherwise find.
        TempDir d;
        ASSERT_TRUE(WriteFile(d + "rs", installed));
        ASSERT_TRUE(WriteFile(d + "svc", c.update));
        EXPECT_EQ(CResPackFile::Merger2RsFiles(Text(d + "rs"), Text(d + "svc"), Text(d + "new")), c.result);
        EXPECT_EQ(Exists(d + "svc"), c.updateStays);
        EXPECT_EQ(Exists(d + "new"), c.resultWritten);
        // A whole pack arrives byte for byte, not rebuilt from its entries.
        if (c.resultWritten) {
            EXPECT_EQ(ReadFile(d + "new"), c.update);
        }
        EXPECT_EQ(ReadFile(d + "rs"), installed);
    }
    // Without an installed pack a partial update waits; a whole one replaces the missing pack.
    TempDir d;
    ASSERT_TRUE(WriteFile(d + "svc", MakePackOf({{"a", "aa"}}, 1, 6)));
    EXPECT_EQ(CResPackFile::Merger2RsFiles(Text(d + "rs"), Text(d + "svc"), Text(d + "new")), 0);
    EXPECT_TRUE(Exists(d + "svc"));
    ASSERT_TRUE(WriteFile(d + "svc", MakePackOf({{"a", "aa"}}, 0, 6)));
    // Two bytes can't be a pack, so the whole update is accepted with no installed version to
    // compare.
    ASSERT_TRUE(WriteFile(d + "rs", Bytes{'R', 'S'}));
    EXPECT_EQ(CResPackFile::Merger2RsFiles(Text(d + "rs"), Text(d + "svc"), Text(d + "new")), 1);
    EXPECT_FALSE(Exists(d + "svc"));
    EXPECT_EQ(ReadFile(d + "new"), MakePackOf({{"a", "aa"}}, 0, 6));
    EXPECT_EQ(CResPackFile::Merger2RsFiles(CVString(), Text(d + "svc"), Text(d + "new")), 0);
}

}  // namespace
