#include <gtest/gtest.h>

#include <string>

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

}  // namespace
