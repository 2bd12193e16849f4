// The program as a whole against the simulated chip in virtual time: options and exit codes, the
// daemon's open-measure-close-save cycle on its measurement thread, calibration kept across runs,
// and the stop signals in a session and at the console menu.
#include <errno.h>
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "TzxDriver.h"
#include "TzxSettings.h"
#include "TzxTestSupport.h"
#include "sim/TzxSim.h"

using namespace tzx;
using tzxtest::RunDaemon;

namespace {

class DaemonTest : public ::testing::Test {
 protected:
  DaemonTest() {
    settings = dir.Path("tzxd_set.txt");
    SetSettingsPath(settings.c_str());
  }
  ~DaemonTest() override { SetSettingsPath(nullptr); }
  std::vector<std::string> Lines(tzxtest::Capture& cap, const std::vector<std::string>& wanted) {
    std::vector<std::string> out;
    for (const std::string& l : cap.Logs())
      if (std::find(wanted.begin(), wanted.end(), l) != wanted.end()) out.push_back(l);
    return out;
  }
  tzxtest::TempDir dir;
  std::string settings;
};

const char kStart[] = "4/TZXD2: TZ3160/B for Android v20110826 (Library: v2.0.0.531) started.";

}  // namespace

TEST_F(DaemonTest, OptionsAndExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int layoutByte;
    int code;
    const char* out;  // expected on standard output, or null
    const char* log;  // expected log line, or null
  } cases[] = {
      {{"-m", "3"}, 0, 0, "OptParse: Layout=3\n", nullptr},
      {{"-m", "9"}, 5, 0, nullptr, nullptr},  // ignored; the driver's layout is used
      {{"-m", "x"}, 0, -1, nullptr, "6/TZXD2: No layout is specified."},
      {{"-m", "9"}, 9, -1, nullptr, "6/TZXD2: No layout is specified."},
      {{}, 8, 0, nullptr, nullptr},
      {{"-z", "0x84", "-m", "1"}, 0, 0, "OptParse: Dbg Zone=132\n", nullptr},
      {{"-z", "010", "-m", "1"}, 0, 0, "OptParse: Dbg Zone=8\n", nullptr},
      {{"-q"}, 1, -1, nullptr, "6/TZXD2: tzxd: Invalid argument"},
      {{"-m"}, 1, -1, "usage: tzxd [-s] [-m LAYOUT] [-z MASK] [-h]", "6/TZXD2: tzxd: Invalid argument"},
      {{"-h"}, 1, -1, "usage: tzxd [-s] [-m LAYOUT] [-z MASK] [-h]\n  -s ", nullptr},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += a + " ";
    tzxtest::Capture cap;
    sim::Config cfg;
    cfg.layoutByte = (uint8_t)c.layoutByte;
    sim::Simulator sim(cfg);
    sim.Install();
    EXPECT_EQ(RunDaemon(c.args), c.code) << name;
    if (c.out) {
      EXPECT_NE(cap.Out().find(c.out), std::string::npos) << name << cap.Out();
    } else {
      EXPECT_EQ(cap.Out().find("Layout="), std::string::npos) << name;
    }
    if (c.log) {
      EXPECT_TRUE(cap.HasLog(c.log)) << name;
    }
    std::vector<std::string> logs = cap.Logs();
    ASSERT_GE(logs.size(), 5u) << name;
    EXPECT_EQ(logs[0], kStart);
    EXPECT_EQ(logs[1], "4/TZXD2: Debug: ON");
    EXPECT_EQ(logs[2], "4/TZXD2: Debug level: 4");
    EXPECT_EQ(logs[3], "4/TZXD2: Output to: stdout");
    EXPECT_EQ(logs.back(), "4/TZXD2: TZ3160/B for Android end (" + std::to_string(c.code) + ").") << name;
    EXPECT_EQ(sim.OpenFds(), 0) << "the node is closed at the end: " << name;
  }
}

TEST_F(DaemonTest, StartUpFailuresEndWithTheirCodes) {
  struct Case {
    const char* name;
    uint32_t failRequest;
    bool failOpen;
    bool sigintAtEnd;
    int code;
  } cases[] = {
      {"device node", 0, true, true, TZXD_EXIT_DEVICE},
      {"fuse rom", TZX_IOC_RXDATA, false, true, TZXD_EXIT_FUSEROM},
      {"open status", 0, false, false, TZXD_EXIT_OPEN_STATUS},
  };
  for (const Case& c : cases) {
    tzxtest::Capture cap;
    sim::Config cfg;
    cfg.endWithSigint = c.sigintAtEnd;
    sim::Simulator sim(cfg);
    sim.Install();
    DriverOps failing = *sim.Ops();
    failing.open = [](void*, const char*, int) {
      errno = EACCES;
      return -1;
    };
    if (c.failOpen) SetDriverOps(&failing);
    if (c.failRequest) sim.FailRequest(c.failRequest, EIO);
    EXPECT_EQ(RunDaemon({"-m", "1"}), c.code) << c.name;
    EXPECT_TRUE(cap.HasLog("4/TZXD2: TZ3160/B for Android end (" + std::to_string(c.code) + ").")) << c.name;
  }
}

TEST_F(DaemonTest, OpenMeasureCloseSaveCycle) {
  tzxtest::Capture cap;
  sim::Config cfg;
  cfg.offset[0] = 900;
  cfg.offset[1] = -400;
  cfg.offset[2] = 300;
  cfg.magNoiseLsb = 0.5;
  sim::Simulator sim(cfg);
  sim.SetOrientation(tzxtest::CalibrationMotion);
  sim::Session first;
  first.openAt = 1;
  first.closeAt = 61;
  sim::Session suspend;
  suspend.openAt = 70;
  suspend.openStatus = 0;
  sim::Session second;
  second.openAt = 80;
  second.closeAt = 90;
  second.delays[1] = 500000000;  // magnetic field every 500 ms
  second.delays[2] = -1;         // no orientation
  sim.AddSession(first);
  sim.AddSession(suspend);
  sim.AddSession(second);
  sim.Install();

  EXPECT_EQ(RunDaemon({"-m", "1"}), 0);
  EXPECT_EQ(Lines(cap, {"4/TZXD2: Compass Opened.", "4/TZXD2: Compass Closed.", "4/TZXD2: Suspended.",
                        "6/TZXD2: SIGINT signal", "4/TZXD2: TZ3160/B for Android end (0)."}),
            (std::vector<std::string>{"4/TZXD2: Compass Opened.", "4/TZXD2: Compass Closed.",
                                      "4/TZXD2: Suspended.", "4/TZXD2: Compass Opened.",
                                      "4/TZXD2: Compass Closed.", "6/TZXD2: SIGINT signal",
                                      "4/TZXD2: TZ3160/B for Android end (0)."}));
  EXPECT_EQ(sim.Opens(), 2);
  EXPECT_EQ(sim.Closes(), 2);
  EXPECT_EQ(sim.Mode(), 0) << "the chip is left in power-down";

  std::vector<sim::YprRecord> recs = sim.Records();
  int inFirst = 0, inSecond = 0;
  for (const sim::YprRecord& r : recs) {
    bool first = r.t >= 1 && r.t <= 61.5, second = r.t >= 80 && r.t <= 90.5;
    EXPECT_TRUE(first || second) << "record outside a session at " << r.t;
    EXPECT_EQ(r.w[4], 3);
    if (first) {
      ++inFirst;
      EXPECT_EQ(r.w[0] & ~0x6, 0);
    }
    if (second) {
      ++inSecond;
      EXPECT_EQ(r.w[0], 0x2) << "only the magnetic field is due";
    }
  }
  // 200 ms outputs for 60 s, 500 ms outputs for 10 s.
  EXPECT_NEAR(inFirst, 300, 5);
  EXPECT_NEAR(inSecond, 20, 2);
  // The calibration found in the first session was saved at its close.
  EXPECT_TRUE(tzxtest::HoldsLearnedCalibration(tzxtest::ReadFile(settings))) << tzxtest::ReadFile(settings);
}

TEST_F(DaemonTest, FailedCloseStatusStillStopsSavesAndEnds) {
  tzxtest::Capture cap;
  sim::Simulator sim{sim::Config()};
  sim::Session s;
  s.openAt = 0;
  s.closeAt = 5;
  s.failClose = true;
  sim.AddSession(s);
  sim.AddSession(s);
  sim.Install();
  EXPECT_EQ(RunDaemon({"-m", "1"}), TZXD_EXIT_CLOSE_STATUS);
  EXPECT_EQ(Lines(cap, {"4/TZXD2: Compass Opened.", "4/TZXD2: Compass Closed.", "4/TZXD2: TZ3160/B for Android end (-6)."}),
            (std::vector<std::string>{"4/TZXD2: Compass Opened.", "4/TZXD2: Compass Closed.",
                                      "4/TZXD2: TZ3160/B for Android end (-6)."}));
  EXPECT_EQ(sim.Opens(), 1) << "the daemon ends after the failed close";
  EXPECT_NE(tzxtest::ReadFile(settings).find("HSUC_HDST_FORM0 = 0\n"), std::string::npos);
  EXPECT_FALSE(sim.Records().empty());
}

TEST_F(DaemonTest, CalibrationSavedAtCloseResumesAtItsLevel) {
  sim::Config cfg = tzxtest::OffsetChip();
  {
    tzxtest::Capture cap;
    sim::Simulator sim(cfg);
    sim.SetOrientation(tzxtest::CalibrationMotion);
    sim::Session s;
    s.openAt = 0;
    s.closeAt = 90;
    sim.AddSession(s);
    sim.Install();
    ASSERT_EQ(RunDaemon({"-m", "1"}), 0);
    ASSERT_FALSE(sim.Records().empty());
    ASSERT_EQ(sim.Records().back().w[8], 3);
  }
  std::string saved = tzxtest::ReadFile(settings);
  ASSERT_NE(saved.find("HSUC_HDST_FORM0 = 3\n"), std::string::npos) << saved;
  {
    // The next run holds the phone still: no estimation can run, yet the level and the offset
    // come back from the file, so the very first records are calibrated.
    tzxtest::Capture cap;
    cfg.seed = 7;
    sim::Simulator sim(cfg);
    sim.SetOrientation([](double) {
      sim::Orientation o;
      o.yaw = 123;
      return o;
    });
    sim::Session s;
    s.openAt = 0;
    s.closeAt = 20;
    sim.AddSession(s);
    sim.Install();
    ASSERT_EQ(RunDaemon({"-m", "1"}), 0);
    std::vector<sim::YprRecord> recs = sim.Records();
    ASSERT_GT(recs.size(), 50u);
    for (const sim::YprRecord& r : recs) EXPECT_EQ(r.w[8], 3);
    EXPECT_LT(std::abs(tzxtest::AngleDiff(recs.back().w[9] / 64.0, 123)), 1.0) << recs.back().w[9] / 64.0;
  }
}

// Ctrl-C and a stop request (init and kill send SIGTERM) end the daemon the same orderly way: the
// session is closed, the calibration learned so far is saved, and the exit code is 0. The run
// starts from a settings file cut short, which must be kept aside rather than saved over.
TEST_F(DaemonTest, StopSignalsDuringASessionSaveTheLearnedCalibration) {
  for (const tzxtest::StopSignal& c : tzxtest::kStopSignals) {
    tzxtest::Capture cap;
    const std::string cut = "HSUC_HDST_FORM0 = 3\nHSUC_HO_FORM0.x = 12\nHSUC_HO_FO";
    tzxtest::WriteFile(settings, cut);
    ::unlink((settings + ".bad").c_str());
    sim::Simulator sim(tzxtest::OffsetChip());
    sim.SetOrientation(tzxtest::CalibrationMotion);
    sim::Session s;  // the client never closes
    sim.AddSession(s);
    sim.Install();
    std::thread user([&] {
      while (sim.Now() < 90.0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      kill(getpid(), c.sig);
    });
    EXPECT_EQ(RunDaemon({"-m", "1"}), 0) << c.log;
    user.join();
    EXPECT_EQ(Lines(cap, {"4/TZXD2: Compass Opened.", "4/TZXD2: Compass Closed.", c.log,
                          "4/TZXD2: TZ3160/B for Android end (0)."}),
              (std::vector<std::string>{"4/TZXD2: Compass Opened.", c.log, "4/TZXD2: Compass Closed.",
                                        "4/TZXD2: TZ3160/B for Android end (0)."}));
    EXPECT_EQ(sim.Mode(), 0);
    EXPECT_EQ(tzxtest::ReadFile(settings + ".bad"), cut) << c.log;
    EXPECT_TRUE(tzxtest::HoldsLearnedCalibration(tzxtest::ReadFile(settings))) << c.log;
  }
}

// At the console menu Ctrl-C interrupts the read of the choice: the menu is shown again and takes
// the next choice. SIGTERM there ends the program at once.
TEST_F(DaemonTest, SignalsAtTheConsoleMenu) {
  for (const tzxtest::StopSignal& c : tzxtest::kStopSignals) {
    tzxtest::Capture cap;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE* in = fdopen(fds[0], "r");
    g_in = in;
    sim::Simulator sim{sim::Config()};
    sim.Install();
    const long mainTid = syscall(SYS_gettid);
    std::atomic<bool> done{false};
    std::thread user([&] {
      // Only the menu's thread may take the signal, as it is the one a user interrupts.
      sigset_t block;
      sigemptyset(&block);
      sigaddset(&block, SIGINT);
      sigaddset(&block, SIGTERM);
      pthread_sigmask(SIG_BLOCK, &block, nullptr);
      while (!tzxtest::BlockedInRead(mainTid, fds[0])) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      kill(getpid(), c.sig);
      // The handler runs once the read has given up, so any read from here on is a new one.
      while (g_measureStop.load() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      while (!done.load()) {
        if (tzxtest::BlockedInRead(mainTid, fds[0])) {
          EXPECT_EQ(write(fds[1], "Q\n", 2), 2);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    EXPECT_EQ(RunDaemon({"-s", "-m", "1"}), 0) << c.log;
    done.store(true);
    user.join();
    close(fds[1]);
    EXPECT_EQ(tzxtest::MenusShown(cap.Out()), c.menusShown) << c.log << "\n" << cap.Out();
    EXPECT_TRUE(cap.HasLog(c.log));
    EXPECT_TRUE(cap.HasLog("4/TZXD2: TZ3160/B for Android end (0)."));
    g_in = stdin;
    fclose(in);
  }
}
