/*
 * Checks that lines sent through the Android log calls reach an installed hook with priority, tag
 * and full formatted text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "android/log.h"

namespace {

struct Line {
  int prio;
  std::string tag, text;
};

void Capture(int prio, const char* tag, const char* text, void* ctx) {
  // Copies both strings, so an entry does not depend on the logger's buffers.
  static_cast<std::vector<Line>*>(ctx)->push_back({prio, tag, text});
}

TEST(AndroidLog, PrintFormatsAndReachesHook) {
  std::vector<Line> lines;
  platform_log_set_hook(Capture, &lines);
  platform_log_set_stderr(0);
  __android_log_print(ANDROID_LOG_ERROR, "zorqamap", "%s:%d %s Error (%s).", "a.cpp", 12, "Open", "x");
  __android_log_write(ANDROID_LOG_INFO, "TZXD2", "progress");
  std::string big(3000, 'y');
  __android_log_print(ANDROID_LOG_INFO, "t", "%s", big.c_str());
  // The hook holds a pointer to the local vector, so it goes before a failing ASSERT can leave the
  // test.
  platform_log_set_hook(nullptr, nullptr);
  platform_log_set_stderr(1);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].prio, 6);
  EXPECT_EQ(lines[0].tag, "zorqamap");
  EXPECT_EQ(lines[0].text, "a.cpp:12 Open Error (x).");
  EXPECT_EQ(lines[1].prio, 4);
  EXPECT_EQ(lines[2].text, big);  // long lines are not cut
}

}  // namespace
