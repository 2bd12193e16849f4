// The configuration files end to end: the user-data manager as the loader of the real
// configuration queue, on the engine's socket thread, against the local map service's
// configuration routes. The version list queues only what changed and what is named locally;
// installs replace the files and record the new versions.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "CCommonEngine.h"
#include "CSysUserDataMan.h"
#include "CVMainGlobalMan.h"
#include "CodePageEnv.h"
#include "NetPeer.h"
#include "ServicePeer.h"
#include "UserFilesPeer.h"

namespace {

CodePageEnv* g_codes = nullptr;

// The local service with the socket thread, DNS cache and URL builder (ServicePeer); notices of
// configuration requests queue up there for the test thread.
class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        InitGlobalData();
        g_codes = new CodePageEnv;
        ASSERT_TRUE(g_codes->Loaded());
        std::string error;
        ASSERT_TRUE(servicepeer::Start(&error, false, nullptr)) << error;
        servicepeer::ListenTo(E_HTTP_REQ_CONFIG);
    }
    void TearDown() override
    {
        servicepeer::Stop();
        delete g_codes;
        UnInitGlobalData();
    }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

std::string Get(const std::string& path)
{
    std::string body = servicepeer::Get(path);
    EXPECT_NE(body, "GET failed: " + path);
    return body;
}

void Put(const std::string& name, const std::string& bytes)
{
    ASSERT_TRUE(servicepeer::Post("/_config/file?name=" + name, bytes));
}

int g_reloads = 0;
void OnReload(void*) { ++g_reloads; }

class ConfigDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Get("/_config/reset");
        servicepeer::ClearNotices();
        g_reloads = 0;
        queue.Init();
        queue.SetEventCallBack(servicepeer::OnNotice);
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
            servicepeer::Notice n;
            if (!servicepeer::NextNotice(n, 50))
                continue;
            queue.MsgProc(n.message, E_HTTP_REQ_CONFIG, (int32_t)n.lParam);
            if (n.lParam == queue.GetCurrentReqId() && n.message == HTTP_NOTIFY_COMPLETE)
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
