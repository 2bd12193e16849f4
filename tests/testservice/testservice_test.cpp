#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "TestService.h"

namespace {

class TestServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(service_.Start(std::string(), &error)) << error;
  }
  testservice::TestService service_;
};

TEST_F(TestServiceTest, SameUrlGivesSameBytesAndLogsRequests) {
  std::string a, b;
  int status = 0;
  ASSERT_TRUE(service_.Get("/gen/1000?seed=3", &a, &status));
  EXPECT_EQ(status, 200);
  ASSERT_EQ(a.size(), 1000u);
  ASSERT_TRUE(service_.Get("/gen/1000?seed=3", &b));
  EXPECT_EQ(a, b);
  ASSERT_TRUE(service_.Get("/gen/1000?seed=4", &b));
  EXPECT_NE(a, b);

  std::string log;
  ASSERT_TRUE(service_.Get("/_log?clear=1", &log));
  EXPECT_NE(log.find("\"target\": \"/gen/1000?seed=3\""), std::string::npos);
  ASSERT_TRUE(service_.Get("/_log", &log));
  EXPECT_EQ(log, "[]");
}

// A test that crashes cannot stop its service: the service ends by itself once the process that
// started it is gone, and leaves no server behind.
TEST(TestServiceLife, EndsWithTheProcessThatStartedIt) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    testservice::TestService* service = new testservice::TestService;  // never stopped
    int port = service->Start(std::string()) ? service->Port() : 0;
    if (write(fds[1], &port, sizeof port) != sizeof port) _exit(1);
    pause();
    _exit(0);
  }
  close(fds[1]);
  int port = 0;
  ASSERT_EQ(read(fds[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  close(fds[0]);
  auto listens = [port] {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0) close(fd);
    return ok;
  };
  bool listened = port > 0 && listens();
  kill(pid, SIGKILL);
  ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
  ASSERT_TRUE(listened) << "the service did not start";
  bool gone = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !gone && std::chrono::steady_clock::now() < until;) {
    gone = !listens();
    if (!gone) usleep(100 * 1000);
  }
  EXPECT_TRUE(gone) << "the service of a killed test still answers on port " << port;
}

TEST_F(TestServiceTest, FaultsOnRequest) {
  std::string body;
  int status = 0;
  ASSERT_TRUE(service_.Get("/gen/10?status=500", &body, &status));
  EXPECT_EQ(status, 500);
  ASSERT_TRUE(service_.Get("/no/such/route", &body, &status));
  EXPECT_EQ(status, 404);
  ASSERT_TRUE(service_.Get("/gen/5000?cut=100", &body, &status));
  EXPECT_EQ(body.size(), 100u);
  ASSERT_TRUE(service_.Get("/file/../../etc/passwd", &body, &status));
  EXPECT_EQ(status, 404);
}

// The hostile mode: off by default; on, every answer may be damaged, the damage chosen by the
// seed (the same seed gives the same damage to the same requests), told in /_hostile and the
// request log; the test controls are never damaged; off again, the answers are whole.
TEST_F(TestServiceTest, HostileModeDamagesAnswersBySeed) {
  std::string whole, body, control;
  ASSERT_TRUE(service_.Get("/gen/4000?seed=1", &whole));
  ASSERT_EQ(whole.size(), 4000u);

  auto run = [&](const std::string& seed) {
    std::vector<std::string> bodies;
    EXPECT_TRUE(service_.Get("/_hostile?seed=" + seed + "&rate=100&kinds=cut,flip,empty,types,huge", &control));
    for (int i = 0; i < 24; ++i) {
      std::string b;
      EXPECT_TRUE(service_.Get("/gen/4000?seed=1", &b) || true);  // a cut answer may fail the GET
      bodies.push_back(b);
    }
    return bodies;
  };
  std::vector<std::string> first = run("7");
  for (const std::string& b : first) EXPECT_NE(b, whole);
  EXPECT_EQ(run("7"), first);
  EXPECT_NE(run("8"), first);

  ASSERT_TRUE(service_.Get("/_hostile", &control));
  for (const char* kind : {"\"cut\"", "\"flip\"", "\"empty\"", "\"types\"", "\"huge\""})
    EXPECT_NE(control.find(kind), std::string::npos) << kind << " never chosen: " << control;
  std::string log;
  ASSERT_TRUE(service_.Get("/_log", &log));
  EXPECT_NE(log.find("\"hostile\": \"flip\""), std::string::npos);

  // Wrong JSON types: a JSON answer still parses as JSON, one that was not JSON becomes JSON.
  ASSERT_TRUE(service_.Get("/_hostile?seed=3&kinds=types", &control));
  ASSERT_TRUE(service_.Get("/gen/100", &body));
  EXPECT_EQ(body.compare(0, 1, "{"), 0) << body;
  ASSERT_TRUE(service_.Get("/_search/", &body));  // a control: never damaged

  // A slow answer waits as long as asked.
  ASSERT_TRUE(service_.Get("/_hostile?seed=3&kinds=slow&slow_ms=300", &control));
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(service_.Get("/gen/4000?seed=1", &body));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
  EXPECT_EQ(body, whole);  // sent whole, only late

  // Only the answers whose target holds one of the texts asked for.
  ASSERT_TRUE(service_.Get("/_hostile?seed=3&rate=100&kinds=empty&paths=seed%3D2,nothing", &control));
  ASSERT_TRUE(service_.Get("/gen/4000?seed=1", &body));
  EXPECT_EQ(body, whole);
  ASSERT_TRUE(service_.Get("/gen/4000?seed=2", &body));
  EXPECT_EQ(body, "");
  ASSERT_TRUE(service_.Get("/_hostile?paths=", &control));
  ASSERT_TRUE(service_.Get("/gen/4000?seed=1", &body));
  EXPECT_EQ(body, "");

  ASSERT_TRUE(service_.Get("/_hostile?off=1", &control));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(service_.Get("/gen/4000?seed=1", &body));
    EXPECT_EQ(body, whole);
  }
}

}  // namespace
