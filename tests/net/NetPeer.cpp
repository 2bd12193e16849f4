/*
 * Starts and stops child processes that act as real network peers and exchanges raw bytes with
 * them over blocking loopback sockets, next to small file, folder and test-data helpers.
 * FreeLoopbackPort only picks a number, so a peer has to be listening there, which WaitForListener
 * checks, before Exchange can connect. ChildProcess ties its methods together through the pid, the
 * read end of the output pipe and the text read but not yet handed out: Start sets the first two,
 * ReadLine uses up the text, and the destructor stops and reaps the child.
 */
#include "NetPeer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include "TestTempDir.h"

ChildProcess::~ChildProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // The child gets about two seconds (200 tries of 10 ms) to end on SIGTERM. Once it is
        // reaped, m_pid becomes -1 so that the SIGKILL below cannot hit a process that has since
        // been given the same pid.
        for (int i = 0; i < 200; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            usleep(10000);
        }
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    if (m_out >= 0)
        close(m_out);
}

bool ChildProcess::Start(const std::vector<std::string>& argv)
{
    int fds[2], failed[2];
    // Both pipes close on exec, so the started program keeps only the copy that dup2 puts on
    // descriptor 1, which does not inherit the flag.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    if (pipe2(failed, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    // Built before the fork because allocating memory in the child is not safe there. The pointers
    // refer to the strings in argv, and execvp needs the closing null.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Taken before the fork: if the parent dies before prctl takes effect, no signal will come,
    // and the child notices by its changed getppid.
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // A test that crashes never reaches the destructor: the peer is stopped with the thread
        // that started it (the test's main thread) instead of living on as an orphan. A program
        // that cannot be run says so through the second pipe, which a successful exec closes
        // unwritten. Only calls that are safe between fork and exec here.
        int err = 0;
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent || dup2(fds[1], 1) < 0)
            err = errno ? errno : ESRCH;
        else
            execvp(args[0], args.data());
        if (!err)
            err = errno;
        if (write(failed[1], &err, sizeof err) < 0)
            _exit(126);
        _exit(127);
    }
    // The parent has to drop its write ends, or the read below and later ReadLine calls would
    // never see the end of the pipes.
    close(fds[1]);
    close(failed[1]);
    int err = 0;
    // Blocks until the child's exec succeeds (0 bytes, the pipe just closes) or fails (an errno
    // value arrives).
    ssize_t got = pid < 0 ? 0 : read(failed[0], &err, sizeof err);
    close(failed[0]);
    if (pid < 0 || got > 0) {
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        close(fds[0]);
        return false;
    }
    m_pid = pid;
    m_out = fds[0];
    return true;
}

bool ChildProcess::ReadLine(std::string& line, int ms)
{
    // One deadline for the whole call, so output that trickles in without a newline cannot extend
    // the wait.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Looks at kept text before polling, since one read can bring several lines:
        // "8080\nready\n" returns "8080" now and leaves "ready\n" for the next call. An unfinished
        // line stays in m_pending on timeout or end of output.
        size_t nl = m_pending.find('\n');
        if (nl != std::string::npos) {
            line = m_pending.substr(0, nl);
            m_pending.erase(0, nl + 1);
            return true;
        }
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                       .count();
        if (left <= 0)
            return false;
        pollfd p{m_out, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            return false;
        char buf[256];
        ssize_t n = read(m_out, buf, sizeof(buf));
        if (n <= 0)
            return false;
        m_pending.append(buf, (size_t)n);
    }
}

unsigned short FreeLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    // The port stays 0, which makes bind choose a free one; getsockname then tells which.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (sockaddr*)&a, sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd, (sockaddr*)&a, &len);
    close(fd);
    return ntohs(a.sin_port);
}

static int ConnectLoopback(unsigned short port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, (sockaddr*)&a, sizeof(a)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool WaitForListener(unsigned short port, int ms)
{
    // Only the sleeps are counted: ms = 50 tries at 0, 20 and 40, and ms = 0 does not try at all.
    // The peer sees a successful probe as a connection closed without data.
    for (int waited = 0; waited < ms; waited += 20) {
        int fd = ConnectLoopback(port);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        usleep(20000);
    }
    return false;
}

bool Exchange(unsigned short port, const std::string& request, std::string& answer, int ms)
{
    answer.clear();
    int fd = ConnectLoopback(port);
    if (fd < 0)
        return false;
    size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
        // SIGPIPE that ends the test program. A send may take only part of the bytes, hence the
        // loop.
        ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            close(fd);
            return false;
        }
        sent += (size_t)n;
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                       .count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0)
            break;
        char buf[16384];
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        // Only an orderly close counts as success. A peer that keeps the connection open runs into
        // the timeout and gives false, with the bytes received so far left in answer.
        if (n <= 0) {
            close(fd);
            return n == 0;
        }
        answer.append(buf, (size_t)n);
    }
    close(fd);
    return false;
}

TempDir::TempDir()
{
    std::string tmplPath = TestTempDir::Template("me_net_");
    char* tmpl = &tmplPath[0];
    // mkdtemp writes the final name into the buffer, so it needs a writable string. On failure the
    // path stays empty and the destructor removes nothing.
    const char* p = mkdtemp(tmpl);
    m_path = p ? p : "";
}

TempDir::~TempDir()
{
    if (!m_path.empty())
        TestTempDir::RemoveTree(m_path);
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)f;
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    // A file that cannot be opened gives an empty string, just like an empty file.
    s << f.rdbuf();
    return s.str();
}

std::string SourceDir()
{
    const char* d = getenv("ME_SOURCE_DIR");
    return d ? d : ".";
}

std::string ChunkedBody(const std::string& body, size_t piece)
{
    std::string raw;
    char line[32];
    // Sizes are hexadecimal: 30 bytes with piece 26 give chunks "1a" and "4". An empty body yields
    // just the closing chunk; piece must be above 0 or the loop would not advance.
    for (size_t at = 0; at < body.size(); at += piece) {
        size_t n = std::min(piece, body.size() - at);
        snprintf(line, sizeof(line), "%zx\r\n", n);
        raw += line;
        raw.append(body, at, n);
        raw += "\r\n";
    }
    return raw + "0\r\n\r\n";
}

std::string PatternBytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    // Unsigned wrap-around makes the sequence repeatable, and a shorter n gives a prefix of a
    // longer one. Bits 16 to 23 are used because the low bits of such a generator repeat quickly;
    // seed 0 starts with byte 0xC6.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = (char)(x >> 16);
    }
    return s;
}
