// Saves and installs that are killed part-way: a forked writer saves state A and state B in turn and
// is killed with SIGKILL at a random moment; after every kill the file is A or B whole, and both the
// engine and the Python peer read it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>

#include "CKeyWordsHisMan.h"
#include "CPOIHisMan.h"
#include "CRoadPathHisMan.h"
#include "CSysUserDataMan.h"
#include "CodePageEnv.h"
#include "NetPeer.h"
#include "UserFilesPeer.h"

namespace {

using userfiles::Folder;
using userfiles::Text;

// Proves that a save replaces a file in one step. A test builds two states, A and B, and passes
// Run a Writer: the file's name, closures that save either state, and a reader that loads the file
// afresh. Run saves both once for reference bytes, then forks a child that alternates the saves
// until it is killed, and compares what is left. The parent does not call the save closures again,
// so a round starts from the file its predecessor left. All of this holds only if saving one state
// twice gives the same bytes.
struct Writer {
    const char* file;
    const char* peerKind;             // null: compared as bytes only
    std::function<void()> saveA, saveB;
    std::function<int()> engineReads;  // 1 when the engine takes the file
};

class AtomicSaveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(env.Loaded()); }
    std::string File(const char* name) const { return dir.Path() + "/" + name; }

    void Run(const Writer& w, int rounds)
    {
        w.saveA();
        std::string a = ReadFileBytes(File(w.file));
        w.saveB();
        std::string b = ReadFileBytes(File(w.file));
        // Equal references would make the comparison below empty: state B could not be told from
        // state A.
        ASSERT_NE(a, b);
        // The fixed seed repeats the same delays in each run, though the point a kill hits still
        // depends on scheduling.
        std::mt19937 rng(1234);
        int sawA = 0, sawB = 0;
        for (int round = 0; round < rounds; ++round) {
            // The child gets its own copy of the objects the closures refer to, so its saves
            // change the shared file but not the parent's memory.
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // This loop has no exit. The child can end only by the signal, so it never goes on
                // into the parent's checks or the fixture's teardown.
                for (;;) {
                    w.saveA();
                    w.saveB();
                }
            }
            // Waits 0 to 9999 microseconds. A very short wait can kill the child before its first
            // save; the file is then the one left before, which is B in round 0.
            usleep((useconds_t)(rng() % 10000));
            kill(pid, SIGKILL);
            int status = 0;
            // The kill is only a request. Waiting makes sure the child is gone and can no longer
            // write while the file is read, and it also reaps the process.
            waitpid(pid, &status, 0);
            std::string now = ReadFileBytes(File(w.file));
            // An empty, cut or mixed file equals neither reference. Only the size is printed, as
            // some of these files exceed 200000 bytes.
            ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
            (now == a ? sawA : sawB)++;
            EXPECT_EQ(w.engineReads(), 1) << "round " << round;
            EXPECT_FALSE(userfiles::Exists(File(w.file) + ".bad"));
            if (w.peerKind) {
                std::string peer = userfiles::Read(w.peerKind, File(w.file));
                EXPECT_EQ(peer.find("\"error\""), std::string::npos) << peer;
            }
        }
        EXPECT_GT(sawA + sawB, 0);
    }

    CodePageEnv env;
    TempDir dir;
};

TEST_F(AtomicSaveTest, PoiHistory)
{
    CVString folder = Folder(dir.Path());
    CPOIHisMan a, b;
    ASSERT_EQ(a.LoadPOIHisMan(folder), 1);
    tagCPOIInfo r;
    r.SetName(Text("a").GetBuffer());
    r.detail = new tag_PoiInfo;
    ASSERT_EQ(a.AddPOIInfo(&r, 0, 1), 1);
    // b loads after a's add, so it starts with the record "a"; the 30 adds below bring it to 31,
    // the count the reader accepts for state B.
    ASSERT_EQ(b.LoadPOIHisMan(folder), 1);
    for (int i = 0; i < 30; ++i) {
        std::string n = "b" + std::to_string(i);
        r.SetName(Text(n.c_str()).GetBuffer());
        strcpy(r.detail->name, n.c_str());
        ASSERT_EQ(b.AddPOIInfo(&r, 0, 1), 1);
    }
    Run({"poihis.dat", "poihis", [&] { a.SavePOIHisMan(); }, [&] { b.SavePOIHisMan(); },
         [&] {
             // A new object on each call, so the count comes from the file and not from what a or
             // b hold in memory.
             CPOIHisMan c;
             tagCPOIInfo* s = nullptr;
             int ok = c.LoadPOIHisMan(folder);
             int n = c.GetPOIContent(s);
             return ok == 1 && (n == 1 || n == 31) ? 1 : 0;
         }},
        20);
}

TEST_F(AtomicSaveTest, RouteHistory)
{
    CVString folder = Folder(dir.Path());
    CRoadPathHisMan a, b;
    ASSERT_EQ(a.LoadRoadPathHisMan(folder), 1);
    CNaviPathHis r;
    r.SetName(Text("a").GetBuffer());
    ASSERT_EQ(a.AddNaviPath(&r), 1);
    ASSERT_EQ(b.LoadRoadPathHisMan(folder), 1);
    r.routeKind = CNaviPathHis::ROUTE_BUS;
    r.bus = new CBusInfo;
    // Each bus route gets 3 legs of 4 entries with 30 uids, 360 in all. Nineteen such records make
    // B far larger than A and give a kill more writing to interrupt.
    r.bus->legs.SetSize(3);
    for (int l = 0; l < 3; ++l) {
        r.bus->legs[l].SetSize(4);
        for (int k = 0; k < 4; ++k)
            r.bus->legs[l][k].uids.SetSize(30);
    }
    for (int i = 0; i < 19; ++i) {
        std::string n = "b" + std::to_string(i);
        r.SetName(Text(n.c_str()).GetBuffer());
        ASSERT_EQ(b.AddNaviPath(&r), 1);
    }
    Run({"pathhis.dat", "pathhis", [&] { a.SaveRoadPathHisMan(); }, [&] { b.SaveRoadPathHisMan(); },
         [&] {
             CRoadPathHisMan c;
             CNaviPathHis* s = nullptr;
             int ok = c.LoadRoadPathHisMan(folder);
             int n = c.GetNaviPathContent(s);
             // B has 1 + 19 = 20 records. The count is tested first because s[5] exists only then;
             // index 5 is a bus route whether "a" stands first or last.
             return ok == 1 && (n == 1 || (n == 20 && s[5].bus)) ? 1 : 0;
         }},
        20);
}

TEST_F(AtomicSaveTest, KeywordHistory)
{
    CVString folder = Folder(dir.Path());
    CKeyWordsHisMan a, b;
    ASSERT_EQ(a.LoadKeyWordsHisMan(folder), 1);
    ASSERT_EQ(a.AddHotKeywords(Text("a")), 1);
    ASSERT_EQ(b.LoadKeyWordsHisMan(folder), 1);
    // The number makes each keyword distinct, so none can merge with another; the reader then
    // wants exactly 100 for state B.
    for (int i = 0; i < 100; ++i)
        b.AddHotKeywords(Text(("keyword number " + std::to_string(i)).c_str()));
    Run({"hotkey.dat", "hotkey", [&] { a.SaveKeyWordsHisMan(); }, [&] { b.SaveKeyWordsHisMan(); },
         [&] {
             CKeyWordsHisMan c;
             int ok = c.LoadKeyWordsHisMan(folder);
             return ok == 1 && (c.GetCount() == 1 || c.GetCount() == 100) ? 1 : 0;
         }},
        20);
}

TEST_F(AtomicSaveTest, DownloadedFileInstalls)
{
    CVString folder = Folder(dir.Path());
    CSysUserDataMan man;
    man.Init(folder);
    std::string reqA = "[{\"k\":\"a\",\"e\":[{\"n\":\"1\"}]}]", reqB = "[";
    // The comma goes before every entry but the first, which keeps the 3000 entries a valid JSON
    // array that the loader will accept.
    for (int i = 0; i < 3000; ++i)
        reqB += std::string(i ? "," : "") + "{\"k\":\"key" + std::to_string(i) + "\",\"e\":[{\"n\":\"w\"},{\"n\":\"v\"}]}";
    reqB += "]";
    std::string placeA = "{\"version\": 1}", placeB = "{\"version\": 2, \"fields\": \"" + std::string(200000, 'f') + "\"}";
    auto install = [&](int kind, const std::string& body) {
        // The loader takes a writable buffer. A fresh copy per call keeps the source text intact,
        // so a later install cannot differ from the reference.
        std::string copy = body;
        CSysUserDataMan::ConfigLoader(&man, kind, &copy[0], (int)copy.size());
    };
    Run({"CMRequire.dat", "cmrequire", [&] { install(91, reqA); }, [&] { install(91, reqB); },
         [&] {
             CCmRequireEngine c;
             return c.LoadRequireData(folder);
         }},
        20);
    // With no peer kind, this file is checked only as bytes, and the reader too just compares it
    // with the two bodies.
    Run({"PlaceField.dat", nullptr, [&] { install(92, placeA); }, [&] { install(92, placeB); },
         [&] {
             std::string now = ReadFileBytes(File("PlaceField.dat"));
             return now == placeA || now == placeB ? 1 : 0;
         }},
        20);

    CVArray<CVerDatsetRecord, CVerDatsetRecord&> one, many;
    CVerDatsetRecord r;
    r.name = CVString("CMRequire.dat");
    r.version = CVString("1");
    one.Add(r);
    for (int i = 0; i < 2000; ++i) {
        r.name = CVString(("file" + std::to_string(i) + ".dat").c_str());
        // The quote inside the version forces B's text through escaping, so the peer and the
        // engine must undo it in 2000 records.
        r.version = CVString("2\"0");
        many.Add(r);
    }
    // One engine serves both states here, so each closure sets its list before saving; without
    // that, both saves would write the same list.
    CVerDatsetEngine& ver = man.GetVerDatsetEngine();
    Run({"VerDatset.dat", "verdatset",
         [&] {
             ver.SetLocal(one);
             ver.Save();
         },
         [&] {
             ver.SetLocal(many);
             ver.Save();
         },
         [&] {
             CVerDatsetEngine c;
             return c.LoadVerDatsetData(folder) == 1 && (c.GetLocal().GetSize() == 1 || c.GetLocal().GetSize() == 2000);
         }},
        20);
}

}  // namespace
