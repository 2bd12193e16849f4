// Shared helpers of the compass daemon tests: captured output streams and log lines, a temporary
// folder, the daemon's SIGINT handler, and angle comparisons.
#ifndef TESTS_COMPASSD_TZXTESTSUPPORT_H
#define TESTS_COMPASSD_TZXTESTSUPPORT_H

#include <stdio.h>

#include <mutex>
#include <string>
#include <vector>

namespace tzxtest {

// Collects the Android log lines ("P/TAG: text" with P the priority digit) while alive, and points
// the daemon's standard output and error at temporary files. Captures nest: the innermost one
// collects, and the outer one takes over again when it ends.
class Capture {
 public:
  Capture();
  ~Capture();
  std::vector<std::string> Logs();
  bool HasLog(const std::string& line);
  std::string Out();
  std::string Err();
  void SetInput(const std::string& text);

 private:
  static void Hook(int prio, const char* tag, const char* text, void* ctx);
  void Activate();
  static std::vector<Capture*>& Stack();
  std::mutex mu_;
  std::vector<std::string> logs_;
  FILE* out_;
  FILE* err_;
  FILE* in_ = nullptr;
};

// A fresh temporary folder, removed with its files at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
// Installs the daemon's SIGINT handler (as the program does at start).
void InstallSigint();
// True while the thread (a kernel thread id) waits in a read(2) of the descriptor, as the kernel
// reports it. A signal sent then interrupts that read.
bool BlockedInRead(long tid, int fd);
// Whole-text pattern match: '#' is one or more decimal digits, '%' one hexadecimal digit, '*' any
// run of characters; everything else stands for itself.
bool Glob(const std::string& text, const std::string& pattern);
// The pattern somewhere in the text.
bool Contains(const std::string& text, const std::string& pattern);
// Difference of two angles in degrees, in -180..180.
double AngleDiff(double a, double b);
// How often the piece occurs in the text.
size_t Count(const std::string& text, const std::string& piece);
// How often the console menu was shown.
size_t MenusShown(const std::string& out);

// The two signals that end a run, each with its log line and the menus a console run that is
// stopped at its first menu (or in its first measurement) shows: SIGINT brings the menu back,
// SIGTERM ends the program.
struct StopSignal {
  int sig;
  size_t menusShown;
  const char* log;
};
extern const StopSignal kStopSignals[2];

}  // namespace tzxtest

#endif

#include "sim/TzxSim.h"

namespace tzxtest {
// A tumbling motion that sweeps the field over the whole sphere (for the offset estimation).
tzx::sim::Orientation CalibrationMotion(double t);
// A chip with a large hard-iron offset and some noise, which CalibrationMotion calibrates to the
// top level within 90 s.
tzx::sim::Config OffsetChip();
// True when the saved settings text holds form 0 at the top level with a non-zero offset.
bool HoldsLearnedCalibration(const std::string& saved);
// Runs the program's entry with these arguments (argv[0] is "tzxd").
int RunDaemon(std::vector<std::string> args);
}  // namespace tzxtest
