// The calibration settings file: round trip, value limits, refusal of damaged files, and a save
// that never leaves a half-written file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>


#include "TzxSettings.h"
#include "TzxTestSupport.h"

using namespace tzx;

namespace {

// Saves, loads and damages the calibration settings file in a temporary folder. The fixture points
// the global settings path at a file there and starts from an initialised state; the tests then
// compare file bytes, loaded values and log lines. This text is the exact file for an all-zero
// state: ten lines for each of the two forms, in the fixed order the loader expects. It serves
// both as the expected output after a fallback to the defaults and as the sound text from which
// damaged variants are made.
const char kZeroFile[] =
    "HSUC_HDST_FORM0 = 0\nHSUC_HO_FORM0.x = 0\nHSUC_HO_FORM0.y = 0\nHSUC_HO_FORM0.z = 0\n"
    "HFLUCV_HREF_FORM0.x = 0\nHFLUCV_HREF_FORM0.y = 0\nHFLUCV_HREF_FORM0.z = 0\n"
    "HSUC_HBASE_FORM0.x = 0\nHSUC_HBASE_FORM0.y = 0\nHSUC_HBASE_FORM0.z = 0\n"
    "HSUC_HDST_FORM1 = 0\nHSUC_HO_FORM1.x = 0\nHSUC_HO_FORM1.y = 0\nHSUC_HO_FORM1.z = 0\n"
    "HFLUCV_HREF_FORM1.x = 0\nHFLUCV_HREF_FORM1.y = 0\nHFLUCV_HREF_FORM1.z = 0\n"
    "HSUC_HBASE_FORM1.x = 0\nHSUC_HBASE_FORM1.y = 0\nHSUC_HBASE_FORM1.z = 0\n";

class SettingsTest : public ::testing::Test {
 protected:
  // The path has to be set before any load or save, because those calls take only the state and
  // find the file through the global setting.
  SettingsTest() {
    path = dir.Path("tzxd_set.txt");
    SetSettingsPath(path.c_str());
    InitMeasureState(&s);
    g_consoleMode = 0;
  }
  // The setting is global and the folder goes away with the fixture, so the path must not stay in
  // force for later tests.
  ~SettingsTest() override { SetSettingsPath(nullptr); }
  // Gives every field a non-zero value that strains its format: negative offsets, references at or
  // just below the 16-bit maximum of 32767, and bases near -2000000000 that need 32 bits. The
  // level is 3 for form 0 and 2 for form 1, so mixed-up forms show.
  void Fill() {
    for (int f = 0; f < 2; ++f) {
      s.hdstForm[f] = 3 - f;
      for (int k = 0; k < 3; ++k) {
        s.hoForm[f][k] = (int16_t)(-1000 * (f + 1) + k);
        s.hrefForm[f][k] = (int16_t)(32767 - k - f);
        s.hbaseForm[f][k] = -2000000000 + 7 * k + f;
      }
    }
  }
  tzxtest::Capture cap;
  tzxtest::TempDir dir;
  std::string path;
  MeasureState s;
};

}  // namespace

TEST_F(SettingsTest, ZeroStateWritesTheTwentyLinesInOrder) {
  ASSERT_EQ(SaveParameters(&s), 1);
  EXPECT_EQ(tzxtest::ReadFile(path), kZeroFile);
}

TEST_F(SettingsTest, RoundTripKeepsEveryValueOfBothForms) {
  Fill();
  ASSERT_EQ(SaveParameters(&s), 1);
  // Loading into a fresh state means that matching values can only have come from the file.
  MeasureState t;
  InitMeasureState(&t);
  ASSERT_EQ(LoadParameters(&t), 1);
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(t.hdstForm[f], s.hdstForm[f]);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(t.hoForm[f][k], s.hoForm[f][k]);
      EXPECT_EQ(t.hrefForm[f][k], s.hrefForm[f][k]);
      EXPECT_EQ(t.hbaseForm[f][k], s.hbaseForm[f][k]);
    }
  }
  EXPECT_NE(tzxtest::ReadFile(path).find("HSUC_HBASE_FORM0.x = -2000000000\n"), std::string::npos);
}

TEST_F(SettingsTest, SixteenBitValuesAreTruncatedAndBasesKeepThirtyTwoBits) {
  std::string text = kZeroFile;
  // Each replacement covers the whole key and value, 19 or 22 characters. The position is searched
  // anew each time, because the earlier replacements lengthen the text.
  text.replace(text.find("HSUC_HDST_FORM0 = 0"), 19, "HSUC_HDST_FORM0 = -1");
  text.replace(text.find("HSUC_HO_FORM0.x = 0"), 19, "HSUC_HO_FORM0.x = 70000");
  text.replace(text.find("HSUC_HBASE_FORM1.z = 0"), 22, "HSUC_HBASE_FORM1.z = 70000");
  text += "anything after the last line is ignored\n";
  tzxtest::WriteFile(path, text);
  ASSERT_EQ(LoadParameters(&s), 1);
  EXPECT_EQ(s.hdstForm[0], -1);
  // 70000 - 65536 = 4464: the 16-bit field keeps the low bits and the load still succeeds.
  EXPECT_EQ(s.hoForm[0][0], 4464);
  EXPECT_EQ(s.hbaseForm[1][2], 70000);
}

TEST_F(SettingsTest, DamagedFilesAreRefusedWithTheirMessage) {
  std::string good = kZeroFile;
  auto lineSwap = [&] {  // the y key of form 0's offset where the x key is expected
    std::string t = good;
    // Both lines are 20 characters long, so overwriting one does not shift the other.
    size_t x = t.find("HSUC_HO_FORM0.x = 0\n"), y = t.find("HSUC_HO_FORM0.y = 0\n");
    t.replace(y, 20, "HSUC_HO_FORM0.x = 0\n");
    t.replace(x, 20, "HSUC_HO_FORM0.y = 0\n");
    return t;
  };
  // Lines are matched by position, not looked up by key, so the message names the key that was
  // expected: an extra line before form 1 is reported as HSUC_HDST_FORM1. A number must also end
  // properly. 123 without its line break is refused, and so is a run of 12 digits even though its
  // value is 1, while the 11 characters of -2000000000 load.
  struct Case {
    const char* name;
    std::string text;
    const char* log;  // the line's text before " in <path>."
  } cases[] = {
      {"reordered", lineSwap(), "LoadInt: strncmp (HSUC_HO_FORM0.x) error"},
      {"extra line", std::string(good).insert(good.find("HSUC_HDST_FORM1"), "EXTRA = 1\n"),
       "LoadInt: strncmp (HSUC_HDST_FORM1) error"},
      {"missing line", good.substr(0, good.rfind("HSUC_HBASE_FORM1.z")), "LoadInt: scanf error"},
      {"no equals sign", std::string("HSUC_HDST_FORM0 0\n") + good.substr(good.find('\n') + 1),
       "LoadInt: scanf error"},
      {"not a number", std::string("HSUC_HDST_FORM0 = x1\n") + good.substr(good.find('\n') + 1),
       "LoadInt: scanf error"},
      {"beyond 32 bits", std::string(good).replace(good.find("HSUC_HBASE_FORM0.x = 0"), 22,
                                                    "HSUC_HBASE_FORM0.x = 99999999999"),
       "LoadInt: scanf error"},
      {"empty", "", "LoadInt: scanf error"},
      // 123456 cut after its third digit: not the number 123.
      {"cut inside the last number",
       std::string(good).replace(good.find("HSUC_HBASE_FORM1.z = 0\n"), 23, "HSUC_HBASE_FORM1.z = 123"),
       "LoadInt: scanf error"},
      {"cut inside a 12-digit run", std::string(good).replace(good.find("HSUC_HO_FORM0.x = 0"), 19,
                                                            "HSUC_HO_FORM0.x = 000000000001"),
       "LoadInt: scanf error"},
  };
  for (const Case& c : cases) {
    // A capture for each case keeps a message of an earlier case from satisfying this one.
    tzxtest::Capture local;
    tzxtest::WriteFile(path, c.text);
    EXPECT_EQ(LoadParameters(&s), 0) << c.name;
    EXPECT_TRUE(local.HasLog("6/TZXD2: " + std::string(c.log) + " in " + path + ".")) << c.name;
    EXPECT_TRUE(local.HasLog("6/TZXD2: LoadParameters: failed for " + path + ".")) << c.name;
    // The refused text is set aside unchanged, including the empty file.
    EXPECT_EQ(tzxtest::ReadFile(path + ".bad"), c.text) << c.name;
  }
}

// What the daemon does at each run: load, fall back to the defaults, save at the end. A refused
// file must survive that save as <name>.bad, byte for byte, over an older .bad.
TEST_F(SettingsTest, ARefusedFileIsKeptAsideBeforeTheSaveReplacesIt) {
  Fill();
  ASSERT_EQ(SaveParameters(&s), 1);
  const std::string good = tzxtest::ReadFile(path);
  // Guards the test itself: a short file would leave few cuts to try.
  ASSERT_GT(good.size(), 400u);
  // A cut inside the last value still reads as a (shorter) number, which the line format allows.
  const size_t lastValue = good.rfind(" = ") + 3;

  std::vector<std::string> damaged;
  // Every proper prefix, from the empty file up to the one that lacks only the final line break.
  for (size_t len = 0; len < good.size(); ++len) damaged.push_back(good.substr(0, len));
  // Steps from line start to line start and ends when the search passes the last line break. The
  // replacement has a doubled equals sign, so it is malformed even on the first line, where its
  // key is the right one.
  for (size_t at = 0; at < good.size(); at = good.find('\n', at) + 1) {  // each line in turn made bad
    std::string t = good;
    t.replace(at, good.find('\n', at) - at, "HSUC_HDST_FORM0 == 1");
    damaged.push_back(t);
  }
  // One text for each cut length plus one for each of the twenty lines.
  ASSERT_EQ(damaged.size(), good.size() + 20);

  for (const std::string& text : damaged) {
    const std::string name = "damaged file of " + std::to_string(text.size()) + " bytes";
    tzxtest::Capture local;
    tzxtest::WriteFile(path, text);
    // The older copy is written again for every case, so a leftover from the round before cannot
    // pass as this round's result.
    tzxtest::WriteFile(path + ".bad", "an older refused file\n");
    MeasureState t;
    InitMeasureState(&t);
    const bool loaded = LoadParameters(&t) == 1;
    // Same order as in a run: the refused file has to be set aside during the load, because the
    // save below replaces it.
    if (!loaded) SetDefaultParameters(&t);
    ASSERT_EQ(SaveParameters(&t), 1) << name;
    // A text may only be taken if it reaches into the last value and agrees with the good file up
    // to there. Nothing was refused then, so the older .bad file must be left alone.
    if (loaded) {
      EXPECT_GT(text.size(), lastValue) << name << " was taken";
      EXPECT_EQ(text.compare(0, lastValue, good, 0, lastValue), 0) << name << " was taken";
      EXPECT_EQ(tzxtest::ReadFile(path + ".bad"), "an older refused file\n") << name;
      continue;
    }
    EXPECT_EQ(tzxtest::ReadFile(path + ".bad"), text) << name;
    EXPECT_EQ(tzxtest::ReadFile(path), kZeroFile) << name;
    std::vector<std::string> errors;
    for (const std::string& l : local.Logs())
      if (l.rfind("6/", 0) == 0) errors.push_back(l);
    // At least two messages are due, the cause and the failed load, and each has to name the file.
    ASSERT_GE(errors.size(), 2u) << name;
    for (const std::string& l : errors) EXPECT_NE(l.find(path), std::string::npos) << name << ": " << l;
    EXPECT_TRUE(local.HasLog("6/TZXD2: LoadParameters: refused " + path + " kept as " + path + ".bad."))
        << name;
  }
}

TEST_F(SettingsTest, MissingFileFailsAndTheNextSaveCreatesIt) {
  EXPECT_EQ(LoadParameters(&s), 0);
  std::vector<std::string> logs = cap.Logs();
  // The size check comes first because the two entries are then read by index.
  ASSERT_GE(logs.size(), 2u);
  EXPECT_TRUE(tzxtest::Glob(logs[0], "6/TZXD2: LoadParameters:# fopen(" + path + ") Error (No such file or directory)."))
      << logs[0];
  EXPECT_EQ(logs[1], "6/TZXD2: LoadParameters: failed for " + path + ".");
  struct stat st;
  EXPECT_NE(::stat((path + ".bad").c_str(), &st), 0) << "a missing file leaves nothing aside";
  // Fills the state first, so that the zeros checked next are the work of SetDefaultParameters and
  // not left from the initialisation.
  Fill();
  SetDefaultParameters(&s);
  EXPECT_EQ(s.hbaseForm[1][2], 0);
  EXPECT_EQ(s.hdstForm[0], 0);
  ASSERT_EQ(SaveParameters(&s), 1);
  EXPECT_EQ(tzxtest::ReadFile(path), kZeroFile);
}

TEST_F(SettingsTest, AFailedSaveLeavesThePreviousFileWhole) {
  Fill();
  ASSERT_EQ(SaveParameters(&s), 1);
  std::string before = tzxtest::ReadFile(path);
  // A crash mid-save leaves at most the temporary file; the settings file itself is untouched.
  tzxtest::WriteFile(path + ".tmp", "HSUC_HDST_FORM0 = 2\nHSUC_HO_FO");
  MeasureState t;
  InitMeasureState(&t);
  ASSERT_EQ(LoadParameters(&t), 1);
  // Fill gave form 0 level 3 and the temporary file says 2, so a 3 shows which file was read.
  EXPECT_EQ(t.hdstForm[0], 3);
  // A save that cannot complete (here: its temporary file cannot be created) reports failure and
  // keeps the old file.
  ::unlink((path + ".tmp").c_str());
  // A directory under the temporary name makes fopen fail even for root, whom file permissions
  // would not stop.
  ASSERT_EQ(::mkdir((path + ".tmp").c_str(), 0700), 0);
  SetDefaultParameters(&s);
  EXPECT_EQ(SaveParameters(&s), 0);
  EXPECT_TRUE(cap.HasLog("6/TZXD2: SaveParameters: failed for " + path + "."));
  // The first log entry of the whole test is the failed fopen, so the earlier save and load must
  // have logged nothing.
  EXPECT_TRUE(tzxtest::Contains(cap.Logs().front(), "SaveParameters:# fopen(" + path + ".tmp) Error (Is a directory)."))
      << cap.Logs().front();
  EXPECT_EQ(tzxtest::ReadFile(path), before);
  ::rmdir((path + ".tmp").c_str());
  // Once the obstacle is gone the same call succeeds, so the failure has left no lasting state
  // behind.
  ASSERT_EQ(SaveParameters(&s), 1);
  EXPECT_EQ(tzxtest::ReadFile(path), kZeroFile);
  struct stat st;
  EXPECT_NE(::stat((path + ".tmp").c_str(), &st), 0) << "no temporary file is left behind";
}
