// Log calls of the phone's system log, as this engine and the compass daemon use them.
// On this machine the lines go to standard error ("priority/tag: text") and to an
// optional capture hook that tests install.
#ifndef PLATFORM_ANDROID_LOG_H
#define PLATFORM_ANDROID_LOG_H

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum android_LogPriority {
  ANDROID_LOG_UNKNOWN = 0,
  ANDROID_LOG_DEFAULT,
  ANDROID_LOG_VERBOSE,
  ANDROID_LOG_DEBUG,
  ANDROID_LOG_INFO,
  ANDROID_LOG_WARN,
  ANDROID_LOG_ERROR,
  ANDROID_LOG_FATAL,
  ANDROID_LOG_SILENT
} android_LogPriority;

int __android_log_write(int prio, const char* tag, const char* text);
int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap);

// Capture hook for tests: called for every line, after it is formatted, under the log lock.
typedef void (*platform_log_hook)(int prio, const char* tag, const char* text, void* ctx);
void platform_log_set_hook(platform_log_hook hook, void* ctx);
// When 0, lines are no longer copied to standard error (the hook still sees them).
void platform_log_set_stderr(int enabled);

#ifdef __cplusplus
}
#endif

#endif
