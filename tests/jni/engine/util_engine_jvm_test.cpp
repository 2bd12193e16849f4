// The map and utility actions of the shipped library over the real application core and the local
// map service: first start and upgrade against a stored settings file (checked with Python's struct
// module), clearing data, switches, conversions, the screenshot of a share drawn on a GL pbuffer,
// shares that lack their link, popups, and a keyword search paged on the map.
#include <gtest/gtest.h>

#include <math.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <fstream>
#include <string>

#include "../BridgeJava.h"
#include "EngineFixture.h"

namespace {

using namespace bridgejava;

class UtilEngineTest : public EngineFixture {
protected:
    // A settings file as an earlier version left it: version 3.0.9, not a first start, some
    // saved traffic.
    void WriteOldSettings()
    {
        unsigned char bytes[316] = {3, 1, 0, 0x62};
        auto word = [&](int offset, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes[offset + i] = (unsigned char)(v >> (8 * i));
        };
        word(8, 1010);
        word(64 + 4 * 13, 777);
        word(64 + 4 * 23, 3);
        word(64 + 4 * 24, 0);
        word(64 + 4 * 25, 9);
        std::ofstream f(dir + "/config.dat", std::ios::binary | std::ios::trunc);
        f.write((const char*)bytes, sizeof bytes);
    }

    int CheckSettings(const std::string& expectations)
    {
        std::string script = std::string(getenv("ME_SOURCE_DIR")) + "/tests/vi/config_dat.py";
        return system(("python3 '" + script + "' '" + dir + "/config.dat' " + expectations).c_str());
    }


    // Pumps until the UI message "msg/w/" arrived (its status in lParam), for at most a minute.
    int AwaitUi(const std::string& prefix)
    {
        for (int i = 0; i < 240; ++i) {
            Pump(250);
            for (const std::string& m : UiMessages(jvmtest::DrainRecords()))
                if (m.compare(0, prefix.size(), prefix) == 0)
                    return atoi(m.c_str() + prefix.size());
        }
        return -1;
    }
};

TEST_F(UtilEngineTest, SettingsSharesAndKeywordRowsOnTheMap)
{
    WriteOldSettings();
    ASSERT_EQ(StartEngine(), 1);
    int r = 0;

    // Clearing with every key 0 still zeroes the saved traffic; the upgrade saves the file.
    E()->DeleteLocalRef(SendAct(15011100, 0, nullptr, r));
    EXPECT_EQ(r, 1);
    jobject b = SendAct(15010900, 15010904, nullptr, r);
    EXPECT_EQ(GetInt(b, "Update"), 1);
    EXPECT_EQ(GetString(b, "PreviousVersion"), "3.0.9");
    EXPECT_EQ(GetInt(b, "FirstStart"), 0);
    E()->DeleteLocalRef(b);
    EXPECT_EQ(CheckSettings("w13=0 w22=0 w23=3 w24=1 w25=0 complete=1010"), 0);
    b = SendAct(15010900, 15010904, nullptr, r);
    EXPECT_FALSE(Has(b, "Update"));
    EXPECT_FALSE(Has(b, "PreviousVersion"));
    E()->DeleteLocalRef(b);
    b = SendAct(15010900, 15010906, nullptr, r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Size(b), 2);
    E()->DeleteLocalRef(b);

    E()->DeleteLocalRef(SendAct(15011215, 15011216, [](jobject b) { PutInt(b, "switch", 0); }, r));
    b = SendAct(15011215, 15011217, nullptr, r);
    EXPECT_EQ(GetInt(b, "switch"), 1);
    E()->DeleteLocalRef(b);
    b = SendAct(15011300, 15011305, [](jobject b) {
        for (const char* k : {"x", "y", "l", "overlook", "rotate"})
            PutInt(b, k, -1);
    }, r);
    EXPECT_EQ(r, 1);
    E()->DeleteLocalRef(b);
    b = SendAct(15010100, 0, [](jobject b) { PutInt(b, "y", 200); }, r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(GetInt(b, "y"), 200);
    EXPECT_EQ(Size(b), 3);
    E()->DeleteLocalRef(b);
    b = SendAct(15011218, 0, nullptr, r);
    if (r) {
        EXPECT_GT(GetDouble(b, "dis"), 0.0);
        EXPECT_GE(GetInt(b, "level"), 3);
        EXPECT_LE(GetInt(b, "level"), 20);
    }
    E()->DeleteLocalRef(b);

    // WGS-84 degrees are narrowed to floats first: the doubles and their nearest floats convert
    // alike.
    auto wgs = [&](double x, double y, int flag, double& ox, double& oy) {
        jobject b = SendAct(15010101, flag, [&](jobject b) {
            PutDouble(b, "dx", x);
            PutDouble(b, "dy", y);
        }, r);
        EXPECT_EQ(r, 1);
        ox = GetDouble(b, "dx");
        oy = GetDouble(b, "dy");
        E()->DeleteLocalRef(b);
    };
    {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        wgs(116.404, 39.915, 0, x1, y1);
        wgs((double)116.404f, (double)39.915f, 0, x2, y2);
        EXPECT_EQ(x1, x2);
        EXPECT_EQ(y1, y2);
        EXPECT_NE(x1, (double)116.404f);  // converted, not handed back
        EXPECT_GT(x1, 1.0e7);             // map units, not degrees
        // With the offset the point moves, and to the same place on every call.
        double ox = 0, oy = 0;
        wgs(116.404, 39.915, 1, ox, oy);
        EXPECT_GT(hypot(ox - x1, oy - y1), 1.0);
        for (int i = 0; i < 2; ++i) {
            double ax = 0, ay = 0;
            wgs(116.404, 39.915, 1, ax, ay);
            EXPECT_EQ(ax, ox) << i;
            EXPECT_EQ(ay, oy) << i;
        }
    }

    // The map picture's share names the screenshot in the module folder.
    b = SendAct(15010400, 15010601, nullptr, r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(GetString(b, "filepath"), "file://" + dir + "/screen.png");
    EXPECT_EQ(GetString16(b, "subject"), u"佐夸地图");
    E()->DeleteLocalRef(b);
    // The map is drawn on a pbuffer from here on, by this thread (the GL thread's part).
    PbufferMap gl;
    std::string why;
    ASSERT_TRUE(gl.Open(&why)) << why;
    {
        // The next frame writes it (UI 4000 with 0 and 1); the file is a PNG that decodes.
        jvmtest::DrainRecords();
        bool shot = false;
        for (int frame = 0; frame < 20 && !shot; ++frame) {
            gl.Frames(1, 50);
            for (const std::string& m : UiMessages(jvmtest::DrainRecords()))
                shot = shot || m == "4000/0/1";
        }
        EXPECT_TRUE(shot);
        png_image image;
        memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir + "/screen.png").c_str()));
        image.format = PNG_FORMAT_RGBA;
        std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
        EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
        EXPECT_EQ(image.width, 480u);
        EXPECT_EQ(image.height, 800u);
    }

    // Popups hand their pictures to the overlay control, which owns them from then on (whole,
    // one byte short, or as a friend's popup); hiding empties both popup layers.
    for (size_t bytes : {(size_t)(8 * 4 * 4), (size_t)(8 * 4 * 4 - 1)}) {
        E()->DeleteLocalRef(SendAct(15011213, 0, [&](jobject b) {
            PutInt(b, "bshow", 1);
            PutInt(b, "paotype", 9);
            PutInt(b, "imgW", 8);
            PutInt(b, "imgH", 4);
            PutInt(b, "popname", 12);
            PutBytes(b, "imgdata2", std::string(bytes, '\x7f'));
        }, r));
        EXPECT_EQ(r, 1);
    }
    E()->DeleteLocalRef(SendAct(15011214, 0, [](jobject b) {
        PutInt(b, "bshow", 1);
        PutString(b, "popname", u"ann");
        PutInt(b, "imgW", 2);
        PutInt(b, "imgH", 2);
        PutBytes(b, "imgdata0", std::string(16, 'a'));
    }, r));
    EXPECT_EQ(r, 1);
    E()->DeleteLocalRef(SendAct(15011213, 0, nullptr, r));
    EXPECT_EQ(r, 1);
    E()->DeleteLocalRef(SendAct(15011219, 0, nullptr, r));
    EXPECT_EQ(r, 1);

    // Shares without a link, a route kind without a view, friend lists that make no request.
    b = SendAct(15010500, 15010600, [](jobject b) { PutString(b, "name", u"n"); }, r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Size(b), 3);
    E()->DeleteLocalRef(b);
    b = SendAct(15010500, 15010700, [](jobject b) { PutInt(b, "navitype", 2); }, r);
    EXPECT_EQ(r, 0);
    E()->DeleteLocalRef(b);
    b = SendAct(15010300, 15010800, [](jobject b) {
        PutStringArray(b, "add", {u"f"});
        PutInt(b, "y", 3);
    }, r);
    EXPECT_EQ(r, 1);
    EXPECT_FALSE(Has(b, "ret"));
    E()->DeleteLocalRef(b);

    // Map rows: nothing to show before a search; no route view of kind 9; no favourite.
    EXPECT_EQ(Size(b = SendAct(1001, 10020100, [](jobject b) { PutInt(b, "index", 0); }, r)), 0);
    EXPECT_EQ(r, 1);
    E()->DeleteLocalRef(b);
    E()->DeleteLocalRef(SendAct(1001, 10020200, [](jobject b) { PutInt(b, "navtype", 9); }, r));
    EXPECT_EQ(r, 0);
    E()->DeleteLocalRef(SendAct(1001, 10020300, [](jobject b) { PutInt(b, "index", -1); }, r));
    EXPECT_EQ(r, 0);
    E()->DeleteLocalRef(SendAct(1001, 10020300, [](jobject b) { PutInt(b, "pageIndex", -5); }, r));
    EXPECT_EQ(r, 0);  // no favourite stored
    E()->DeleteLocalRef(SendAct(1001, 10020400, nullptr, r));
    EXPECT_EQ(r, 1);

    // A keyword search, then its rows on the map.
    jvmtest::DrainRecords();
    b = SendAct(11010203, 11010101, [](jobject b) {
        PutString(b, "key", u"火锅");
        PutInt(b, "reccount", 10);
    }, r);
    E()->DeleteLocalRef(b);
    ASSERT_EQ(r, 1);
    ASSERT_EQ(AwaitUi("2000/11/"), 0);
    b = SendAct(1001, 10020100, [](jobject b) { PutInt(b, "index", 0); }, r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(GetString(b, "poiname"), "中心火锅");
    EXPECT_EQ(GetInt(b, "x"), 1200100);
    EXPECT_EQ(GetInt(b, "y"), 400020);
    EXPECT_EQ(GetString(b, "uid"), "p001");
    EXPECT_EQ(GetInt(b, "bPrev"), 0);
    EXPECT_EQ(GetInt(b, "bNext"), 1);
    E()->DeleteLocalRef(b);
    // The view moves there (drawn frames run the move until the point is under the centre).
    auto settlesOn = [&](int x, int y) {
        int sx = 0, sy = 0;
        for (int frame = 0; frame < 100; ++frame) {
            gl.Frames(1, 20);
            ScreenOf(x, y, sx, sy);
            if (abs(sx - 240) <= 1 && abs(sy - 400) <= 1)
                return true;
        }
        ADD_FAILURE() << "the point stays at " << sx << "," << sy;
        return false;
    };
    EXPECT_TRUE(settlesOn(1200100, 400020));
    int lastX = 0, lastY = 0;
    for (int step = 0; step < 20; ++step) {
        b = SendAct(1001, 10020100, [](jobject b) { PutInt(b, "index", -2); }, r);
        EXPECT_EQ(r, 1);
        bool row = Has(b, "poiname");
        bool more = GetInt(b, "bNext") != 0;
        if (row) {
            lastX = GetInt(b, "x");
            lastY = GetInt(b, "y");
        }
        E()->DeleteLocalRef(b);
        if (!row) {
            EXPECT_FALSE(more);
            break;
        }
    }
    // Stepping past the last row leaves the view on the last one.
    EXPECT_NE(lastX, 0);
    EXPECT_TRUE(settlesOn(lastX, lastY));
    gl.Close();

    jvmtest::DrainRecords();
    EXPECT_EQ(MapProc(6, 0, 0), 0);
    Pump(100);
}

// Version answers with empty parts ("3.", "") from the service: the application's check (made by
// the start when no newer version is known yet, asked again here) and a navigation-module check asked through the Bundle with its "version" missing or empty both
// answer "no newer version" and the engine goes on running.
TEST_F(UtilEngineTest, VersionAnswersWithEmptyPartsAreOlder)
{
    std::string body;
    ASSERT_TRUE(service->Get("/_update/set?kind=app&version=3.", &body));
    ASSERT_TRUE(service->Get("/_update/set?kind=nav&version=", &body));
    ASSERT_EQ(StartEngine(), 1);
    int r = 0;
    E()->DeleteLocalRef(SendAct(15010802, 15010803, nullptr, r));
    EXPECT_EQ(AwaitUi("2004/501/"), 0) << "3. is 3.0.0, below the built-in 3.1.0";

    for (bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "no version key" : "empty version");
        E()->DeleteLocalRef(SendAct(15010806, 15010807, [&](jobject b) {
            if (!missing)
                PutString(b, "version", u"");
        }, r));
        EXPECT_EQ(r, 1);
        EXPECT_EQ(AwaitUi("2007/514/"), 0) << "an empty version is no newer than an unknown one";
    }
    ASSERT_TRUE(service->Get("/_update/set?kind=nav&version=3.&force=0", &body));
    E()->DeleteLocalRef(SendAct(15010806, 15010807, [](jobject b) { PutString(b, "version", u"2."); }, r));
    EXPECT_GT(AwaitUi("2007/514/"), 0) << "3. is above 2.";
    // The engine still answers.
    jobject b = SendAct(15010900, 15010903, nullptr, r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(GetString(b, "Version").empty(), false);
    E()->DeleteLocalRef(b);

    ASSERT_TRUE(service->Get("/_update/reset", &body));
    jvmtest::DrainRecords();
    EXPECT_EQ(MapProc(6, 0, 0), 0);
    Pump(100);
}

}  // namespace
