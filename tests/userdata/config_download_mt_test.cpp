// The configuration files end to end: the user-data manager as the loader of the real
// configuration queue, on the engine's socket thread, against the local map service's
// configuration routes. The version list queues only what changed and what is named locally;
// installs replace the files and record the new versions.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "CCommonEngine.h"
#include "CDNSCache.h"
#include "CSysUserDataMan.h"
#include "CUrlTranslater.h"
#include "CVMainGlobalMan.h"
#include "CVSocketMan.h"
#include "CodePageEnv.h"
#include "NetPeer.h"
#include "ServiceAddress.h"
#include "TestService.h"
#include "UserFilesPeer.h"

namespace {

testservice::TestService* g_service = nullptr;
CVSocketMan* g_man = nullptr;
CDNSCache* g_cache = nullptr;
CUrlTranslater* g_urls = nullptr;
CodePageEnv* g_codes = nullptr;

class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        signal(SIGPIPE, SIG_DFL);
        InitGlobalData();
        g_codes = new CodePageEnv;
        ASSERT_TRUE(g_codes->Loaded());
        g_cache = new CDNSCache;
        g_man = new CVSocketMan;
        g_urls = new CUrlTranslater;
        GetGlobalMan()->m_pDNSCache = g_cache;
        GetGlobalMan()->m_pSocketMan = g_man;
        GetGlobalMan()->m_pUrlTranslater = g_urls;
        g_man->SetSocketMax(16);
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
        delete g_codes;
        ResetServiceAddresses();
        UnInitGlobalData();
    }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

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

std::string Get(const std::string& path)
{
    std::string body;
    int status = 0;
    EXPECT_TRUE(g_service->Get(path, &body, &status)) << path;
    EXPECT_EQ(status, 200) << path;
    return body;
}

void Put(const std::string& name, const std::string& bytes)
{
    std::string req = "POST /_config/file?name=" + name + " HTTP/1.0\r\nContent-Length: " + std::to_string(bytes.size()) +
                      "\r\n\r\n" + bytes;
    std::string answer;
    ASSERT_TRUE(Exchange((unsigned short)g_service->Port(), req, answer));
}

int g_reloads = 0;
void OnReload(void*) { ++g_reloads; }

class ConfigDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Get("/_config/reset");
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_notices.clear();
        }
        g_reloads = 0;
        queue.Init();
        queue.SetEventCallBack(OnNotice);
    }
    void TearDown() override
    {
        queue.CHttpClient::CancelRequest(nullptr);
        CPlaceConfigEngine::SetReloadHook(nullptr, nullptr);
    }
    std::string File(const char* name) const { return dir.Path() + "/" + name; }
    void Start(const std::string& localVersions)
    {
        ASSERT_TRUE(userfiles::Write("verdatset", File("VerDatset.dat"), localVersions));
        ASSERT_TRUE(WriteFile(File("CMRequire.dat"), "[]"));
        ASSERT_TRUE(WriteFile(File("PlaceField.dat"), "{}"));
        man.Init(userfiles::Folder(dir.Path()));
        man.AttachConfigQueue(&queue);
        CPlaceConfigEngine::SetReloadHook(OnReload, nullptr);
    }
    // A tick that starts the head task's download, then its notices handed to the queue until it ended.
    void TickAndWait()
    {
        uint32_t before = queue.GetCurrentReqId();
        queue.MsgProc(8, CCommonEngine::TIMER_ID, 0);
        ASSERT_EQ(queue.GetCurrentReqId(), before + 1) << "the tick started nothing";
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            std::unique_lock<std::mutex> g(g_lock);
            if (!g_cv.wait_for(g, std::chrono::milliseconds(50), [] { return !g_notices.empty(); }))
                continue;
            auto n = g_notices.front();
            g_notices.pop_front();
            g.unlock();
            queue.MsgProc(n.first, E_HTTP_REQ_CONFIG, (int32_t)n.second);
            if (n.second == queue.GetCurrentReqId() && n.first == HTTP_NOTIFY_COMPLETE)
                return;
        }
        FAIL() << "no answer";
    }
    void AskVersions()
    {
        uint32_t unused = 0;
        CVString name;
        queue.AddConfigureVerTask(unused, name);
        TickAndWait();
    }

    TempDir dir;
    CCommonEngine queue;
    CSysUserDataMan man;
};

TEST_F(ConfigDownloadTest, OnlyChangedFilesNamedLocallyAreFetched)
{
    // The service lists CMRequire.dat 20120601, PlaceField.dat with "d" 7 and Hotwords.dat 3.
    Start("{\"records\": [[\"CMRequire.dat\", \"20120601\"], [\"Hotwords.dat\", \"3\"]]}");
    AskVersions();
    EXPECT_EQ(queue.GetTaskCount(), 0) << "same version, and a name missing locally";
    EXPECT_EQ(man.GetVerDatsetEngine().GetServer().GetSize(), 3);
    EXPECT_EQ(ReadFileBytes(File("PlaceField.dat")), "{}");
}

TEST_F(ConfigDownloadTest, ChangedVersionsAreInstalledAndRecorded)
{
    Start("{\"records\": [[\"CMRequire.dat\", \"20110101\"], [\"PlaceField.dat\", \"6\"]]}");
    std::string words;
    for (int i = 1; i <= 8; ++i)
        words += std::string(i > 1 ? "," : "") + "{\"n\":\"w" + std::to_string(i) + "\"}";
    std::string require = "[{\"k\":\"eight\",\"e\":[" + words + "]}]";
    Put("CMRequire.dat", require);
    AskVersions();
    ASSERT_EQ(queue.GetTaskCount(), 2);
    EXPECT_EQ(queue.GetTask(0)->replyKind, 91);
    EXPECT_EQ(queue.GetTask(1)->replyKind, 92) << "\"d\" read as \"a\"";

    CVArray<CVString, CVString&> list;
    EXPECT_EQ(man.GetCmRequireEngine().GetRequireWords(CVString("eight"), list), 0);
    TickAndWait();
    EXPECT_EQ(ReadFileBytes(File("CMRequire.dat")), require);
    ASSERT_EQ(man.GetCmRequireEngine().GetRequireWords(CVString("eight"), list), 5);
    EXPECT_EQ(list[0].Compare("w1"), 0);
    EXPECT_EQ(list[4].Compare("w5"), 0);

    TickAndWait();
    EXPECT_EQ(ReadFileBytes(File("PlaceField.dat")), Get("/dat/PlaceField.dat"));
    EXPECT_EQ(g_reloads, 1);
    EXPECT_EQ(queue.GetTaskCount(), 0);
    EXPECT_FALSE(userfiles::Exists(File("UpdateTmp.dat")));
    std::string local = userfiles::Read("verdatset", File("VerDatset.dat"));
    EXPECT_NE(local.find("[\"CMRequire.dat\", \"20120601\"], [\"PlaceField.dat\", \"7\"]"), std::string::npos) << local;

    // The same list again queues nothing.
    AskVersions();
    EXPECT_EQ(queue.GetTaskCount(), 0);
}

}  // namespace
