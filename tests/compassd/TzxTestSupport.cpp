/*
 * Lets tests run the daemon inside their own process and read back what it printed and logged.
 * Captures form one process-wide stack: a new one takes over the daemon's global streams and the
 * log hook, and its end hands them to the capture below, or back to the standard streams once the
 * stack is empty. They must therefore end in reverse order of creation. Beside them stand helpers
 * without shared state, among them the simulated chip and motion that calibration tests use with
 * RunDaemon.
 */
#include "TzxTestSupport.h"

#include <ctype.h>
#include <math.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TzxDaemon.h"
#include "TzxState.h"
#include "android/log.h"
#include "TestTempDir.h"

namespace tzxtest {

std::vector<Capture*>& Capture::Stack() {
  static std::vector<Capture*> stack;
  return stack;
}

void Capture::Activate() {
  tzx::g_out = out_;
  tzx::g_err = err_;
  tzx::g_in = in_ ? in_ : stdin;
  platform_log_set_hook(Hook, this);
  platform_log_set_stderr(0);
}

Capture::Capture() {
  out_ = tmpfile();
  err_ = tmpfile();
  Stack().push_back(this);
  Activate();
}

Capture::~Capture() {
  Stack().pop_back();
  if (!Stack().empty()) {
    Stack().back()->Activate();
  } else {
    platform_log_set_hook(nullptr, nullptr);
    platform_log_set_stderr(1);
    tzx::g_out = stdout;
    tzx::g_err = stderr;
    tzx::g_in = stdin;
  }
  fclose(out_);
  fclose(err_);
  if (in_) fclose(in_);
}

// Priority 4, tag TZXD2 and text "Suspended." become "4/TZXD2: Suspended."; the lock is needed
// because the measurement thread may log while a test reads.
void Capture::Hook(int prio, const char* tag, const char* text, void* ctx) {
  Capture* c = static_cast<Capture*>(ctx);
  std::lock_guard<std::mutex> l(c->mu_);
  c->logs_.push_back(std::to_string(prio) + "/" + tag + ": " + text);
}

std::vector<std::string> Capture::Logs() {
  std::lock_guard<std::mutex> l(mu_);
  return logs_;
}

bool Capture::HasLog(const std::string& line) {
  for (const std::string& s : Logs())
    if (s == line) return true;
  return false;
}

static std::string ReadAll(FILE* f) {
  fflush(f);
  // The position serves as the size, so it must be at the end of the file. The seek after reading
  // restores that, so later output is appended and a second call returns the whole text again.
  long end = ftell(f);
  std::string s((size_t)end, '\0');
  rewind(f);
  size_t n = fread(&s[0], 1, (size_t)end, f);
  s.resize(n);
  fseek(f, 0, SEEK_END);
  return s;
}

std::string Capture::Out() { return ReadAll(out_); }
std::string Capture::Err() { return ReadAll(err_); }

void Capture::SetInput(const std::string& text) {
  if (in_) fclose(in_);
  in_ = tmpfile();
  fwrite(text.data(), 1, text.size(), in_);
  rewind(in_);
  tzx::g_in = in_;
}

TempDir::TempDir() {
  std::string tmplPath = TestTempDir::Template("tzxd-test-");
  char* tmpl = &tmplPath[0];
  dir_ = mkdtemp(tmpl);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

void InstallSigint() {
  struct sigaction sa;
  // Zeroed flags leave out SA_RESTART, so a read blocked in the console menu fails with EINTR
  // instead of resuming.
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = tzx::SignalHandler;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

bool BlockedInRead(long tid, int fd) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long nr = -1;
  std::string arg;
  // A running thread shows a word instead of a call number, so the extraction fails and the answer
  // is false.
  if (!(f >> nr >> arg)) return false;
  return nr == SYS_read && strtol(arg.c_str(), nullptr, 16) == fd;
}

static bool GlobAt(const char* t, const char* p) {
  for (; *p; ++p, ++t) {
    if (*p == '*') {
      for (const char* s = t;; ++s) {
        if (GlobAt(s, p + 1)) return true;
        if (!*s) return false;
      }
    }
    if (*p == '#') {
      if (!isdigit((unsigned char)*t)) return false;
      const char* s = t;
      while (isdigit((unsigned char)*s)) ++s;
      // Takes the longest digit run first, then gives digits back: "12" matches "#2" once '#' has
      // shrunk to the 1.
      for (const char* e = s; e > t; --e)
        if (GlobAt(e, p + 1)) return true;
      return false;
    }
    if (*p == '%') {
      if (!isxdigit((unsigned char)*t)) return false;
      continue;
    }
    if (*t != *p) return false;
  }
  return *t == '\0';
}

bool Glob(const std::string& text, const std::string& pattern) { return GlobAt(text.c_str(), pattern.c_str()); }
bool Contains(const std::string& text, const std::string& pattern) { return Glob(text, "*" + pattern + "*"); }

double AngleDiff(double a, double b) {
  // fmod keeps the sign of a - b and stays under 360 in size, so one correction is enough: 359
  // against 0 becomes -1.
  double d = fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

size_t MenusShown(const std::string& out) { return Count(out, "TZ3160 Console Application"); }

const StopSignal kStopSignals[2] = {{SIGINT, 2, "6/TZXD2: SIGINT signal"}, {SIGTERM, 1, "6/TZXD2: SIGTERM signal"}};

}  // namespace tzxtest

namespace tzxtest {

tzx::sim::Config OffsetChip() {
  tzx::sim::Config cfg;
  cfg.offset[0] = -1500;
  cfg.offset[1] = 800;
  cfg.offset[2] = 2500;
  cfg.magNoiseLsb = 0.5;
  return cfg;
}

bool HoldsLearnedCalibration(const std::string& saved) {
  return saved.find("HSUC_HDST_FORM0 = 3\n") != std::string::npos &&
         saved.find("HSUC_HO_FORM0.x = 0\n") == std::string::npos;
}

tzx::sim::Orientation CalibrationMotion(double t) {
  tzx::sim::Orientation o;
  o.yaw = fmod(40.0 * t, 360.0);
  o.pitch = 50.0 * sin(0.9 * t);
  o.roll = 35.0 * sin(0.55 * t + 1.0);
  return o;
}

int RunDaemon(std::vector<std::string> args) {
  // Inserted before any pointer is taken, since moving the strings would invalidate them. The null
  // entry is not counted: -m 1 gives an argc of 3.
  args.insert(args.begin(), "tzxd");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return tzx::DaemonMain((int)args.size(), argv.data());
}

}  // namespace tzxtest
