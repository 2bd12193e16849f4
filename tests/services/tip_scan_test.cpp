// The tip scanner: speaking times, the windows by speed, which tips are due, the sentences word
// for word, the played marks and the counts.
#include <gtest/gtest.h>

#include <string>

#include "AlertPeer.h"
#include "CRoadTipScan.h"

namespace {

using alertpeer::MakeTip;
using alertpeer::U16;

// 11 units: with a camera's sample sentence around it, 24 units, 6 seconds.
const std::u16string kCamera11 = u"测速摄像头测速摄像头一";

tagMatchPt At(int xMetres, int yMetres, double heading, double speed)
{
    tagMatchPt p;
    p.x = xMetres * 100;
    p.y = yMetres * 100;
    p.direction = heading;
    p.speed = speed;
    return p;
}

class TipScanTest : public ::testing::Test {
protected:
    void SetUp() override { scan.SetAlertNodeType(1, 1, 1); }
    // Step lists of tips, positions in metres.
    void Use(std::vector<std::vector<tag_TipInfo>> steps)
    {
        lists.RemoveAll();
        for (auto& step : steps) {
            CTipInfoArray list;
            for (tag_TipInfo& t : step)
                list.Add(t);
            lists.Add(list);
        }
        scan.InitTipInfoData(&lists);
    }
    static tag_TipInfo Tip(int kind, const std::u16string& text, int x, int y, int limit = 0, int side = -1)
    {
        return MakeTip(kind, text, x * 100, y * 100, limit, side);
    }
    std::vector<int> Due(const tagMatchPt& p, int step)
    {
        CTipInfoArray out;
        std::vector<int> idx;
        if (!scan.GetScanList(p, out, step))
            idx.push_back(-1);
        for (int i = 0; i < out.GetSize(); ++i)
            idx.push_back(out[i].tipIndex);
        return idx;
    }
    std::u16string Say(const tagMatchPt& p, tag_TipInfo tip)
    {
        CVString out;
        tagMatchPt copy = p;
        EXPECT_EQ(scan.GetSpeechToPlay(copy, tip, out, 0, nullptr), 1);
        return U16(out);
    }

    CRoadTipScan scan;
    CTipListArray lists;
};

TEST_F(TipScanTest, SpeakingTimesAndWindows)
{
    struct Case {
        int kind;
        std::u16string text;
        int seconds;
    };
    const Case cases[] = {
        {1, kCamera11, 6},             // 7 + 11 + 6 units
        {1, u"一", 3},                 // 14 units
        {0, u"出口一二三四五", 3},     // 7 + 7
        {0, u"出口一二三四五六", 3},   // 15 units: 3.75 truncated
        {0, u"出口一二三四五六七", 4},
        {2, u"加油站一二", 5},         // 15 + 5
        {3, u"加油站一二", 5},
        {5, u"加油站一二", 0},         // no sample sentence
    };
    for (const Case& c : cases) {
        tag_TipInfo tip = MakeTip(c.kind, c.text, 0, 0);
        EXPECT_EQ(scan.GetEstimatedTTSDuration(tip), c.seconds) << c.kind << " " << c.text.size();
    }
    // Travel during the sentence: 6 s at 60 km/h is 100 m; 6 s at 55 km/h 91.67 m, truncated.
    tag_TipInfo camera = MakeTip(1, kCamera11, 0, 0);
    EXPECT_EQ(scan.ExtraDistance(camera, 60), 100);
    EXPECT_EQ(scan.ExtraDistance(camera, 55), 91);

    struct Row {
        double speed;
        int a, b, box;
    };
    const Row rows[] = {{0, 400, 300, 900},     {70, 400, 300, 900},      {70.1, 500, 500, 1000},
                        {150, 500, 500, 1000}, {150.1, 700, 600, 1200}, {300, 700, 600, 1200}};
    for (const Row& r : rows) {
        CRoadTipScan::Windows w = CRoadTipScan::WindowsForSpeed(r.speed);
        EXPECT_EQ(w.exitWindow, r.a) << r.speed;
        EXPECT_EQ(w.cameraWindow, r.b) << r.speed;
        EXPECT_EQ(w.rejectBox, r.box) << r.speed;
    }
}

TEST_F(TipScanTest, TipsAreDueBetweenTheirNearAndFarDistances)
{
    // At 60 km/h a 6-second camera sentence is due from 50 + 100 to 300 + 50 + 100 metres ahead.
    struct Case {
        int metres;
        bool due;
    };
    const Case cases[] = {{149, false}, {150, true}, {450, true}, {451, false}};
    for (const Case& c : cases) {
        Use({{Tip(1, kCamera11, 0, c.metres)}});
        EXPECT_EQ(Due(At(0, 0, 0, 60), 0), c.due ? std::vector<int>{0} : std::vector<int>{}) << c.metres;
    }
    // Exits lead by A + 50, points of interest by 450, whatever the speed (0 km/h: no extra).
    Use({{Tip(0, u"出口", 0, 450), Tip(0, u"出口", 0, 451), Tip(2, u"公园", 0, 450), Tip(2, u"公园", 0, 451),
          Tip(0, u"出口", 0, 49)}});
    EXPECT_EQ(Due(At(0, 0, 0, 0), 0), (std::vector<int>{0, 2}));

    // The quick-reject box is checked per axis before the distance: at 200 km/h an 80-unit camera
    // sentence (20 s, 1111 m) is due from 1161 m, but not 1200 m to the side (the box is 1200).
    std::u16string long67(67, u'长');
    Use({{Tip(1, long67, 1200, 0), Tip(1, long67, 1199, 0), Tip(1, long67, -1199, 0)}});
    EXPECT_EQ(Due(At(0, 0, 0, 200), 0), (std::vector<int>{1, 2}));
}

TEST_F(TipScanTest, PlayedAndSwitchedOffTipsAreSkipped)
{
    Use({{Tip(1, u"a", 0, 200), Tip(0, u"b", 0, 200), Tip(2, u"c", 0, 200), Tip(3, u"d", 0, 200)}, {}});
    EXPECT_EQ(Due(At(0, 0, 0, 0), 0), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(scan.GetUnplayedTipInfoCount(0), 4);
    scan.SetAlertNodeType(1, 0, 1);
    EXPECT_EQ(Due(At(0, 0, 0, 0), 0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(scan.GetUnplayedTipInfoCount(0), 3);  // the switched-off camera does not hold the end back
    lists[0][1].played = 1;
    scan.SetAlertNodeType(0, 0, 0);
    EXPECT_EQ(Due(At(0, 0, 0, 0), 0), (std::vector<int>{3}));  // kind 3 has no switch
    EXPECT_EQ(scan.GetUnplayedTipInfoCount(0), 1);
    EXPECT_EQ(scan.GetUnplayedTipInfoCount(1), 0);
    for (int step : {-1, 2})
        EXPECT_EQ(scan.GetUnplayedTipInfoCount(step), -1);
    EXPECT_EQ(Due(At(0, 0, 0, 0), 2), std::vector<int>{-1});
    scan.ReleaseTipInfoData();
    EXPECT_EQ(Due(At(0, 0, 0, 0), 0), std::vector<int>{-1});
    EXPECT_EQ(scan.GetUnplayedTipInfoCount(0), -1);
}

TEST_F(TipScanTest, Sentences)
{
    struct Case {
        tag_TipInfo tip;
        tagMatchPt at;
        std::u16string sentence;
    };
    const Case cases[] = {
        // Cameras: beyond B the window's distance is said; within it only the side.
        {Tip(1, u"测速", 0, 320, 80), At(0, 0, 0, 0), u"前方300米，有测速，限速80"},
        {Tip(1, kCamera11, 0, 420, 60), At(0, 0, 0, 60), u"前方300米，有" + kCamera11 + u"，限速60"},  // 420 - 100
        {Tip(1, u"测速", 85, 85), At(0, 0, 0, 0), u"右前方，有测速"},
        {Tip(1, u"测速", -85, 85), At(0, 0, 0, 0), u"左前方，有测速"},
        {Tip(1, u"测速", 300, 500, 120), At(0, 0, 0, 0), u"右前方300米，有测速，限速120"},
        {Tip(1, u"测速", 85, 85), At(0, 0, 45, 0), u"前方，有测速"},  // straight along the heading
        {Tip(1, u"测速", 0, 30), At(0, 0, 0, 0), u"前方300米，有测速"},  // nearer than 50 m
        {Tip(1, u"测速", 0, 600), At(0, 0, 0, 100), u"前方500米，有测速"},
        // Points of interest: within 400 m only the side; the road side after it.
        {Tip(2, u"公园", 0, 420, 0, 0), At(0, 0, 0, 0), u"前方300米，道路左侧，即将经过公园"},
        {Tip(2, u"公园", 0, 100, 0, 1), At(0, 0, 0, 0), u"前方，道路右侧，即将经过公园"},
        {Tip(2, u"公园", 85, 85, 0, 7), At(0, 0, 0, 0), u"右前方，即将经过公园"},
        // Exits are always ahead.
        {Tip(0, u"出口", 85, 85), At(0, 0, 0, 0), u"前方，出口"},
        {Tip(0, u"出口", 0, 450), At(0, 0, 0, 0), u"前方400米，出口"},
        {Tip(5, u"无", 0, 100), At(0, 0, 0, 0), u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Say(c.at, c.tip), c.sentence) << U16(c.tip.text).size() << " at " << c.tip.location.GetPartPt(0, 0).y;
}

TEST_F(TipScanTest, PlayedMarks)
{
    // Step 2: an announced camera, a point of interest and cameras 150 and 300 m further on.
    Use({{Tip(1, u"a", 0, 0)}, {Tip(2, u"b", 0, 0)},
         {Tip(1, u"c", 0, 1000), Tip(2, u"d", 0, 1100), Tip(1, u"e", 0, 1150), Tip(1, u"f", 0, 1300)}, {Tip(1, u"g", 0, 0)}});
    scan.SetTipListIndex(1);
    tag_TipInfo announced = lists[2][0];
    scan.SetPlayedTipInfos(announced, 2, 0);
    auto played = [&] {
        std::string s;
        for (int st = 0; st < lists.GetSize(); ++st) {
            for (int i = 0; i < lists[st].GetSize(); ++i)
                s += lists[st][i].played ? '1' : '0';
            s += '|';
        }
        return s;
    };
    // Step 0 lies before the list index and keeps its flag; step 1 was driven past.
    EXPECT_EQ(played(), "0|1|1010|0|");
    // A point of interest marks only itself.
    scan.SetTipListIndex(2);
    tag_TipInfo poi = lists[2][1];
    scan.SetPlayedTipInfos(poi, 2, 1);
    EXPECT_EQ(played(), "0|1|1110|0|");
    // Indexes outside the lists are refused and change nothing.
    EXPECT_EQ(scan.SetPlayedTipInfos(poi, 9, 0), 0);
    EXPECT_EQ(scan.SetPlayedTipInfos(poi, 3, 5), 0);
    EXPECT_EQ(played(), "0|1|1110|0|");
}

}  // namespace
