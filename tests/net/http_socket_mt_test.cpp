// One HTTP connection on the socket thread against a scripted loopback server that answers each
// request with given bytes: the states it reports, requests around the send block size, ranges
// answered without a range, the end of bodies without a length, early closes, and keep-alive.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CHttpSocket.h"
#include "HttpClientPeer.h"
#include "SocketCycles.h"

namespace {

// Runs requests through one connection at a time against a small server thread and checks the
// order and end of the states reported. A test starts a ScriptedServer, points a request at its
// port and hands the request to a Probe; the probe's callback cancels the connection at an end
// state, records states under a mutex and wakes the waiting test. The environment brings the
// shared socket thread up before the first test and takes it down after the last. Server and probe
// are local variables in that order, so the probe is destroyed first and the server outlives its
// client.
class Env : public ::testing::Environment {
public:
    void SetUp() override { SocketThreadEnv::Up(); }
    void TearDown() override { SocketThreadEnv::Down(); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

// Answers every request it reads with `answer`, then closes the connection when `closeAfter`.
class ScriptedServer {
public:
    ScriptedServer(const std::string& answer, bool closeAfter) : m_answer(answer), m_close(closeAfter)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed port lets the kernel pick a free one, which getsockname then reads back.
        bind(m_fd, (sockaddr*)&a, sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(m_fd, (sockaddr*)&a, &len);
        m_port = ntohs(a.sin_port);
        listen(m_fd, 8);
        // Started last, in the body: Run uses the listening socket and also members declared after
        // m_thread, such as m_lock, which must exist by then.
        m_thread = std::thread([this] { Run(); });
    }
    ~ScriptedServer()
    {
        // An idle Run looks at the flag about every 20 ms. Joining before the close keeps the
        // socket valid for as long as Run polls it.
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    int Port() const { return m_port; }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_requests;
    }
    int Accepted() const { return m_accepted; }

private:
    void Run()
    {
        // conns and pending run in parallel: entry i holds a connection and the bytes read from it
        // that do not yet form a request. They must grow and shrink together.
        std::vector<int> conns;
        std::vector<std::string> pending;
        while (!m_stop) {
            // Entry 0 is the listening socket, so connection i is found at fds[i + 1].
            std::vector<pollfd> fds{{m_fd, POLLIN, 0}};
            for (int c : conns)
                fds.push_back({c, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            size_t polled = conns.size();  // a connection accepted below waits for the next poll
            if (fds[0].revents & POLLIN) {
                int c = accept(m_fd, nullptr, nullptr);
                if (c >= 0) {
                    conns.push_back(c);
                    pending.push_back(std::string());
                    ++m_accepted;
                }
            }
            for (size_t i = 0; i < polled; ++i) {
                if (conns[i] < 0 || !(fds[i + 1].revents & (POLLIN | POLLHUP)))
                    continue;
                char buf[65536];
                ssize_t n = recv(conns[i], buf, sizeof(buf), 0);
                if (n <= 0) {
                    close(conns[i]);
                    conns[i] = -1;
                    continue;
                }
                pending[i].append(buf, (size_t)n);
                size_t end = pending[i].find("\r\n\r\n");
                if (end == std::string::npos)
                    continue;
                size_t length = 0;
                // The 16 is the length of the text looked for. A match past the header end belongs
                // to the body and is ignored. With the blank line at 100 and a length of 20, the
                // request is complete at 124 bytes.
                size_t cl = pending[i].find("Content-Length: ");
                if (cl != std::string::npos && cl < end)
                    length = (size_t)atoi(pending[i].c_str() + cl + 16);
                if (pending[i].size() < end + 4 + length)
                    continue;
                {
                    std::lock_guard<std::mutex> g(m_lock);
                    m_requests.push_back(pending[i].substr(0, end + 4 + length));
                }
                pending[i].erase(0, end + 4 + length);
                // MSG_NOSIGNAL turns a send to a closed connection into an error; SIGPIPE would
                // end the test program.
                send(conns[i], m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
                if (m_close) {
                    close(conns[i]);
                    conns[i] = -1;
                }
            }
            // Closed connections are only marked during the pass above, which keeps i and fds[i +
            // 1] matched. Erasing from the back leaves the indexes still to be visited unchanged.
            for (size_t i = conns.size(); i-- > 0;)
                if (conns[i] < 0) {
                    conns.erase(conns.begin() + (long)i);
                    pending.erase(pending.begin() + (long)i);
                }
        }
        for (int c : conns)
            close(c);
    }

    std::string m_answer;
    bool m_close;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::string> m_requests;
};

// A connection with a recorder of the states it reports; it cancels itself at the end of each
// request, as the client does.
struct Probe {
    CHttpSocket conn;
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> states;

    Probe(bool keepAlive)
    {
        conn.SetCallBackFunc(&Probe::Callback, this);
        conn.SetKeepAlive(keepAlive);
        conn.SetTimeOut(3000);
        EXPECT_EQ(conn.Init(), 1);
    }
    // UnInit runs before the members are destroyed, while the mutex, condition variable and list
    // that Callback uses still exist.
    ~Probe() { conn.UnInit(); }

    static int Callback(void* owner, void* c, EN_HTTPSOCKET_CB_TYPE type)
    {
        Probe* p = (Probe*)owner;
        if (type != eHttpSocketStateChange)
            return 0;
        int s = ((CHttpSocket*)c)->GetState();
        // Complete and codes from 100 up end a request. The cancel comes before the state is
        // recorded, so by the time Run wakes up the connection has been cancelled and can take the
        // next execute.
        if (s == eHttpStateComplete || s >= 100)
            ((CHttpSocket*)c)->CancelRequest();
        {
            std::lock_guard<std::mutex> g(p->m);
            p->states.push_back(s);
        }
        p->cv.notify_all();
        return 0;
    }
    // Runs the request; the states it reported, up to its end.
    std::vector<int> Run(CHttpRequestBase& request)
    {
        {
            // Cleared before execute; otherwise the end state of the previous request would
            // satisfy the wait at once.
            std::lock_guard<std::mutex> g(m);
            states.clear();
        }
        EXPECT_EQ(conn.execute(request), 1);
        std::unique_lock<std::mutex> g(m);
        // If no end state arrives in 20 seconds the states so far are returned, and the caller's
        // check of the last one fails.
        cv.wait_for(g, std::chrono::seconds(20), [&] {
            return !states.empty() && (states.back() == eHttpStateComplete || states.back() >= 100);
        });
        return states;
    }
};

std::string Answer(const std::string& head, const std::string& body)
{
    return "HTTP/1.1 " + head + "\r\n\r\n" + body;
}

int Final(const std::vector<int>& s)
{
    return s.empty() ? -1 : s.back();
}

TEST(HttpSocketTest, StatesOfEachAnswer)
{
    std::string body(30000, 'b');
    // A missing length is completed by the close, but a close short of an announced length is a
    // failure: 30000 of 40000 bytes. A 200 to a range request ends with eHttpStateNoRange, whereas
    // a 404 is passed on as an ordinary complete answer.
    struct Case {
        const char* name;
        std::string answer;
        bool closeAfter;
        bool askRange;
        int final;
        size_t bodyBytes;
    } cases[] = {
        {"length", Answer("200 OK\r\nContent-Length: 30000", body), false, false, eHttpStateComplete, 30000},
        {"to the close", Answer("200 OK", body), true, false, eHttpStateComplete, 30000},
        {"no body", Answer("204 No Content", ""), false, false, eHttpStateComplete, 0},
        {"cut short", Answer("200 OK\r\nContent-Length: 40000", body), true, false, eHttpStateRecvFail, 30000},
        {"bad chunk", Answer("200 OK\r\nTransfer-Encoding: chunked", "zz\r\n"), false, false, eHttpStateBadResponse, 0},
        {"range as 206",
         Answer("206 Partial\r\nContent-Range: bytes 0-29999/90000\r\nContent-Length: 30000", body), false, true,
         eHttpStateComplete, 30000},
        {"range as 200", Answer("200 OK\r\nContent-Length: 30000", body), false, true, eHttpStateNoRange, 0},
        {"range as 404", Answer("404 Not Found\r\nContent-Length: 3", "no!"), false, true, eHttpStateComplete, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.answer, c.closeAfter);
        Probe probe(true);
        CHttpGet get;
        CVString url(("http://127.0.0.1:" + std::to_string(server.Port()) + "/x").c_str());
        ASSERT_EQ(get.SetUrl(url), 1);
        if (c.askRange)
            get.AddHeader(CVString("Range"), CVString("bytes=0-29999"));
        std::vector<int> states = probe.Run(get);
        // Must stop the test on a mismatch: a match shows that the list is not empty before
        // states[0] is read.
        ASSERT_EQ(Final(states), c.final);
        EXPECT_EQ(states[0], eHttpStateConnected);
        if (c.final == eHttpStateComplete) {
            EXPECT_EQ(states[1], eHttpStateStatusLine);
            EXPECT_EQ(states[2], eHttpStateHeaders);
        }
        if (c.final != eHttpStateNoRange) {
            EXPECT_EQ((size_t)probe.conn.GetResponse().GetReceivedSize(), c.bodyBytes);
        }
    }
}

TEST(HttpSocketTest, RequestsAroundTheSendBlockArriveWhole)
{
    ScriptedServer server(Answer("200 OK\r\nContent-Length: 2", "ok"), false);
    Probe probe(true);
    CHttpPost post;
    CVString url(("http://127.0.0.1:" + std::to_string(server.Port()) + "/p").c_str());
    ASSERT_EQ(post.SetUrl(url), 1);
    std::string data(20000, 'd');
    ASSERT_EQ(post.AddPostBinData(CVString("f"), (const unsigned char*)data.data(), (uint32_t)data.size()), 1);
    int whole = post.GetSendDataSize();
    const int block = CHttpSocket::SEND_BLOCK;
    for (int size : {block - 1, block, block + 1, 3 * block}) {
        SCOPED_TRACE(size);
        // The same request with a part cut to give a stream of exactly `size` bytes.
        long long part = (long long)data.size() - (whole - size);
        int measured = 0;
        for (int tries = 0; tries < 3; ++tries) {  // the Content-Length's digits change with the size
            CHttpPost probeSize;
            ASSERT_EQ(probeSize.SetUrl(url), 1);
            probeSize.AddPostBinData(CVString("f"), (const unsigned char*)data.data(), (uint32_t)part);
            measured = probeSize.GetSendDataSize();
            // Corrects by the amount missed. If the Content-Length lost a digit, the request is
            // one byte short and part grows by one; once exact, the correction is 0.
            part += size - measured;
        }
        CHttpPost exact;
        ASSERT_EQ(exact.SetUrl(url), 1);
        ASSERT_EQ(exact.AddPostBinData(CVString("f"), (const unsigned char*)data.data(), (uint32_t)part), 1);
        ASSERT_EQ(exact.GetSendDataSize(), size);
        std::vector<int> states = probe.Run(exact);
        EXPECT_EQ(Final(states), eHttpStateComplete);
        std::vector<std::string> got = server.Requests();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().size(), (size_t)size);
    }
    EXPECT_EQ(server.Accepted(), 1);  // one kept connection for all four
}

TEST(HttpSocketTest, KeepAliveFollowsTheAnswer)
{
    struct Case {
        // Without a Connection header an HTTP/1.1 connection stays open. The Close row is
        // capitalised, so the value has to be compared without regard to case.
        const char* connection;
        bool kept;
    } cases[] = {{"", true}, {"\r\nConnection: keep-alive", true}, {"\r\nConnection: Close", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connection);
        ScriptedServer server(Answer(std::string("200 OK\r\nContent-Length: 2") + c.connection, "ok"), false);
        Probe probe(true);
        CHttpGet get;
        CVString url(("http://127.0.0.1:" + std::to_string(server.Port()) + "/k").c_str());
        ASSERT_EQ(get.SetUrl(url), 1);
        ASSERT_EQ(Final(probe.Run(get)), eHttpStateComplete);
        ASSERT_EQ(Final(probe.Run(get)), eHttpStateComplete);
        // The server leaves the connection open in all rows, so a second accept means that the
        // client gave up the first one.
        EXPECT_EQ(server.Accepted(), c.kept ? 1 : 2);
    }
}

TEST(HttpSocketTest, NothingIsReportedAfterCancel)
{
    ScriptedServer server(Answer("200 OK\r\nContent-Length: 2", "ok"), false);
    Probe probe(false);
    CHttpGet get;
    CVString url(("http://127.0.0.1:" + std::to_string(server.Port()) + "/c").c_str());
    ASSERT_EQ(get.SetUrl(url), 1);
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(probe.conn.execute(get), 1);
        probe.conn.CancelRequest();  // from this thread, racing the socket thread's take-over
        // Waits 0, 5, 10, 15 or 20 ms, so that the second cancel meets the connection at different
        // stages.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * (round % 5)));
        probe.conn.CancelRequest();
        EXPECT_EQ(probe.conn.IsBusy(), 0);
        size_t seen;
        {
            std::lock_guard<std::mutex> g(probe.m);
            // execute is called directly here and not through Run, so states is not cleared; what
            // counts is that it does not grow after the cancel.
            seen = probe.states.size();
        }
        // The lock is released before this wait, since the callback needs it; a late report would
        // otherwise block and go unseen.
        ASSERT_TRUE(AwaitSocketCycles(*SocketThreadEnv::Man()));
        std::lock_guard<std::mutex> g(probe.m);
        EXPECT_EQ(probe.states.size(), seen);
        EXPECT_EQ(probe.conn.IsBusy(), 0);
    }
}

}  // namespace
