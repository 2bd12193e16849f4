// The configuration download queue end to end on the engine's socket thread against the local map
// service: the version list, then each changed file one per timer tick; deferral while its own or a
// registered client is busy; retry after failures and error answers; the old file intact after a
// failed or cut download; redirects; progress and stale notices.
//
// The loaders here stand in for the user-data layer: the version list queues the changed files,
// a file is written to "UpdateTmp.dat" and then moved over its target.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CCommonEngine.h"
#include "CDNSCache.h"
#include "CUrlTranslater.h"
#include "CVMainGlobalMan.h"
#include "CVSocketMan.h"
#include "CVWnd.h"
#include "NetPeer.h"
#include "ServiceAddress.h"
#include "TestService.h"
#include "cJSON.h"

namespace {

testservice::TestService* g_service = nullptr;
CVSocketMan* g_man = nullptr;
CDNSCache* g_cache = nullptr;
CUrlTranslater* g_urls = nullptr;

class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        signal(SIGPIPE, SIG_DFL);
        InitGlobalData();
        g_cache = new CDNSCache;
        g_man = new CVSocketMan;
        g_urls = new CUrlTranslater;
        GetGlobalMan()->m_pDNSCache = g_cache;
        GetGlobalMan()->m_pSocketMan = g_man;
        GetGlobalMan()->m_pUrlTranslater = g_urls;
        g_man->SetSocketMax(48);
        g_man->InitSocketMan();
        g_service = new testservice::TestService;
        std::string error;
        ASSERT_TRUE(g_service->Start(std::string(), &error)) << error;
        ASSERT_EQ(SetAllServiceAddresses(CVString(g_service->BaseUrl().c_str())), 1);
    }
    void TearDown() override
    {
        g_man->UnInitSocketMan();
        g_man->StopThreadForTest();
        CVMainGlobalMan* g = GetGlobalMan();
        g->m_pSocketMan = nullptr;
        g->m_pDNSCache = nullptr;
        g->m_pUrlTranslater = nullptr;
        delete g_man;
        delete g_cache;
        delete g_urls;
        delete g_service;
        ResetServiceAddresses();
        UnInitGlobalData();
    }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

// Notices arrive on the socket thread; the test thread hands them to the queue, as the engine's
// thread does with the engine messages.
std::mutex g_lock;
std::condition_variable g_cv;
std::deque<std::pair<unsigned int, uint32_t>> g_notices;

int32_t OnNotice(EMSGTYPE, unsigned int message, unsigned int wParam, uint32_t lParam)
{
    if (wParam != E_HTTP_REQ_CONFIG)
        return 0;
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_notices.push_back({message, lParam});
    }
    g_cv.notify_all();
    return 0;
}

int32_t Ignore(EMSGTYPE, unsigned int, unsigned int, uint32_t) { return 0; }

bool IsFinal(unsigned int m)
{
    return m == HTTP_NOTIFY_COMPLETE || m == HTTP_NOTIFY_NET_FAIL || m == HTTP_NOTIFY_SERVER_ERROR ||
           m == HTTP_NOTIFY_NO_MEMORY || m == HTTP_NOTIFY_NO_RANGE || m == HTTP_NOTIFY_REDIRECT;
}

std::string Get(const std::string& path)
{
    std::string body;
    int status = 0;
    EXPECT_TRUE(g_service->Get(path, &body, &status)) << path;
    EXPECT_EQ(status, 200) << path;
    return body;
}

// Paths of the configuration requests the service received since the last call.
std::vector<std::string> Requests()
{
    std::string log = Get("/_log?clear=1");
    std::vector<std::string> out;
    cJSON* root = cJSON_Parse(log.c_str());
    for (int i = 0; root && i < cJSON_GetArraySize(root); ++i) {
        cJSON* path = cJSON_GetObjectItem(cJSON_GetArrayItem(root, i), "path");
        if (path && path->valuestring && std::string(path->valuestring).rfind("/dat/", 0) == 0)
            out.push_back(path->valuestring + 5);
    }
    cJSON_Delete(root);
    return out;
}

using Names = std::vector<std::string>;

// The user-data side: the stored version list and the installed files.
struct UserData {
    std::string folder;
    std::map<std::string, std::string> local, server;
    CCommonEngine* queue = nullptr;
    std::vector<int> kinds;  // reply kinds handed over, in order

    static int Load(void* owner, int kind, char* data, int size)
    {
        UserData* self = (UserData*)owner;
        self->kinds.push_back(kind);
        if (data[size] != 0)
            return 0;
        if (kind == CCommonEngine::REPLY_VERSION_LIST)
            return self->Versions(data);
        return self->Install(kind == CCommonEngine::REPLY_REQUIRE ? "CMRequire.dat" : "PlaceField.dat", data,
                             size);
    }
    int Versions(const char* text)
    {
        cJSON* root = cJSON_Parse(text);
        if (!root)
            return 0;
        for (int i = 0; i < cJSON_GetArraySize(root); ++i) {
            cJSON* e = cJSON_GetArrayItem(root, i);
            cJSON* f = cJSON_GetObjectItem(e, "f");
            cJSON* a = cJSON_GetObjectItem(e, "a");
            if (!a)
                a = cJSON_GetObjectItem(e, "d");
            if (!f || !a || !f->valuestring || !a->valuestring)
                continue;
            std::string name = f->valuestring, version = a->valuestring;
            auto it = local.find(name);
            if (it != local.end() && it->second != version) {
                CVString n(name.c_str());
                if (name == "CMRequire.dat")
                    queue->AddConfigureFileTask(n, CCommonEngine::REPLY_REQUIRE);
                else if (name == "PlaceField.dat")
                    queue->AddConfigureFileTask(n, CCommonEngine::REPLY_PLACE_FIELD);
            }
            server[name] = version;
        }
        cJSON_Delete(root);
        return 1;
    }
    int Install(const std::string& target, const char* data, int size)
    {
        std::string tmp = folder + "/UpdateTmp.dat";
        if (!WriteFile(tmp, std::string(data, (size_t)size)))
            return 0;
        if (rename(tmp.c_str(), (folder + "/" + target).c_str()) != 0)
            return 0;
        local[target] = server[target];
        return 1;
    }
};

class ConfigQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Get("/_config/reset");
        require = Get("/dat/CMRequire.dat");
        place = Get("/dat/PlaceField.dat");
        versions = Get("/dat/VerDatset.dat");
        Requests();
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_notices.clear();
        }
        user.folder = dir.Path();
        user.queue = &queue;
        user.local = {{"CMRequire.dat", "20110101"}, {"PlaceField.dat", "6"}, {"VerDatset.dat", "0"}};
        ASSERT_TRUE(WriteFile(File("CMRequire.dat"), "old require"));
        ASSERT_TRUE(WriteFile(File("PlaceField.dat"), "old place"));
        queue.Init();
        queue.SetEventCallBack(OnNotice);
        queue.SetConfigLoader(UserData::Load, &user);
    }
    void TearDown() override { queue.CHttpClient::CancelRequest(nullptr); }

    std::string File(const std::string& name) const { return dir.Path() + "/" + name; }
    void Tick() { queue.MsgProc(8, CCommonEngine::TIMER_ID, 0); }
    // Hands every notice to the queue until the download in progress has ended (a final notice of
    // the current id, other than a redirect that the queue follows). False on time-out.
    bool Pump(int ms = 30000)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        bool receiveError = false;  // a 102 ends a request without a final notice once the client is idle
        while (std::chrono::steady_clock::now() < until) {
            std::unique_lock<std::mutex> g(g_lock);
            if (!g_cv.wait_for(g, std::chrono::milliseconds(50), [] { return !g_notices.empty(); })) {
                g.unlock();
                if (receiveError && !queue.IsBusy(nullptr))
                    return true;
                continue;
            }
            auto n = g_notices.front();
            g_notices.pop_front();
            g.unlock();
            queue.MsgProc(n.first, E_HTTP_REQ_CONFIG, (int32_t)n.second);
            if (n.second == queue.GetCurrentReqId() && n.first == HTTP_NOTIFY_RECV_ERROR)
                receiveError = true;
            if (n.second == queue.GetCurrentReqId() && IsFinal(n.first) && n.first != HTTP_NOTIFY_REDIRECT)
                return true;
        }
        return false;
    }
    // A tick that starts a download, and its end.
    void TickAndWait()
    {
        uint32_t before = queue.GetCurrentReqId();
        Tick();
        ASSERT_EQ(queue.GetCurrentReqId(), before + 1) << "the tick started nothing";
        ASSERT_TRUE(Pump());
    }
    // Until the service's log holds part (a request that reached it; at most a minute).
    bool ServiceGot(const std::string& part)
    {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(std::chrono::milliseconds(10)))
            if (Get("/_log").find(part) != std::string::npos)
                return true;
        return false;
    }
    void WaitIdle()
    {
        for (int i = 0; i < 6000 && queue.IsBusy(nullptr); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    TempDir dir;
    UserData user;
    CCommonEngine queue;
    std::string require, place, versions;
};

TEST_F(ConfigQueueTest, VersionListThenEachChangedFileOnePerTick)
{
    Tick();  // nothing queued yet
    EXPECT_EQ(queue.GetCurrentReqId(), 0u);
    uint32_t unused = 0;
    CVString name;
    EXPECT_EQ(queue.AddConfigureVerTask(unused, name), 0);
    ASSERT_EQ(queue.GetTaskCount(), 1);

    TickAndWait();
    std::string log = Get("/_log");
    EXPECT_NE(log.find("\"Accept-Encoding\": \"gzip\""), std::string::npos) << log;
    EXPECT_EQ(Requests(), Names{"VerDatset.dat"});
    EXPECT_EQ(user.kinds, std::vector<int>{90});
    ASSERT_EQ(queue.GetTaskCount(), 2);  // both changed files; the third name is not stored here
    EXPECT_EQ(ReadFileBytes(File("CMRequire.dat")), "old require");

    TickAndWait();
    EXPECT_EQ(Requests(), Names{"CMRequire.dat"});
    EXPECT_TRUE(ReadFileBytes(File("CMRequire.dat")) == require);
    EXPECT_EQ(ReadFileBytes(File("PlaceField.dat")), "old place");

    TickAndWait();
    EXPECT_EQ(Requests(), Names{"PlaceField.dat"});
    EXPECT_TRUE(ReadFileBytes(File("PlaceField.dat")) == place);
    EXPECT_EQ(user.kinds, (std::vector<int>{90, 91, 92}));
    EXPECT_EQ(user.local["CMRequire.dat"], "20120601");
    EXPECT_EQ(user.local["PlaceField.dat"], "7");
    EXPECT_EQ(queue.GetTaskCount(), 0);

    // A second version list with the same versions queues nothing.
    queue.AddConfigureVerTask(unused, name);
    TickAndWait();
    EXPECT_EQ(queue.GetTaskCount(), 0);
    Tick();
    EXPECT_TRUE(Requests() == Names{"VerDatset.dat"});
}

TEST(ConfigQueueInit, TimerTypeAndGzip)
{
    // A window that was never started: its timer table is there, no timer thread runs.
    CVWnd wnd;
    GetGlobalMan()->m_pVWnd = &wnd;
    CCommonEngine queue;
    EXPECT_EQ(queue.Init(), 1);
    GetGlobalMan()->m_pVWnd = nullptr;
    bool found = false;
    for (int i = 0; i < iTimerSize; ++i)
        if (pTimerID[i].id == 1004u)
            found = pTimerID[i].interval == 5000u;
    EXPECT_TRUE(found);
    wnd.KillTimer(1004);
    EXPECT_EQ(queue.GetRequestType(), E_HTTP_REQ_CONFIG);
    EXPECT_EQ(queue.GetConnectionCount(), 1);
}

TEST_F(ConfigQueueTest, DefersWhileItsOwnOrARegisteredClientIsBusy)
{
    CVString n("CMRequire.dat");
    queue.AddConfigureFileTask(n, CCommonEngine::REPLY_REQUIRE);
    queue.AddConfigureFileTask(n, CCommonEngine::REPLY_REQUIRE);

    // Its own download still running: the next tick starts nothing.
    Get("/_config/fault?name=CMRequire.dat&times=1&apply=slow:1500");
    Tick();
    uint32_t id = queue.GetCurrentReqId();
    ASSERT_TRUE(ServiceGot("\"/dat/CMRequire.dat\""));  // under way, its answer held back by the service
    Tick();
    EXPECT_EQ(queue.GetCurrentReqId(), id);
    ASSERT_TRUE(Pump());
    EXPECT_EQ(queue.GetTaskCount(), 1);
    EXPECT_EQ(Requests().size(), 1u);

    // A search client busy with a slow answer holds the queue back.
    CHttpClient search;
    search.Init(1, 20480, 0);
    search.SetEventCallBack(Ignore);
    ASSERT_EQ(queue.AddMutexClient(&search), 1);
    EXPECT_EQ(queue.AddMutexClient(nullptr), 0);
    CVString slow((g_service->BaseUrl() + "/gen/100?slow=1500").c_str());
    uint32_t sid = 77;
    ASSERT_EQ(search.RequestGet(slow, sid, 1), 1);
    EXPECT_EQ(queue.IsMutexClientBusy(), 1);
    Tick();
    ASSERT_TRUE(ServiceGot("slow=1500"));
    Tick();
    EXPECT_EQ(queue.GetCurrentReqId(), id);
    EXPECT_TRUE(Requests().empty());
    for (int i = 0; i < 6000 && search.IsBusy(nullptr); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(queue.IsMutexClientBusy(), 0);
    TickAndWait();
    EXPECT_EQ(Requests(), Names{"CMRequire.dat"});
    EXPECT_EQ(queue.GetTaskCount(), 0);
    search.CancelRequest(nullptr);
    search.UnInit();
}

TEST_F(ConfigQueueTest, FailedErrorAndCutDownloadsKeepTheOldFileAndAreRetried)
{
    struct Case {
        const char* apply;
        int times;  // requests of the file that get the fault
    } cases[] = {
        {"status:500", 2},
        {"status:404", 1},
        {"cut:20", 6},        // every attempt of the client cut
        {"badlen:100", 6},    // announces more than it sends
        {"badgzip:1", 1},     // does not decode
        {"status:302", 1},    // a redirect without a target is no file either
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apply);
        ASSERT_TRUE(WriteFile(File("CMRequire.dat"), "old require"));
        Get(std::string("/_config/fault?name=CMRequire.dat&times=") + std::to_string(c.times) + "&apply=" + c.apply);
        CVString n("CMRequire.dat");
        queue.AddConfigureFileTask(n, CCommonEngine::REPLY_REQUIRE);
        user.kinds.clear();
        int ticks = 0;
        while (queue.GetTaskCount() > 0 && ticks < 8) {
            TickAndWait();
            WaitIdle();
            ++ticks;
            if (queue.GetTaskCount() > 0) {
                EXPECT_EQ(ReadFileBytes(File("CMRequire.dat")), "old require");
                EXPECT_TRUE(user.kinds.empty());
            }
        }
        EXPECT_GE(ticks, 2) << "the fault did not make a download fail";
        EXPECT_EQ(queue.GetTaskCount(), 0);
        EXPECT_TRUE(ReadFileBytes(File("CMRequire.dat")) == require);
        EXPECT_EQ(user.kinds, std::vector<int>{91});
        Requests();
    }
}

TEST_F(ConfigQueueTest, RedirectIsFollowedWithTheSameRequest)
{
    ASSERT_TRUE(g_service->Get("/_config/fault?name=VerDatset.dat&times=1&apply=redirect:/dat/Moved.dat", nullptr));
    // The moved list changes only PlaceField.dat.
    std::string moved = "[{\"f\":\"PlaceField.dat\",\"a\":\"8\"},{\"f\":\"CMRequire.dat\",\"a\":\"20110101\"}]";
    {
        // POST through a raw exchange: the launcher's helper only GETs.
        std::string req = "POST /_config/file?name=Moved.dat HTTP/1.0\r\nContent-Length: " +
                          std::to_string(moved.size()) + "\r\n\r\n" + moved;
        std::string answer;
        ASSERT_TRUE(Exchange((unsigned short)g_service->Port(), req, answer));
    }
    Requests();
    uint32_t unused = 0;
    CVString name;
    queue.AddConfigureVerTask(unused, name);
    uint32_t before = queue.GetCurrentReqId();
    TickAndWait();
    EXPECT_EQ(queue.GetCurrentReqId(), before + 1);  // the repeat kept the id
    EXPECT_EQ(Requests(), (Names{"VerDatset.dat", "Moved.dat"}));
    EXPECT_EQ(user.kinds, std::vector<int>{90});
    ASSERT_EQ(queue.GetTaskCount(), 1);
}

TEST_F(ConfigQueueTest, ProgressAndStaleNoticesCompleteNothing)
{
    CVString n("PlaceField.dat");
    queue.AddConfigureFileTask(n, CCommonEngine::REPLY_PLACE_FIELD);
    Get("/_config/fault?name=PlaceField.dat&times=1&apply=slow:800");
    Tick();
    uint32_t id = queue.GetCurrentReqId();
    queue.MsgProc(HTTP_NOTIFY_PROGRESS, E_HTTP_REQ_CONFIG, (int32_t)id);
    queue.MsgProc(HTTP_NOTIFY_COMPLETE, E_HTTP_REQ_CONFIG, (int32_t)(id - 1));
    queue.MsgProc(HTTP_NOTIFY_COMPLETE, E_HTTP_REQ_CONFIG, (int32_t)(id + 1));
    EXPECT_EQ(queue.GetTaskCount(), 1);
    EXPECT_TRUE(user.kinds.empty());
    ASSERT_TRUE(Pump());
    EXPECT_EQ(user.kinds, std::vector<int>{92});
    EXPECT_EQ(queue.GetTaskCount(), 0);
    EXPECT_TRUE(ReadFileBytes(File("PlaceField.dat")) == place);
    // The same completion once more removes nothing further.
    queue.AddConfigureFileTask(n, CCommonEngine::REPLY_PLACE_FIELD);
    queue.MsgProc(HTTP_NOTIFY_COMPLETE, E_HTTP_REQ_CONFIG, (int32_t)id);
    EXPECT_EQ(queue.GetTaskCount(), 1);
}

}  // namespace
