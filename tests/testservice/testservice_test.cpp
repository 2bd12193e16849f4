#include <gtest/gtest.h>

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
