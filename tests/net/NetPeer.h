// Helpers for the HTTP message tests: real peers on 127.0.0.1 (a child process such as Python's
// HTTP server or nginx), raw exchanges over blocking sockets, and temporary folders.
#ifndef TESTS_NET_NETPEER_H
#define TESTS_NET_NETPEER_H

#include <string>
#include <vector>

// A child process; killed and reaped when the object goes, and sent SIGTERM by the system when
// the thread that started it ends (a crashed test leaves no peer behind): start it on a thread
// that lives as long as the peer is needed.
class ChildProcess {
public:
    ChildProcess() {}
    ~ChildProcess();
    // Starts argv[0] (searched in PATH) with its standard output on a pipe.
    bool Start(const std::vector<std::string>& argv);
    // The first line the child wrote on standard output (waits at most ms).
    bool ReadLine(std::string& line, int ms);
    int Pid() const { return m_pid; }

private:
    int m_pid = -1;
    int m_out = -1;
    std::string m_pending;
};

// A free TCP port on 127.0.0.1 at the time of the call.
unsigned short FreeLoopbackPort();
// Waits until something accepts connections on the port.
bool WaitForListener(unsigned short port, int ms);
// Connects, sends the bytes, and reads until the peer closes (or ms pass). False on failure.
bool Exchange(unsigned short port, const std::string& request, std::string& answer, int ms = 5000);

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

bool WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
// Folder of the sources, from ME_SOURCE_DIR.
std::string SourceDir();
// Deterministic test bytes.
std::string PatternBytes(size_t n, unsigned seed);
// The body in chunked transfer coding, in chunks of piece bytes (the last one shorter), with the
// closing empty chunk.
std::string ChunkedBody(const std::string& body, size_t piece);

#endif
