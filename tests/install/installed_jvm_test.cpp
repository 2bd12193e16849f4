// The install rules as an application build uses them: this build tree installed with
// `cmake --install <tree> --prefix P` into a temporary prefix gives P/lib/libmapengine.so and
// P/bin/tzxd and P/bin/tzxd-sim and nothing else; the installed library exports the 21 Java
// methods only and names no build folder to load from; and it is the installed library that the
// JVM loads here (through the application's class, like the shipped application) to start the
// engine and draw the sample city on a pbuffer.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>

#include "CommandOutput.h"
#include "MapgenData.h"
#include "TestService.h"
#include "TestTempDir.h"

namespace {

// The prefix, installed once per process on first use; removed at exit.
const std::string& Prefix()
{
    static TestTempDir dir("me_install_");
    static bool installed = [] {
        const char* bin = getenv("ME_BINARY_DIR");
        int status = -1;
        std::string log = CommandOutput(std::string("'") + ME_CMAKE_COMMAND + "' --install '" + (bin ? bin : ".") +
                                     "' --prefix '" + dir.Path() + "' 2>&1",
                                 &status);
        if (status != 0)
            ADD_FAILURE() << "cmake --install failed:\n" << log;
        return status == 0;
    }();
    (void)installed;
    return dir.Path();
}

const char* InstalledEngineLib()
{
    static std::string lib = Prefix() + "/lib/libmapengine.so";
    return lib.c_str();
}

std::set<std::string> Exports(const std::string& lib)
{
    std::set<std::string> names;
    std::string out = CommandOutput("nm -D --defined-only '" + lib + "'");
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        std::string line = out.substr(at, end - at);
        size_t space = line.rfind(' ');
        if (!line.empty())
            names.insert(space == std::string::npos ? line : line.substr(space + 1));
        at = end + 1;
    }
    return names;
}

}  // namespace

// The fixture loads what ME_ENGINE_LIB names: here the installed library.
#define ME_ENGINE_LIB InstalledEngineLib()
#include "EngineFixture.h"

namespace {

using namespace bridgejava;

TEST(InstallTest, TheLibraryAndTheDaemonInTheUsualFolders)
{
    const std::string p = Prefix();
    ASSERT_FALSE(p.empty());
    std::string files = CommandOutput("cd '" + p + "' && find . -type f -o -type l | sort");
    EXPECT_EQ(files, "./bin/tzxd\n./bin/tzxd-sim\n./lib/libmapengine.so\n");
    for (const char* exe : {"/bin/tzxd", "/bin/tzxd-sim"}) {
        struct stat st;
        ASSERT_EQ(stat((p + exe).c_str(), &st), 0) << exe;
        EXPECT_TRUE(st.st_mode & S_IXUSR) << exe;
    }
    // Exactly the 21 Java methods, the same as the built library's.
    std::set<std::string> got = Exports(InstalledEngineLib());
    EXPECT_EQ(got.size(), 21u);
    for (const std::string& name : got)
        EXPECT_EQ(name.rfind("Java_com_zorqa_ZorqaMap_", 0), 0u) << name;
    EXPECT_EQ(got, Exports(ME_BUILT_ENGINE_LIB));
    // Nothing points back into the build tree.
    const char* bin = getenv("ME_BINARY_DIR");
    ASSERT_TRUE(bin);
    for (const char* f : {"/lib/libmapengine.so", "/bin/tzxd", "/bin/tzxd-sim"}) {
        std::string dyn = CommandOutput("readelf -d '" + p + f + "'");
        EXPECT_EQ(dyn.find("RPATH"), std::string::npos) << f << dyn;
        EXPECT_EQ(dyn.find("RUNPATH"), std::string::npos) << f << dyn;
    }
    // The simulator build runs from where it was installed (its shipment test, then quit).
    TestTempDir settings;
    int status = -1;
    std::string run = CommandOutput("printf 'T\\nQ\\n' | TZXD_SETTINGS='" + settings.Path("set.txt") + "' '" + p +
                                 "/bin/tzxd-sim' -s 2>&1",
                             &status);
    EXPECT_EQ(status, 0) << run;
    EXPECT_NE(run.find("Factory shipment test was passed."), std::string::npos) << run;
}

class InstalledEngineTest : public EngineFixture {};

TEST_F(InstalledEngineTest, LoadsInTheJvmAndDrawsTheCity)
{
    // The sample city (seed 1) served by a service of its own, and the phone's installed map
    // styles and resource pack in the data folder of its density ("h/"), as the demo lays them out.
    ASSERT_TRUE(getenv("ME_SOURCE_DIR"));
    TestTempDir city("me_install_city_");
    ASSERT_TRUE(GenerateSampleCity(city.Path()));
    ASSERT_TRUE(GenerateStylesAndPack(dir + "/cfg/h"));
    testservice::TestService cityService;
    std::string error;
    ASSERT_TRUE(cityService.Start(city.Path(), &error)) << error;
    jvmtest::SetSetting("GetServiceOrigin", cityService.BaseUrl().c_str());
    // The city's centre: the "centre" member of its description.
    std::string desc = CommandOutput("cat '" + city.Path("city.json") + "'");
    size_t at = desc.find('[', desc.find("\"centre\""));
    ASSERT_NE(at, std::string::npos);
    long cx = 0, cy = 0;
    ASSERT_EQ(sscanf(desc.c_str() + at, "[%ld, %ld]", &cx, &cy), 2);

    CallVoid(map, "RecDeviceDpi", "(III)V", 240, 240, 240);
    ASSERT_EQ(StartEngine(), 1);
    std::vector<std::string> ui = UiMessages(jvmtest::DrainRecords());
    ASSERT_NE(std::find(ui.begin(), ui.end(), "33/1/0"), ui.end()) << "the engine did not say that it runs";
    PbufferMap gl;
    std::string why;
    ASSERT_TRUE(gl.Open(&why)) << why;
    // Level 15 (a pinch from level 4), then onto the centre, as the demo does.
    MapProc(8193, 3, (15 - 4) * 10000);
    MapProc(4102, (int)cx, (int)cy);
    // Frames until the picture has been the same for 25 frames: every tile arrived and drawn.
    // The background (with the grid it shows where no data is loaded yet) is all greys and
    // beiges; the city's yellow main roads, blue lake and coloured place marks cover about 4% of
    // the view at the centre, one tile of it less than 1%.
    glbench::Image img;
    double coloured = 0;
    for (int i = 0, same = 0; i < 3000 && same < 25; ++i) {
        gl.Frames(1, 20);
        glbench::Image next = gl.gl.Read();
        same = next.rgba == img.rgba ? same + 1 : 0;
        img = std::move(next);
    }
    int samples = 0, strong = 0;
    for (int y = 0; y < img.height; y += 4)
        for (int x = 0; x < img.width; x += 4, ++samples) {
            const uint8_t* px = img.Pixel(x, y);
            strong += std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]}) > 60;
        }
    coloured = (double)strong / samples;
    if (const char* keep = getenv("ME_INSTALL_PICTURE"))
        glbench::WritePPM(img, keep);
    EXPECT_GE(coloured, 0.02) << "the installed library did not draw the city";
    gl.Close();
    EXPECT_EQ(MapProc(6, 0, 0), 0);
}

}  // namespace
