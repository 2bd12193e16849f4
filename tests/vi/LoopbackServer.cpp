/*
 * Runs a loopback TCP listener on one background thread built around poll. While the server lives,
 * Run alone accepts, reads, answers and closes connections, so their list needs no lock; the
 * received text, which callers read as well, is guarded by a mutex. Callers steer the thread by
 * setting an atomic flag and then writing a byte to a pipe that poll watches. RefusingPort binds
 * in the same way but never listens.
 */
#include "LoopbackServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

static unsigned short BoundPort(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    getsockname(fd, (sockaddr*)&a, &len);
    return ntohs(a.sin_port);
}

static int BindLoopback(int fd)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    return bind(fd, (sockaddr*)&a, sizeof(a));
}

LoopbackServer::LoopbackServer(Mode mode, const std::string& reply) : m_mode(mode), m_reply(reply)
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (m_listen < 0 || BindLoopback(m_listen) != 0 || listen(m_listen, 16) != 0)
        abort();
    m_port = BoundPort(m_listen);
    if (pipe2(m_wake, O_CLOEXEC) != 0)
        abort();
    m_thread = std::thread([this] { Run(); });
}

LoopbackServer::~LoopbackServer()
{
    // The flag goes first, so a thread woken by the byte already sees it. The descriptors may be
    // closed only after the join, because Run can still be polling them until then.
    m_stop = true;
    (void)!write(m_wake[1], "x", 1);
    m_thread.join();
    for (int fd : m_conns)
        close(fd);
    close(m_listen);
    close(m_wake[0]);
    close(m_wake[1]);
}

std::string LoopbackServer::Received()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_received;
}

void LoopbackServer::DropConnections()
{
    m_drop = true;
    (void)!write(m_wake[1], "x", 1);
    // Run clears the flag after closing the connections, so returning from this wait means they
    // are gone.
    while (m_drop.load())
        usleep(1000);
}

void LoopbackServer::Run()
{
    while (!m_stop.load()) {
        std::vector<pollfd> fds;
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listen, POLLIN, 0});
        for (int fd : m_conns)
            fds.push_back({fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 1000) < 0)
            continue;
        if (fds[0].revents) {
            char b[16];
            (void)!read(m_wake[0], b, sizeof(b));
            if (m_drop.load()) {
                for (int fd : m_conns)
                    close(fd);
                m_conns.clear();
                m_drop = false;
                // The descriptors gathered for this round are now closed, so the poll set must be
                // rebuilt before one of them is read.
                continue;
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            char buf[4096];
            ssize_t n = recv(fds[i].fd, buf, sizeof(buf), 0);
            if (n <= 0) {
                close(fds[i].fd);
                m_conns.erase(std::find(m_conns.begin(), m_conns.end(), fds[i].fd));
                continue;
            }
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_received.append(buf, (size_t)n);
            }
            // One answer goes out per recv, not per message: a request that arrives in two reads
            // gets the reply twice.
            if (m_mode == Reply)
                (void)!send(fds[i].fd, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
        }
        if (fds[1].revents & POLLIN) {
            int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                ++m_accepts;
                if (m_mode == CloseOnAccept)
                    close(c);
                else
                    m_conns.push_back(c);
            }
        }
    }
}

RefusingPort::RefusingPort()
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || BindLoopback(m_fd) != 0)
        abort();
    m_port = BoundPort(m_fd);
}

RefusingPort::~RefusingPort()
{
    close(m_fd);
}
