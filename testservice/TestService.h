// Starts the local map service (mapservice.py) for a test or the demo host and stops it again.
// The service picks its own port on 127.0.0.1; Port() tells which.
#ifndef TESTSERVICE_TESTSERVICE_H
#define TESTSERVICE_TESTSERVICE_H

#include <sys/types.h>

#include <string>

namespace testservice {

class TestService {
 public:
  TestService() = default;
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  // Starts the service with `dataDir` served under /file/ (may be empty). Waits until it listens.
  bool Start(const std::string& dataDir = std::string(), std::string* error = nullptr);
  void Stop();
  int Port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string BaseUrl() const;

  // A plain blocking HTTP/1.0 GET to the service, for tests that read its request log (/_log) or
  // check an answer without going through the engine. Returns false on any failure.
  bool Get(const std::string& pathAndQuery, std::string* body, int* status = nullptr) const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Folder of mapservice.py: ME_SOURCE_DIR/testservice when set, else the folder compiled in.
std::string ServiceDir();

}  // namespace testservice

#endif
