/*
 * Sends log lines to standard error and to an optional hook. The formatting calls build the text
 * first and then pass through __android_log_write, where one mutex guards the hook, its context
 * and the stderr switch while a line goes out.
 */
#include "android/log.h"

#include <mutex>
#include <stdio.h>
#include <string>

namespace {

std::mutex g_logLock;
platform_log_hook g_hook = nullptr;
void* g_hookCtx = nullptr;
bool g_toStderr = true;

char PriorityLetter(int prio) {
  static const char letters[] = "??VDIWEFS";
  return (prio >= 0 && prio <= ANDROID_LOG_SILENT) ? letters[prio] : '?';
}

}  // namespace

extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
  if (!tag) tag = "";
  if (!text) text = "";
  std::lock_guard<std::mutex> guard(g_logLock);
  if (g_toStderr) {
    // One fprintf per line so that lines of several threads do not interleave.
    fprintf(stderr, "%c/%s: %s\n", PriorityLetter(prio), tag, text);
  }
  // The mutex is held here and is not recursive, so a hook must not log or call the two setters.
  if (g_hook) g_hook(prio, tag, text, g_hookCtx);
  return 1;
}

extern "C" int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
  char buf[1024];
  // The first vsnprintf uses up the copy, which leaves ap fresh for a second pass over a long
  // line.
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(buf, sizeof buf, fmt ? fmt : "", copy);
  va_end(copy);
  if (n < 0) return -1;
  // n leaves out the terminator: 1023 characters still fit in buf, 1024 need the larger string.
  if (static_cast<size_t>(n) < sizeof buf) return __android_log_write(prio, tag, buf);
  std::string big(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(&big[0], big.size(), fmt, ap);
  return __android_log_write(prio, tag, big.c_str());
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = __android_log_vprint(prio, tag, fmt, ap);
  va_end(ap);
  return r;
}

extern "C" void platform_log_set_hook(platform_log_hook hook, void* ctx) {
  std::lock_guard<std::mutex> guard(g_logLock);
  g_hook = hook;
  g_hookCtx = ctx;
}

extern "C" void platform_log_set_stderr(int enabled) {
  std::lock_guard<std::mutex> guard(g_logLock);
  g_toStderr = enabled != 0;
}
