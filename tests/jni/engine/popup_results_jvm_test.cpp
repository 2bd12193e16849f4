// Popups of the shipped library over the real application core: the map is drawn on a GL pbuffer
// by this thread (the GL thread's part), a keyword search of the local map service puts two places
// on it, and a tap where both lie asks getNewBundle(8012) for the popup list.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "../BridgeJava.h"
#include "EngineFixture.h"

namespace {

using namespace bridgejava;

class PopupResultsTest : public EngineFixture {};

TEST_F(PopupResultsTest, TapOnTwoOverlappingPlacesListsBothAndMovesToTheFirst)
{
    ASSERT_EQ(StartEngine(), 1);
    int r = 0;
    // Nothing tapped yet: no list.
    jobject b = GetNewBundle(8012, 0, 0);
    EXPECT_FALSE(Has(b, "size"));
    E()->DeleteLocalRef(b);

    // "火锅" draws 中心火锅 and 火锅城, 400 map units apart (老街火锅's type is not drawn).
    jvmtest::DrainRecords();
    E()->DeleteLocalRef(SendAct(11010203, 11010101, [](jobject b) {
        PutString(b, "key", u"火锅");
        PutInt(b, "reccount", 10);
    }, r));
    ASSERT_EQ(r, 1);
    ASSERT_NE(AwaitUi("2000/11/0"), "");

    PbufferMap gl;
    std::string why;
    ASSERT_TRUE(gl.Open(&why)) << why;
    auto frames = [&](int n) { gl.Frames(n, 20); };
    // A level where both places lie within the tap radius of the point between them.
    int ax = 0, ay = 0, bx = 0, by = 0;
    for (int level = 14; level >= 4; --level) {
        E()->DeleteLocalRef(SendAct(15011300, 15011305, [&](jobject b) {
            PutInt(b, "x", 1200300);
            PutInt(b, "y", 400015);
            PutInt(b, "l", level);
            PutInt(b, "overlook", -1);
            PutInt(b, "rotate", -1);
        }, r));
        frames(70);
        ScreenOf(1200100, 400020, ax, ay);
        ScreenOf(1200500, 400010, bx, by);
        if (abs(ax - bx) + abs(ay - by) <= 26)
            break;
    }
    ASSERT_LE(abs(ax - bx) + abs(ay - by), 26) << ax << "," << ay << " " << bx << "," << by;
    frames(30);  // the result layer's data reach the renderer

    int tx = (ax + bx) / 2, ty = (ay + by) / 2;
    int packed = (int)(((uint32_t)(uint16_t)ty << 16) | (uint16_t)tx);
    MapProc(4, 0, packed);
    MapProc(5, 1, packed);
    jvmtest::DrainRecords();
    b = GetNewBundle(8012, 0, 0);
    ASSERT_EQ(GetInt(b, "size"), 2);
    jobject first = GetBundle(b, "bundle0");
    jobject second = GetBundle(b, "bundle1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(Has(b, "bundle2"));
    // 中心火锅 is a plain place; 火锅城 is a stop (its row's mapped type 1), which carries its uid.
    std::string n0 = GetString(first, "name"), n1 = GetString(second, "name");
    ASSERT_TRUE((n0 == "中心火锅" && n1 == "火锅城") || (n0 == "火锅城" && n1 == "中心火锅")) << n0 << " " << n1;
    jobject place = n0 == "中心火锅" ? first : second, stop = n0 == "中心火锅" ? second : first;
    EXPECT_EQ(GetInt(place, "type"), 3);
    EXPECT_EQ(GetInt(place, "typeext"), 0);
    EXPECT_FALSE(Has(place, "uid"));
    EXPECT_EQ(GetInt(place, "x"), 1200100);
    EXPECT_EQ(GetInt(place, "y"), 400020);
    EXPECT_EQ(GetInt(stop, "typeext"), 1);
    EXPECT_TRUE(Has(stop, "uid"));
    EXPECT_EQ(GetInt(stop, "x"), 1200500);
    int fx = GetInt(first, "x"), fy = GetInt(first, "y");
    // The list's flags follow the keyword result's rows.
    EXPECT_EQ(GetInt(first, "bPrev") + GetInt(first, "bNext") + GetInt(second, "bPrev") + GetInt(second, "bNext"), 2);
    E()->DeleteLocalRef(first);
    E()->DeleteLocalRef(second);
    E()->DeleteLocalRef(b);
    // The map goes to the first object.
    int sx = 0, sy = 0;
    bool centred = false;
    for (int frame = 0; frame < 100 && !centred; ++frame) {
        frames(1);
        ScreenOf(fx, fy, sx, sy);
        centred = abs(sx - 240) <= 1 && abs(sy - 400) <= 1;
    }
    EXPECT_TRUE(centred) << sx << "," << sy;

    // Any other a of 8012 gives the empty Bundle.
    b = GetNewBundle(8012, 2, 0);
    EXPECT_EQ(Size(b), 0);
    E()->DeleteLocalRef(b);

    gl.Close();
    jvmtest::DrainRecords();
    EXPECT_EQ(MapProc(6, 0, 0), 0);
    Pump(100);
}

// The friends of the location-sharing model answer a configuration; FLSUpdate hands them over by
// state (1, then 0, then 3); a friend of another state (4) keeps its room at the end unset. State 2
// removes the friend as the answer is read, so it shows only as a first-state entry of -1.
TEST_F(PopupResultsTest, FriendsGoOutByStateWithRoomForTheOthers)
{
    ASSERT_EQ(StartEngine(), 1);
    std::string body;
    ASSERT_TRUE(service->Get("/_share/reset", &body));
    for (const char* f : {"id=13900000001&st=1&lon=116.3&lat=39.9", "id=13900000002&st=0&lon=116.4&lat=39.8",
                          "id=13900000003&st=3&lon=116.5&lat=39.7", "id=13900000004&st=4&lon=116.6&lat=39.6",
                          "id=13900000005&st=2&lon=116.7&lat=39.5"})
        ASSERT_TRUE(service->Get(std::string("/_share/friend?") + f, &body));
    int r = 0;
    E()->DeleteLocalRef(SendAct(15010300, 15010800, [](jobject b) {
        PutStringArray(b, "show", {u"13900000001"});
    }, r));
    EXPECT_EQ(r, 1);
    std::vector<std::string> phone;
    jobject b = nullptr;
    for (int waited = 0; waited < 10000 && phone.size() != 4; waited += 100) {
        Pump(100);
        if (b)
            E()->DeleteLocalRef(b);
        b = GetNewBundle(65287, 0, 0);
        phone = Has(b, "phone") ? GetStringArray(b, "phone") : std::vector<std::string>();
    }
    ASSERT_EQ(phone.size(), 4u);
    EXPECT_EQ(phone, (std::vector<std::string>{"13900000001", "13900000002", "13900000003", "<null>"}));
    EXPECT_EQ(GetIntArray(b, "st"), (std::vector<int>{1, 0, 3, 0}));
    EXPECT_EQ(GetIntArray(b, "bs").size(), 4u);
    EXPECT_EQ(GetStringArray(b, "id"), (std::vector<std::string>{"13900000005"}));
    EXPECT_EQ(GetIntArray(b, "fst"), (std::vector<int>{-1}));
    E()->DeleteLocalRef(b);
    // The first-state list was handed over once.
    b = GetNewBundle(65287, 0, 0);
    EXPECT_FALSE(Has(b, "id"));
    E()->DeleteLocalRef(b);
    // The limit and the shares come on their own.
    b = GetNewBundle(65287, 1, 0);
    EXPECT_TRUE(Has(b, "fmax"));
    E()->DeleteLocalRef(b);

    jvmtest::DrainRecords();
    EXPECT_EQ(MapProc(6, 0, 0), 0);
    Pump(100);
}

}  // namespace
