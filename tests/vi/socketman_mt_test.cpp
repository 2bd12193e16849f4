// The socket thread against real loopback servers: connect, send, receive, time-outs, reuse of a kept
// connection, silent close of a dead kept connection, no SIGPIPE, descriptors beyond select's
// limit, and other threads adding and removing sockets while the thread cycles.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CDNSCache.h"
#include "CVMainGlobalMan.h"
#include "CVSocket.h"
#include "CVSocketMan.h"
#include "LoopbackServer.h"
#include "ProcessCounts.h"
#include "SocketCycles.h"

namespace {

using Clock = std::chrono::steady_clock;

CVSocketMan* g_man = nullptr;
CDNSCache* g_cache = nullptr;

class SocketEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        signal(SIGPIPE, SIG_DFL);  // a send that raised SIGPIPE would end the test run
        ASSERT_EQ(InitGlobalData(), 1);
        g_cache = new CDNSCache;
        GetGlobalMan()->m_pDNSCache = g_cache;
        g_man = new CVSocketMan;
        GetGlobalMan()->m_pSocketMan = g_man;
        ASSERT_EQ(g_man->SetSocketMax(48), 1);
        ASSERT_EQ(g_man->InitSocketMan(), 1);
    }
    void TearDown() override
    {
        g_man->UnInitSocketMan();
        g_man->StopThreadForTest();
        delete g_man;
        GetGlobalMan()->m_pSocketMan = nullptr;
        GetGlobalMan()->m_pDNSCache = nullptr;
        delete g_cache;
        UnInitGlobalData();
    }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SocketEnv);

// One socket with its owner: records every reported state and lets a test react to it on the
// socket thread (as the HTTP connection does).
struct Probe {
    CVSocket sock;
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> events;
    std::vector<Clock::time_point> times;
    std::string got;
    std::function<void(Probe&, int)> react;  // called on the socket thread, without m held
    std::function<void(Probe&)> task;        // the task callback
    int tasks = 0;

    Probe()
    {
        sock.SetHttpTaskProcCB(this, &Probe::OnTask);
        EXPECT_EQ(g_man->AddSocket(&sock), 1);
    }
    ~Probe() { g_man->RemoveSocket(&sock); }

    static int OnEvent(void* owner, int state)
    {
        Probe* p = (Probe*)owner;
        {
            std::lock_guard<std::mutex> g(p->m);
            p->events.push_back(state);
            p->times.push_back(Clock::now());
        }
        if (p->react)
            p->react(*p, state);
        p->cv.notify_all();
        return 0;
    }
    static int OnTask(void* owner)
    {
        Probe* p = (Probe*)owner;
        std::function<void(Probe&)> t;
        {
            std::lock_guard<std::mutex> g(p->m);
            ++p->tasks;
            t = p->task;
        }
        if (t)
            t(*p);
        return 0;
    }

    void Start(const char* host, unsigned short port)
    {
        sock.Close();
        sock.Create(VSOCK_STREAM, this, &Probe::OnEvent);
        CVString h(host);
        ASSERT_EQ(sock.Connect(h, port), 0);
    }
    // Waits until the n-th reported state (counting from 0) exists; returns it or -1.
    int WaitEvent(size_t n, int ms = 5000)
    {
        std::unique_lock<std::mutex> g(m);
        cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return events.size() > n; });
        return events.size() > n ? events[n] : -1;
    }
    bool WaitGot(const std::string& text, int ms = 5000)
    {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return got == text; });
    }
    std::vector<int> Events()
    {
        std::lock_guard<std::mutex> g(m);
        return events;
    }
};

bool WaitUntil(const std::function<bool()>& pred, int ms = 5000)
{
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (pred())
            return true;
        usleep(5000);
    }
    return pred();
}

// The exchange an HTTP connection makes: on connect send the request, on sent arm the receive,
// on data read it; a complete answer leaves the connection kept for reuse.
void PingPong(Probe& p, int state, const char* request = "ping", size_t answerSize = 4)
{
    if (state == eSocketConnected) {
        p.sock.Send(request, (int)strlen(request));
    } else if (state == eSocketSent) {
        EXPECT_EQ(p.sock.Recv(nullptr, 0), -1);
        char dummy[1];
        EXPECT_EQ(p.sock.Recv(dummy, 1), -2);  // armed
        EXPECT_EQ(p.sock.GetSocketState(), eSocketRecvWaiting);
    } else if (state == eSocketDataReady) {
        char buf[256];
        int n = p.sock.Recv(buf, sizeof(buf));
        if (n > 0) {
            std::lock_guard<std::mutex> g(p.m);
            p.got.append(buf, (size_t)n);
            if (p.got.size() >= answerSize)
                p.sock.SetSocketState(eSocketKeepAlive);
        }
    }
}

// The probe's first exchange with a server answering "pong", which leaves the connection kept.
void ExchangeOnce(Probe& p, LoopbackServer& server)
{
    p.react = [](Probe& q, int s) { PingPong(q, s); };
    p.Start("127.0.0.1", server.Port());
    ASSERT_TRUE(p.WaitGot("pong"));
}

TEST(SocketMan, ConnectSendReceiveAndReuseOfAKeptConnection)
{
    LoopbackServer a(LoopbackServer::Reply, "pong");
    LoopbackServer b(LoopbackServer::Reply, "PONG");
    Probe p;
    ASSERT_NO_FATAL_FAILURE(ExchangeOnce(p, a));
    EXPECT_EQ((std::vector<int>{eSocketConnected, eSocketSent, eSocketDataReady}), p.Events());
    int fd = p.sock.GetSocketHandle();
    EXPECT_GE(fd, 0);
    EXPECT_EQ(p.sock.GetSocketState(), eSocketKeepAlive);

    // The same target again, queued from the task callback as the HTTP layer does: the kept
    // connection is taken up (reported 5 again) without a new accept.
    {
        std::lock_guard<std::mutex> g(p.m);
        p.got.clear();
        p.task = [&](Probe& q) {
            {
                std::lock_guard<std::mutex> g2(q.m);
                q.task = nullptr;
            }
            q.Start("127.0.0.1", a.Port());
        };
    }
    ASSERT_TRUE(p.WaitGot("pong"));
    EXPECT_EQ(p.Events().size(), 6u);
    EXPECT_EQ(p.Events()[3], eSocketConnected);
    EXPECT_EQ(p.sock.GetSocketHandle(), fd);
    EXPECT_EQ(a.Accepts(), 1);
    EXPECT_TRUE(WaitUntil([&] { return a.Received() == "pingping"; }));

    // Another port: the kept connection is closed and a new one made.
    {
        std::lock_guard<std::mutex> g(p.m);
        p.got.clear();
    }
    p.Start("127.0.0.1", b.Port());
    ASSERT_TRUE(p.WaitGot("PONG"));
    EXPECT_EQ(a.Accepts(), 1);
    EXPECT_EQ(b.Accepts(), 1);
    EXPECT_EQ(b.Received(), "ping");
}

// Close, create and connect are commands that the thread may serve apart: a kept connection
// asked for another target, one command a cycle, still connects to that target (the kept
// descriptor used to be taken, so the request went to the kept peer).
TEST(SocketMan, AKeptConnectionAskedForAnotherTargetCommandByCommandConnectsThere)
{
    LoopbackServer a(LoopbackServer::Reply, "pong");
    LoopbackServer b(LoopbackServer::Reply, "PONG");
    Probe p;
    ASSERT_NO_FATAL_FAILURE(ExchangeOnce(p, a));
    ASSERT_EQ(p.sock.GetSocketState(), eSocketKeepAlive);
    const unsigned short other = b.Port();
    int step = 0;
    {
        std::lock_guard<std::mutex> g(p.m);
        p.got.clear();
        // Each task callback runs before the thread serves this socket's commands in that cycle.
        p.task = [&step, other](Probe& q) {
            if (step == 0) {
                q.sock.Close();
            } else if (step == 1) {
                q.sock.Create(VSOCK_STREAM, &q, &Probe::OnEvent);
            } else if (step == 2) {
                CVString h("127.0.0.1");
                EXPECT_EQ(q.sock.Connect(h, other), 0);
                std::lock_guard<std::mutex> g2(q.m);
                q.task = nullptr;
            }
            ++step;
        };
    }
    ASSERT_TRUE(p.WaitGot("PONG")) << "events " << ::testing::PrintToString(p.Events());
    EXPECT_EQ(a.Accepts(), 1);
    EXPECT_EQ(b.Accepts(), 1);
    EXPECT_EQ(b.Received(), "ping");
}

TEST(SocketMan, ConnectFailuresReportTen)
{
    RefusingPort refused;
    Probe p;
    p.Start("127.0.0.1", refused.Port());
    EXPECT_EQ(p.WaitEvent(0), eSocketConnectFail);

    // Connect before create (queued together in one task callback): no descriptor to connect.
    Probe r;
    std::unique_lock<std::mutex> hold(r.m);
    r.task = [&](Probe& q) {
        {
            std::lock_guard<std::mutex> g(q.m);
            q.task = nullptr;
        }
        CVString host("127.0.0.1");
        EXPECT_EQ(q.sock.Connect(host, refused.Port()), 0);
        q.sock.Create(VSOCK_STREAM, &q, &Probe::OnEvent);
    };
    hold.unlock();
    EXPECT_EQ(r.WaitEvent(0), eSocketConnectFail);
    EXPECT_LT(r.sock.GetSocketHandle(), 0);  // the failed connect dropped the create after it
}

TEST(SocketMan, AnOverLongHostIsRefusedNotCut)
{
    Probe p;
    std::string name(CVSocket::HOST_MAX + 1, 'a');
    CVString host(name.c_str());
    p.sock.Create(VSOCK_STREAM, &p, &Probe::OnEvent);
    EXPECT_EQ(p.sock.Connect(host, 80), -1);
    EXPECT_EQ(p.sock.GetSocketState(), eSocketIdle);
    ASSERT_TRUE(AwaitSocketCycles(*g_man));
    EXPECT_TRUE(p.Events().empty());  // nothing was queued, nothing resolved
}

TEST(SocketMan, ASilentServerGivesReceiveFailureAfterTheTimeOut)
{
    LoopbackServer silent(LoopbackServer::Silent);
    Probe p;
    p.sock.SetTimeOut(1000);
    p.react = [](Probe& q, int s) { PingPong(q, s); };
    p.Start("127.0.0.1", silent.Port());
    ASSERT_EQ(p.WaitEvent(2, 6000), eSocketRecvFail);
    EXPECT_EQ((std::vector<int>{eSocketConnected, eSocketSent, eSocketRecvFail}), p.Events());
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(p.times[2] - p.times[1]).count();
    EXPECT_GE(waited, 950);
    EXPECT_LT(waited, 4000);  // generous: the sanitizer builds run many suites at once
    EXPECT_EQ(silent.Received(), "ping");
}

TEST(SocketMan, AConnectThatNeverCompletesFailsAfterHalfTheTimeOut)
{
    // A listener whose accept queue is full drops further connection attempts, so a connect to it
    // stays in progress.
    int lst = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(lst, (sockaddr*)&a, sizeof(a)), 0);
    ASSERT_EQ(listen(lst, 0), 0);
    socklen_t len = sizeof(a);
    getsockname(lst, (sockaddr*)&a, &len);
    std::vector<int> fillers;
    bool stuck = false;
    for (int i = 0; i < 8 && !stuck; ++i) {
        int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        fillers.push_back(f);
        connect(f, (sockaddr*)&a, sizeof(a));
        pollfd pf{f, POLLOUT, 0};
        stuck = poll(&pf, 1, 300) == 0;
    }
    ASSERT_TRUE(stuck) << "could not fill the accept queue";

    Probe p;
    p.sock.SetTimeOut(2000);
    auto start = Clock::now();
    p.Start("127.0.0.1", ntohs(a.sin_port));
    EXPECT_EQ(p.WaitEvent(0, 6000), eSocketConnectFail);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(p.times[0] - start).count();
    // Time-outs are looked at after each wait, which lasts up to 3 s when nothing is ready.
    EXPECT_GE(waited, 1000);
    EXPECT_LT(waited, 1000 + CVSocketMan::WAIT_LIMIT_MS + 500);
    for (int f : fillers)
        close(f);
    close(lst);
}

TEST(SocketMan, AKeptConnectionClosedByThePeerIsClosedSilently)
{
    LoopbackServer a(LoopbackServer::Reply, "pong");
    Probe p;
    p.react = [](Probe& q, int s) { PingPong(q, s); };
    p.Start("127.0.0.1", a.Port());
    ASSERT_TRUE(p.WaitGot("pong"));
    ASSERT_EQ(p.sock.GetSocketState(), eSocketKeepAlive);
    size_t before = p.Events().size();
    a.DropConnections();
    // The thread forgets the descriptor and then sets the state: wait for both.
    EXPECT_TRUE(WaitUntil([&] {
        return p.sock.GetSocketHandle() < 0 && p.sock.GetSocketState() == eSocketIdle;
    })) << "handle " << p.sock.GetSocketHandle() << ", state " << p.sock.GetSocketState();
    EXPECT_EQ(p.Events().size(), before);

    // A close command on a kept connection leaves it open and only clears the closing flag.
    {
        std::lock_guard<std::mutex> g(p.m);
        p.got.clear();
    }
    p.Start("127.0.0.1", a.Port());
    ASSERT_TRUE(p.WaitGot("pong"));
    int fd = p.sock.GetSocketHandle();
    // Closed from the task callback, so the flag is seen before the thread serves the command.
    int closingBeforeServed = -1;
    {
        std::lock_guard<std::mutex> g(p.m);
        p.task = [&](Probe& q) {
            q.sock.Close();
            std::lock_guard<std::mutex> g2(q.m);
            closingBeforeServed = q.sock.IsClosing();
            q.task = nullptr;
        };
    }
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> g(p.m);
        return closingBeforeServed >= 0;
    }));
    EXPECT_EQ(closingBeforeServed, 1);
    EXPECT_TRUE(WaitUntil([&] { return p.sock.IsClosing() == 0; }));
    EXPECT_EQ(p.sock.GetSocketHandle(), fd);
    EXPECT_EQ(p.sock.GetSocketState(), eSocketKeepAlive);
}

TEST(SocketMan, SendingToAPeerThatWentAwayRaisesNoSignal)
{
    LoopbackServer closing(LoopbackServer::CloseOnAccept);
    Probe p;
    p.Start("127.0.0.1", closing.Port());
    ASSERT_EQ(p.WaitEvent(0), eSocketConnected);
    ASSERT_TRUE(WaitUntil([&] { return closing.Accepts() == 1; }));
    int result = 0, err = 0;
    std::string block(4096, 'x');
    for (int i = 0; i < 100 && result >= 0; ++i) {
        p.sock.SetSocketState(eSocketConnected);
        errno = 0;
        result = p.sock.Send(block.data(), (int)block.size());
        err = errno;
        usleep(10000);
    }
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(err == EPIPE || err == ECONNRESET) << err;
}

TEST(SocketMan, WouldBlockOnReceiveKeepsTheConnection)
{
    LoopbackServer silent(LoopbackServer::Silent);
    Probe p;
    std::mutex m;
    int result = 0, stateAfter = 0;
    p.react = [&](Probe& q, int s) {
        if (s != eSocketConnected)
            return;
        // Told data was ready while none is: the receive would block.
        q.sock.SetSocketState(eSocketDataReady);
        char buf[16];
        std::lock_guard<std::mutex> g(m);
        result = q.sock.Recv(buf, sizeof(buf));
        stateAfter = q.sock.GetSocketState();
    };
    p.Start("127.0.0.1", silent.Port());
    ASSERT_EQ(p.WaitEvent(0), eSocketConnected);
    std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(result, -2);
    EXPECT_EQ(stateAfter, eSocketRecvWaiting);
    EXPECT_GE(p.sock.GetSocketHandle(), 0);
}

TEST(SocketMan, TheHostCacheKeysOnHostAndPort)
{
    LoopbackServer a(LoopbackServer::Reply, "pong");
    LoopbackServer b(LoopbackServer::Reply, "PONG");
    int before = g_cache->GetCount();
    Probe p, q;
    p.react = [](Probe& x, int s) { PingPong(x, s); };
    q.react = [](Probe& x, int s) { PingPong(x, s); };
    p.Start("localhost", a.Port());
    ASSERT_TRUE(p.WaitGot("pong"));
    q.Start("localhost", b.Port());
    ASSERT_TRUE(q.WaitGot("PONG"));
    EXPECT_EQ(a.Accepts(), 1);
    EXPECT_EQ(b.Accepts(), 1);
    EXPECT_EQ(g_cache->GetCount(), before + 2);

    CVString host("localhost");
    unsigned address = 0, port = htons(a.Port());
    ASSERT_EQ(g_cache->GetHostByName(host, address, port), 1);
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(port, htons(a.Port()));
    port = htons(b.Port());
    ASSERT_EQ(g_cache->GetHostByName(host, address, port), 1);
    EXPECT_EQ(port, htons(b.Port()));
}

TEST(SocketMan, HostCacheTable)
{
    CDNSCache cache;
    struct Case {
        const char* host;
        unsigned short port;
        unsigned address;
    };
    const Case added[] = {{"a.example", 80, 0x01020304}, {"a.example", 8080, 0x05060708},
                          {"a.example:8", 0, 0x090a0b0c}, {"b", 80, 0x0d0e0f10}};
    for (const Case& c : added) {
        CVString h(c.host);
        EXPECT_EQ(cache.AddHostAndName(h, c.address, htons(c.port)), 1);
    }
    EXPECT_EQ(cache.GetCount(), 4);
    for (const Case& c : added) {
        CVString h(c.host);
        unsigned address = 0, port = htons(c.port);
        ASSERT_EQ(cache.GetHostByName(h, address, port), 1) << c.host << ":" << c.port;
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(port, htons(c.port));
    }
    const Case missing[] = {{"a.example", 81, 0}, {"A.example", 80, 0}, {"b", 8080, 0}, {"", 80, 0}};
    for (const Case& c : missing) {
        CVString h(c.host);
        unsigned address = 7, port = htons(c.port);
        EXPECT_EQ(cache.GetHostByName(h, address, port), 0) << c.host << ":" << c.port;
        EXPECT_EQ(address, 7u);
    }
    // Replacing keeps one entry.
    CVString h("b");
    cache.AddHostAndName(h, 0x11111111, htons(80));
    unsigned address = 0, port = htons(80);
    ASSERT_EQ(cache.GetHostByName(h, address, port), 1);
    EXPECT_EQ(address, 0x11111111u);
    EXPECT_EQ(cache.GetCount(), 4);
}

TEST(SocketMan, ListCapacity)
{
    CVSocketMan man;  // never started
    std::vector<std::unique_ptr<CVSocket>> socks;
    ASSERT_EQ(man.SetSocketMax(48), 1);
    EXPECT_EQ(man.AddSocket(nullptr), 0);
    for (int i = 0; i < 49; ++i) {
        socks.emplace_back(new CVSocket);
        EXPECT_EQ(man.AddSocket(socks.back().get()), i < 48 ? 1 : 0) << i;
    }
    EXPECT_EQ(man.GetSocketCount(), 48);
    EXPECT_EQ(man.RemoveSocket(socks[48].get()), 0);
    EXPECT_EQ(man.RemoveSocket(socks[10].get()), 1);
    EXPECT_EQ(man.RemoveSocket(socks[10].get()), 0);
    EXPECT_EQ(man.GetSocketCount(), 47);
    EXPECT_EQ(man.AddSocket(socks[48].get()), 1);
    EXPECT_EQ(man.RemoveAllSocket(), 1);
    EXPECT_EQ(man.GetSocketCount(), 0);
    EXPECT_EQ(man.SetSocketMax(0), 0);
    EXPECT_EQ(man.AddSocket(socks[0].get()), 0);
    EXPECT_EQ(man.GetConnectStatus(), 2);
    CVString proxy("10.0.0.172:80");
    man.SetProxyName(proxy);
    EXPECT_EQ(man.GetProxyName().Compare("10.0.0.172:80"), 0);
}

// The proxy is set from Java's thread while the socket thread copies it for each connection: a
// reader sees one whole text or the other, never one being freed.
TEST(SocketMan, ProxySetWhileConnectionsReadIt)
{
    CVSocketMan man;
    CVString a("10.0.0.172:80"), b("");
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            CVString p = man.GetProxyName();
            EXPECT_TRUE(p.GetLength() == 0 || p.Compare("10.0.0.172:80") == 0);
        }
    });
    for (int i = 0; i < 200000; ++i)
        man.SetProxyName(i % 2 ? a : b);
    stop = true;
    reader.join();
}

TEST(SocketMan, DescriptorsBeyondTheSelectLimitAreServed)
{
    rlimit lim;
    getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_max < (rlim_t)FD_SETSIZE + 64)
        GTEST_SKIP() << "descriptor limit too low";
    rlimit raised = lim;
    raised.rlim_cur = FD_SETSIZE + 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    LoopbackServer a(LoopbackServer::Reply, "pong");
    std::vector<int> fillers;
    for (;;) {
        int f = dup(0);
        if (f < 0)
            break;
        fillers.push_back(f);
        if (f >= FD_SETSIZE + 8)
            break;
    }
    {
        Probe p;
        p.react = [](Probe& q, int s) { PingPong(q, s); };
        p.Start("127.0.0.1", a.Port());
        EXPECT_TRUE(p.WaitGot("pong"));
        EXPECT_GE(p.sock.GetSocketHandle(), FD_SETSIZE);
    }
    for (int f : fillers)
        close(f);
    setrlimit(RLIMIT_NOFILE, &lim);
}

TEST(SocketMan, DescriptorsReturnToWhereTheyStarted)
{
    LoopbackServer a(LoopbackServer::Reply, "pong");
    RefusingPort refused;
    int start = OpenDescriptorCount();
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<Probe>> probes;
        for (int i = 0; i < 4; ++i) {
            probes.emplace_back(new Probe);
            Probe& p = *probes.back();
            p.react = [](Probe& q, int s) { PingPong(q, s); };
            p.Start("127.0.0.1", i == 3 ? refused.Port() : a.Port());
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(probes[i]->WaitGot("pong"));
        EXPECT_EQ(probes[3]->WaitEvent(0), eSocketConnectFail);
        for (auto& p : probes) {
            p->sock.SetSocketState(eSocketIdle);  // not kept: close really closes
            p->sock.Close();
        }
        for (auto& p : probes)
            EXPECT_TRUE(WaitUntil([&] { return p->sock.GetSocketHandle() < 0; }));
    }
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptorCount() == start; }));
    EXPECT_EQ(OpenDescriptorCount(), start);
}

TEST(SocketMan, ASocketDestroyedByAnotherSocketsCallbackIsNotTouchedAgain)
{
    // Both connects are queued in one cycle, so both sockets go to the same wait; the first one's
    // connected callback removes and destroys the second, as an owner shutting a client down does.
    LoopbackServer a(LoopbackServer::Silent);
    Probe* first = new Probe;
    Probe* second = new Probe;
    std::atomic<bool> destroyed{false};
    first->react = [&](Probe&, int s) {
        if (s == eSocketConnected && second) {
            delete second;
            second = nullptr;
            destroyed = true;
        }
    };
    {
        std::lock_guard<std::mutex> g(first->m);
        first->task = [&](Probe& q) {
            {
                std::lock_guard<std::mutex> g2(q.m);
                q.task = nullptr;
            }
            q.Start("127.0.0.1", a.Port());
            second->Start("127.0.0.1", a.Port());
        };
    }
    EXPECT_TRUE(WaitUntil([&] { return destroyed.load(); }));
    EXPECT_EQ(first->WaitEvent(0), eSocketConnected);
    EXPECT_EQ(g_man->GetSocketCount(), 1);
    delete first;
}

TEST(SocketMan, OtherThreadsAddAndRemoveSocketsWhileTheThreadCycles)
{
    LoopbackServer a(LoopbackServer::Reply, "pong");
    int start = OpenDescriptorCount();
    std::atomic<int> completed{0};
    auto worker = [&](int seed) {
        for (int i = 0; i < 12; ++i) {
            std::unique_ptr<Probe> p(new Probe);
            p->react = [](Probe& q, int s) { PingPong(q, s); };
            p->Start("127.0.0.1", a.Port());
            if ((i + seed) % 3 == 0) {
                if (p->WaitGot("pong"))
                    ++completed;
            } else {
                usleep(1000 * ((i * 7 + seed) % 40));
            }
            p->sock.Close();
            // The destructor removes the socket (waiting for the cycle), then closes its descriptor.
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(worker, t);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(completed.load(), 16);
    EXPECT_EQ(g_man->GetSocketCount(), 0);
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptorCount() == start; }));
    EXPECT_EQ(OpenDescriptorCount(), start);
}

}  // namespace
