// The favourites' cloud synchronisation end to end: the facade with the real HTTP client on the
// engine's socket thread against the local map service's model account service, with its faults;
// UI messages taken by the window's post sink. A loader thread reads the places while answers are
// merged.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CUserFavMan.h"
#include "CVWnd.h"
#include "CodePageEnv.h"
#include "FavPeer.h"
#include "NetPeer.h"
#include "ServicePeer.h"
#include "UserFilesPeer.h"

namespace {

// Each entry is the message followed by its wParam and lParam, in the order posted. Tests compare
// the whole list, so an extra or misplaced message fails them too.
std::vector<std::pair<unsigned int, std::pair<unsigned int, int32_t>>> g_posts;  // the test thread only

void OnPost(EMSGTYPE, unsigned int message, unsigned int wParam, int32_t lParam)
{
    g_posts.push_back({message, {wParam, lParam}});
}

// Shared by all tests of the program: the code pages and the local service are started once. The
// object is created during static initialisation, so the tables are held by pointer and loaded in
// SetUp, once googletest is running.
class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        codes = new CodePageEnv;
        ASSERT_TRUE(codes->Loaded());
        std::string error;
        ASSERT_TRUE(servicepeer::Start(&error, false, OnPost)) << error;
        servicepeer::ListenTo(E_HTTP_REQ_FAVSYNC);
    }
    void TearDown() override
    {
        // The service stops first, so its threads are done before the code page tables are freed.
        servicepeer::Stop();
        delete codes;
    }
    CodePageEnv* codes = nullptr;
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

std::string Get(const std::string& path) { return servicepeer::Get(path); }

// A fatal check needs a function returning void, and it leaves this helper alone: the calling test
// is marked as failed but goes on.
void Post(const std::string& path, const std::string& bytes) { ASSERT_TRUE(servicepeer::Post(path, bytes)); }

bool Ends(const std::pair<unsigned int, std::pair<unsigned int, int32_t>>& p)
{
    // Message 2000 is the failure notice and ends a run, as does 521 with 2 or more. 521 with 1
    // reports a renewed cookie in the middle of a run, so it must not stop the wait.
    return p.first == 2000 || (p.first == 521 && p.second.first >= 2);
}

class FavSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service and the globals outlive a test, so the account, the waiting notices and the
        // recorded posts are cleared before the facade starts. Otherwise a late notice of the
        // previous test could be taken for one of this run.
        Get("/_account/reset");
        servicepeer::ClearNotices();
        g_posts.clear();
        ASSERT_EQ(fav.Init(userfiles::Folder(dir.Path())), 1);
        fav.SyncClient().Client().SetEventCallBack(servicepeer::OnNotice);
        fav.SetZquss(CVString("cookie-1"));
    }
    // Ends a run that a failed check left under way before the facade and its folder are
    // destroyed.
    void TearDown() override { fav.CancelSyncData(); }

    void AddPlaces(int n)
    {
        for (int i = 0; i < n; ++i) {
            tagFavPoiInfo p = favpeer::Place(("place" + std::to_string(i)).c_str());
            ASSERT_EQ(fav.AddFavPoi(p), 1);
        }
    }
    // Starts a synchronisation of the kind and hands its notices to the facade until the run ends.
    void Run(int kind)
    {
        ASSERT_EQ(fav.SyncCloudData(kind), 1);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            // The recorded posts are looked at before the next notice is waited for. A second Run
            // in the same test therefore needs g_posts cleared first, or the old ending makes it
            // return at once.
            for (auto& p : g_posts)
                if (Ends(p))
                    return;
            servicepeer::Notice n;
            // Notices come from the socket thread but are handled here, on the test thread. The
            // merging and the posts happen inside this call, which is why g_posts needs no lock.
            // The 50 ms wait lets the deadline be checked even when nothing arrives.
            if (servicepeer::NextNotice(n, 50))
                fav.MsgProc(n.message, n.wParam, n.lParam);
        }
        FAIL() << "the run did not end";
    }
    // The caller deletes the returned tree.
    cJSON* State() { return cJSON_Parse(Get("/_account/state").c_str()); }
    // The post_data "size" of every logged form, and their cookies; every form's field names in
    // the order they arrived.
    std::vector<int> Sizes(std::vector<std::string>* cookies = nullptr,
                           std::vector<std::vector<std::string>>* names = nullptr)
    {
        std::vector<int> out;
        cJSON* s = State();
        cJSON* forms = cJSON_GetObjectItem(s, "forms");
        for (int i = 0; i < cJSON_GetArraySize(forms); ++i) {
            cJSON* form = cJSON_GetArrayItem(forms, i);
            if (names)
                names->emplace_back();
            // A form is logged as an array of name and value pairs, which keeps the order of
            // arrival and any repeated field.
            for (int k = 0; k < cJSON_GetArraySize(form); ++k) {
                cJSON* pair = cJSON_GetArrayItem(form, k);
                std::string name = cJSON_GetArrayItem(pair, 0)->valuestring;
                std::string value = cJSON_GetArrayItem(pair, 1)->valuestring;
                if (names)
                    names->back().push_back(name);
                if (name == "post_data") {
                    // The value of post_data is JSON text inside a JSON string, so it is parsed a
                    // second time to get at its size.
                    cJSON* post = cJSON_Parse(value.c_str());
                    out.push_back(favpeer::Int(post, "size"));
                    cJSON_Delete(post);
                } else if (name == "zquss" && cookies) {
                    cookies->push_back(value);
                }
            }
        }
        cJSON_Delete(s);
        return out;
    }
    std::vector<std::pair<unsigned int, std::pair<unsigned int, int32_t>>> Posts() const { return g_posts; }

    TempDir dir;
    CUserFavMan fav;
};

typedef std::pair<unsigned int, std::pair<unsigned int, int32_t>> PostT;
PostT P(unsigned int m, unsigned int w, int32_t l) { return {m, {w, l}}; }

TEST_F(FavSyncTest, ElevenChangesGoInBatchesOfEight)
{
    AddPlaces(11);
    Run(0);
    std::vector<std::vector<std::string>> names;
    // At most eight changes fit in one form, so eleven go as 8 and 3. Both forms must carry the
    // same four fields in the same order.
    EXPECT_EQ(Sizes(nullptr, &names), (std::vector<int>{8, 3}));
    const std::vector<std::string> order{"zquss", "post_data", "local_data_version", "type"};
    EXPECT_EQ(names, (std::vector<std::vector<std::string>>{order, order}));
    EXPECT_EQ(Posts(), (std::vector<PostT>{P(521, 2, 0)}));
    EXPECT_EQ(fav.PoiStore().GetPendingCount(), 0);
    CPOIFavMan::ItemList items;
    fav.GetFavPoiGenInfo(items);
    ASSERT_EQ(items.GetSize(), 11);
    for (int i = 0; i < items.GetSize(); ++i) {
        EXPECT_EQ(items[i].issync, 1);
        EXPECT_EQ(items[i].action, 3);
        EXPECT_GE(items[i].cloudId, 100);
    }
    EXPECT_EQ(fav.PoiStore().GetDataVersion(), 11);

    // A rename and a deletion go up; an outside add and an outside delete come down.
    ASSERT_EQ(fav.ModifyFavPoi(0, CVString("renamed")), 1);
    CVArray<int, int> last;
    last.Add(10);
    ASSERT_EQ(fav.DeleteFavPoi(last), 1);
    Post("/_account/change?type=0&action=0&id=0", "{\"name\": \"from web\", \"geoptx\": 5, \"cityid\": 7}");
    // The outside deletion takes items[1], neither the place renamed here at position 0 nor the
    // one deleted at position 10, so the two sides' changes don't collide. Its cloud id has to be
    // read before the list is emptied below.
    Post("/_account/change?type=0&action=2&id=" + std::to_string(items[1].cloudId), "");
    g_posts.clear();
    Run(0);
    // The service logs forms since the last reset, so the 8 and 3 of the first run are still
    // listed. The 2 is the rename and the deletion.
    EXPECT_EQ(Sizes(), (std::vector<int>{8, 3, 2}));
    items.RemoveAll();
    fav.GetFavPoiGenInfo(items);
    ASSERT_EQ(items.GetSize(), 10) << "11 - 1 deleted here - 1 deleted there + 1 added there";
    EXPECT_EQ(items[items.GetSize() - 1].Name().Compare(CVString("from web")), 0) << "an outside add comes last";
    EXPECT_EQ(items[items.GetSize() - 1].cityid, 7);
    cJSON* s = State();
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(cJSON_GetObjectItem(s, "items"), "0")), 10);
    cJSON_Delete(s);
}

TEST_F(FavSyncTest, ServiceRefusalsChangeNothing)
{
    struct Case {
        const char* fault;
        PostT ending;
    } cases[] = {
        {"status:7", P(521, 3, 0)},
        {"status:3", P(521, 4, 0)},
        {"noupload:1", P(2000, 517, 2)},
        {"status:9", P(2000, 517, 2)},
        {"empty:1", P(2000, 517, 2)},  // an empty 200: the failure notice, not silence
    };
    // The places are added once for all cases. Each refusal must leave the three of them pending
    // and the version at 0, which is also the starting point the next case relies on.
    AddPlaces(3);
    for (const Case& c : cases) {
        Get(std::string("/_account/fault?times=1&apply=") + c.fault);
        g_posts.clear();
        Run(0);
        EXPECT_EQ(Posts(), std::vector<PostT>{c.ending}) << c.fault;
        EXPECT_EQ(fav.PoiStore().GetPendingCount(), 3) << c.fault;
        EXPECT_EQ(fav.PoiStore().GetDataVersion(), 0) << c.fault;
    }
}

TEST_F(FavSyncTest, RenewedCookieIsStoredBeforeTheMergeAndSentNext)
{
    AddPlaces(9);
    // The fault hits a single answer. Nine places need two forms, 8 and 1, so the second one can
    // show whether the cookie from the first answer is already in use.
    Get("/_account/fault?times=1&apply=cookie:cookie-2;gzip:1");
    Run(0);
    EXPECT_EQ(Posts(), (std::vector<PostT>{P(521, 1, 0), P(521, 2, 0)}));
    std::vector<std::string> cookies;
    EXPECT_EQ(Sizes(&cookies), (std::vector<int>{8, 1}));
    EXPECT_EQ(cookies, (std::vector<std::string>{"cookie-1", "cookie-2"}));
    CVString now;
    fav.GetZquss(now);
    EXPECT_EQ(now.Compare(CVString("cookie-2")), 0);
}

TEST_F(FavSyncTest, AServerThatConfirmsNothingEndsTheRun)
{
    AddPlaces(5);
    // The first two answers confirm two places each, leaving 3 and then 1 of the five. Later
    // answers confirm none. The fifty repeats are far more than needed, so a client that kept
    // trying would show up as a longer list of sizes.
    Get("/_account/fault?times=2&apply=short:2");
    Get("/_account/fault?times=50&apply=short:0");
    Run(0);
    EXPECT_EQ(Sizes(), (std::vector<int>{5, 3, 1})) << "two confirmed, two more, then none";
    EXPECT_EQ(Posts(), (std::vector<PostT>{P(2000, 517, 2)}));
    EXPECT_EQ(fav.PoiStore().GetPendingCount(), 1);
}

TEST_F(FavSyncTest, RoutesAndStaleNotices)
{
    tagFavPathInfo r = favpeer::Route("to work", 0, "a", "b");
    ASSERT_EQ(fav.AddFavPath(r), 1);
    Run(1);
    EXPECT_EQ(Posts(), (std::vector<PostT>{P(521, 2, 0)}));
    EXPECT_EQ(fav.PathStore().GetPendingCount(), 0);
    // A notice is taken only when both its request id and its request kind fit: the id before the
    // current one gives -1, and so does the current id with another kind.
    EXPECT_EQ(fav.MsgProc(HTTP_NOTIFY_COMPLETE, E_HTTP_REQ_FAVSYNC, fav.GetRequestId() - 1), -1);
    EXPECT_EQ(fav.MsgProc(HTTP_NOTIFY_COMPLETE, E_HTTP_REQ_CONFIG, fav.GetRequestId()), -1);
}

TEST_F(FavSyncTest, LoaderThreadReadsPlacesDuringMerges)
{
    AddPlaces(20);
    std::atomic<bool> stop(false);
    std::atomic<int> bad(0);
    // The merges update places without adding or removing any, so each read must see exactly 20.
    // The loader shares just two atomics with the test and leaves the checking to the test thread.
    std::thread loader([&] {
        while (!stop.load()) {
            CPOIFavMan::ItemList items;
            int n = fav.GetFavPoiGenInfo(items);
            if (n != 20 || items.GetSize() != 20)
                bad.fetch_add(1);
        }
    });
    // A timeout inside Run returns here like a normal end, so the loader is stopped and joined
    // either way. Destroying a thread that is still joinable would end the program.
    Run(0);
    stop.store(true);
    loader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(Sizes(), (std::vector<int>{8, 8, 4}));
}

}  // namespace
