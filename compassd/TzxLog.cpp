/*
 * Defines the flags and streams shared across the process and the functions that report through
 * them. ReportCallError and ReportError write to g_err in console mode and to the Android log
 * otherwise, while LogInfo and LogErr go to the Android log in both modes.
 */
#include <errno.h>
#include <stdarg.h>
#include <string.h>

#include "TzxState.h"
#include "android/log.h"

namespace tzx {

static const char kTag[] = "TZXD2";

int g_consoleMode = 0;
int g_debugMask = 0;
std::atomic<int> g_measureStop{0};
std::atomic<int> g_daemonStop{0};
std::atomic<int> g_sigintPending{0};
std::atomic<int> g_sigtermPending{0};
std::atomic<int> g_termRequested{0};
FILE* g_out = stdout;
FILE* g_in = stdin;
FILE* g_err = stderr;

void ReportCallError(const char* func, int line, const char* call) {
  char text[128];
  // Uses errno, so it must be called before anything else can change that. The returned pointer
  // need not be text, so err is what gets printed.
  const char* err = strerror_r(errno, text, sizeof(text));
  if (g_consoleMode) {
    fprintf(g_err, "%s:%d %s Error (%s).\n", func, line, call, err);
  } else {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "%s:%d %s Error (%s).", func, line, call, err);
  }
}

void ReportError(const char* func, int line) {
  if (g_consoleMode) {
    fprintf(g_err, "%s:%d Error.\n", func, line);
  } else {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "%s:%d Error.", func, line);
  }
}

void LogInfo(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  __android_log_vprint(ANDROID_LOG_INFO, kTag, fmt, ap);
  va_end(ap);
}

void LogErr(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  __android_log_vprint(ANDROID_LOG_ERROR, kTag, fmt, ap);
  va_end(ap);
}

void LogPendingSignal() {
  // Counts down one at a time, so a signal that arrives during the loop is still logged.
  while (g_sigintPending.load() > 0) {
    g_sigintPending.fetch_sub(1);
    LogErr("SIGINT signal");
  }
  while (g_sigtermPending.load() > 0) {
    g_sigtermPending.fetch_sub(1);
    LogErr("SIGTERM signal");
  }
}

}  // namespace tzx
