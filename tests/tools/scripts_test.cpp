// The developer commands tools/setup-deps and tools/test, run as they stand on a machine made of
// stand-ins on PATH: a package database with nothing installed (or everything), apt-get and sudo
// that only record what they were asked, and cmake and ctest that record their arguments and do
// what each case asks of them. tools/test runs from a copy of the tools folder in a temporary
// project folder, so that its build folders land there and not in the source tree.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestTempDir.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const std::string& path, const std::string& text, bool executable = false) {
  std::ofstream(path) << text;
  if (executable) chmod(path.c_str(), 0755);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs the shell command with the stand-ins' folder first on PATH; standard error joins standard output.
Outcome Shell(const TestTempDir& dir, const std::string& cmd) {
  const std::string out = dir.Path("out.txt");
  const std::string full = "env PATH=" + dir.Path("bin") + ":$PATH " + cmd + " >" + out + " 2>&1";
  Outcome r;
  const int st = system(full.c_str());
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = Read(out);
  return r;
}

// dpkg-query reports every package missing (or every one installed); apt-get and sudo record.
void Stubs(const TestTempDir& dir, bool installed) {
  mkdir(dir.Path("bin").c_str(), 0700);
  Write(dir.Path("bin/dpkg-query"), installed ? "#!/bin/sh\nprintf 'install ok installed'\n" : "#!/bin/sh\nexit 1\n",
        true);
  Write(dir.Path("bin/apt-get"), "#!/bin/sh\necho \"$*\" >>" + dir.Path("apt.log") + "\n", true);
  Write(dir.Path("bin/sudo"), "#!/bin/sh\nexec \"$@\"\n", true);
}

// The packages of the apt-get install line, in order.
std::vector<std::string> Installed(const TestTempDir& dir) {
  const std::string log = Read(dir.Path("apt.log"));
  const std::string head = "install -y -q --no-install-recommends ";
  const size_t at = log.find(head);
  if (at == std::string::npos) return {};
  return Words(log.substr(at + head.size(), log.find('\n', at) - at - head.size()));
}

std::string SetupDeps() { return std::string(getenv("ME_SOURCE_DIR")) + "/tools/setup-deps"; }

}  // namespace

TEST(SetupDepsTest, EachCommandGetsWhatItNeedsOnceAndSaysWhatItInstalls) {
  ASSERT_TRUE(getenv("ME_SOURCE_DIR"));
  const std::vector<std::string> build = {"build-essential", "cmake",      "ninja-build",    "pkg-config",
                                          "zlib1g-dev",      "libpng-dev", "libminizip-dev", "libglu1-mesa-dev"};
  const std::vector<std::string> demoOnly = {"openjdk-17-jdk-headless", "libgles-dev", "libegl-dev",
                                             "libegl-mesa0", "libgl1-mesa-dri", "fonts-wqy-microhei", "python3"};
  const std::vector<std::string> testsOnly = {"libgtest-dev", "libbenchmark-dev", "imagemagick", "python3-shapely",
                                              "libgeos-dev",  "clang",            "nginx-light", "libcurl4-openssl-dev"};
  struct Case {
    const char* mode;
    std::vector<const std::vector<std::string>*> has, hasNot;
  } cases[] = {
      {"compassd", {}, {&demoOnly, &testsOnly}},
      {"demo", {&build, &demoOnly}, {&testsOnly}},
      {"tests", {&build, &demoOnly, &testsOnly}, {}},
      {"", {&build, &demoOnly, &testsOnly}, {}},
  };
  for (const Case& c : cases) {
    TestTempDir dir;
    Stubs(dir, false);
    const Outcome r = Shell(dir, SetupDeps() + " " + c.mode);
    EXPECT_EQ(r.status, 0) << c.mode << "\n" << r.out;
    const std::vector<std::string> pkgs = Installed(dir);
    const std::set<std::string> unique(pkgs.begin(), pkgs.end());
    EXPECT_EQ(unique.size(), pkgs.size()) << c.mode << ": a package asked for twice";
    for (auto* group : c.has)
      for (const std::string& p : *group) EXPECT_EQ(unique.count(p), 1u) << c.mode << " lacks " << p;
    for (auto* group : c.hasNot)
      for (const std::string& p : *group) EXPECT_EQ(unique.count(p), 0u) << c.mode << " installs " << p;
    // What is installed is named before apt starts, and apt is not silenced.
    std::string names;
    for (const std::string& p : pkgs) names += (names.empty() ? "" : " ") + p;
    EXPECT_NE(r.out.find("setup-deps: installing " + names + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(Read(dir.Path("apt.log")).find("install -y -qq"), std::string::npos);
  }
  // Nothing to do when everything is there; the usage asks for nothing.
  for (const char* args : {"demo", "tests", "-h"}) {
    TestTempDir dir;
    Stubs(dir, std::string(args) != "-h");
    const Outcome r = Shell(dir, SetupDeps() + " " + args);
    EXPECT_EQ(r.status, 0) << args << r.out;
    EXPECT_EQ(Read(dir.Path("apt.log")), "") << args;
  }
  TestTempDir dir;
  Stubs(dir, false);
  const Outcome bad = Shell(dir, SetupDeps() + " nonsense");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("tools/setup-deps demo"), std::string::npos) << bad.out;
  EXPECT_EQ(Read(dir.Path("apt.log")), "");
}

// A project folder with a copy of the two commands, every package "installed", and cmake and ctest
// stand-ins that append their arguments to calls.log. A phase whose name is in $FAIL_BUILD fails
// its build; ctest leaves a file in its temporary folder when $LEAVE is set.
class ToolsTestCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(getenv("ME_SOURCE_DIR"));
    Stubs(dir, true);
    mkdir(dir.Path("top").c_str(), 0700);
    mkdir(dir.Path("top/tools").c_str(), 0700);
    for (const char* tool : {"test", "setup-deps"})
      Write(dir.Path(std::string("top/tools/") + tool), Read(std::string(getenv("ME_SOURCE_DIR")) + "/tools/" + tool),
            true);
    const std::string log = dir.Path("calls.log");
    Write(dir.Path("bin/cmake"),
          "#!/bin/sh\necho \"cmake $*\" >>" + log +
              "\n"
              "case \" $* \" in *\" --build build/\"*) b=${2#build/}; case \" $FAIL_BUILD \" in *\" $b \"*) exit 1;; "
              "esac;; esac\nexit 0\n",
          true);
    Write(dir.Path("bin/ctest"),
          "#!/bin/sh\necho \"ctest $* in ${PWD##*/} TMPDIR=${TMPDIR#$PWD/}\" >>" + log +
              "\n[ -z \"$LEAVE\" ] || mkdir \"$TMPDIR/me_net_left\"\nexit 0\n",
          true);
  }
  Outcome Test(const std::string& args) { return Shell(dir, "sh -c 'cd / && " + args + "'"); }
  std::string Calls() { return Read(dir.Path("calls.log")); }
  std::string Tool() { return dir.Path("top/tools/test"); }

  TestTempDir dir;
};

TEST_F(ToolsTestCommand, HelpAndBadArgumentsRunNothing) {
  const Outcome help = Test(Tool() + " -h");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Builds and runs the tests", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("JOBS"), std::string::npos);
  EXPECT_EQ(Test(Tool() + " --help").status, 0);
  EXPECT_EQ(Test(Tool() + " plain bogus").status, 2);
  EXPECT_EQ(Test("JOBS=many " + Tool() + " plain").status, 2);
  EXPECT_EQ(Calls(), "");
  struct stat st;
  EXPECT_NE(stat(dir.Path("top/build").c_str(), &st), 0) << "a build folder was made";
}

TEST_F(ToolsTestCommand, OnePhaseAloneWithTheJobsAsked) {
  const Outcome r = Test("JOBS=3 " + Tool() + " tsan");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Calls(),
            "cmake -S . -B build/tsan -G Ninja -DME_SANITIZE=thread\n"
            "cmake --build build/tsan -j 3 --target threaded_tests\n"
            "ctest --output-on-failure -j 3 -L threaded -LE jvm in tsan TMPDIR=test-tmp\n");
  EXPECT_NE(r.out.find("=== tsan  passed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tools/test: tsan passed"), std::string::npos) << r.out;
}

TEST_F(ToolsTestCommand, TheSummaryNamesThePhasesThatFailed) {
  const Outcome r = Test("JOBS=2 FAIL_BUILD=asan " + Tool());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("=== asan: build failed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tools/test: FAILED in asan\n"), std::string::npos) << r.out;
  // The other phases still ran, each with its time.
  for (const char* line : {"=== plain passed ", "=== asan  FAILED ", "=== tsan  passed "})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_NE(Calls().find("ctest --output-on-failure -j 2 in plain"), std::string::npos) << Calls();
  EXPECT_EQ(Calls().find("in asan"), std::string::npos) << Calls();
}

TEST_F(ToolsTestCommand, AnythingLeftInTheTemporaryFolderFailsThePhase) {
  const Outcome r = Test("LEAVE=1 " + Tool() + " plain");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("./me_net_left"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tools/test: FAILED in plain\n"), std::string::npos) << r.out;
  // A clean run leaves no temporary folder behind either.
  const Outcome clean = Test(Tool() + " plain");
  EXPECT_EQ(clean.status, 0) << clean.out;
  struct stat st;
  EXPECT_NE(stat(dir.Path("top/build/plain/test-tmp").c_str(), &st), 0);
}
