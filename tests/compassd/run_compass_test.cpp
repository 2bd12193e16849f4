// The README's run command, tools/run-compass, as a new user meets it: on a machine without the
// compiler, CMake and Ninja it asks tools/setup-deps for exactly those, and it configures and
// builds the daemon without any of the map engine's packages. The fresh machine is made with
// stand-ins on PATH: a package database that has nothing installed, and apt-get and sudo that
// only record what they were asked; pkg-config finds no module and every find_package but the
// threads one is disabled. The build, the program and its shipment test are real.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>

#include "TzxTestSupport.h"

namespace {

void Script(const std::string& path, const std::string& body) {
  tzxtest::WriteFile(path, "#!/bin/sh\n" + body);
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

}  // namespace

TEST(RunCompassTest, InstallsWhatItNeedsThenBuildsAndRuns) {
  const char* src = getenv("ME_SOURCE_DIR");
  const char* bin = getenv("ME_BINARY_DIR");
  ASSERT_TRUE(src && bin);
  struct Case {
    const char* name;
    bool freshMachine;
  } cases[] = {{"fresh machine", true}, {"this machine", false}};
  for (const Case& c : cases) {
    tzxtest::TempDir dir;
    const std::string stubs = dir.Path("bin"), pc = dir.Path("pkgconfig"), apt = dir.Path("apt.log");
    ASSERT_EQ(mkdir(stubs.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(pc.c_str(), 0700), 0);
    // The configure step runs without the engine's packages; the build step is left alone.
    Script(stubs + "/cmake",
           "PATH=${PATH#*:}\n"
           "if [ \"$1\" = -S ]; then\n"
           "  exec cmake \"$@\" -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \\\n"
           "    -DCMAKE_DISABLE_FIND_PACKAGE_JNI=ON -DCMAKE_DISABLE_FIND_PACKAGE_Java=ON \\\n"
           "    -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON \\\n"
           "    -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON\n"
           "fi\n"
           "exec cmake \"$@\"\n");
    if (c.freshMachine) {
      Script(stubs + "/dpkg-query", "exit 1\n");
      Script(stubs + "/apt-get", "echo \"$*\" >>" + apt + "\n");
      Script(stubs + "/sudo", "exec \"$@\"\n");
    }
    const std::string out = dir.Path("out"), err = dir.Path("err");
    const std::string cmd = "printf 'T\\nQ\\n' | env PATH=" + stubs + ":$PATH PKG_CONFIG_LIBDIR=" + pc +
                            " PKG_CONFIG_PATH= CMAKE_BUILD_PARALLEL_LEVEL=4 TZXD_BUILD_DIR=" + bin +
                            "/compass-run-check TZXD_SETTINGS=" + dir.Path("set.txt") + " " + src +
                            "/tools/run-compass >" + out + " 2>" + err;
    const int status = system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    const std::string stdoutText = tzxtest::ReadFile(out), stderrText = tzxtest::ReadFile(err);
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name << "\n" << stderrText;
    // Standard output is the program's own: the menu and the passed shipment test, no build lines.
    EXPECT_EQ(stdoutText.rfind("ReadTZ3160FUSEROM: uqe(dec)=134,122,150\n", 0), 0u) << c.name << stdoutText;
    EXPECT_NE(stdoutText.find("Factory shipment test was passed.\n"), std::string::npos) << c.name << stdoutText;
    EXPECT_EQ(stdoutText.find("Linking"), std::string::npos) << c.name;
    if (c.freshMachine) {
      EXPECT_NE(stderrText.find("setup-deps: installing build-essential cmake ninja-build\n"), std::string::npos)
          << stderrText;
      EXPECT_EQ(tzxtest::ReadFile(apt),
                "update -qq\ninstall -y -q --no-install-recommends build-essential cmake ninja-build\n");
    } else {
      EXPECT_EQ(stderrText.find("setup-deps: installing"), std::string::npos) << stderrText;
    }
  }
}
