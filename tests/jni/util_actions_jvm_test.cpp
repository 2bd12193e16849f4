// The map action (act 1001) and the utility acts through sendBundle in a real JVM with
// -Xcheck:jni, over the stand-in application core with a real settings record and device
// information: the Bundle keys each act reads and writes, the calls it makes into the core, and
// the answers for what is missing (no view, no row, no link, no screenshot).
#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "AppCoreStandIn.h"
#include "BridgeFixture.h"
#include "CSysConfigMan.h"
#include "CSysInfo.h"
#include "CVMainGlobalMan.h"
#include "TestTempDir.h"

namespace {

using namespace bridgejava;

// The unsigned short copy is needed because char16_t is a distinct type and its pointer doesn't
// convert to the one CVString takes. The closing 0 marks the end, since no length is passed along.
CVString U(const std::u16string& s)
{
    std::vector<unsigned short> units(s.begin(), s.end());
    units.push_back(0);
    return CVString(units.data());
}

// Every test gets a new fixture object, so the settings and device information start fresh each
// time. They belong to the fixture and are only lent to the global object between SetUp and
// TearDown.
class UtilActionsTest : public BridgeFixture {
protected:
    // Start has to succeed before the global object is fetched and given its two records. Clearing
    // the calls comes last, so that what Start itself asked of the core stays out of the exact
    // call lists the tests compare.
    void SetUp() override
    {
        BridgeFixture::SetUp();
        ASSERT_EQ(Start(), 1);
        global = GetGlobalMan();
        ASSERT_NE(global, nullptr);
        global->m_pSysConfigMan = &settings;
        global->m_pSysInfo = &info;
        standin::Get().calls.clear();
    }

    void TearDown() override
    {
        // The lent pointers go before the base class tears down, because both records are members
        // of this fixture and die with it; the global object would otherwise keep pointing at
        // them.
        global->m_pSysConfigMan = nullptr;
        global->m_pSysInfo = nullptr;
        BridgeFixture::TearDown();
    }


    // The answer alone.
    template <typename Fill>
    int Answer(int act, int opt, const Fill& fill)
    {
        // SendAct hands back the Bundle and puts the native answer in r. The Bundle's local
        // reference is dropped here, so callers have nothing to release; a test that needs the
        // keys written back calls SendAct itself.
        int r = 0;
        E()->DeleteLocalRef(SendAct(act, opt, fill, r));
        return r;
    }
    int Answer(int act, int opt) { return Answer(act, opt, nullptr); }

    CVMainGlobalMan* global = nullptr;
    CSysConfigMan settings;
    CSysInfo info;
};

TEST_F(UtilActionsTest, CodesOutsideTheTablesAnswerOneAndTouchNothing)
{
    // Many pairs join an act to an opt that belongs to a neighbour: 15010807, for instance, is
    // answered under 15010806 in the update test but is sent here under 15010802. INT_MIN and
    // INT_MAX cover the ends of the opt's range.
    const int cases[][2] = {
        {1001, 10020400}, {1001, 0},         {15010900, 15010906}, {15010900, 15010909},
        {15010900, 15010900}, {15010802, 15010807}, {15010806, 15010803}, {15011300, 15011307},
        {15011000, 15011201}, {15011200, 15011001}, {15011215, 15011211}, {15010300, 15010500},
        {15010400, 15010800}, {15010500, 15010800}, {15010802, INT_MIN}, {15010806, INT_MIN},
        {15010802, INT_MAX}, {15010806, INT_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c[0]) + "/" + std::to_string(c[1]));
        int r = 0;
        jobject b = SendAct(c[0], c[1], [](jobject b) { PutInt(b, "switch", 1); }, r);
        EXPECT_EQ(r, 1);
        // The three keys are act, opt and the switch put in by the test, so a count of 3 means
        // that nothing was written back.
        EXPECT_EQ(Size(b), 3);
        EXPECT_TRUE(Calls().empty()) << Calls().front();
        E()->DeleteLocalRef(b);
    }
    // Each Bundle above carried switch 1, so a stray write to this setting would leave it other
    // than 0.
    EXPECT_EQ(settings.GetWord(CSysConfigMan::W_ALBRIGHT), 0u);
}

TEST_F(UtilActionsTest, EngineFactsAndFlowAsSinglePrecisionKilobytes)
{
    info.m_nRecvSinceStart = 3000;
    info.m_nRecvTotal = 16777217;  // not a float: rounds to 16777216 before the scaling
    info.m_nRecvNoWifiSinceStart = 12;
    settings.SetFlaxTotalNoWifi(99);
    standin::Get().cacheText = CVString("1.5M");
    int r = 0;
    jobject b = SendAct(15010900, 15010903, nullptr, r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(GetInt(b, "EngineVersion"), 107);
    EXPECT_EQ(GetString(b, "Version"), "3.1.0");
    EXPECT_EQ(GetString16(b, "VersionEXT"), u"(Beta版)");
    EXPECT_EQ(GetString(b, "TotalCache"), "1.5M");
    // The expected value is worked out in float and widened afterwards, as the written double must
    // carry single precision: 3000 / 1024 gives 2.9296875.
    EXPECT_EQ(GetDouble(b, "CurrentRecvFlax"), (double)(3000.0f * (1.0f / 1024)));
    // 16777216 / 1024 is exactly 16384. The same sum in double from 16777217 would give
    // 16384.0009765625 and fail here.
    EXPECT_EQ(GetDouble(b, "TotalRecvFlax"), 16384.0);
    E()->DeleteLocalRef(b);
    b = SendAct(15010900, 15010901, nullptr, r);
    // The two figures come from different records: the total from the settings, the current one
    // from the device information.
    EXPECT_EQ(GetInt(b, "total"), 99);
    EXPECT_EQ(GetInt(b, "cur"), 12);
    E()->DeleteLocalRef(b);
    // Only the three connection states Java knows are stored.
    const int states[][2] = {{1, 1}, {0, 0}, {-1, -1}, {7, -1}, {256, -1}};
    for (const auto& s : states) {
        Answer(15010900, 15010902, [&](jobject b) { PutInt(b, "state", s[0]); });
        EXPECT_EQ((int)info.m_cNetState.load(), s[1]) << s[0];
    }
}

TEST_F(UtilActionsTest, FirstStartAndUpgradeSaveTheNewVersionOnce)
{
    std::string folderPath = TestTempDir::Template("w44util");
    // mkdtemp writes the generated name over the template in place, so it needs this writable
    // buffer. folder points into folderPath, which must stay alive and unchanged until the
    // clean-up at the end.
    char* folder = &folderPath[0];
    ASSERT_NE(mkdtemp(folder), nullptr);
    CVString path((std::string(folder) + "/").c_str());
    ASSERT_TRUE(settings.LoadSysConfigMan(path));
    // The stored version is older than the running 3.1.0 and the first-start flag is off, so the
    // Update key below can only come from comparing versions.
    settings.SetCommondVersion(3, 0, 9);
    settings.SetFirstStart(0);
    int r = 0;
    jobject b = SendAct(15010900, 15010904, nullptr, r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(GetInt(b, "Update"), 1);
    EXPECT_EQ(GetString(b, "PreviousVersion"), "3.0.9");
    EXPECT_EQ(GetInt(b, "FirstStart"), 0);
    E()->DeleteLocalRef(b);
    // The file holds the new version and first start 0 (words 22 to 25 of the record).
    std::ifstream f(std::string(folder) + "/config.dat", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 316u);
    // Reads word n of the record, which begins 64 bytes into the file: word 22 is at 64 + 88 =
    // 152. The bytes are joined lowest first as unsigned values, so neither the host's byte order
    // nor a sign bit changes the result.
    auto word = [&](int n) {
        const unsigned char* p = (const unsigned char*)bytes.data() + 64 + 4 * n;
        return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    };
    EXPECT_EQ(word(22), 0u);
    EXPECT_EQ(word(23), 3u);
    EXPECT_EQ(word(24), 1u);
    EXPECT_EQ(word(25), 0u);
    // The first query has already saved the running version, so asking again finds nothing to
    // report. FirstStart is still written, as it doesn't depend on an upgrade.
    b = SendAct(15010900, 15010904, nullptr, r);
    EXPECT_FALSE(Has(b, "Update"));
    EXPECT_FALSE(Has(b, "PreviousVersion"));
    EXPECT_EQ(GetInt(b, "FirstStart"), 0);
    E()->DeleteLocalRef(b);
    // A first start reports the upgrade whatever the stored version (3.10.0 compares above 3.1.0
    // byte-wise, so only the flag counts here).
    settings.SetCommondVersion(3, 10, 0);
    Answer(15010900, 15010905, [](jobject b) { PutInt(b, "FirstStart", 1); });
    b = SendAct(15010900, 15010904, nullptr, r);
    EXPECT_EQ(GetInt(b, "FirstStart"), 1);
    EXPECT_EQ(GetString(b, "PreviousVersion"), "3.10.0");
    E()->DeleteLocalRef(b);
    // rmdir removes only an empty folder, so the settings file has to go first.
    unlink((std::string(folder) + "/config.dat").c_str());
    rmdir(folder);
}

TEST_F(UtilActionsTest, ClearingDataRunsItsStepsInOrderAndAlwaysZeroesTheSavedTraffic)
{
    settings.SetSaveFlax(5000);
    settings.SetAlBright(1);
    settings.SetCurHotKeyInfo(1, 2, 3);
    // With no keys in the Bundle, no clearing step runs, yet the saved traffic still drops to 0.
    // It is set again below to show the same with every key present.
    EXPECT_EQ(Answer(15011100, 0), 1);
    EXPECT_EQ(settings.GetSaveFlax(), 0u);
    EXPECT_TRUE(Calls().empty());
    settings.SetSaveFlax(7);
    Answer(15011100, 0, [](jobject b) {
        for (const char* k : {"mapcache", "settings", "favorite", "hotwords", "offlines", "domcache", "fridlist"})
            PutInt(b, k, 1);
    });
    // Comparing the whole list fixes the order of the steps as well as their presence. The
    // settings reset makes no call that names it, so it is checked through the getters below.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"HisRemove 1", "HisRemove 5", "LocationOption 2", "CleanFavourites",
                                                 "HisRemove 4", "RemoveOffline"}));
    EXPECT_EQ(settings.GetSaveFlax(), 0u);
    // All three start at 1, so a getter that left its argument untouched would fail the checks for
    // 0.
    int on = 1, pos = 1, close = 1;
    settings.GetAlBright(on);
    EXPECT_EQ(on, 0);
    settings.GetCurHotKeyInfo(on, pos, close);
    EXPECT_EQ(on + pos + close, 0);
    // on is 0 after the check above, so the 1 expected here must come from the getter: the reset
    // turns this setting on while it turns the others off.
    settings.GetMapCacheAutoUpdate(on);
    EXPECT_EQ(on, 1);
}

TEST_F(UtilActionsTest, SwitchesMapCachesAndTheMapView)
{
    Answer(15011200, 15011201, [](jobject b) { PutInt(b, "switch", 1); });
    int r = 0;
    jobject b = SendAct(15011200, 15011202, nullptr, r);
    EXPECT_EQ(GetInt(b, "switch"), 1);
    E()->DeleteLocalRef(b);
    // This pair doesn't mirror what was sent, unlike the one above: after a switch of 0 the query
    // still answers 1.
    Answer(15011215, 15011216, [](jobject b) { PutInt(b, "switch", 0); });
    b = SendAct(15011215, 15011217, nullptr, r);
    EXPECT_EQ(GetInt(b, "switch"), 1);
    E()->DeleteLocalRef(b);
    // The location switch is derived from the core's mode and not from the settings record; mode 1
    // reads as switch 0.
    standin::Get().locationMode = 1;
    b = SendAct(15011000, 15011002, nullptr, r);
    EXPECT_EQ(GetInt(b, "switch"), 0);
    E()->DeleteLocalRef(b);
    Answer(15011000, 15011001, [](jobject b) { PutInt(b, "switch", 0); });
    Answer(15011300, 15011301, [](jobject b) { PutInt(b, "switch", 1); });
    // The size is whatever the core answers to command 208, passed through unchanged.
    standin::Get().commandAnswer = 4096;
    b = SendAct(15011300, 15011304, nullptr, r);
    EXPECT_EQ(GetInt(b, "size"), 4096);
    E()->DeleteLocalRef(b);
    // One list covers all the sends above. The two settings pairs and the location query leave no
    // entry in it, so they were served without any recorded call to the core.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"LocationOption -1", "Command 300 1", "Command 208 0"}));

    standin::Get().calls.clear();
    // The values are x, y, level, overlook and rotation, as the MoveTo text below shows. The view
    // is chosen so that no value equals the -1 that stands for "not given".
    standin::Get().mapView = {500, 600, 12.0f, -10.0f, 30.0f};
    auto view = [](int x, int y, int l, int o, int rot) {
        return [=](jobject b) {
            PutInt(b, "x", x);
            PutInt(b, "y", y);
            PutInt(b, "l", l);
            PutInt(b, "overlook", o);
            PutInt(b, "rotate", rot);
        };
    };
    Answer(15011300, 15011305, view(-1, -1, -1, -1, -1));
    EXPECT_TRUE(Calls().empty());
    // Each -1 is filled from the current view: x stays 500, overlook -10 and rotation 30, while y
    // becomes 900 and the level 15. With all five at -1, as above, there is no move at all.
    Answer(15011300, 15011305, view(-1, 900, 15, -1, -1));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"MoveTo 500 900 15 -10 30 1000 mode0"}));
}

TEST_F(UtilActionsTest, UpdateChecksAndDeviceTexts)
{
    standin::Get().updateDesc = CVString("new");
    standin::Get().phoneInfo = CVString("&pi=1");
    int r = 0;
    Answer(15010806, 15010807, [](jobject b) { PutString(b, "version", u"2.0.1"); });
    Answer(15010802, 15010803);
    Answer(15010806, 15010808);
    jobject b = SendAct(15010802, 15010805, nullptr, r);
    EXPECT_EQ(GetString(b, "desc"), "new");
    E()->DeleteLocalRef(b);
    Answer(15010900, 15010907, [](jobject b) { PutString(b, "netmode", u"cmnet"); });
    EXPECT_EQ(Narrow(info.m_strNetMode), "cmnet");
    // Leaving netmode out clears the stored text and doesn't keep the earlier "cmnet".
    Answer(15010900, 15010907);
    EXPECT_TRUE(info.m_strNetMode.IsEmpty());
    b = SendAct(15010900, 15010908, nullptr, r);
    EXPECT_EQ(GetString(b, "phone_info"), "&pi=1");
    E()->DeleteLocalRef(b);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"NavVersion 2.0.1", "UpdateCheck 1", "UpdateCheck 0",
                                                 "UpdateDownload 1", "EmptyPhoneInfo", "EmptyPhoneInfo"}));
}

TEST_F(UtilActionsTest, SharesNeedTheirLinkAndScreenshotAndKeepTheTextsExactly)
{
    standin::State& s = standin::Get();
    s.screenPath = CVString("/m/screen.png");
    auto place = [](jobject b) {
        PutString(b, "name", u"故宫");
        PutString(b, "tel", u"010-1");
    };
    int r = 0;
    jobject b = SendAct(15010500, 15010600, place, r);
    EXPECT_EQ(r, 0);  // no link yet
    // The four keys are act, opt, name and tel, all sent by the test: a refused share writes no
    // partial content.
    EXPECT_EQ(Size(b), 4);
    E()->DeleteLocalRef(b);
    s.haveLink = 1;
    s.link = CVString("http://z.cn/a");
    b = SendAct(15010500, 15010600, place, r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(GetString16(b, "content"),
              u"故宫 010-1\n您的好友用佐夸地图分享了一个地点，点击http://z.cn/a 查看更多");
    EXPECT_EQ(GetString16(b, "subject"), u"佐夸地图");
    EXPECT_EQ(GetString(b, "filepath"), "file:///m/screen.png");
    E()->DeleteLocalRef(b);
    // A route: only kinds 0, 1 and 3, and only with its view.
    s.haveRoute = 1;
    s.routeStart = U(u"甲");
    s.routeGoal = U(u"乙");
    s.routeMessage = CVString("M");
    // Each pair is a navitype and its answer. Only the low byte decides: 259 is 256 + 3 and is
    // served as kind 3, while -1 has a low byte of 255 and is refused.
    const int kinds[][2] = {{0, 1}, {2, 0}, {9, 0}, {-1, 0}, {259, 1}};
    for (const auto& k : kinds) {
        b = SendAct(15010500, 15010700, [&](jobject b) { PutInt(b, "navitype", k[0]); }, r);
        EXPECT_EQ(r, k[1]) << k[0];
        if (r) {
            EXPECT_EQ(GetString16(b, "content"), u"M\n您的好友用佐夸地图分享了从甲到乙的路线，点击http://z.cn/a 查看更多");
        }
        E()->DeleteLocalRef(b);
    }
    // The map picture alone, and a failed screenshot writes nothing.
    b = SendAct(15010400, 15010601, nullptr, r);
    EXPECT_EQ(r, 1);
    // This text has no place in it and doesn't contain the link, although one is available at this
    // point.
    EXPECT_EQ(GetString16(b, "content"), u"我正在使用佐夸地图，上面的图片是我分享给你的地图上的点，你可以点击图片查看。");
    E()->DeleteLocalRef(b);
    s.screenOk = 0;
    b = SendAct(15010400, 15010600, nullptr, r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Size(b), 2);
    E()->DeleteLocalRef(b);
    // Link requests.
    s.calls.clear();
    EXPECT_EQ(Answer(15010300, 15010600), 0);  // no uid
    EXPECT_EQ(Answer(15010300, 15010600, [](jobject b) { PutString(b, "uid", u"u9"); }), 1);
    // Kind 9 is refused before the core is asked, and a long-link request without a url makes no
    // call either, so only two of the five requests appear in the list.
    EXPECT_EQ(Answer(15010300, 15010700, [](jobject b) { PutInt(b, "navitype", 9); }), 0);
    Answer(15010801, 0);
    Answer(15010801, 0, [](jobject b) { PutString(b, "url", u"http://z.cn/x"); });
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PoiShareUrl u9", "LongUrl http://z.cn/x"}));
}

TEST_F(UtilActionsTest, FriendListsPairAcceptedFriendsWithTheirIdsAndSkipTheRest)
{
    standin::State& s = standin::Get();
    struct Case {
        const char* name;
        std::function<void(jobject)> fill;
        bool request;
    };
    // request says whether the lists are enough to reach the core. An add list needs its position,
    // so y without x sends nothing, and lists that are present but empty count as none.
    const Case cases[] = {
        {"add without x", [](jobject b) { PutStringArray(b, "add", {u"a"}); PutInt(b, "y", 5); }, false},
        {"empty lists", [](jobject b) { PutStringArray(b, "show", {}); PutStringArray(b, "del", {}); }, false},
        {"hide", [](jobject b) { PutStringArray(b, "hide", {u"h"}); }, true},
        {"add", [](jobject b) {
             PutStringArray(b, "add", {u"a"});
             PutInt(b, "x", 3);
             PutInt(b, "y", 4);
             PutString(b, "t", u"T");
             PutString(b, "cnt", u"C");
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.calls.clear();
        int r = 0;
        jobject b = SendAct(15010300, 15010800, c.fill, r);
        // The answer is 1 whether or not a request went out; the caller tells the two apart by the
        // "ret" key.
        EXPECT_EQ(r, 1);
        EXPECT_EQ(Has(b, "ret"), c.request);
        EXPECT_EQ(Calls().size(), c.request ? 1u : 0u);
        E()->DeleteLocalRef(b);
    }
    // calls is cleared on each pass, so this is the request of the last case, with its x and y
    // joined by a bar.
    EXPECT_EQ(Calls().back(), "FriendLists 3|4 T C");
    // Accepted friends: "content" shorter than "accept", one without "?", one whose "/" comes
    // before its "?", one good pair.
    s.friendResult = 8;
    int r = 0;
    // The id is the text between "?" and the "/" after it. "x/ab?id7/" gives id7 for f1; "no
    // mark/" has no "?", "x/?q" has no "/" after it, and "k?/" has nothing between the two. f5 has
    // no content to pair with, so one friend of five is left.
    jobject b = SendAct(15010300, 15010800, [](jobject b) {
        PutStringArray(b, "accept", {u"f1", u"f2", u"f3", u"f4", u"f5"});
        PutStringArray(b, "content", {u"x/ab?id7/", u"no mark/", u"x/?q", u"k?/"});
    }, r);
    EXPECT_EQ(GetInt(b, "ret"), 8);
    E()->DeleteLocalRef(b);
    // Slot 4 holds the accepted names and slot 5 their ids at the same index, so a skipped friend
    // must be left out of both. These two asserts stop the test before it indexes an empty list.
    ASSERT_TRUE(s.listPresent[4]);
    ASSERT_EQ(s.lists[4].size(), 1u);
    EXPECT_EQ(Narrow(s.lists[4][0]), "f1");
    EXPECT_EQ(Narrow(s.lists[5][0]), "id7");
    EXPECT_FALSE(s.listPresent[2]);  // no add list
}

TEST_F(UtilActionsTest, PointConversionsNeedBothValues)
{
    const int cases[][6] = {
        // act, x, y, x after, y after, keys
        {15010100, 0, 200, 0, 200, 4},   {15010100, 30, 0, 30, 0, 4},
        {15010100, 30, 20, 300, 200, 4}, {15010200, 300, 200, 30, 20, 4}};
    for (const auto& c : cases) {
        int r = 0;
        jobject b = SendAct(c[0], 0, [&](jobject b) {
            PutInt(b, "x", c[1]);
            PutInt(b, "y", c[2]);
        }, r);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(GetInt(b, "x"), c[3]);
        EXPECT_EQ(GetInt(b, "y"), c[4]);
        EXPECT_EQ(Size(b), c[5]);
        E()->DeleteLocalRef(b);
    }
    // The WGS-84 conversion gets the opt as its flag.
    int r = 0;
    jobject b = SendAct(15010101, 1, [](jobject b) {
        PutDouble(b, "dx", 116.404);
        PutDouble(b, "dy", 39.915);
    }, r);
    EXPECT_EQ(r, 1);
    // The coordinate is cut to float before the conversion and scaled in double after it, so the
    // result is just under 116404 and has to be computed the same way here.
    EXPECT_EQ(GetDouble(b, "dx"), (double)116.404f * 1000.0);
    E()->DeleteLocalRef(b);
    EXPECT_EQ(Calls().back(), "WgsToMap 1");
}

TEST_F(UtilActionsTest, PopupsTakeThePicturesThatArePresentAndShowTheirLayer)
{
    standin::State& s = standin::Get();
    // Builds the fill for a shown popup of the given kind and name number. imgdata0 is absent,
    // imgdata1 is empty, and imgdata2 has 8 bytes, which is 2 x 1 pixels at four bytes each.
    auto popup = [](int kind, int name) {
        return [=](jobject b) {
            PutInt(b, "bshow", 1);
            PutInt(b, "paotype", kind);
            PutInt(b, "x", 7);
            PutInt(b, "y", 8);
            PutInt(b, "imgW", 2);
            PutInt(b, "imgH", 1);
            PutInt(b, "popname", name);
            PutInt(b, "iconwidth", 5);  // not read without showLR
            PutBytes(b, "imgdata2", std::string(8, 'p'));
            PutBytes(b, "imgdata1", std::string());
        };
    };
    Answer(15011213, 0, popup(9, 12));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Popup 7 8 0 9 1", "Show 21 1", "Reload 21"}));
    // Only the picture with bytes is passed on, and it moves to the front of the list whatever its
    // key number was.
    ASSERT_EQ(s.popupPictures.size(), 1u);
    EXPECT_EQ(std::string(s.popupPictures[0].begin(), s.popupPictures[0].end()), std::string(8, 'p'));
    // The number in popname is turned into text, so 12 arrives as "12". The 0 sent in the next
    // case gives an empty name instead of "0".
    EXPECT_EQ(Narrow(s.popupName), "12");
    s.calls.clear();
    // Kind 6 uses layer 19 where kind 9 used 21, and the focus on layer 12 is set before the popup
    // is added.
    Answer(15011213, 0, popup(6, 0));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Focus 12 0 1", "Popup 7 8 0 6 1", "Show 19 1", "Reload 19"}));
    EXPECT_TRUE(s.popupName.IsEmpty());
    s.calls.clear();
    // Without bshow the popup is hidden. Both layers are emptied, 21 and then 19, even though
    // paotype names only one kind.
    Answer(15011213, 0, [](jobject b) { PutInt(b, "paotype", 9); });
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Clear 21", "Show 21 0", "Reload 21", "Clear 19", "ClearPopups",
                                                 "Show 19 0", "Reload 19"}));
    // A friend's popup: sizes and pictures only when shown.
    s.calls.clear();
    Answer(15011214, 0, [](jobject b) {
        PutInt(b, "imgW", 4);
        PutString(b, "popname", u"ann");
        PutBytes(b, "imgdata0", "abcd");
    });
    EXPECT_EQ(Calls(), (std::vector<std::string>{"FlsPopup 0 0 0 0 0"}));
    // imgW was sent as 4 but isn't read while bshow is absent, whereas the name is taken either
    // way.
    EXPECT_EQ(s.popupWidth, 0);
    EXPECT_EQ(Narrow(s.popupName), "ann");
    s.calls.clear();
    Answer(15011219, 0, [](jobject b) { PutInt(b, "bshow", 1); });
    Answer(15011219, 0);
    // Showing turns the layer on and reloads it. Hiding turns it off first, then empties it, and
    // reloads last so that the reload sees the cleared state.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Show 20 1", "Reload 20", "Show 20 0", "Clear 20", "ClearFlsPopups",
                                                 "Reload 20"}));
}

TEST_F(UtilActionsTest, ScaleBarOrNothing)
{
    standin::State& s = standin::Get();
    s.scaleMetres = 12.5;
    s.scaleLevel = 14;
    int r = 0;
    jobject b = SendAct(15011218, 0, nullptr, r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(GetDouble(b, "dis"), 12.5);
    EXPECT_EQ(GetInt(b, "level"), 14);
    E()->DeleteLocalRef(b);
    s.scaleOk = 0;
    b = SendAct(15011218, 0, nullptr, r);
    EXPECT_EQ(r, 0);
    // Only act and opt are left: a failed scale query writes neither dis nor level, so no zero can
    // be mistaken for a distance.
    EXPECT_EQ(Size(b), 2);
    E()->DeleteLocalRef(b);
}

// ---- the map action

tagBridgeMapRow Row(const char* name, int x, int y, int kind = 0)
{
    // The uid is derived from the name ("a" gives "ua"), so a test can tell which row a uid came
    // from. Fields not set here keep their defaults.
    tagBridgeMapRow r;
    r.name = CVString(name);
    r.uid = CVString((std::string("u") + name).c_str());
    r.x = x;
    r.y = y;
    r.kind = kind;
    return r;
}

TEST_F(UtilActionsTest, PlaceRowsStepThroughTheListAndStopAtItsEnds)
{
    standin::State& s = standin::Get();
    int r = 0;
    jobject b = SendAct(1001, 10020100, [](jobject b) { PutInt(b, "index", 0); }, r);
    EXPECT_EQ(r, 1);  // no view: an empty Bundle
    // A size of 0 means that act, opt and index are gone as well: the request's own keys are
    // removed, not just left without an answer.
    EXPECT_EQ(Size(b), 0);
    E()->DeleteLocalRef(b);
    s.mapRows = {Row("a", 10, 20, 3), Row("b", 30, 40, 2)};
    s.mapRows[0].extension = {{CVString("price"), CVString("")}, {CVString("star"), CVString("4")}};
    s.calls.clear();
    // The row becomes the list's current one, and the steps below start from it, so these sends
    // depend on their order. bshow is passed to the router as the first argument of OnCommand,
    // which is 0 when the key is absent.
    b = SendAct(1001, 10020100, [](jobject b) { PutInt(b, "index", 0); PutInt(b, "bshow", 1); }, r);
    EXPECT_EQ(GetString(b, "poiname"), "a");
    EXPECT_EQ(GetInt(b, "x"), 10);
    EXPECT_EQ(GetString(b, "uid"), "ua");
    EXPECT_EQ(GetString(b, "price"), "");
    EXPECT_EQ(GetString(b, "star"), "4");
    EXPECT_EQ(GetInt(b, "typeext"), 3);
    EXPECT_EQ(GetInt(b, "bPrev"), 0);
    EXPECT_EQ(GetInt(b, "bNext"), 1);
    // The nine are poiname, x, y, uid, price, star, typeext, bPrev and bNext; none of the four
    // request keys remains. An extension with an empty value still counts, as price shows.
    EXPECT_EQ(Size(b), 9);
    E()->DeleteLocalRef(b);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PoiRow 11 0", "OnCommand 10020100 1 0", "Focus 12 0 1", "UI 4102 10 20"}));
    s.calls.clear();
    // Index -2 asks for the row after the current one, here from row 0 to row 1. This row has kind
    // 2 and gets no "typeext", unlike the kind 3 row before it.
    b = SendAct(1001, 10020100, [](jobject b) { PutInt(b, "index", -2); }, r);
    EXPECT_EQ(GetString(b, "poiname"), "b");
    EXPECT_FALSE(Has(b, "typeext"));
    E()->DeleteLocalRef(b);
    // Past the last row: no row keys, no focus, no move.
    s.calls.clear();
    b = SendAct(1001, 10020100, [](jobject b) { PutInt(b, "index", -2); }, r);
    EXPECT_EQ(r, 1);
    EXPECT_FALSE(Has(b, "poiname"));
    EXPECT_EQ(Size(b), 2);
    E()->DeleteLocalRef(b);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PoiRow 11 -2", "OnCommand 10020100 0 0"}));
    // The bus-line list: its own layer, no "typeext".
    s.calls.clear();
    b = SendAct(1001, 10020101, [](jobject b) { PutInt(b, "index", 0); }, r);
    EXPECT_FALSE(Has(b, "typeext"));
    E()->DeleteLocalRef(b);
    // The focus is the third call, after the row and the router. It goes to layer 15, where the
    // place list used 12.
    EXPECT_EQ(Calls()[2], "Focus 15 0 1");
}

TEST_F(UtilActionsTest, RouteRowsFocusByKindAndNodeState)
{
    standin::State& s = standin::Get();
    auto route = [](int nav, int index) {
        return [=](jobject b) {
            PutInt(b, "navtype", nav);
            PutInt(b, "index", index);
        };
    };
    // Outside 0..8, or a view that is not there: 0.
    s.haveRoute = 1;
    for (int nav : {9, -1, 200}) {
        s.calls.clear();
        EXPECT_EQ(Answer(1001, 10020200, route(nav, 0)), 0) << nav;
        EXPECT_EQ(Calls(), std::vector<std::string>{"OnCommand 10020200 0 0"}) << nav;
    }
    s.haveRoute = 0;
    EXPECT_EQ(Answer(1001, 10020200, route(0, 0)), 0);
    s.haveRoute = 1;
    s.routeRows = {Row("start", 100, 200), Row("s1", 110, 210)};
    // In this rectangle top is greater than bottom. The step's fit below divides by 100 and passes
    // left, bottom, right, top: 100 200 200 300.
    s.routeRows[1].parts = 1;
    s.routeRows[1].left = 10000;
    s.routeRows[1].top = 30000;
    s.routeRows[1].right = 20000;
    s.routeRows[1].bottom = 20000;
    s.routeState.nodeState = 2;
    s.routeState.stepCount = 1;
    s.mapView = {0, 0, 13.7f, 0, 0};
    // The whole car route: one level below the fit at the bound's centre, row 0, no post.
    s.haveBound = 1;
    // The odd sums show that the centre is rounded down: (1000 + 3001) / 2 gives 2000 and (2001 +
    // 4000) / 2 gives 3000. The fit yields level 12.5, so the move goes to 11.5, and the current
    // level of 13.7 plays no part.
    s.bound[0] = 1000; s.bound[1] = 2001; s.bound[2] = 3001; s.bound[3] = 4000;
    s.calls.clear();
    int r = 0;
    jobject b = SendAct(1001, 10020200, route(0, -3), r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(GetString(b, "poiname"), "start");
    EXPECT_EQ(GetInt(b, "index"), 0);
    E()->DeleteLocalRef(b);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"OnCommand 10020200 0 0", "RouteView 0", "Bound 20", "Fit 1000 2001 3001 4000",
                                                 "MoveTo 2000 3000 11.5 0 0 300", "RouteRow 0 -3", "Focus 10 0 1",
                                                 "Focus 11 0 1"}));
    // Without a bound the view stays.
    s.haveBound = 0;
    s.calls.clear();
    Answer(1001, 10020200, route(1, -3));
    // Kind 1 reads its bound from layer 31 instead of 20 and focuses layer 10 alone, while the car
    // route also focuses 11.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"OnCommand 10020200 0 0", "RouteView 1", "Bound 31", "RouteRow 1 -3", "Focus 10 0 1"}));
    // A step with a shape: fitted to its rectangle (/ 100), whole level minus one.
    s.routeState.nodeState = 0;
    s.calls.clear();
    // The fitted 12.5 is first cut to 12 and then lowered to 11, unlike the whole route, which
    // kept its half level. The centre is that of the divided rectangle, 150 and 250.
    Answer(1001, 10020200, route(0, 1));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"OnCommand 10020200 0 0", "RouteView 0", "RouteRow 0 1", "Fit 100 200 200 300",
                                                 "MoveTo 150 250 11 0 0 300", "Focus 10 1 0", "Focus 11 1 0"}));
    // Bus steps: 3 x position + transfers against 3 x legs + transfers (no row, so the position
    // stays where it is).
    s.routeRows.clear();
    s.routeState = tagBridgeRouteState();
    s.routeState.position = 1;
    s.routeState.leg = 2;
    s.routeState.transfer = 1;
    // Each row is a node state, the expected focus index and the last focus value. With position
    // 1, transfer 1 and leg 2, state 0 gives 3 x 1 + 1 = 4 and state 3 gives 3 x 2 + 1 = 7.
    const int bus[][3] = {{0, 4, 1}, {1, 1, 1}, {2, 1, 0}, {3, 7, 0}};
    for (const auto& c : bus) {
        s.routeState.nodeState = c[0];
        s.calls.clear();
        Answer(1001, 10020200, route(3, -1));
        EXPECT_EQ(Calls().back(), "Focus 10 " + std::to_string(c[1]) + " " + std::to_string(c[2])) << c[0];
    }
}

TEST_F(UtilActionsTest, FavouritesFriendsAndSinglePlaces)
{
    standin::State& s = standin::Get();
    tagBridgeFavPlace fav;
    fav.name = CVString("home");
    // The coordinates are doubles that must become ints: -12.9 loses its fraction towards zero and
    // gives -12, and 1e12 is held at the largest int.
    fav.x = -12.9;
    fav.y = 1e12;
    fav.extension = {{CVString("tag"), CVString("t")}};
    s.favourites = {fav};
    auto page = [](int index, int pageIndex) {
        return [=](jobject b) {
            PutInt(b, "index", index);
            PutInt(b, "pageIndex", pageIndex);
            PutInt(b, "count", 10);
        };
    };
    int r = 0;
    // A negative page counts as the first, so page -5 with index 0 still asks for favourite 0.
    // Below, page 1 of 10 points at row 10, past the single favourite, and is answered with 0.
    jobject b = SendAct(1001, 10020300, page(0, -5), r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(GetInt(b, "x"), -12);
    EXPECT_EQ(GetInt(b, "y"), 2147483647);
    EXPECT_EQ(GetString(b, "tag"), "t");
    E()->DeleteLocalRef(b);
    EXPECT_EQ(Calls()[1], "Favourite 0");
    EXPECT_EQ(Answer(1001, 10020300, page(-1, 0)), 0);
    EXPECT_EQ(Answer(1001, 10020300, page(0, 1)), 0);

    // Friends: one by id, all visible ones fitted.
    tagBridgeFriend f1, f2, f3;
    f1.id = CVString("a"); f1.x = 100; f1.y = 300; f1.state = 1;
    f2.id = CVString("b"); f2.x = 500; f2.y = 100; f2.state = 1;
    f3.id = CVString("c"); f3.x = -9; f3.y = 9; f3.state = 2;
    s.friends = {f1, f2, f3};
    s.calls.clear();
    Answer(1001, 10020700, [](jobject b) { PutString(b, "id", u"c"); });
    Answer(1001, 10020700, [](jobject b) { PutString(b, "id", u"all"); });
    Answer(1001, 10020700);
    // A friend asked for by id is shown whatever its state, with the negative x raised to 0. "all"
    // takes state 1 only: counting the third friend would have stretched the bounds to -9 and 9.
    // The fitted level 12.5 is used as it is, and the send without an id adds no call.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"UI 4102 0 9", "Fit 100 300 500 100", "MoveTo 300 200 12.5 0 0 1000"}));
    s.friends = {f3};
    s.calls.clear();
    Answer(1001, 10020700, [](jobject b) { PutString(b, "id", u"all"); });
    EXPECT_TRUE(Calls().empty());

    // The single places: no view answers 0.
    for (int opt : {10020800, 10020801, 10020802})
        EXPECT_EQ(Answer(1001, opt), 0) << opt;
    s.haveReverse = s.haveDetail = s.haveShortLink = 1;
    s.placeRow = Row("p", 5, 6);
    s.calls.clear();
    b = SendAct(1001, 10020800, nullptr, r);
    // The type is fixed for this act: the row itself was made with kind 0.
    EXPECT_EQ(GetInt(b, "typeext"), 10);
    EXPECT_EQ(GetString(b, "poiname"), "p");
    E()->DeleteLocalRef(b);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Clear 16", "Show 16 1", "Reload 16", "Focus 16 0 1", "UI 4102 5 6"}));
    b = SendAct(1001, 10020801, nullptr, r);
    EXPECT_EQ(GetString(b, "uid"), "up");
    E()->DeleteLocalRef(b);
    // A single place has just row 0, which is also what an absent index means. Any view that
    // exists answers 1, so a caller must look for poiname to know whether a row came back.
    b = SendAct(1001, 10020800, [](jobject b) { PutInt(b, "index", 3); }, r);
    EXPECT_EQ(r, 1);
    EXPECT_FALSE(Has(b, "poiname"));
    E()->DeleteLocalRef(b);
    EXPECT_EQ(Answer(1001, 10020802), 1);
}

}  // namespace
