// The HTTP client and its connections on the engine's socket thread against the local map service:
// answers of every framing, POST bodies, keep-alive reuse, redirects, refusals, the service's faults,
// ranged downloads (direct and in the relay form), the gateway form, and cancel and shut-down while
// transfers run.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CHttpClient.h"
#include "CVSocketMan.h"
#include "HttpClientPeer.h"
#include "ServiceAddress.h"
#include "SocketCycles.h"
#include "TestService.h"
#include "UrlPeer.h"

namespace {

using Codes = std::vector<unsigned int>;

testservice::TestService* g_service = nullptr;
testservice::TestService* g_gateway = nullptr;

class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        SocketThreadEnv::Up();
        g_service = new testservice::TestService;
        g_gateway = new testservice::TestService;
        std::string error;
        ASSERT_TRUE(g_service->Start(std::string(), &error)) << error;
        ASSERT_TRUE(g_gateway->Start(std::string(), &error)) << error;
    }
    void TearDown() override
    {
        SocketThreadEnv::Down();
        delete g_service;
        delete g_gateway;
    }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

std::string Url(const std::string& path)
{
    return g_service->BaseUrl() + path;
}

std::string Direct(const std::string& path)
{
    std::string body;
    EXPECT_TRUE(g_service->Get(path, &body));
    return body;
}

bool Has(const Codes& codes, unsigned int code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ServiceLog(*g_service); }
};

TEST_F(HttpClientTest, AnswersOfEveryFramingArriveWhole)
{
    const std::string body = Direct("/gen/50000");
    ASSERT_EQ(body.size(), 50000u);
    ServiceLog(*g_service);
    struct Case {
        const char* path;
        int gzip;
        int status;
        std::string want;
    } cases[] = {
        {"/gen/50000", 0, 200, body},
        {"/gen/50000?chunked=1", 0, 200, body},
        {"/gen/50000?close=1", 0, 200, body},  // neither length nor chunks: read to the close
        {"/gen/50000?gzip=1", 1, 200, body},
        {"/gen/50000?gzip=1&chunked=1", 1, 200, body},
        {"/gen/0", 0, 200, ""},
        {"/gen/50000?status=500", 0, 500, "fault 500"},
        {"/nothing-here", 0, 404, "not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CHttpClient client;
        SetUpClient(client, 1, 20480);
        client.SetUseGzip(c.gzip);
        client.SetNeedReceicedMSG(1);
        Codes codes = GetAndWait(client, Url(c.path));
        ASSERT_GE(codes.size(), 2u) << ShowCodes(codes);
        EXPECT_EQ(codes[codes.size() - 2], (unsigned)HTTP_NOTIFY_PROGRESS) << ShowCodes(codes);
        EXPECT_EQ(LastCode(codes), (unsigned)HTTP_NOTIFY_COMPLETE) << ShowCodes(codes);
        EXPECT_EQ(client.GetResStatus(), c.status);
        std::string got = ReadAll(client);
        EXPECT_EQ(got.size(), c.want.size());
        EXPECT_TRUE(got == c.want);
        std::vector<ServiceLogEntry> log = ServiceLog(*g_service);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].headers.count("Accept-Encoding"), (size_t)c.gzip);
    }
}

TEST_F(HttpClientTest, PostBodiesAreSentAsTheyStoodWhenRequested)
{
    CHttpClient client;
    SetUpClient(client, 1, 20480);
    client.AddPostParam(CVString("name"), CVString("a b/c"));
    client.AddPostParam(CVString("n"), CVString("7"));
    uint32_t id = NoticeLog::NextId();
    CVString url(Url("/echo").c_str());
    ASSERT_EQ(client.RequestPost(url, id), 1);
    client.ClearPostParam();  // the request keeps what it had
    ASSERT_TRUE(NoticeLog::WaitEnd(client, id));
    EXPECT_EQ(LastCode(NoticeLog::Codes(id)), (unsigned)HTTP_NOTIFY_COMPLETE);
    std::string got = ReadAll(client);
    EXPECT_TRUE(got == "name=a%20b%2Fc&n=7" || got == "n=7&name=a%20b%2Fc") << got;

    std::string bytes = PatternBytes(30000, 3);  // several send blocks
    std::vector<unsigned char> caller(bytes.begin(), bytes.end());
    client.AddPostBinData(CVString("blob"), caller.data(), (int)caller.size());
    id = NoticeLog::NextId();
    ASSERT_EQ(client.RequestPost(url, id), 1);
    memset(caller.data(), 'X', caller.size());  // the caller reuses its memory at once
    client.ClearPostData();
    ASSERT_TRUE(NoticeLog::WaitEnd(client, id));
    EXPECT_EQ(LastCode(NoticeLog::Codes(id)), (unsigned)HTTP_NOTIFY_COMPLETE);
    got = ReadAll(client);
    EXPECT_NE(got.find(bytes), std::string::npos) << "the body does not hold the bytes given";
    EXPECT_NE(got.find("name=\"blob\""), std::string::npos);
    std::vector<ServiceLogEntry> log = ServiceLog(*g_service);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].method, "POST");
    EXPECT_EQ(std::to_string(log[1].bodyLen), log[1].headers["Content-Length"]);
    EXPECT_EQ(log[1].headers["Content-Type"].find("multipart/form-data; boundary="), 0u);
}

TEST_F(HttpClientTest, KeptAliveConnectionIsReused)
{
    for (int keep : {1, 0}) {
        SCOPED_TRACE(keep);
        CHttpClient client;
        SetUpClient(client, 1, 20480);
        client.SetKeepAlive(keep);
        for (const char* p : {"/gen/100", "/gen/200", "/gen/300?chunked=1"})
            ASSERT_EQ(LastCode(GetAndWait(client, Url(p))), (unsigned)HTTP_NOTIFY_COMPLETE);
        std::vector<ServiceLogEntry> log = ServiceLog(*g_service);
        ASSERT_EQ(log.size(), 3u);
        std::set<int> conns;
        for (const ServiceLogEntry& e : log)
            conns.insert(e.conn);
        EXPECT_EQ(conns.size(), keep ? 1u : 3u);
        EXPECT_EQ(log[0].headers["Connection"], keep ? "Keep-Alive" : "");
    }
}

TEST_F(HttpClientTest, RedirectsAreReportedFollowedAndBounded)
{
    const std::string want = Direct("/gen/1000");
    ServiceLog(*g_service);
    CHttpClient client;
    SetUpClient(client, 1, 20480);
    uint32_t id = 0;
    Codes codes = GetAndWait(client, Url("/redirect?to=/gen/1000"), &id);
    ASSERT_EQ(codes, Codes{HTTP_NOTIFY_REDIRECT});
    CVString target;
    client.GetLastReq(1, target);
    EXPECT_EQ(target.Compare(Url("/gen/1000").c_str()), 0);
    ASSERT_EQ(client.RepeatLastReq(1), 1);
    ASSERT_TRUE(NoticeLog::WaitEnd(client, id, 30000, 1) && LastCode(NoticeLog::Codes(id)) == HTTP_NOTIFY_COMPLETE)
        << ShowCodes(NoticeLog::Codes(id));
    EXPECT_TRUE(ReadAll(client) == want);
    std::vector<ServiceLogEntry> log = ServiceLog(*g_service);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].target, "/gen/1000");

    EXPECT_EQ(GetAndWait(client, Url("/redirect?to=/error.html")), Codes{HTTP_NOTIFY_SERVER_ERROR});

    // A redirect to itself: followed MAX_REDIRECTS times, then a server error.
    codes = GetAndWait(client, Url("/redirect?loop=1"), &id);
    for (int hop = 0; hop < 20 && LastCode(codes) == HTTP_NOTIFY_REDIRECT; ++hop) {
        size_t seen = codes.size();
        ASSERT_EQ(client.RepeatLastReq(1), 1);
        for (int i = 0; i < 300 && NoticeLog::Codes(id).size() == seen; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        codes = NoticeLog::Codes(id);
    }
    EXPECT_EQ(LastCode(codes), (unsigned)HTTP_NOTIFY_SERVER_ERROR);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), (unsigned)HTTP_NOTIFY_REDIRECT), CHttpClient::MAX_REDIRECTS);
}

// Percent-encoding of a query value (every byte but letters and digits).
std::string QueryValue(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (isalnum(c)) {
            out += (char)c;
        } else {
            char hex[4];
            snprintf(hex, sizeof(hex), "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// A relative Location of each form is asked for as the URL it resolves to, under the same id; one
// that is no http URL ends the request with a server error and nothing more is asked for.
TEST_F(HttpClientTest, RelativeRedirectsReachTheirTargets)
{
    const std::string port = std::to_string(g_service->Port());
    struct Case {
        const char* from;
        std::string location;
        const char* target;
    };
    const Case cases[] = {
        {"/gen/7", "/gen/1000", "/gen/1000"},                    // absolute path
        {"/gen/x", "1000", "/gen/1000"},                         // relative path
        {"/gen/sub/x", "../1000?seed=2", "/gen/1000?seed=2"},    // relative path with a dot segment
        {"/gen/1000", "?seed=3", "/gen/1000?seed=3"},            // query only
        {"/gen/7", "//127.0.0.1:" + port + "/gen/1000?seed=4#top", "/gen/1000?seed=4"},  // network path
    };
    CHttpClient client;
    SetUpClient(client, 1, 20480);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const std::string want = Direct(c.target);
        ServiceLog(*g_service);
        std::string from = Url(std::string(c.from) + "?location=" + QueryValue(c.location));
        ASSERT_EQ(GetFollowingRedirect(client, from, Url(c.target)),
                  (Codes{HTTP_NOTIFY_REDIRECT, HTTP_NOTIFY_COMPLETE}));
        EXPECT_TRUE(ReadAll(client) == want);
        std::vector<ServiceLogEntry> log = ServiceLog(*g_service);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].target, c.target);
    }
    const std::string unusable[] = {"https://127.0.0.1:" + port + "/gen/10", "::garbage::", "http://",
                                    "ftp://127.0.0.1/gen/10", "/gen/1 0", "http://127.0.0.1:99999/gen/10"};
    for (const std::string& location : unusable) {
        SCOPED_TRACE(location);
        ServiceLog(*g_service);
        EXPECT_EQ(GetAndWait(client, Url("/gen/7?location=" + QueryValue(location))), Codes{HTTP_NOTIFY_SERVER_ERROR});
        // The next request is the next thing the service sees: the bad target was not tried.
        EXPECT_EQ(GetAndWait(client, Url("/gen/10")), Codes{HTTP_NOTIFY_COMPLETE});
        std::vector<ServiceLogEntry> log = ServiceLog(*g_service);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].target, "/gen/10");
    }
}

TEST_F(HttpClientTest, RefusalsAndSwitchedOffNetwork)
{
    CHttpClient client;
    SetUpClient(client, 1, 20480);
    // Nothing listens there: every connect fails; the third failure in a row ends the request.
    unsigned short closed = FreeLoopbackPort();
    EXPECT_EQ(GetAndWait(client, "http://127.0.0.1:" + std::to_string(closed) + "/x"), Codes{HTTP_NOTIFY_NET_FAIL});

    // A server that takes each connection and closes it at once: the request is asked for as many
    // times as the retry limit allows, then given up.
    for (int limit : {3, 5}) {
        SCOPED_TRACE(limit);
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(fd, (sockaddr*)&a, sizeof(a)), 0);
        socklen_t len = sizeof(a);
        getsockname(fd, (sockaddr*)&a, &len);
        listen(fd, 8);
        std::atomic<int> accepted(0);
        std::atomic<bool> stop(false);
        std::thread closer([&] {
            while (!stop) {
                pollfd p = {fd, POLLIN, 0};
                if (poll(&p, 1, 20) == 1) {
                    int c = accept(fd, nullptr, nullptr);
                    if (c >= 0) {
                        ++accepted;
                        close(c);
                    }
                }
            }
        });
        CHttpClient retrying;
        SetUpClient(retrying, 1, 20480);
        retrying.SetMaxReadFaildCnt(limit);
        EXPECT_EQ(GetAndWait(retrying, "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/x"),
                  Codes{HTTP_NOTIFY_NET_FAIL});
        stop = true;
        closer.join();
        close(fd);
        EXPECT_EQ(accepted.load(), limit);
    }

    // https is refused at once: nothing goes out in clear.
    uint32_t id = NoticeLog::NextId();
    CVString secure(("https://127.0.0.1:" + std::to_string(g_service->Port()) + "/gen/10").c_str());
    EXPECT_EQ(client.RequestGet(secure, id, 0), 0);
    EXPECT_EQ(NoticeLog::Codes(id), Codes{HTTP_NOTIFY_NET_FAIL});

    CHttpClient::CloseNetSwitch();
    id = NoticeLog::NextId();
    CVString url(Url("/gen/10").c_str());
    EXPECT_EQ(client.RequestGet(url, id, 0), 0);
    EXPECT_EQ(client.RequestPost(url, id), 0);
    EXPECT_FALSE(client.IsBusy(nullptr));  // nothing kept to go out later
    CHttpClient::OpenNetSwitch();
    // A request on the same client once the switch is open again is the only one the service sees.
    ASSERT_TRUE(AwaitSocketCycles(*SocketThreadEnv::Man()));
    EXPECT_EQ(LastCode(GetAndWait(client, Url("/gen/11"))), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_TRUE(NoticeLog::Codes(id).empty());
    std::vector<ServiceLogEntry> log = ServiceLog(*g_service);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, "/gen/11");
}

TEST_F(HttpClientTest, RegisteredBufferAndGzipOutputAreBounded)
{
    struct Case {
        const char* path;
        int capacity;  // 0: the client's own buffer
    } cases[] = {
        {"/gen/600", 500},
        {"/zeros/100000?gzip=1", 4096},       // the compressed body fits, the decoded one does not
        {"/zeros/40000000?gzip=1", 0},        // decodes past the client's cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CHttpClient client;
        SetUpClient(client, 1, 20480);
        client.SetUseGzip(1);
        std::vector<char> buffer(c.capacity > 0 ? (size_t)c.capacity : 1);
        unsigned valid = 0;
        if (c.capacity > 0)
            client.RegsiterBuffer(buffer.data(), &valid, c.capacity);
        Codes codes = GetAndWait(client, Url(c.path));
        EXPECT_TRUE(Has(codes, HTTP_NOTIFY_RECV_ERROR)) << ShowCodes(codes);
        EXPECT_FALSE(Has(codes, HTTP_NOTIFY_COMPLETE)) << ShowCodes(codes);
    }
    // A registered buffer that holds the answer.
    CHttpClient client;
    SetUpClient(client, 1, 20480);
    std::vector<char> buffer(5000);
    unsigned valid = 0;
    client.RegsiterBuffer(buffer.data(), &valid, (int)buffer.size());
    EXPECT_EQ(LastCode(GetAndWait(client, Url("/gen/5000"))), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(valid, 5000u);
    EXPECT_TRUE(std::string(buffer.data(), 5000) == Direct("/gen/5000"));
}

TEST_F(HttpClientTest, EveryFaultEndsInItsNotice)
{
    const std::string body = Direct("/gen/50000");
    struct Case {
        const char* query;
        unsigned int end;
        bool sameBytes;
    } cases[] = {
        {"cut=1000", HTTP_NOTIFY_NET_FAIL, false},        // cut every time: retried, then given up
        {"cutonce=1000", HTTP_NOTIFY_COMPLETE, true},     // cut once: the retry completes
        {"badlen=100", HTTP_NOTIFY_NET_FAIL, false},      // announces more than it sends, then closes
        {"badlen=-100", HTTP_NOTIFY_SERVER_ERROR, false}, // sends more than it announces
        {"badgzip=1", HTTP_NOTIFY_RECV_ERROR, false},
        {"slow=2500", HTTP_NOTIFY_NET_FAIL, false},       // past the receive time-out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        CHttpClient client;
        SetUpClient(client, 1, 20480);
        client.SetUseGzip(1);
        client.SetTimeOut(1000);
        Codes codes = GetAndWait(client, Url(std::string("/gen/50000?") + c.query));
        EXPECT_EQ(LastCode(codes), c.end) << ShowCodes(codes);
        EXPECT_EQ(Has(codes, HTTP_NOTIFY_COMPLETE), c.end == HTTP_NOTIFY_COMPLETE) << ShowCodes(codes);
        if (c.sameBytes) {
            EXPECT_TRUE(ReadAll(client) == body);
        }
    }
}

TEST_F(HttpClientTest, RangedDownloadsFromTheService)
{
    const int block = 20480;
    const std::string whole = Direct("/gen/140001");
    // The relay form: the relay service fetches each range of the URL.
    {
        CHttpClient client;
        SetUpClient(client, 3, block, 1);
        CHttpClient::SetRelayServiceAddress(CVString((g_service->BaseUrl() + "/").c_str()));
        EXPECT_EQ(LastCode(GetAndWait(client, Url("/gen/140001"))), (unsigned)HTTP_NOTIFY_COMPLETE);
        EXPECT_EQ(Md5Hex(ReadAll(client)), Md5Hex(whole));
        std::vector<ServiceLogEntry> log = ServiceLog(*g_service);
        int relayed = 0;
        for (ServiceLogEntry& e : log)
            if (e.path == "/" && e.query["qt"] == "rg" && e.query["url"] == Url("/gen/140001") &&
                e.query["rc"] == "0" && e.headers.count("Range"))
                ++relayed;
        EXPECT_EQ(relayed, 7);  // one a block
    }
    struct Case {
        const char* query;
        Codes tail;  // the last notices
        bool sameBytes;
    } cases[] = {
        {"cutonce=5000", {HTTP_NOTIFY_COMPLETE}, true},  // every block cut once, resumed where it stopped
        {"change=1", {HTTP_NOTIFY_SERVER_ERROR, HTTP_NOTIFY_CONTENT_CHANGED}, false},
        {"badrange=1", {HTTP_NOTIFY_SERVER_ERROR}, false},  // a block that is not the range it asked for
        {"norange=1", {HTTP_NOTIFY_NO_RANGE}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        CHttpClient client;
        SetUpClient(client, 4, block);
        client.SetMaxReadFaildCnt(20);
        uint32_t id = 0;
        Codes codes = GetAndWait(client, Url(std::string("/gen/140001?") + c.query), &id);
        ASSERT_GE(codes.size(), c.tail.size()) << ShowCodes(codes);
        EXPECT_EQ(Codes(codes.end() - (long)c.tail.size(), codes.end()), c.tail) << ShowCodes(codes);
        EXPECT_EQ(Has(codes, HTTP_NOTIFY_COMPLETE), c.sameBytes) << ShowCodes(codes);
        if (c.sameBytes) {
            EXPECT_EQ(client.GetResContentTotalSize(), 140001);
            EXPECT_EQ(Md5Hex(ReadAll(client)), Md5Hex(whole));
        }
        EXPECT_FALSE(client.IsBusy(nullptr));
        ASSERT_TRUE(AwaitSocketCycles(*SocketThreadEnv::Man()));
        EXPECT_EQ(NoticeLog::Codes(id), codes) << "notices after the end: " << ShowCodes(NoticeLog::Codes(id));
    }
    // An error answer to a ranged GET is one plain answer; the valid count never goes negative.
    CHttpClient client;
    SetUpClient(client, 4, block);
    EXPECT_EQ(LastCode(GetAndWait(client, Url("/gen/140001?status=404"))), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(client.GetResStatus(), 404);
    EXPECT_EQ(client.GetValidDataSize(), 9);
    EXPECT_EQ(ReadAll(client), "fault 404");
}

TEST_F(HttpClientTest, RelayGoesWhereTheClientSearchEntryPoints)
{
    // The relay and the table's client-search entry are one address, set from either side.
    CHttpClient::SetRelayServiceAddress(CVString(g_gateway->BaseUrl().c_str()));
    EXPECT_TRUE(U8(GetServiceAddress(SVC_CLIENT_SEARCH)) == g_gateway->BaseUrl());
    ASSERT_EQ(SetServiceAddress(SVC_CLIENT_SEARCH, CVString(g_service->BaseUrl().c_str())), 1);
    EXPECT_TRUE(U8(CHttpClient::GetRelayServiceAddress()) == g_service->BaseUrl());

    const std::string whole = Direct("/gen/50000");
    ServiceLog(*g_service);
    ServiceLog(*g_gateway);
    {
        CHttpClient client;
        SetUpClient(client, 3, 20480, 1);
        EXPECT_EQ(LastCode(GetAndWait(client, Url("/gen/50000"))), (unsigned)HTTP_NOTIFY_COMPLETE);
        EXPECT_TRUE(ReadAll(client) == whole);
    }
    int relayed = 0;
    for (ServiceLogEntry& e : ServiceLog(*g_service))
        if (e.path == "/" && e.query["qt"] == "rg" && e.query["url"] == Url("/gen/50000"))
            ++relayed;
    EXPECT_EQ(relayed, 3);  // one a block, all to the overriding address
    EXPECT_TRUE(ServiceLog(*g_gateway).empty());
    ResetServiceAddresses();
}

TEST_F(HttpClientTest, ThroughAGateway)
{
    CVString gateway(("127.0.0.1:" + std::to_string(g_gateway->Port())).c_str());
    SocketThreadEnv::Man()->SetProxyName(gateway);
    ServiceLog(*g_gateway);
    const std::string body = Direct("/gen/30000");
    const std::string origin = "127.0.0.1:" + std::to_string(g_service->Port());

    CHttpClient client;
    SetUpClient(client, 1, 20480);
    EXPECT_EQ(LastCode(GetAndWait(client, Url("/gen/30000"))), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_TRUE(ReadAll(client) == body);
    std::vector<ServiceLogEntry> log = ServiceLog(*g_gateway);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].headers["X-Online-Host"], origin);
    EXPECT_EQ(log[0].proxiedTo, origin);

    // The gateway drops the gzip coding: gzip is switched off for good and the request repeated.
    client.SetUseGzip(1);
    EXPECT_EQ(LastCode(GetAndWait(client, Url("/gen/30000?gzip=1&proxygunzip=1"))), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_TRUE(ReadAll(client) == body);
    log = ServiceLog(*g_gateway);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].headers.count("Accept-Encoding"), 1u);
    EXPECT_EQ(log[1].headers.count("Accept-Encoding"), 0u);

    // The gateway's own page with a forward link: a redirect to the same URL.
    uint32_t id = 0;
    EXPECT_EQ(GetAndWait(client, Url("/gen/30000?wmlonce=1"), &id), Codes{HTTP_NOTIFY_REDIRECT});
    ASSERT_EQ(client.RepeatLastReq(1), 1);
    ASSERT_TRUE(NoticeLog::WaitEnd(client, id, 30000, 1));
    EXPECT_EQ(LastCode(NoticeLog::Codes(id)), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_TRUE(ReadAll(client) == body);

    CVString none;
    SocketThreadEnv::Man()->SetProxyName(none);
}

TEST_F(HttpClientTest, ReadingWhileARangedDownloadRuns)
{
    const std::string whole = Direct("/gen/400000");
    CHttpClient client;
    SetUpClient(client, 4, 20480);
    uint32_t id = NoticeLog::NextId();
    CVString url(Url("/gen/400000").c_str());
    ASSERT_EQ(client.RequestGet(url, id, 0), 1);
    std::string got;
    unsigned char chunk[7000];
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        int n = client.ReadData(chunk, sizeof(chunk));
        ASSERT_GE(n, 0);
        got.append((const char*)chunk, (size_t)n);
        Codes codes = NoticeLog::Codes(id);
        if (Has(codes, HTTP_NOTIFY_COMPLETE) && client.GetValidDataSize() == 0)
            break;
        ASSERT_FALSE(Has(codes, HTTP_NOTIFY_NET_FAIL) || Has(codes, HTTP_NOTIFY_SERVER_ERROR)) << ShowCodes(codes);
        ASSERT_LT(std::chrono::steady_clock::now(), end);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(got.size(), whole.size());
    EXPECT_EQ(Md5Hex(got), Md5Hex(whole));
}

TEST_F(HttpClientTest, CancelAndShutDownWhileTransfersRun)
{
    // Cancel: nothing more is reported, and the client serves the next request.
    CHttpClient client;
    SetUpClient(client, 4, 20480);
    client.SetNeedReceicedMSG(1);
    uint32_t id = NoticeLog::NextId();
    CVString url(Url("/gen/3000000").c_str());
    ASSERT_EQ(client.RequestGet(url, id, 0), 1);
    for (int i = 0; i < 6000 && client.GetValidDataSize() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    client.CancelRequest(nullptr);
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         client.IsBusy(nullptr) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(client.IsBusy(nullptr));
    // Nothing more comes for the cancelled request once the socket thread's cycle under way at the
    // cancel has sent what it collected before it (notices are sent after the locks the cancel
    // takes): not in the next cycles, nor while the client serves its next request.
    ASSERT_TRUE(AwaitSocketCycles(*SocketThreadEnv::Man()));
    size_t seen = NoticeLog::Codes(id).size();
    ASSERT_TRUE(AwaitSocketCycles(*SocketThreadEnv::Man()));
    EXPECT_EQ(NoticeLog::Codes(id).size(), seen);
    EXPECT_EQ(LastCode(GetAndWait(client, Url("/gen/30000"))), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_TRUE(ReadAll(client) == Direct("/gen/30000"));
    EXPECT_EQ(NoticeLog::Codes(id).size(), seen);
    EXPECT_FALSE(Has(NoticeLog::Codes(id), HTTP_NOTIFY_COMPLETE));

    // Shut-down: clients are re-initialised and destroyed in the middle of transfers while
    // another thread reads, and a neighbour's transfer is not disturbed.
    CHttpClient neighbour;
    SetUpClient(neighbour, 2, 65536);
    uint32_t nid = NoticeLog::NextId();
    CVString nurl(Url("/gen/700000").c_str());
    ASSERT_EQ(neighbour.RequestGet(nurl, nid, 0), 1);
    for (int round = 0; round < 6; ++round) {
        auto doomed = std::make_unique<CHttpClient>();
        SetUpClient(*doomed, round % 2 ? 3 : 1, 20480);
        uint32_t did = NoticeLog::NextId();
        CVString durl(Url("/gen/2000000").c_str());
        ASSERT_EQ(doomed->RequestGet(durl, did, 0), 1);
        std::atomic<bool> stop(false);
        std::thread reader([&] {
            unsigned char buf[4096];
            while (!stop)
                doomed->ReadData(buf, sizeof(buf));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 100 * round));
        if (round == 2)
            doomed->Init(2, 20480, 0);  // re-initialised mid-transfer
        stop = true;
        reader.join();
        doomed.reset();
    }
    ASSERT_TRUE(NoticeLog::WaitEnd(neighbour, nid, 60000));
    EXPECT_EQ(LastCode(NoticeLog::Codes(nid)), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(Md5Hex(ReadAll(neighbour)), Md5Hex(Direct("/gen/700000")));
}

}  // namespace
