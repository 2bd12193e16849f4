// The program's entry: options, start and end lines, the daemon and console loops.
// Runs on the main thread; in daemon mode one measurement thread per open period, which blocks
// the stop signals so that SIGINT and SIGTERM always reach the main thread and end its blocking
// driver wait. Both signals end a run the same orderly way (the thread is joined and the
// calibration saved, exit code 0); in console mode SIGINT brings the menu back, SIGTERM leaves.
// The handler only touches lock-free atomics; the main thread writes its log lines.
#ifndef COMPASSD_TZXDAEMON_H
#define COMPASSD_TZXDAEMON_H

#include "TzxState.h"

namespace tzx {

int DaemonMain(int argc, char** argv);
int OptParse(int argc, char** argv, int32_t* layout);
void LogStart();
void LogEnd(int code);
void SignalHandler(int sig);
int StartMeasureThread(MeasureState* s);
void JoinMeasureThread();
// True once a stop was requested (SIGINT or SIGTERM); blocking driver waits may give up then.
bool StopRequested();

}  // namespace tzx

#endif
