// The program's entry: options, start and end lines, the daemon and console loops.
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
