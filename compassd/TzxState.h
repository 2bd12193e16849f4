// The daemon's central record and the process-wide flags.
#ifndef COMPASSD_TZXSTATE_H
#define COMPASSD_TZXSTATE_H

#include <stdint.h>
#include <stdio.h>

#include <atomic>

#include "TzxAlgo.h"

namespace tzx {

enum {
  TZXD_EXIT_OK = 0,
  TZXD_EXIT_OPTION = -1,
  TZXD_EXIT_DEVICE = -2,
  TZXD_EXIT_FUSEROM = -3,
  TZXD_EXIT_OPEN_STATUS = -4,
  TZXD_EXIT_THREAD = -5,
  TZXD_EXIT_CLOSE_STATUS = -6,
};

struct MeasureState {
  int16_t ho[3];
  int16_t hoForm[2][3];
  int32_t ho32[3];
  int16_t hs[3];
  int16_t hrefForm[2][3];
  FluctRecord fluct;
  int16_t hdata[32][3];
  int16_t hn;
  int16_t hvec[3];
  int16_t uqe[3];
  HdoeRecord hdoe;
  int32_t level;
  int32_t hdstForm[2];
  int16_t form;
  int16_t settle;
  int16_t dirStatus;
  int16_t nhdata;
  int16_t dvec[3];
  int16_t theta;
  int16_t delta;
  int16_t hr;
  int16_t hrhoriz;
  int16_t amag;
  int16_t pitch, pitch2;
  int16_t roll, roll2;
  int16_t rotation[3][3];
  int16_t quat[4];
  int16_t avec[3];
  int32_t layout;
  int16_t hdoeCountdown;
  int32_t hbase[3];
  int32_t hbaseForm[2][3];
};

void InitMeasureState(MeasureState* s);

// Process-wide flags. The console flag and the debug mask are written by the main thread before any
// measurement thread starts. The stop flags are also written by the signal handler and read by the
// loops of another thread, so they are lock-free atomics (safe in a signal handler).
extern int g_consoleMode;
extern int g_debugMask;
extern std::atomic<int> g_measureStop;
extern std::atomic<int> g_daemonStop;
// Counted by the signal handler; the main thread writes the log lines for them (no logging in the
// handler).
extern std::atomic<int> g_sigintPending;
extern std::atomic<int> g_sigtermPending;
// Set by SIGTERM: a stop request, which ends console mode too instead of bringing the menu back.
extern std::atomic<int> g_termRequested;

// Standard output of the daemon (menu, results, debug prints); tests point it at a file.
extern FILE* g_out;
// Standard input of the console menu.
extern FILE* g_in;
// Standard error (console-mode errors and the failure printouts of the pipeline).
extern FILE* g_err;

// Error reports in the two fixed forms: "%s:%d %s Error (%s)." with the system error text of errno,
// and "%s:%d Error.". Standard error in console mode, else the Android log at error priority.
void ReportCallError(const char* func, int line, const char* call);
void ReportError(const char* func, int line);
// Android log lines under the daemon's tag.
void LogInfo(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void LogErr(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Writes "SIGINT signal" once for every SIGINT the handler saw, "SIGTERM signal" for every SIGTERM.
void LogPendingSignal();

}  // namespace tzx

#endif
