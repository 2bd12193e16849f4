// The HTTP client's no-range switch against the local map service: a server that ignores Range makes
// a ranged GET end in 1008; with the switch on, the repeat goes as one plain request on one
// connection, without any Range header (the owner's included), and the 200 answer is taken whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CHttpClient.h"
#include "HttpClientPeer.h"
#include "TestService.h"
#include "UrlPeer.h"

namespace {

testservice::TestService* g_service = nullptr;

class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        SocketThreadEnv::Up();
        g_service = new testservice::TestService;
        std::string error;
        ASSERT_TRUE(g_service->Start(std::string(), &error)) << error;
    }
    void TearDown() override
    {
        SocketThreadEnv::Down();
        delete g_service;
    }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

TEST(HttpClientNoRangeTest, ARepeatWithTheSwitchTakesThePlainAnswerWhole)
{
    std::string expected;
    ASSERT_TRUE(g_service->Get("/gen/70000?seed=3", &expected));
    struct Case {
        const char* name;
        bool ownerRange;
    } cases[] = {{"ranged download", false}, {"owner's Range header", true}};
    for (const Case& k : cases) {
        CHttpClient client;
        SetUpClient(client, 3, 20480);
        if (k.ownerRange)
            client.AddRequestHeader(CVString("Range"), CVString("bytes=4096-"));
        ServiceLog(*g_service);
        uint32_t id = 0;
        std::vector<unsigned int> codes = GetAndWait(client, g_service->BaseUrl() + "/gen/70000?seed=3&norange=1", &id);
        ASSERT_FALSE(codes.empty()) << k.name;
        EXPECT_EQ(1008u, codes.back()) << k.name;
        EXPECT_EQ(0, client.GetNoRange());

        client.SetNoRange(1);
        size_t before = NoticeLog::For(id).size();
        ServiceLog(*g_service);
        ASSERT_EQ(1, client.RepeatLastReq(0));
        ASSERT_TRUE(NoticeLog::WaitEnd(client, id, 30000, before)) << k.name;
        std::vector<HttpNotice> notes = NoticeLog::For(id);
        ASSERT_GT(notes.size(), before);
        EXPECT_EQ(1003u, notes.back().message) << k.name;
        EXPECT_EQ(200, client.GetResStatus());
        EXPECT_EQ(expected, ReadAll(client)) << k.name;
        std::vector<ServiceLogEntry> log = ServiceLog(*g_service);
        ASSERT_EQ(1u, log.size()) << k.name;
        EXPECT_EQ(0u, log[0].headers.count("Range")) << k.name;
        client.UnInit();
    }
}

}  // namespace
