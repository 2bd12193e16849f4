// The version file DVVersion.cfg and the configuration holder, on real folders, with the GBK tables
// loaded as the engine has them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../vi/CodePageEnv.h"
#include "CZVDCCfgFile.h"
#include "CZVDEDataCfg.h"
#include "NetPeer.h"

namespace {

// Runs the version record and the configuration holder against files in a temporary folder and
// checks both the loaded fields and the bytes on disk. The fixture supplies the folder and the
// code page tables. In the first two tests Init comes first, because it creates or reads the file
// that later calls work on. File contents are compared byte for byte, including key order and the
// zero byte that ends the text. The last test calls the static file functions directly, without
// either class.
const char kZeros[] = "{\"d\":0,\"maps\":0,\"itss\":0,\"doms\":0,\"c\":0,\"v_rsc\":0,\"h\":0}";

class ConfigVersionTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body.
    void SetUp() override { ASSERT_TRUE(env.Loaded()); }
    std::string File() const { return dir.Path() + "/cfg/DVVersion.cfg"; }
    CVString Cfg() const { return CVString((dir.Path() + "/cfg/").c_str()); }

    CodePageEnv env;
    TempDir dir;
};

TEST_F(ConfigVersionTest, TheHolderCreatesItsFoldersAndAZeroVersionFile)
{
    CZVDEDataCfg cfg;
    // The refused call and the next one use the same object, so a failed Init must leave it
    // usable.
    EXPECT_EQ(0, cfg.Init(Cfg(), CVString(), CVString("x/")));
    ASSERT_EQ(1, cfg.Init(Cfg(), CVString((dir.Path() + "/vmp/l/").c_str()), CVString((dir.Path() + "/tmp/").c_str())));
    struct stat st;
    // Nothing here makes /vmp beforehand, so Init has to create parent folders too.
    for (const char* sub : {"/cfg", "/vmp/l", "/tmp"})
        EXPECT_EQ(0, stat((dir.Path() + sub).c_str(), &st)) << sub;
    // Converting kZeros stops at its terminator, so the zero byte stored in the file is added by
    // hand.
    EXPECT_EQ(std::string(kZeros) + std::string(1, '\0'), ReadFileBytes(File()));
    EXPECT_EQ(0, cfg.GetMapDataVersion());
    EXPECT_EQ(0, cfg.OnCommand(111, nullptr, nullptr));
}

TEST_F(ConfigVersionTest, FilesAreReadKeyByKeyAndBadOnesRewrittenAsZeros)
{
    // The case file is written before Init runs, so its folder must exist already.
    mkdir((dir.Path() + "/cfg").c_str(), 0755);
    struct Case {
        std::string file;
        // Expected values of the keys d, maps, v_rsc and h, in that order; an absent key counts as
        // 0.
        int data, maps, res, hot;
        // False means Init leaves the bytes untouched, even when keys are missing or hold text.
        bool rewritten;
    } cases[] = {
        {std::string("{\"d\":7}") + '\0', 7, 0, 0, 0, false},
        {"{\"h\":3,\"maps\":12,\"v_rsc\":-4,\"d\":20121130}", 20121130, 12, -4, 3, false},
        {"{\"d\":\"7\"}", 0, 0, 0, 0, false},  // a text is no number
        {"x", 0, 0, 0, 0, true},               // shorter than 2 bytes
        {"{\"d\":7", 0, 0, 0, 0, true},        // not JSON
        {"[1,2]", 0, 0, 0, 0, true},           // not an object
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(WriteFile(File(), k.file));
        CZVDCVersion v;
        ASSERT_EQ(1, v.Init(Cfg())) << k.file;
        EXPECT_EQ(k.data, v.m_rcdLocal.m_nData) << k.file;
        EXPECT_EQ(k.maps, v.m_rcdLocal.m_nMapStyle) << k.file;
        EXPECT_EQ(k.res, v.m_rcdLocal.m_nMapRes) << k.file;
        EXPECT_EQ(k.hot, v.m_rcdLocal.m_nHotcity) << k.file;
        EXPECT_TRUE(v.m_rcdLatest == v.m_rcdLocal);
        if (k.rewritten)
            EXPECT_EQ(std::string(kZeros) + std::string(1, '\0'), ReadFileBytes(File())) << k.file;
        else
            EXPECT_EQ(k.file, ReadFileBytes(File()));
        // The record keeps its folder: a later install is saved.
        v.m_rcdLocal.m_nDirectory = 5;
        ASSERT_EQ(1, v.Save());
        // A second object reads the file, so the 5 must come from disk.
        CZVDCVersion again;
        ASSERT_EQ(1, again.Init(Cfg()));
        EXPECT_EQ(5, again.m_rcdLocal.m_nDirectory);
    }
    CZVDCVersion v;
    EXPECT_EQ(0, v.Init(CVString()));
    EXPECT_EQ(0, v.Save());
}

TEST_F(ConfigVersionTest, SavesGoThroughATemporaryFile)
{
    CVString path((dir.Path() + "/list.cfg").c_str());
    ASSERT_TRUE(WriteFile(dir.Path() + "/list.cfg", "old"));
    CVArray<CVString, CVString&> records;
    // An empty list still gives a JSON array.
    EXPECT_EQ(0, CZVDCCfgFile::JoinList(records).Compare("[\r\n]"));
    CVString a("{\"a\":1}"), b("{\"b\":2}");
    records.Add(a);
    records.Add(b);
    ASSERT_EQ(1, CZVDCCfgFile::Save(path, CZVDCCfgFile::JoinList(records)));
    EXPECT_EQ(std::string("[\r\n{\"a\":1},\r\n{\"b\":2}\r\n]") + '\0', ReadFileBytes(dir.Path() + "/list.cfg"));
    struct stat st;
    EXPECT_NE(0, stat((dir.Path() + "/list.cfg.tmp").c_str(), &st));
    // A folder that cannot be written keeps the old file and reports the failure.
    CVString missing((dir.Path() + "/nope/list.cfg").c_str());
    EXPECT_EQ(0, CZVDCCfgFile::Save(missing, a));
    cJSON* root = nullptr;
    EXPECT_EQ(CZVDCCfgFile::CFG_OK, CZVDCCfgFile::Load(path, root));
    // The saved text parses as two elements despite its trailing zero byte.
    EXPECT_EQ(2, cJSON_GetArraySize(root));
    cJSON_Delete(root);
    EXPECT_EQ(CZVDCCfgFile::CFG_MISSING, CZVDCCfgFile::Load(missing, root));
}

}  // namespace
