// How the socket thread shares itself, against nginx on a loopback port: other threads' list calls
// get the manager's lock within a few cycles while a download keeps the thread busy, and kept
// connections that sit idle cost the thread next to no processor time.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CHttpClient.h"
#include "CVSocket.h"
#include "CVSocketMan.h"
#include "HttpClientPeer.h"

namespace {

NginxPeer* g_nginx = nullptr;
TempDir* g_root = nullptr;
bool g_started = false;
const size_t kBigBytes = 32u << 20;

class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        SocketThreadEnv::Up();
        g_root = new TempDir;
        WriteFile(g_root->Path() + "/big.bin", PatternBytes(kBigBytes, 3));
        WriteFile(g_root->Path() + "/small.bin", PatternBytes(1000, 1));
        g_nginx = new NginxPeer;
        g_started = g_nginx->Start(g_root->Path(), FreeLoopbackPort());  // no echo service here
    }
    void TearDown() override
    {
        SocketThreadEnv::Down();
        delete g_nginx;
        delete g_root;
    }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

class SocketThreadPaceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(g_started) << "nginx did not start"; }
};

// The kernel's thread id of the socket thread, learnt from a task callback (which runs there).
std::atomic<long> g_threadId{0};
int RecordThread(void*)
{
    g_threadId = syscall(SYS_gettid);
    return 0;
}

long SocketThreadId()
{
    CVSocket probe;
    probe.SetHttpTaskProcCB(&probe, &RecordThread);
    g_threadId = 0;
    EXPECT_EQ(SocketThreadEnv::Man()->AddSocket(&probe), 1);
    for (int i = 0; i < 6000 && g_threadId == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SocketThreadEnv::Man()->RemoveSocket(&probe);
    return g_threadId;
}

// User plus system time of one thread of this process, in clock ticks; -1 when unreadable.
long long ThreadTicks(long tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t name = text.rfind(')');  // the thread's name may hold spaces and parentheses
    if (name == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(name + 2));
    std::string f;
    long long utime = -1, stime = -1;
    // Fields from the state on: state is field 3, utime 14, stime 15.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14)
            utime = std::stoll(f);
        if (i == 15)
            stime = std::stoll(f);
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}

TEST_F(SocketThreadPaceTest, ListCallsGetTheLockWithinAFewCyclesDuringADownload)
{
    CVSocketMan* man = SocketThreadEnv::Man();
    CHttpClient client;
    SetUpClient(client, 1, 20480);
    uint32_t id = NoticeLog::NextId();
    CVString url((g_nginx->BaseUrl() + "/big.bin").c_str());
    std::atomic<bool> done{false};
    std::atomic<int> calls[4] = {};
    man->TakeMostCyclesWaited();
    man->TakeHandOversCut();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            CVSocket own;
            while (!done) {
                EXPECT_EQ(man->AddSocket(&own), 1);
                EXPECT_GE(man->GetSocketCount(), 2);
                EXPECT_EQ(man->RemoveSocket(&own), 1);
                ++calls[t];
            }
        });
    }
    ASSERT_EQ(client.RequestGet(url, id, 0), 1);
    bool ended = NoticeLog::WaitEnd(client, id, 120000);
    done = true;
    for (std::thread& t : threads)
        t.join();
    ASSERT_TRUE(ended);
    ASSERT_EQ(NoticeLog::Codes(id).back(), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(Md5Hex(ReadAll(client)), Md5Hex(PatternBytes(kBigBytes, 3)));
    for (int t = 0; t < 4; ++t)
        EXPECT_GT(calls[t].load(), 0) << "thread " << t;
    // A thread waiting for the lock is let in when the cycle it arrived in ends; one that came
    // just after the hand-over waits for one more. A hand-over that reached its time limit
    // before a thread in line got to run (a loaded machine, a sanitizer) may cost one more each.
    const uint32_t cut = man->TakeHandOversCut();
    EXPECT_LE(man->TakeMostCyclesWaited(), 3u + cut) << cut << " hand-overs cut at their time limit";
}

TEST_F(SocketThreadPaceTest, IdleKeptConnectionsCostTheThreadAlmostNothing)
{
    long tid = SocketThreadId();
    ASSERT_GT(tid, 0);
    CHttpClient clients[4];
    std::vector<int> handles;
    for (CHttpClient& c : clients) {
        SetUpClient(c, 1, 20480);
        c.SetKeepAlive(1);
        ASSERT_EQ(GetAndWait(c, g_nginx->BaseUrl() + "/small.bin").back(), (unsigned)HTTP_NOTIFY_COMPLETE);
        handles.push_back(c.GetConnection(0)->GetSocket().GetSocketHandle());
    }
    long long ticks0 = ThreadTicks(tid);
    auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    long long ticks1 = ThreadTicks(tid);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    ASSERT_GE(ticks0, 0);
    ASSERT_GE(ticks1, ticks0);
    // The connections were kept all along: the thread watched four open descriptors.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(clients[i].GetConnection(0)->GetSocket().GetSocketState(), eSocketKeepAlive);
        EXPECT_EQ(clients[i].GetConnection(0)->GetSocket().GetSocketHandle(), handles[i]);
    }
    double cpu = (double)(ticks1 - ticks0) / (double)sysconf(_SC_CLK_TCK);
    EXPECT_LT(cpu, 0.01 * wall) << cpu << " s of processor time in " << wall << " s";
}

}  // namespace
