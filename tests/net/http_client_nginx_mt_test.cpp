// The HTTP client against nginx on a loopback port: plain, gzip and POST answers, keep-alive reuse in
// nginx's own log, its redirect, a registered buffer too small, ranged downloads over one to four
// connections compared byte for byte with the served files, reading while the answer arrives, and a
// file replaced during a download.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CHttpClient.h"
#include "HttpClientPeer.h"
#include "TestService.h"

namespace {

using Codes = std::vector<unsigned int>;

testservice::TestService* g_service = nullptr;
NginxPeer* g_nginx = nullptr;
TempDir* g_root = nullptr;
bool g_started = false;

class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        SocketThreadEnv::Up();
        g_service = new testservice::TestService;
        ASSERT_TRUE(g_service->Start());
        g_root = new TempDir;
        mkdir((g_root->Path() + "/gz").c_str(), 0755);
        WriteFile(g_root->Path() + "/small.bin", PatternBytes(1000, 1));
        std::string text;
        for (int i = 0; i < 4000; ++i)
            text += "line " + std::to_string(i) + " of a compressible text\n";
        WriteFile(g_root->Path() + "/gz/text.txt", text);
        g_nginx = new NginxPeer;
        g_started = g_nginx->Start(g_root->Path(), g_service->Port());
    }
    void TearDown() override
    {
        SocketThreadEnv::Down();
        delete g_nginx;
        delete g_root;
        delete g_service;
    }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

std::string Url(const std::string& path)
{
    return g_nginx->BaseUrl() + path;
}

class NginxClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(g_started) << "nginx did not start"; }
};

TEST_F(NginxClientTest, GetGzipPostReuseAndRedirect)
{
    const std::string small = ReadFileBytes(g_root->Path() + "/small.bin");
    const std::string text = ReadFileBytes(g_root->Path() + "/gz/text.txt");
    CHttpClient client;
    SetUpClient(client, 1, 20480);
    client.SetKeepAlive(1);
    client.SetUseGzip(1);
    size_t before = g_nginx->AccessLog().size();

    EXPECT_EQ(LastCode(GetAndWait(client, Url("/small.bin"))), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_TRUE(ReadAll(client) == small);
    // nginx compresses this one (and sends it chunked): the result is the decoded text.
    EXPECT_EQ(LastCode(GetAndWait(client, Url("/gz/text.txt"))), (unsigned)HTTP_NOTIFY_COMPLETE);
    CVString name("Content-Encoding"), value;
    EXPECT_TRUE(client.GetResHeader(name, value) && value.Compare("gzip") == 0);
    EXPECT_TRUE(ReadAll(client) == text);

    std::string blob = PatternBytes(12000, 9);
    client.AddPostParam(CVString("k"), CVString("v"));
    client.AddPostBinData(CVString("blob"), (const unsigned char*)blob.data(), (int)blob.size());
    uint32_t id = NoticeLog::NextId();
    CVString echo(Url("/echo").c_str());
    ASSERT_EQ(client.RequestPost(echo, id), 1);
    client.ClearPostData();
    client.ClearPostParam();
    ASSERT_TRUE(NoticeLog::WaitEnd(client, id));
    EXPECT_EQ(LastCode(NoticeLog::Codes(id)), (unsigned)HTTP_NOTIFY_COMPLETE);
    std::string echoed = ReadAll(client);
    EXPECT_NE(echoed.find(blob), std::string::npos);
    EXPECT_NE(echoed.find("name=\"k\"\r\n\r\nv"), std::string::npos);

    // nginx's redirect: reported, then the target is asked for.
    Codes codes = GetAndWait(client, Url("/moved"), &id);
    ASSERT_EQ(codes, Codes{HTTP_NOTIFY_REDIRECT});
    ASSERT_EQ(client.RepeatLastReq(1), 1);
    ASSERT_TRUE(NoticeLog::WaitEnd(client, id, 30000, 1));
    EXPECT_EQ(LastCode(NoticeLog::Codes(id)), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_TRUE(ReadAll(client) == small);

    // Every request but the POST (passed on to the service) went over one kept connection.
    std::vector<std::pair<long, std::string>> log = g_nginx->AccessLog(before + 5);
    ASSERT_EQ(log.size(), before + 5);
    std::set<long> conns;
    for (size_t i = before; i < log.size(); ++i)
        conns.insert(log[i].first);
    std::string shown;
    for (size_t i = before; i < log.size(); ++i)
        shown += std::to_string(log[i].first) + " " + log[i].second + "; ";
    EXPECT_EQ(conns.size(), 1u) << "no reuse: " << shown;
}

// nginx's relative redirects: each is reported with the URL it resolves to, which is then asked
// for under the same id; a redirect to https ends the request with a server error.
TEST_F(NginxClientTest, RelativeRedirectsReachTheirTargets)
{
    const std::string small = ReadFileBytes(g_root->Path() + "/small.bin");
    CHttpClient client;
    SetUpClient(client, 1, 20480);
    const std::pair<const char*, const char*> cases[] = {
        {"/moved-relative", "/small.bin"},
        {"/gz/moved-up", "/small.bin"},
        {"/moved-query", "/moved-query?v=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        size_t asked = g_nginx->AccessLog().size();
        ASSERT_EQ(GetFollowingRedirect(client, Url(c.first), Url(c.second)),
                  (Codes{HTTP_NOTIFY_REDIRECT, HTTP_NOTIFY_COMPLETE}));
        EXPECT_TRUE(ReadAll(client) == small);
        std::vector<std::pair<long, std::string>> log = g_nginx->AccessLog(asked + 2);
        ASSERT_EQ(log.size(), asked + 2);
        EXPECT_EQ(log.back().second, c.second);
    }
    size_t before = g_nginx->AccessLog().size();
    EXPECT_EQ(GetAndWait(client, Url("/moved-away")), Codes{HTTP_NOTIFY_SERVER_ERROR});
    EXPECT_EQ(GetAndWait(client, Url("/small.bin")), Codes{HTTP_NOTIFY_COMPLETE});
    std::vector<std::pair<long, std::string>> log = g_nginx->AccessLog(before + 2);
    ASSERT_EQ(log.size(), before + 2);
    EXPECT_EQ(log[before].second, "/moved-away");
    EXPECT_EQ(log[before + 1].second, "/small.bin");
}

TEST_F(NginxClientTest, RegisteredBufferTooSmallGivesReceiveErrorAndNoCompletion)
{
    CHttpClient client;
    SetUpClient(client, 1, 20480);
    std::vector<char> buffer(500);
    unsigned valid = 0;
    client.RegsiterBuffer(buffer.data(), &valid, (int)buffer.size());
    Codes codes = GetAndWait(client, Url("/small.bin"));
    EXPECT_NE(std::find(codes.begin(), codes.end(), (unsigned)HTTP_NOTIFY_RECV_ERROR), codes.end()) << ShowCodes(codes);
    EXPECT_EQ(std::find(codes.begin(), codes.end(), (unsigned)HTTP_NOTIFY_COMPLETE), codes.end()) << ShowCodes(codes);
    EXPECT_LE(valid, 500u);
}

TEST_F(NginxClientTest, RangedDownloadsMatchTheFiles)
{
    const int block = 20480;
    struct Size {
        int bytes;
        int blockSize;
    } sizes[] = {{1, block}, {block, block}, {block + 1, block}, {7 * block + 1, block}, {2500001, 524288}};
    for (const Size& s : sizes) {
        std::string name = "/f" + std::to_string(s.bytes) + ".bin";
        std::string bytes = PatternBytes((size_t)s.bytes, (unsigned)s.bytes);
        ASSERT_TRUE(WriteFile(g_root->Path() + name, bytes));
        for (int connections = 1; connections <= 4; ++connections) {
            SCOPED_TRACE(name + " over " + std::to_string(connections));
            CHttpClient client;
            SetUpClient(client, connections, s.blockSize);
            client.SetNeedReceicedMSG(1);
            Codes codes = GetAndWait(client, Url(name), nullptr, 120000);
            ASSERT_EQ(LastCode(codes), (unsigned)HTTP_NOTIFY_COMPLETE) << ShowCodes(codes);
            EXPECT_EQ(codes[codes.size() - 2], (unsigned)HTTP_NOTIFY_PROGRESS);
            EXPECT_EQ(client.GetResContentTotalSize(), s.bytes);
            EXPECT_EQ(client.GetResStatus(), connections > 1 ? 206 : 200);
            EXPECT_EQ(Md5Hex(ReadAll(client)), Md5Hex(bytes));
        }
    }
}

TEST_F(NginxClientTest, ReadingInSmallPiecesWhileTheAnswerArrives)
{
    // The reader takes bytes from the front while the socket thread writes behind them: every byte
    // comes out once, in order, over one connection and over four.
    std::string bytes = PatternBytes(3000001, 11);
    ASSERT_TRUE(WriteFile(g_root->Path() + "/read.bin", bytes));
    for (int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        CHttpClient client;
        SetUpClient(client, connections, 20480);
        uint32_t id = NoticeLog::NextId();
        CVString url(Url("/read.bin").c_str());
        ASSERT_EQ(client.RequestGet(url, id, 0), 1);
        std::string got;
        unsigned char piece[1500];
        for (int spins = 0; spins < 2000000; ++spins) {
            int n = client.ReadData(piece, sizeof(piece));
            ASSERT_GE(n, 0);
            got.append((const char*)piece, (size_t)n);
            if (n == 0 && LastCode(NoticeLog::Codes(id)) == HTTP_NOTIFY_COMPLETE && client.GetValidDataSize() == 0)
                break;
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_EQ(LastCode(NoticeLog::Codes(id)), (unsigned)HTTP_NOTIFY_COMPLETE);
        EXPECT_EQ(got.size(), bytes.size());
        EXPECT_TRUE(got == bytes);
    }
}

TEST_F(NginxClientTest, FileReplacedDuringADownload)
{
    std::string path = g_root->Path() + "/changing.bin";
    ASSERT_TRUE(WriteFile(path, PatternBytes(1500000, 4)));
    CHttpClient client;
    SetUpClient(client, 2, 20480);
    client.SetNeedReceicedMSG(1);
    uint32_t id = NoticeLog::NextId();
    // A new version of another size takes the old one's place after the third notice, while most
    // blocks are still to be asked for (on the socket thread, so the download cannot outrun it).
    ASSERT_TRUE(WriteFile(path + ".new", PatternBytes(1400000, 5)));
    int seen = 0, renamed = -1;
    NoticeLog::SetHook([&](const HttpNotice& n) {
        if (n.id == id && ++seen == 3)
            renamed = rename((path + ".new").c_str(), path.c_str());
    });
    CVString url(Url("/changing.bin").c_str());
    ASSERT_EQ(client.RequestGet(url, id, 0), 1);
    bool ended = NoticeLog::WaitEnd(client, id, 60000);
    NoticeLog::SetHook(nullptr);
    ASSERT_TRUE(ended);
    ASSERT_EQ(renamed, 0);
    Codes codes = NoticeLog::Codes(id);
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(Codes(codes.end() - 2, codes.end()),
              (Codes{HTTP_NOTIFY_SERVER_ERROR, HTTP_NOTIFY_CONTENT_CHANGED})) << ShowCodes(codes);
}

}  // namespace
