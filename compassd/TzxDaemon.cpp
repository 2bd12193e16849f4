#include "TzxDaemon.h"

#include <errno.h>
#include <getopt.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include "TzxConsole.h"
#include "TzxDriver.h"
#include "TzxMath.h"
#include "TzxPipeline.h"
#include "TzxScheduler.h"
#include "TzxSettings.h"

namespace tzx {

namespace {

pthread_t g_thread;

void* MeasureThread(void* arg) {
  MeasureSNGLoop(static_cast<MeasureState*>(arg));
  return nullptr;
}

void InstallSignalHandler() {
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = SignalHandler;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a blocking driver wait returns on the signal, so the daemon can end without a
  // client having to open or close the compass first. SIGTERM is how init and kill stop a
  // daemon, so it ends the run as SIGINT does, with the calibration saved.
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// A blocking wait that failed because a stop signal interrupted it is the requested end, not a
// fault.
bool InterruptedByStop() { return errno == EINTR && g_daemonStop.load() != 0; }

}  // namespace

bool StopRequested() { return g_daemonStop.load() != 0 || g_measureStop.load() == 1; }

void SignalHandler(int sig) {
  // Only lock-free atomics here: the log line is written by the main thread.
  if (sig == SIGINT) {
    g_sigintPending.fetch_add(1);
  } else if (sig == SIGTERM) {
    g_sigtermPending.fetch_add(1);
    g_termRequested.store(1);
  } else {
    return;
  }
  g_measureStop.store(1);
  g_daemonStop.store(1);
}

void LogStart() {
  LogInfo("TZ3160/B for Android v20110826 (Library: v%d.%d.%d.%d) started.", TZSC_GetVersion_Major(),
          TZSC_GetVersion_Minor(), TZSC_GetVersion_Revision(), TZSC_GetVersion_DateCode());
  LogInfo("Debug: %s", "ON");
  LogInfo("Debug level: %d", 4);
  LogInfo("Output to: %s", "stdout");
}

void LogEnd(int code) { LogInfo("TZ3160/B for Android end (%d).", code); }

void PrintUsage(const char* name) {
  fprintf(g_out,
          "usage: %s [-s] [-m LAYOUT] [-z MASK] [-h]\n"
          "  -s         console test mode: T runs the factory shipment test, 1 measures and prints\n"
          "             yaw, pitch and roll until Ctrl-C, Q quits\n"
          "  -m LAYOUT  the chip's mounting layout, 1 to 8 (default: the one the chip reports)\n"
          "  -z MASK    debug zones to print (a number, 0x... for hexadecimal)\n"
          "  -h         this text\n"
          "Without -s it runs as the daemon until SIGTERM.\n",
          name);
}

int OptParse(int argc, char** argv, int32_t* layout) {
  int32_t chosen = 0;
  int opt;
  optind = 0;  // full re-initialisation, so that the parser can run more than once in a process
  opterr = 0;
  while ((opt = getopt(argc, argv, "hsm:z:")) != -1) {
    switch (opt) {
      case 's':
        g_consoleMode = 1;
        break;
      case 'm':
        if (optarg[0] >= '1' && optarg[0] <= '8') {
          chosen = optarg[0] - '0';
          fprintf(g_out, "%s: Layout=%d\n", "OptParse", chosen);
        }
        break;
      case 'z':
        errno = 0;
        g_debugMask = (int)strtol(optarg, nullptr, 0);
        fprintf(g_out, "%s: Dbg Zone=%d\n", "OptParse", g_debugMask);
        break;
      case 'h':
        PrintUsage(argv[0]);
        return 0;
      default:
        LogErr("%s: Invalid argument", argv[0]);
        PrintUsage(argv[0]);
        return 0;
    }
  }
  if (chosen == 0) {
    int16_t l = 0;
    if (TZD_GetLayout(&l) && l >= 1 && l <= 8) chosen = l;
  }
  if (chosen == 0) {
    LogErr("No layout is specified.");
    return 0;
  }
  *layout = chosen;
  return 1;
}

int StartMeasureThread(MeasureState* s) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  g_measureStop.store(0);
  // The measurement thread never takes the stop signals, so they reach the main thread and end
  // its blocking wait for the close.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  int rc = pthread_create(&g_thread, &attr, MeasureThread, s);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
  return rc == 0 ? 1 : 0;
}

void JoinMeasureThread() { pthread_join(g_thread, nullptr); }

int DaemonMain(int argc, char** argv) {
  g_consoleMode = 0;
  g_debugMask = 0;
  g_measureStop.store(0);
  g_daemonStop.store(0);
  g_termRequested.store(0);
  int code = TZXD_EXIT_OK;
  // The record lives for the whole run.
  MeasureState* state = new MeasureState;
  InitMeasureState(state);

  LogStart();
  InstallSignalHandler();
  int32_t layout = 0;
  if (!TZD_InitDevice()) {
    code = TZXD_EXIT_DEVICE;
  } else if (!OptParse(argc, argv, &layout)) {
    code = TZXD_EXIT_OPTION;
  } else {
    InitMeasureState(state);
    state->layout = layout;
    if (ReadTZ3160FUSEROM(state) != 0) code = TZXD_EXIT_FUSEROM;
  }

  if (code == TZXD_EXIT_OK && g_consoleMode) {
    // SIGINT ends a measurement run and the menu comes back; SIGTERM ends the program after the
    // run's save.
    for (bool quit = false; !quit && g_termRequested.load() == 0;) {
      switch (ConsoleMenu()) {
        case 2:
          if (!LoadParameters(state)) SetDefaultParameters(state);
          g_measureStop.store(0);
          MeasureSNGLoop(state);
          LogPendingSignal();
          SaveParameters(state);
          break;
        case 1:
          FactoryShipmentTest();
          break;
        case 3:
          quit = true;
          break;
        default:
          fprintf(g_out, "Unknown operation mode.\n");
          break;
      }
    }
  } else if (code == TZXD_EXIT_OK) {
    while (g_daemonStop.load() == 0) {
      int status = 0;
      if (!TZD_GetOpenStatus(&status)) {
        if (!InterruptedByStop()) code = TZXD_EXIT_OPEN_STATUS;
        break;
      }
      LogPendingSignal();
      if (status == 0) {
        LogInfo("Suspended.");
        continue;
      }
      LogInfo("Compass Opened.");
      if (!LoadParameters(state)) SetDefaultParameters(state);
      if (!StartMeasureThread(state)) {
        code = TZXD_EXIT_THREAD;
        break;
      }
      if (!TZD_GetCloseStatus(&status)) {
        if (!InterruptedByStop()) code = TZXD_EXIT_CLOSE_STATUS;
        g_daemonStop.store(1);
      }
      g_measureStop.store(1);
      JoinMeasureThread();
      LogPendingSignal();
      LogInfo("Compass Closed.");
      SaveParameters(state);
    }
  }
  LogPendingSignal();
  TZD_CloseDevice();
  LogEnd(code);
  delete state;
  return code;
}

}  // namespace tzx
