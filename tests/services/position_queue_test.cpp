// The idle position uploader: the queue's ring and file, the batches it sends to the location
// service ("cldc[n]" fields seen by the local map service) and the speed-to-period rule.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "../mapdata/StyleFixtures.h"
#include "../net/NetPeer.h"
#include "CCacheQueue.h"
#include "CVMainGlobalMan.h"
#include "LogsPeer.h"
#include "SharePeer.h"
#include "UploadApp.h"
#include "VBytes.h"
#include "cJSON.h"

namespace {

// The comma operator runs the installation while the globals are being initialised, before the
// tests start; the value 0 itself is not used.
const int g_installed = (logspeer::InstallEnvironment(), 0);

CVString Text(int units, char c)
{
    std::string s((size_t)units, c);
    return CVString(s.c_str());
}

TEST(PositionQueue, RingKeepsTextsInOrderAndMakesRoom)
{
    CCacheQueue q;
    EXPECT_EQ(q.getMaxSize(), 102400);
    EXPECT_EQ(q.pop().GetLength(), 0);
    ASSERT_EQ(q.push(CVString("one")), 0);
    ASSERT_EQ(q.push(CVString("two")), 0);
    // Each text takes one unit more than its length, so two texts of three units make 8.
    EXPECT_EQ(q.size(), 8);
    EXPECT_EQ(q.pop().Compare("one"), 0);
    EXPECT_EQ(q.followString().GetLength(), 0);  // not half full: nothing taken
    EXPECT_EQ(q.size(), 4);

    // 3000 units held; a text of 100000 pushes out the oldest until it fits below 102301.
    CCacheQueue big;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(big.push(Text(999, (char)('a' + i))), 0);
    EXPECT_EQ(big.size(), 3000);
    ASSERT_EQ(big.push(Text(100000, 'z')), 0);
    // All three old texts and the new one would need 103001 units. Dropping the oldest frees 1000
    // and leaves 102001, which is enough, so the other two stay.
    EXPECT_EQ(big.size(), 2000 + 100001);
    EXPECT_EQ(big.pop().Compare(Text(999, 'b')), 0);
    EXPECT_EQ(big.pop().Compare(Text(999, 'c')), 0);
    // Over half full: followString takes the oldest.
    EXPECT_EQ(big.followString().GetLength(), 100000);
    EXPECT_EQ(big.size(), 0);
    // The queue is empty here, so the refusal comes from the length of the text alone; one unit
    // less is accepted.
    EXPECT_EQ(big.push(Text(102301, 'x')), -1);
    EXPECT_EQ(big.push(Text(102300, 'x')), 0);
    // The tail wrapped round the ring; the text still reads back whole.
    EXPECT_LT(big.Tail(), big.Head());
    EXPECT_EQ(big.pop().GetLength(), 102300);
    int i = 102399;
    big.inc(i);
    EXPECT_EQ(i, 0);
}

TEST(PositionQueue, FileRoundTripsAndDamagedFilesLoadEmpty)
{
    TempDir dir;
    std::string path = dir.Path() + "/posq.dat";
    CVString name(path.c_str());
    CCacheQueue q;
    // The name is kept even though the load fails: dump takes no argument and writes to this path.
    EXPECT_EQ(q.load(name), -1);  // missing
    ASSERT_EQ(q.push(CVString("p1")), 0);
    ASSERT_EQ(q.push(CVString("p22")), 0);
    // Taking one text moves the head off 0, so the file must keep both indexes: "p1" used units 0
    // to 2 and "p22" uses 3 to 6.
    q.pop();
    ASSERT_EQ(q.dump(), 0);
    stylefix::Bytes bytes = stylefix::ReadFile(path);
    // The whole ring is written, 102400 units of two bytes, followed by two indexes of four bytes.
    ASSERT_EQ(bytes.size(), 204808u);
    const unsigned char* b = bytes.data();
    EXPECT_EQ(VGetLE32(b + 204800), 3u);  // head
    EXPECT_EQ(VGetLE32(b + 204804), 7u);  // tail
    // Unit 3 starts at byte 6, low byte first.
    EXPECT_EQ(b[6], 'p');
    EXPECT_EQ(b[7], 0);

    CCacheQueue back;
    ASSERT_EQ(back.load(name), 0);
    EXPECT_EQ(back.pop().Compare("p22"), 0);

    struct Case {
        uint32_t head, tail;
    };
    // Valid indexes run from 0 to 102399. The cases put each index one past the end and the head
    // at -1 if read as signed, with the text bytes left intact.
    for (Case c : {Case{102400, 0}, Case{0, 102400}, Case{0xFFFFFFFFu, 5}}) {
        stylefix::Bytes damaged = bytes;
        VPutLE32(&damaged[204800], c.head);
        VPutLE32(&damaged[204804], c.tail);
        ASSERT_TRUE(stylefix::WriteFile(path, damaged));
        CCacheQueue bad;
        EXPECT_EQ(bad.load(name), -1) << c.head << " " << c.tail;
        EXPECT_EQ(bad.size(), 0);
        EXPECT_EQ(bad.Head(), 0);
    }
}

TEST(PositionQueue, SpeedGivesTheUploadPeriod)
{
    struct Case {
        float speed;
        int period;
    };
    // Within a band the period falls as the speed rises, then jumps up at the next: 360000 / 19.9
    // is cut to 18090, but 720000 / 20 gives 36000. Speeds 40 and 90 fit 1800000 over the speed,
    // 100 and 180 fit 3600000. Both ends are flat.
    const Case cases[] = {{0, 120000},   {0.00005f, 120000}, {10, 36000},  {19.9f, 18090},
                          {20, 36000},   {36, 20000},        {40, 45000},  {90, 20000},
                          {100, 36000},  {180, 20000},       {200, 60000}, {250, 60000}};
    for (const Case& c : cases)
        EXPECT_EQ(UploadApp::TimeControl(c.speed), c.period) << c.speed;
}

TEST(PositionQueue, BatchesReachTheLocationService)
{
    sharepeer::Attach();
    sharepeer::ResetShare();
    CCacheQueue q;
    ASSERT_EQ(q.push(Text(1500, 'a')), 0);
    ASSERT_EQ(q.push(Text(700, 'b')), 0);
    ASSERT_EQ(q.push(Text(10, 'c')), 0);
    UploadApp app;
    // The app works on this queue through a pointer. The queue is declared first and so is
    // destroyed after the app.
    ASSERT_EQ(app.Init(&q), 1);
    logspeer::Watch(app.GetRequester().GetHttpClient());

    // Only on Wi-Fi.
    logspeer::Device().m_cNetState = 0;
    EXPECT_EQ(app.uploadInfo(), 0);
    // uploadInfo returns 0 whether or not it sends, so the unchanged size is what shows that
    // nothing was taken.
    EXPECT_EQ(q.size(), 1501 + 701 + 11);
    logspeer::Device().m_cNetState = 1;
    EXPECT_EQ(app.uploadInfo(), 0);
    unsigned int message = logspeer::Await(E_HTTP_REQ_LOCATION2, 0);
    EXPECT_EQ(message, (unsigned)HTTP_NOTIFY_COMPLETE);
    // The test passes the completion on to the app itself.
    app.NetMsgProc(message, E_HTTP_REQ_LOCATION2, 0);
    // The first batch took the texts of 1500 and 700; the one of 10 stays, with its extra unit.
    EXPECT_EQ(q.size(), 11);
    cJSON* uploads = sharepeer::Uploads();
    ASSERT_EQ(cJSON_GetArraySize(uploads), 1);
    cJSON* fields = cJSON_GetArrayItem(uploads, 0);
    std::vector<std::string> names;
    for (cJSON* f = fields ? fields->child : nullptr; f; f = f->next) {
        names.push_back(cJSON_GetArrayItem(f, 0)->valuestring);
        EXPECT_GT(strlen(cJSON_GetArrayItem(f, 1)->valuestring), 0u);
    }
    // Sorting makes the check independent of the order of the fields in the request.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cldc[0]", "cldc[1]"}));
    cJSON_Delete(uploads);

    // The last text goes next; then an empty queue sends nothing.
    EXPECT_EQ(app.HttpPostFun(), 0);
    EXPECT_EQ(logspeer::Await(E_HTTP_REQ_LOCATION2, 0), (unsigned)HTTP_NOTIFY_COMPLETE);
    // NetMsgProc was not called for this batch, so a text leaves the queue without waiting for the
    // app to handle the completion.
    EXPECT_EQ(q.size(), 0);
    EXPECT_EQ(app.HttpPostFun(), 0);
    EXPECT_EQ(sharepeer::UploadCount(), 2);
    sharepeer::Detach();
}

}  // namespace
