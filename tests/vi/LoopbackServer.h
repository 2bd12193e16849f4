// A small TCP server on 127.0.0.1 for the socket tests: it listens on a free port picked by the
// system, counts the connections it accepts, and answers each received piece in one of a few ways.
#ifndef TESTS_VI_LOOPBACKSERVER_H
#define TESTS_VI_LOOPBACKSERVER_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer {
public:
    enum Mode {
        Silent,        // accepts and keeps the connection, never writes
        Reply,         // answers every received piece with the reply text
        CloseOnAccept  // accepts and closes at once
    };

    explicit LoopbackServer(Mode mode, const std::string& reply = "pong");
    ~LoopbackServer();

    unsigned short Port() const { return m_port; }
    int Accepts() const { return m_accepts.load(); }
    // Every byte received so far, over all connections, in arrival order per connection.
    std::string Received();
    // Closes every accepted connection (the listening socket stays).
    void DropConnections();

private:
    void Run();

    Mode m_mode;
    std::string m_reply;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    unsigned short m_port = 0;
    std::atomic<int> m_accepts{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_drop{false};
    std::mutex m_lock;
    std::string m_received;
    std::vector<int> m_conns;
    std::thread m_thread;
};

// A port on 127.0.0.1 that refuses connections: bound (so nobody else takes it) but not listening.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    unsigned short Port() const { return m_port; }

private:
    int m_fd = -1;
    unsigned short m_port = 0;
};

#endif
