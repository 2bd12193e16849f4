// The configuration-data files on their own: the version list's text (escapes included) against the
// Python peer, required words, installs through "UpdateTmp.dat" that refuse bad downloads, and the
// user-data manager's cache cleaning through the calls the map control sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCommonEngine.h"
#include "CPlaceConfigEngine.h"
#include "CSysUserDataMan.h"
#include "CodePageEnv.h"
#include "NetPeer.h"
#include "UserFilesPeer.h"

namespace {

using userfiles::Folder;

// Runs the configuration engines on a temporary folder with no queue or network. Downloads are
// simulated by handing text to CSysUserDataMan::ConfigLoader with a kind number: 91 installs
// CMRequire.dat, 92 installs PlaceField.dat, and 93 is refused. The tests then look at both the
// file and the engine's answers, since a refused text must leave the old file and an accepted one
// must show in the next query. The reload hook is static and its counter global, so the counter is
// reset before each test and the hook is cleared by the test that sets it.
void Add(CVArray<CVerDatsetRecord, CVerDatsetRecord&>& list, const char* name, const char* version)
{
    CVerDatsetRecord r;
    r.name = CVString(name);
    r.version = CVString(version);
    list.Add(r);
}

int g_reloads = 0;
// The right owner adds 1 and any other adds 100, so a count of 1 proves both a single call and the
// right pointer; one call with a wrong owner would give 100.
void OnReload(void* owner) { g_reloads += owner == &g_reloads ? 1 : 100; }

// Static functions, because the manager takes plain function pointers and one untyped owner. They
// return 7 while CleanCache is expected to return 1, which shows that their result is not passed
// through.
struct CacheCalls {
    // The -1 stands for "not called yet", so the later check for 1 proves that the satellite call
    // received that argument.
    int map = 0, satellite = 0, all = -1;
    static int Map(void* o)
    {
        ++((CacheCalls*)o)->map;
        return 7;
    }
    static int Satellite(void* o, int all)
    {
        ++((CacheCalls*)o)->satellite;
        ((CacheCalls*)o)->all = all;
        return 7;
    }
};

class ConfigFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.Loaded());
        g_reloads = 0;
    }
    std::string File(const char* name) const { return dir.Path() + "/" + name; }
    CodePageEnv env;
    TempDir dir;
};

TEST_F(ConfigFilesTest, VersionListTextReadsBackInThePeerWithEscapes)
{
    CVerDatsetEngine ver;
    // The load comes first although it returns 0: Save takes no path, so the folder given here is
    // where the list is written.
    ASSERT_EQ(ver.LoadVerDatsetData(Folder(dir.Path())), 0);  // no file yet
    CVArray<CVerDatsetRecord, CVerDatsetRecord&> recs;
    Add(recs, "CMRequire.dat", "1");
    Add(recs, "PlaceField.dat", "2");
    ver.SetLocal(recs);
    ASSERT_EQ(ver.Save(), 1);
    std::string text = ReadFileBytes(File("VerDatset.dat"));
    static const char want[] = "[\r\n{\"f\":\"CMRequire.dat\",\"a\":\"1\"},\r\n{\"f\":\"PlaceField.dat\",\"a\":\"2\"}\r\n]";
    // sizeof counts the literal's terminating zero, so the expected string holds that byte too.
    EXPECT_EQ(text, std::string(want, sizeof want)) << "the text and one zero byte";

    recs.RemoveAll();
    Add(recs, "CMRequire.dat", "20\"12\\06\x01");
    Add(recs, "PlaceField.dat", "tab\tline\nend");
    ver.SetLocal(recs);
    ASSERT_EQ(ver.Save(), 1);
    std::string peer = userfiles::Read("verdatset", File("VerDatset.dat"));
    EXPECT_EQ(peer, "{\"records\": [[\"CMRequire.dat\", \"20\\\"12\\\\06\\u0001\"], [\"PlaceField.dat\", "
                    "\"tab\\tline\\nend\"]], \"size\": " +
                        std::to_string(ReadFileBytes(File("VerDatset.dat")).size()) + "}\n");
    // A second engine has only the file to go by, so equal strings here show that escaping and
    // unescaping cancel out.
    CVerDatsetEngine again;
    ASSERT_EQ(again.LoadVerDatsetData(Folder(dir.Path())), 1);
    ASSERT_EQ(again.GetLocal().GetSize(), 2);
    EXPECT_EQ(again.GetLocal()[0].version.Compare("20\"12\\06\x01"), 0);
    EXPECT_EQ(again.GetLocal()[1].version.Compare("tab\tline\nend"), 0);

    // A version is recorded only for a file both lists name.
    EXPECT_EQ(again.SetUpdatedFlag(CVString("CMRequire.dat")), 0);
    // Of three entries, two are kept: the first gives its version under "d" instead of "a", and
    // the last has no "f" and is dropped. Other.dat is then on the server list but not on the
    // local one, so it cannot be recorded.
    const char list[] = "[{\"f\":\"CMRequire.dat\",\"d\":\"9\"},{\"f\":\"Other.dat\",\"a\":\"1\"},{\"a\":\"x\"}]";
    ASSERT_EQ(again.LoadVerDatsetData(list, (int)sizeof list - 1), 1);
    EXPECT_EQ(again.GetServer().GetSize(), 2);
    EXPECT_EQ(again.SetUpdatedFlag(CVString("Other.dat")), 0);
    // A new server list takes the place of the last one, so 10 is recorded and not the 9 loaded
    // before.
    const char newer[] = "[{\"f\":\"CMRequire.dat\",\"a\":\"10\"}]";
    ASSERT_EQ(again.LoadVerDatsetData(newer, (int)sizeof newer - 1), 1);
    EXPECT_EQ(again.SetUpdatedFlag(CVString("CMRequire.dat")), 1);
    EXPECT_NE(userfiles::Read("verdatset", File("VerDatset.dat")).find("[\"CMRequire.dat\", \"10\"]"), std::string::npos)
        << "the version of the newest list";
    EXPECT_EQ(again.LoadVerDatsetData("[{", 2), 0);
}

TEST_F(ConfigFilesTest, RequiredWordsAndTheirInstall)
{
    ASSERT_TRUE(userfiles::Write("cmrequire", File("CMRequire.dat"),
                                 "{\"keys\": [[\"eight\", [\"w1\",\"w2\",\"w3\",\"w4\",\"w5\",\"w6\",\"w7\",\"w8\"]], "
                                 "[\"two\", [\"a\",\"b\"]], [\"two\", [\"c\"]]]}"));
    CSysUserDataMan man;
    ASSERT_EQ(man.Init(Folder(dir.Path())), 1);
    CCmRequireEngine& req = man.GetCmRequireEngine();
    CVArray<CVString, CVString&> list;
    // Eight words are stored but a query gives at most the first five, w1 to w5.
    ASSERT_EQ(req.GetRequireWords(CVString("eight"), list), 5);
    EXPECT_EQ(list[4].Compare("w5"), 0);
    // The list is refilled, not appended to: it goes from five words to one.
    EXPECT_EQ(req.GetRequireWords(CVString("two"), list), 1) << "a later entry of a key replaces the earlier";
    EXPECT_EQ(req.GetRequireWords(CVString("missing"), list), 0);
    EXPECT_EQ(list.GetSize(), 1) << "left as it was";
    EXPECT_EQ(req.GetRequireWords(CVString(), list), 0);

    // A download that is no JSON array is refused and the file stays.
    std::string before = ReadFileBytes(File("CMRequire.dat"));
    // A writable array, as the loader takes a char pointer; the length passed leaves out the
    // terminating zero.
    char junk[] = "<html>error</html>";
    EXPECT_EQ(CSysUserDataMan::ConfigLoader(&man, 91, junk, (int)sizeof junk - 1), 0);
    EXPECT_TRUE(ReadFileBytes(File("CMRequire.dat")) == before);
    char fresh[] = "[{\"k\":\"eight\",\"e\":[{\"n\":\"x\"}]}]";
    EXPECT_EQ(CSysUserDataMan::ConfigLoader(&man, 91, fresh, (int)sizeof fresh - 1), 1);
    // The comparison covers the file's full length, so the install must write exactly the
    // downloaded bytes, without the extra zero that a saved version list ends with.
    EXPECT_EQ(ReadFileBytes(File("CMRequire.dat")), fresh);
    EXPECT_FALSE(userfiles::Exists(File("UpdateTmp.dat")));
    // req was obtained before the install, so the same engine has to drop the five words it had
    // already given out.
    EXPECT_EQ(req.GetRequireWords(CVString("eight"), list), 1) << "the next query reads the new file";
    EXPECT_EQ(list[0].Compare("x"), 0);
}

TEST_F(ConfigFilesTest, PlaceFieldInstallCallsTheReaderBack)
{
    ASSERT_TRUE(WriteFile(File("PlaceField.dat"), "{\"old\": 1}"));
    CSysUserDataMan man;
    man.Init(Folder(dir.Path()));
    CPlaceConfigEngine::SetReloadHook(OnReload, &g_reloads);
    // An object cut off in the middle of a string. It must be refused before the file is touched
    // and before the hook runs.
    char junk[] = "{\"cut";
    EXPECT_EQ(CSysUserDataMan::ConfigLoader(&man, 92, junk, (int)sizeof junk - 1), 0);
    EXPECT_EQ(ReadFileBytes(File("PlaceField.dat")), "{\"old\": 1}");
    EXPECT_EQ(g_reloads, 0);
    char fresh[] = "{\"version\": 8}";
    EXPECT_EQ(CSysUserDataMan::ConfigLoader(&man, 92, fresh, (int)sizeof fresh - 1), 1);
    EXPECT_EQ(ReadFileBytes(File("PlaceField.dat")), fresh);
    EXPECT_EQ(g_reloads, 1);
    CPlaceConfigEngine::SetReloadHook(nullptr, nullptr);
    // With the hook cleared the call still returns 1, and the count stays as it was.
    EXPECT_EQ(man.GetPlaceConfigEngine().SetUpdatedFlag(0), 1);
    EXPECT_EQ(g_reloads, 1);
    EXPECT_EQ(CSysUserDataMan::ConfigLoader(&man, 93, fresh, (int)sizeof fresh - 1), 0);
}

TEST_F(ConfigFilesTest, CleanCacheByType)
{
    CSysUserDataMan man;
    man.Init(Folder(dir.Path()));
    CacheCalls calls;
    struct Case {
        // Pairs of cache type and expected result while no calls are set: only type 4 succeeds,
        // and zero, negative and other types give 0.
        int type, result;
    } unset[] = {{1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 0}, {6, 0}, {0, 0}, {-1, 0}};
    for (const Case& c : unset)
        EXPECT_EQ(man.CleanCache(c.type), c.result) << c.type;
    EXPECT_EQ(calls.map + calls.satellite, 0);
    man.SetMapCacheCalls(CacheCalls::Map, CacheCalls::Satellite, &calls);
    EXPECT_EQ(man.CleanCache(ECACHETYPE_MAP), 1);
    EXPECT_EQ(man.CleanCache(ECACHETYPE_SATELLITE), 1);
    // Type 6 stays refused even with the calls set, and the counts below show that it reached
    // neither of them.
    EXPECT_EQ(man.CleanCache(6), 0);
    EXPECT_EQ(calls.map, 1);
    EXPECT_EQ(calls.satellite, 1);
    EXPECT_EQ(calls.all, 1);
}

}  // namespace
