// Console mode: the menu, the factory shipment test with its exact lines, and a measurement run
// printed until SIGINT or SIGTERM.
#include <errno.h>
#include <signal.h>
#include <gtest/gtest.h>


#include "TzxConsole.h"
#include "TzxDriver.h"
#include "TzxSettings.h"
#include "TzxTestSupport.h"
#include "sim/TzxSim.h"

using namespace tzx;

namespace {

const char kHead[] =
    "--------------------------------------------------------------------\n"
    " Test No. Test Name    Fail    Test Data    [      Low         High]\n"
    "--------------------------------------------------------------------\n";
const char kPassed[] = "--------------------------------------------------------------------\nFactory shipment test was passed.\n\n";
const char kFailed[] = "--------------------------------------------------------------------\nFactory shipment test was failed.\n\n";

// Counts the table's test rows by their shape: a number pair such as 1-3, then values and a
// bracketed range. The titles carry no digits and so do not match, and text after the last newline
// is ignored.
int CountRows(const std::string& out) {
  int rows = 0;
  size_t at = 0;
  for (size_t nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
    if (tzxtest::Glob(out.substr(at, nl - at), " *#-#  * [ *    *]")) ++rows;
  return rows;
}

// The simulator must be installed before the device is initialised. The destructor body closes the
// device before the sim member goes away, so the close still reaches a live simulator.
struct Chip {
  sim::Simulator sim;
  explicit Chip(sim::Config cfg = sim::Config()) : sim(cfg) {
    sim.Install();
    EXPECT_EQ(TZD_InitDevice(), 1);
  }
  ~Chip() { TZD_CloseDevice(); }
};

}  // namespace

TEST(ConsoleTest, ShipmentTestPassesOnTheChipsDefaults) {
  tzxtest::Capture cap;
  g_consoleMode = 1;
  Chip chip;
  EXPECT_EQ(FactoryShipmentTest(), 1);
  std::string out = cap.Out();
  // Searching backwards from position 0 can match there alone, so this is a test for the prefix.
  EXPECT_EQ(out.rfind(kHead, 0), 0u) << out;
  EXPECT_EQ(out.substr(out.size() - strlen(kPassed)), kPassed);
  EXPECT_EQ(CountRows(out), 27);
  EXPECT_EQ(out.find(" F "), std::string::npos) << out;
  EXPECT_NE(out.find("     1-3  RST_WIA         .           72    [       72           72]\n"), std::string::npos);
  EXPECT_NE(out.find("    1-20  WR_CNTL         .           15    [       15           15]\n"), std::string::npos);
  EXPECT_NE(out.find("    2-19  SLF_REVSHZ      .         -600    [    -1000         -300]\n"), std::string::npos);
  EXPECT_EQ(chip.sim.Mode(), 0);
  g_consoleMode = 0;
}

// The result is 1 for a pass and -1 when a row is out of range; such a row does not stop the rows
// after it.
TEST(ConsoleTest, ShipmentTestFailsWithTheRowsLine) {
  struct Case {
    const char* name;
    int reg;        // register to change, or -1
    int value;
    int fuseAxis;   // fuse value to change, or -1
    int selfTestZ;  // self-test field (with a neutral fuse value on z), or 0
    int16_t result;
    const char* row;
  } cases[] = {
      {"device id", 0x00, 0x49, -1, 0, -1, "     1-3  RST_WIA         F           73    [       72           72]\n"},
      {"bus disabled", 0x0F, 1, -1, 0, -1, "    1-15  RST_I2CDIS      F            1    [        0            0]\n"},
      {"fuse 0", -1, 0, 0, 0, -1, "    1-17  UQEX            F            0    [        1          254]\n"},
      {"fuse 255", -1, 255, 2, 0, -1, "    1-19  UQEZ            F          255    [        1          254]\n"},
      {"self-test -300", -1, 0, -1, -300, 1, "    2-19  SLF_REVSHZ      .         -300    [    -1000         -300]\n"},
      {"self-test -299", -1, 0, -1, -299, -1, "    2-19  SLF_REVSHZ      F         -299    [    -1000         -300]\n"},
  };
  for (const Case& c : cases) {
    tzxtest::Capture cap;
    sim::Config cfg;
    // With a fuse value of 128 the row prints the configured field unchanged. The range -1000 to
    // -300 includes its ends, so -300 passes and -299 fails.
    if (c.selfTestZ) {
      cfg.fuse[2] = 128;
      cfg.selfTest[2] = (int16_t)c.selfTestZ;
    }
    Chip chip(cfg);
    // Registers and fuses change after Chip has initialised the device, so the start-up itself
    // does not meet the altered values.
    if (c.reg >= 0) chip.sim.SetRegister((uint8_t)c.reg, (uint8_t)c.value);
    if (c.fuseAxis >= 0) chip.sim.SetFuse(c.fuseAxis, (uint8_t)c.value);
    EXPECT_EQ(FactoryShipmentTest(), c.result) << c.name;
    std::string out = cap.Out();
    EXPECT_NE(out.find(c.row), std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(CountRows(out), 27) << "the remaining rows still run: " << c.name;
    const char* foot = c.result == 1 ? kPassed : kFailed;
    EXPECT_EQ(out.substr(out.size() - strlen(foot)), foot) << c.name;
  }
}

// A request that fails yields 0, apart from the -1 of a row out of range: the rows stop at 17 of
// 27, yet the closing failure line is still printed.
TEST(ConsoleTest, AFailedStepEndsTheTestAtOnce) {
  tzxtest::Capture cap;
  g_consoleMode = 1;
  Chip chip;
  chip.sim.FailRequest(TZX_IOC_GET_DATA, EIO);
  EXPECT_EQ(FactoryShipmentTest(), 0);
  std::string out = cap.Out();
  EXPECT_EQ(CountRows(out), 17) << "rows printed so far stay";
  EXPECT_EQ(out.substr(out.size() - strlen(kFailed)), kFailed);
  // In the pattern '#' stands for the number printed after the function name, whatever it is.
  EXPECT_TRUE(tzxtest::Contains(cap.Err(), "FctShipmntTestProcess_Body:# Error.\n")) << cap.Err();
  g_consoleMode = 0;
}

// The choices are 1 for the shipment test, 2 for a measurement, 3 for quitting and 0 for anything
// unknown. The first character decides, as Tomorrow shows, and the end of the input counts as
// quitting, so a closed input cannot keep the menu looping.
TEST(ConsoleTest, MenuChoices) {
  struct {
    const char* input;
    int choice;
  } cases[] = {{"T\n", 1}, {"t\n", 1}, {"1\n", 2}, {"Q\n", 3}, {"q\n", 3},  {"\n", 0},
               {"x\n", 0}, {"2\n", 0}, {"", 3},    {"1", 2},   {"Tomorrow\n", 1}};
  for (const auto& c : cases) {
    tzxtest::Capture cap;
    cap.SetInput(c.input);
    EXPECT_EQ(ConsoleMenu(), c.choice) << c.input;
    std::string out = cap.Out();
    EXPECT_EQ(out.rfind(" --------------------  TZ3160 Console Application -------------------- \n", 0), 0u);
    EXPECT_NE(out.find(" Please select a number.\n   ---> \n"), std::string::npos);
  }
  // An over-long line is one choice, not several.
  tzxtest::Capture cap;
  // If the rest of the long line stayed unread, the second call would see it and return something
  // other than 1 for the T line.
  cap.SetInput("qqqqqqqqqqqqqqqqqqqqqqqqqqqqqq1\nT\n");
  EXPECT_EQ(ConsoleMenu(), 3);
  EXPECT_EQ(ConsoleMenu(), 1);
}

TEST(ConsoleTest, MeasurementPrintout) {
  tzxtest::Capture cap;
  MeasureState s;
  InitMeasureState(&s);
  s.dirStatus = 3;
  // Angles are kept in 1/64 degree: 64 * 123 + 32 = 7904 prints as 123.5.
  s.theta = 64 * 123 + 32;
  s.pitch = -64 * 170;
  s.pitch2 = -64 * 10;
  s.roll = 64 * 5;
  s.roll2 = 64 * 5;
  // Field values count 0.06 uT each: 750 prints as 45.0, 430 as 25.8 and the radius 751 as 45.1.
  s.hr = 750;
  s.hrhoriz = 430;
  s.delta = 64 * 55;
  s.hdoe.paramSet = 1;
  s.level = 3;
  // The printed offset is the sum of ho and hbase: (100 + 900) * 0.06 = 60.0 for x.
  s.ho[0] = 100;
  s.hbase[0] = 900;
  s.ho[1] = -50;
  s.hdoe.radius1 = 751;
  PrintMeasurement(&s);
  // Without a valid direction the angles turn into dashes, while field strength, inclination and
  // offset are still printed.
  s.dirStatus = 0;
  s.hdoe.paramSet = 0;
  PrintMeasurement(&s);
  EXPECT_EQ(cap.Out(),
            "FORMATION = 0\n"
            "THETA[deg]= 123.5, PITCH[deg]=-170.0( -10.0), ROLL[deg]=   5.0(   5.0)\n"
            "HR[uT]= 45.0\nHR HORIZ[uT]= 25.8\nINCLINATION[deg]=  55.0\nHDOE Parameter Set:Normal\nLEVEL= 3\n"
            "HOFFSET[uT]:  x=    60.0, y=    -3.0, z=     0.0\nDOE HR[uT]= 45.1\n\n"
            "FORMATION = 0\n"
            "THETA[deg]= -    , PITCH[deg]= -    ( -    ), ROLL[deg]= -    ( -    )\n"
            "HR[uT]= 45.0\nHR HORIZ[uT]= 25.8\nINCLINATION[deg]=  55.0\nHDOE Parameter Set:Small\nLEVEL= 3\n"
            "HOFFSET[uT]:  x=    60.0, y=    -3.0, z=     0.0\nDOE HR[uT]= 45.1\n\n");
}

TEST(ConsoleTest, ConsoleModeRunsTheMenuUntilQuit) {
  tzxtest::TempDir dir;
  std::string settings = dir.Path("set.txt");
  SetSettingsPath(settings.c_str());
  tzxtest::Capture cap;
  // x is refused, T runs the shipment test, 1 measures until the interrupt at 5 s and Q quits.
  cap.SetInput("x\nT\n1\nQ\n");
  sim::Simulator sim{sim::Config()};
  sim.SetOrientation([](double) {
    sim::Orientation o;
    o.yaw = 45;
    o.pitch = 10;
    return o;
  });
  sim.InterruptAt(5.0);  // SIGINT ends the measurement run after 5 s
  sim.Install();
  EXPECT_EQ(tzxtest::RunDaemon({"-s", "-m", "1"}), 0);
  std::string out = cap.Out();
  EXPECT_NE(out.find("ReadTZ3160FUSEROM: uqe(dec)=134,122,150\n"), std::string::npos);
  EXPECT_NE(out.find("Unknown operation mode.\n"), std::string::npos);
  EXPECT_NE(out.find(kPassed), std::string::npos);
  EXPECT_NE(out.find("HDOEDecimator:200000000,125000000\n"), std::string::npos);
  int blocks = 0;
  double lastPitch = 0;
  const std::string head = "FORMATION = 0\nTHETA[deg]=";
  for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
    ++blocks;
    size_t p = out.find("PITCH[deg]=", at);
    ASSERT_NE(p, std::string::npos);
    // Skips the 11 characters of the label and reads the six-wide number; stod ignores its leading
    // blanks.
    lastPitch = std::stod(out.substr(p + 11, 6));
  }
  EXPECT_NEAR(blocks, 25, 2) << "results every 200 ms for 5 s";
  EXPECT_NEAR(lastPitch, 10.0, 1.0);
  EXPECT_TRUE(cap.HasLog("6/TZXD2: SIGINT signal"));
  EXPECT_TRUE(cap.HasLog("4/TZXD2: TZ3160/B for Android end (0)."));
  // The run loaded (and failed to find) the file, then saved it.
  EXPECT_TRUE(tzxtest::Contains(cap.Err(), "LoadParameters:# fopen(" + settings + ") Error (No such file or directory).\n"))
      << cap.Err();
  EXPECT_NE(tzxtest::ReadFile(settings).find("HSUC_HDST_FORM0 = "), std::string::npos);
  // The menu came back after the run and the quit.
  EXPECT_EQ(tzxtest::MenusShown(out), 4u);
  SetSettingsPath(nullptr);
}

// A measurement run ends on Ctrl-C and on a stop request alike, and saves what it learned; Ctrl-C
// brings the menu back, SIGTERM ends the program without taking further choices.
TEST(ConsoleTest, StopSignalsEndAMeasurementRunWithItsCalibrationSaved) {
  // Each signal gets its own folder, so a calibration saved in the first pass cannot make the
  // second one succeed.
  for (const tzxtest::StopSignal& c : tzxtest::kStopSignals) {
    tzxtest::TempDir dir;
    std::string settings = dir.Path("set.txt");
    SetSettingsPath(settings.c_str());
    tzxtest::Capture cap;
    // After SIGINT the Q is taken from a second menu; after SIGTERM it stays unused and a single
    // menu was shown.
    cap.SetInput("1\nQ\n");
    sim::Simulator sim(tzxtest::OffsetChip());
    sim.SetOrientation(tzxtest::CalibrationMotion);
    sim.InterruptAt(90.0, c.sig);
    sim.Install();
    EXPECT_EQ(tzxtest::RunDaemon({"-s", "-m", "1"}), 0) << c.log;
    EXPECT_TRUE(cap.HasLog(c.log));
    EXPECT_TRUE(cap.HasLog("4/TZXD2: TZ3160/B for Android end (0)."));
    std::string out = cap.Out();
    EXPECT_NE(out.find("LEVEL= 3\n"), std::string::npos) << c.log;
    EXPECT_EQ(tzxtest::MenusShown(out), c.menusShown) << c.log;
    EXPECT_TRUE(tzxtest::HoldsLearnedCalibration(tzxtest::ReadFile(settings))) << c.log;
    SetSettingsPath(nullptr);
  }
}
