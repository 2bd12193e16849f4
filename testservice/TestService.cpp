/*
 * Runs the Python map service as a child process and talks to it over loopback. Start forks,
 * points the child's standard output at a pipe and waits for the line that announces the port; Get
 * then opens a new connection per request. The process id and port are the shared state: Stop
 * resets both, and Get fails at once while the port is 0.
 */
#include "TestService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testservice {

namespace {

std::string PythonPath() {
  // Debian's interpreter first: the service needs only the standard library.
  if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  return "python3";
}

}  // namespace

std::string ServiceDir() {
  const char* src = getenv("ME_SOURCE_DIR");
  if (src && *src) return std::string(src) + "/testservice";
  return ME_TESTSERVICE_DIR;
}

TestService::~TestService() { Stop(); }

std::string TestService::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

bool TestService::Start(const std::string& dataDir, std::string* error) {
  Stop();
  int out[2];
  if (pipe(out) != 0) {
    if (error) *error = "pipe failed";
    return false;
  }
  std::string script = ServiceDir() + "/mapservice.py";
  std::string python = PythonPath();
  pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    if (error) *error = "fork failed";
    return false;
  }
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::string dataArg = dataDir;
    if (dataArg.empty()) {
      execlp(python.c_str(), python.c_str(), script.c_str(), "--port", "0", static_cast<char*>(nullptr));
    } else {
      execlp(python.c_str(), python.c_str(), script.c_str(), "--port", "0", "--data", dataArg.c_str(),
             static_cast<char*>(nullptr));
    }
    // _exit skips the exit handlers and stdio buffers copied from the parent. The pipe closes with
    // the child, so the parent sees end of file and Start fails.
    _exit(127);
  }
  // While the parent held this end open, read would not report end of file if the child died.
  close(out[1]);
  pid_ = pid;
  // Read "LISTENING <port>" within 20 s.
  std::string line;
  char c;
  struct pollfd p = {out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos) {
    // The wait starts afresh for each byte, so 20 s limits the silence between bytes.
    if (poll(&p, 1, 20000) <= 0) break;
    ssize_t n = read(out[0], &c, 1);
    if (n <= 0) break;
    line.push_back(c);
  }
  close(out[0]);
  if (line.compare(0, 10, "LISTENING ") != 0) {
    if (error) *error = "service did not start: " + line;
    Stop();
    return false;
  }
  // "LISTENING " is 10 characters long, so "LISTENING 8123" gives 8123.
  port_ = atoi(line.c_str() + 10);
  return port_ > 0;
}

void TestService::Stop() {
  // The guard matters because kill with -1 would signal every process the user may signal. waitpid
  // then reaps the child, and blocks until it has ended.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  port_ = 0;
}

bool TestService::Get(const std::string& pathAndQuery, std::string* body, int* status) const {
  if (port_ <= 0) return false;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return false;
  }
  // HTTP/1.0 without keep-alive lets the server's close mark the end of the answer, so the loop
  // below reads until recv gives 0.
  std::string req = "GET " + pathAndQuery + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that would
  // end the process.
  if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
    close(fd);
    return false;
  }
  std::string all;
  char buf[16384];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    all.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  size_t split = all.find("\r\n\r\n");
  if (split == std::string::npos || all.compare(0, 5, "HTTP/") != 0) return false;
  size_t sp = all.find(' ');
  // In "HTTP/1.0 200 OK" the first space is at 8, so parsing starts at 9 and gives 200.
  if (status) *status = atoi(all.c_str() + sp + 1);
  if (body) *body = all.substr(split + 4);
  return true;
}

}  // namespace testservice
