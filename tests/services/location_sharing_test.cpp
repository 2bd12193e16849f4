// Location sharing against the sharing routes of the local map service: what the uploads and
// configurations carry (decoded by the service), how replies change the friend table, the interval
// of timer 1093 on a movable clock, the failure period, "Fls.dat" read back by an independent
// Python reader, and the shared-position markers of the control.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "../mapdata/StyleFixtures.h"
#include "../net/NetPeer.h"
#include "CLSControl.h"
#include "CLocationControl.h"
#include "CVMainGlobalMan.h"
#include "LogsPeer.h"
#include "ServiceAddress.h"
#include "SharePeer.h"
#include "VTime.h"
#include "cJSON.h"

namespace {

// Drives a CLSEngine, and at the end a CLSControl with its own engine, through whole request
// cycles: a reply is scripted with sharepeer::Push, a request is posted, its notification is
// delivered by hand, and then the friend table, the posted messages and the timer interval are
// compared. The Sharing fixture gives each test a new folder for "Fls.dat" and a new engine.
// Device settings, clock, service address and reply script live in process-wide helpers, so SetUp
// prepares them before the engine's Init reads them. Request indexes count from 0 after ResetShare
// and cover only requests that reached the service.
const int g_installed = (logspeer::InstallEnvironment(), 0);

using sharepeer::Posted;
// Lists are compared whole and in order, so an extra, missing or swapped message fails a test just
// like a wrong number. In the 65287 entries the middle number is the kind, 1 for an upload and 2
// for a configuration, and the last one the status, such as 5 after a reply with errno 5.
typedef std::vector<Posted> PostList;

using stylefix::Narrow;

// An origin on which nothing listens: a port the system gave and took back.
std::string DeadOrigin()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    // Zeroing leaves sin_port at 0, which makes bind pick a free port.
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(fd, (sockaddr*)&a, sizeof a);
    // bind does not write the chosen port back, so it is read here. n must hold the buffer's size
    // on entry.
    getsockname(fd, (sockaddr*)&a, &n);
    close(fd);
    // The port is in network byte order. Without ntohs, port 8080 (0x1F90) would read as 36895
    // (0x901F) on a little-endian machine.
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

// Gives a member as text so that absent, string and number values compare the same way: "-" for a
// missing member or a null obj, a string as it is, anything else through "%g". That format keeps
// six significant digits, so 3400.25 stays exact but 12000.75 becomes "12000.8".
std::string Member(cJSON* obj, const char* name)
{
    cJSON* m = obj ? cJSON_GetObjectItem(obj, name) : nullptr;
    if (!m)
        return "-";
    if (m->type == cJSON_String)
        return m->valuestring;
    char buf[64];
    snprintf(buf, sizeof buf, "%g", m->valuedouble);
    return buf;
}

// Upload and Configure each post one request and wait for its notification, so a test never has
// two of them in flight. They return the delivered notification code, or 0 when the engine did not
// post, since there would then be no new request to wait for.
class Sharing : public ::testing::Test {
protected:
    void SetUp() override
    {
        sharepeer::Attach();
        sharepeer::ResetShare();
        // Path and IMSI must be set before Init, which loads "Fls.dat" from this folder and
        // accepts it only for the device that wrote it. The slash is needed because the file name
        // is appended directly.
        logspeer::Device().m_strModulePath = CVString((dir.Path() + "/").c_str());
        logspeer::Device().m_strIMSI = "460001234567890";
        device = "460001234567890";
        engine.reset(new CLSEngine);
        engine->Init();
        // The watch belongs to this engine's client. A test that replaces the engine and then
        // uploads has to watch the new client as well.
        logspeer::Watch(engine->GetHttpClient());
        // Init posts {65287, 1, 0} even when it loads no friends, so the list is emptied to leave
        // only what the test itself causes.
        sharepeer::TakePosted();
    }
    void TearDown() override
    {
        // The engine goes first, while the sharing helpers it works with are still attached and
        // the folder still exists.
        engine.reset();
        sharepeer::Detach();
    }

    // Waits for the request in flight and hands its notification to the engine.
    unsigned int Answer()
    {
        // The id is read at the time of the call, so this answers the request posted last.
        return logspeer::Deliver(*engine, E_HTTP_REQ_LOCSHARE, engine->GetRequestId());
    }
    unsigned int Upload(float lon, float lat, float dir, float speed, float accuracy)
    {
        tagFLSLocation p = {lon, lat, dir, speed, accuracy};
        if (engine->PostLSUpdateUrl(device, p) != 1)
            return 0;
        return Answer();
    }
    // Fills only the fourth argument, the list of friends to add; the fifth, used in
    // TheServiceModelFollowsTheConfiguration, is the list to delete. The list receives the address
    // of id, which is declared first and so outlives it.
    unsigned int Configure(const char* addId)
    {
        CVString id(addId);
        CLSTextList add;
        add.Add(&id);
        if (engine->PostLSConfigUrl(device, nullptr, nullptr, &add, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr) != 1)
            return 0;
        return Answer();
    }
    // Friend id -> "state/bs/x/y".
    std::map<std::string, std::string> Friends()
    {
        std::map<std::string, std::string> out;
        CVMapStringToPtr& table = engine->GetLSData();
        void* pos = table.GetStartPosition();
        // GetNextAssoc moves pos on and sets it to null after the last entry. The values are the
        // engine's own records, so they are read here and not freed.
        while (pos) {
            CVString key;
            void* value = nullptr;
            table.GetNextAssoc(pos, key, value);
            tagFLSFriend* f = (tagFLSFriend*)value;
            char buf[96];
            snprintf(buf, sizeof buf, "%d/%d/%g/%g", f->nState, f->nBs, f->x, f->y);
            out[Narrow(key)] = buf;
        }
        return out;
    }
    // Keeps the engine's order, unlike the sorted map of Friends. Tests that look at a second
    // reply empty the engine's list first, so that entries of an earlier one do not show up.
    std::vector<std::string> Fst()
    {
        std::vector<std::string> out;
        CLSFstList& list = engine->GetLSFSTData();
        for (int i = 0; i < list.GetSize(); ++i)
            out.push_back(Narrow(list[i].strId) + "=" + std::to_string(list[i].nFst));
        return out;
    }
    // The members of the last decoded request that carry a value.
    std::string Sent(int i)
    {
        // The decoded tree belongs to the caller and is freed below. All five keys are printed,
        // "-" for one that was not sent, and a blank follows each, which is why the expected
        // strings end in a blank.
        cJSON* v = sharepeer::Request(i);
        std::string out;
        for (const char* k : {"lon", "lat", "dir", "speed", "accuracy"})
            out += std::string(k) + "=" + Member(v, k) + " ";
        cJSON_Delete(v);
        return out;
    }
    // Needs a file already written, so tests call the engine's UnInit first. The script answers
    // with one line of JSON; the result is null if that does not parse, and the caller frees it
    // otherwise.
    cJSON* ReadFile()
    {
        ChildProcess py;
        EXPECT_TRUE(py.Start({"python3", SourceDir() + "/tests/services/fls_file.py", dir.Path() + "/Fls.dat"}));
        std::string line;
        EXPECT_TRUE(py.ReadLine(line, 5000));
        return cJSON_Parse(line.c_str());
    }

    // Declared before the engine, so it is destroyed after it and the folder outlasts whatever the
    // engine still does there.
    TempDir dir;
    CVString device;
    std::unique_ptr<CLSEngine> engine;
};

// Each upload is measured against the last accepted one. The second repeats the first and carries
// no field, the third carries just latitude and direction, the fourth is refused, and so the fifth
// has to carry longitude 1300 again.
TEST_F(Sharing, UploadsCarryOnlyChangedFieldsAndNoNegativeDirection)
{
    ASSERT_EQ(Upload(1200.5f, 3400.25f, -1, 4, 30), (unsigned)HTTP_NOTIFY_COMPLETE);
    cJSON* first = sharepeer::Request(0);
    ASSERT_NE(first, nullptr);
    // Before the service has assigned an id the request goes by the device id in "hid", and the
    // time mark starts as "000000".
    EXPECT_EQ(Member(first, "hid"), "460001234567890");
    EXPECT_EQ(Member(first, "id"), "-");
    EXPECT_EQ(Member(first, "tm"), "000000");
    EXPECT_NE(Member(first, "time"), "-");
    EXPECT_NE(Member(first, "extern"), "-");
    cJSON_Delete(first);
    EXPECT_EQ(Sent(0), "lon=1200.5 lat=3400.25 dir=- speed=4 accuracy=30 ");
    EXPECT_EQ(sharepeer::TakePosted(), (PostList{{65287, 1, 0}}));
    EXPECT_EQ(Narrow(engine->GetTimeMark()), "201");

    // The same position again: nothing of it is sent; a new latitude only that.
    ASSERT_EQ(Upload(1200.5f, 3400.25f, -1, 4, 30), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(Sent(1), "lon=- lat=- dir=- speed=- accuracy=- ");
    ASSERT_EQ(Upload(1200.5f, 3401.0f, 90, 4, 30), (unsigned)HTTP_NOTIFY_COMPLETE);
    // Direction 90 counts as changed because the -1 before it was never sent.
    EXPECT_EQ(Sent(2), "lon=- lat=3401 dir=90 speed=- accuracy=- ");

    // A refusal (errno 5) changes kind and status only: the position counts as not sent.
    sharepeer::TakePosted();
    // The refused reply also carries a time mark and a friend, so the checks below show that both
    // are ignored and not merely absent.
    sharepeer::Push(R"({"type": 1, "errno": 5, "tm": "999", "fls": [{"id": "x", "st": 1}]})");
    ASSERT_EQ(Upload(1300, 3401.0f, 90, 4, 30), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(sharepeer::TakePosted(), (PostList{{65287, 1, 5}}));
    EXPECT_EQ(Narrow(engine->GetTimeMark()), "201");
    EXPECT_TRUE(Friends().empty());
    ASSERT_EQ(Upload(1300, 3401.0f, 90, 4, 30), (unsigned)HTTP_NOTIFY_COMPLETE);
    // Index 4 is the fifth request. Its longitude equals that of request 3 but differs from the
    // accepted 1200.5, so it goes out again.
    EXPECT_EQ(Sent(4), "lon=1300 lat=- dir=- speed=- accuracy=- ");
}

TEST_F(Sharing, ReplyMembersShapeTheFriendTable)
{
    // Each friend shows one rule. "a" is the plain case; "b" has "fst" 2 and no table entry; "c"
    // has state 1 but position 0/0 and ends with state 0; "d" keeps 99 at that same position; "e"
    // packs two values, 327681 = 5 * 65536 + 1, giving state 1 and nBs 5; "f" has "fst" 1 and "sk"
    // and lands in the table, the "fst" list and the share data.
    sharepeer::Push(R"({"type": 1, "errno": 0, "tm": "t1", "fmax": 9, "tout": 7, "id": "me", "wk": "key",
        "fls": [{"id": "a", "lon": 100.5, "lat": 200, "st": 1, "dir": 10, "speed": 2, "accuracy": 30},
                {"id": "b", "fst": 2, "lon": 1, "lat": 1, "st": 1},
                {"id": "c", "lon": 0, "lat": 0, "st": 1},
                {"id": "d", "lon": 0, "lat": 0, "st": 99},
                {"id": "e", "lon": 5, "lat": 6, "st": 327681},
                {"id": "f", "sk": "s1", "fst": 1, "lon": 7, "lat": 8, "st": 3}]})");
    ASSERT_EQ(Upload(1, 2, 3, 4, 5), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(Friends(), (std::map<std::string, std::string>{
                             {"a", "1/0/100.5/200"}, {"c", "0/0/0/0"}, {"d", "99/0/0/0"},
                             {"e", "1/5/5/6"}, {"f", "3/0/7/8"}}));
    EXPECT_EQ(Fst(), (std::vector<std::string>{"b=2", "f=1"}));
    ASSERT_EQ(engine->GetLSShareData().GetSize(), 1);
    EXPECT_EQ(Narrow(engine->GetLSShareData()[0].strSk), "s1");
    EXPECT_EQ(engine->GetFlsNumLimite(), 9);
    EXPECT_EQ(Narrow(engine->GetLSWKey()), "key");
    EXPECT_EQ(Narrow(engine->GetOwnId()), "me");
    tagFLSFriend* a = nullptr;
    void* value = nullptr;
    // Lookup hands out the engine's own record. It is not touched again after the next reply,
    // which removes "a".
    ASSERT_TRUE(engine->GetLSData().Lookup(CVString("a"), value));
    a = (tagFLSFriend*)value;
    EXPECT_EQ(a->fDirection, 10);
    EXPECT_EQ(a->fAccuracy, 30);

    // "st" 2 removes the friend and lists it with -1; the next request goes by the own id.
    engine->GetLSFSTData().RemoveAll();
    sharepeer::Push(R"({"type": 1, "errno": 0, "tm": "t2", "fmax": 1, "fls": [{"id": "a", "st": 2}]})");
    ASSERT_EQ(Upload(1, 2, 3, 4, 6), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(Friends().count("a"), 0u);
    EXPECT_EQ(Friends().size(), 4u);
    EXPECT_EQ(Fst(), (std::vector<std::string>{"a=-1"}));
    EXPECT_EQ(engine->GetFlsNumLimite(), 9);  // only the first time mark brings the limits
    cJSON* second = sharepeer::Request(1);
    EXPECT_EQ(Member(second, "id"), "me");
    EXPECT_EQ(Member(second, "hid"), "-");
    // The request left before its own reply was read, so it carries the mark of the first reply,
    // "t1" and not "t2".
    EXPECT_EQ(Member(second, "tm"), "t1");
    cJSON_Delete(second);
}

// Limit and friends arrive in the same reply, so the limit has to take effect before the list is
// read. Three distinct ids with "fmax" 2 leave two entries; which two is left open.
TEST_F(Sharing, TheFriendLimitBoundsTheTable)
{
    sharepeer::Push(R"({"type": 1, "errno": 0, "tm": "t1", "fmax": 2,
        "fls": [{"id": "a", "st": 1, "lon": 1, "lat": 1}, {"id": "b", "st": 1, "lon": 1, "lat": 1},
                {"id": "c", "st": 1, "lon": 1, "lat": 1}]})");
    ASSERT_EQ(Upload(1, 2, 3, 4, 5), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(Friends().size(), 2u);
}

TEST_F(Sharing, BadRepliesReportThePendingKind)
{
    // One scripted reply, the request it answers and the messages expected. An unreadable reply
    // has no kind of its own, so the engine reports that of the request with status 3, and a
    // configuration posts {2000, 509, 3} before it. The last row is a good reply for contrast: one
    // message, status 0.
    struct Case {
        const char* script;
        bool configure;
        PostList posted;
    };
    const Case cases[] = {
        {R"({"fault": "empty"})", false, {{65287, 1, 3}}},
        {R"({"fault": "badjson"})", false, {{65287, 1, 3}}},
        {R"({"fault": "raw", "body": "!!!!"})", false, {{65287, 1, 3}}},
        {R"({"fault": "empty"})", true, {{2000, 509, 3}, {65287, 2, 3}}},
        // A refusal of the service is an unreadable reply.
        {R"({"fault": "status", "code": 500})", true, {{2000, 509, 3}, {65287, 2, 3}}},
        {R"({"type": 2, "errno": 0, "dtm": 30})", true, {{65287, 2, 0}}},
    };
    // Counts the requests and also shifts the longitude, so that each upload has a changed field.
    // It ends at 6, the number of requests the service must have seen.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        sharepeer::Push(c.script);
        if (c.configure)
            Configure("13900000000");
        else
            Upload(10.0f + n, 2, 3, 4, 5);
        ++n;
        EXPECT_EQ(sharepeer::TakePosted(), c.posted);
    }
    // No identity at all: nothing is sent, and the configuration says so.
    device = "";
    tagFLSLocation p = {1, 2, 3, 4, 5};
    EXPECT_EQ(engine->PostLSUpdateUrl(device, p), 0);
    CVString id("1");
    CLSTextList add;
    add.Add(&id);
    EXPECT_EQ(engine->PostLSConfigUrl(device, nullptr, nullptr, &add, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr),
              0);
    // This single entry comes from the configuration; the upload without an identity returned 0
    // and posted nothing.
    EXPECT_EQ(sharepeer::TakePosted(), (PostList{{2000, 509, 8}}));
    EXPECT_EQ((int)sharepeer::Requests().size(), n);
    // The configuration request named the friend to add.
    cJSON* config = sharepeer::Request(3);
    EXPECT_EQ(Member(config, "add"), "13900000000");
    cJSON_Delete(config);
}

TEST_F(Sharing, FailedUploadsWaitForTheNextTickAndFriendsLoseTheirPositions)
{
    sharepeer::Push(R"({"type": 1, "errno": 0, "tm": "t1", "tout": 2,
        "fls": [{"id": "a", "st": 1, "lon": 1, "lat": 1}, {"id": "k", "st": 3, "lon": 1, "lat": 1},
                {"id": "n", "st": 99, "lon": 1, "lat": 1}]})");
    ASSERT_EQ(Upload(1, 2, 3, 4, 5), (unsigned)HTTP_NOTIFY_COMPLETE);
    sharepeer::TakePosted();
    // Offline: three ticks give one failed request each, none repeated at once.
    ASSERT_EQ(SetServiceAddress(SVC_SHARING, CVString(DeadOrigin().c_str())), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Upload(1, 2, 3, 4, 6.0f + i), (unsigned)HTTP_NOTIFY_NET_FAIL);
        EXPECT_FALSE(engine->GetHttpClient().IsBusy(nullptr));
    }
    // Still only the first upload: the offline ones never reached the service and are not
    // recorded.
    EXPECT_EQ(sharepeer::Requests().size(), 1u);
    // Within the tolerance the friends keep their states; past it, all but the kept state 3 lose
    // them, and every later failure says so again.
    EXPECT_EQ(sharepeer::TakePosted(), PostList{});
    EXPECT_EQ(Friends().at("a"), "1/0/1/1");
    // Moves the clock 2500 ms on, past the tolerance that "tout" 2 gave.
    sharepeer::AdvanceClock(2500);
    EXPECT_EQ(Upload(1, 2, 3, 4, 9), (unsigned)HTTP_NOTIFY_NET_FAIL);
    // Only the state falls to 0, also for "n" with 99; x and y stay in the table as they were.
    EXPECT_EQ(Friends(), (std::map<std::string, std::string>{{"a", "0/0/1/1"}, {"k", "3/0/1/1"}, {"n", "0/0/1/1"}}));
    EXPECT_EQ(sharepeer::TakePosted(), (PostList{{65287, 1, 0}}));
    EXPECT_EQ(Upload(1, 2, 3, 4, 10), (unsigned)HTTP_NOTIFY_NET_FAIL);
    EXPECT_EQ(sharepeer::TakePosted(), (PostList{{65287, 1, 0}}));
    ASSERT_EQ(SetServiceAddress(SVC_SHARING, CVString(logspeer::Service().BaseUrl().c_str())), 1);
    // A stale notification is refused.
    EXPECT_EQ(engine->MsgProc(HTTP_NOTIFY_COMPLETE, E_HTTP_REQ_LOCSHARE, (int32_t)engine->GetRequestId() - 1), -1);
}

TEST_F(Sharing, UploadIntervalFollowsDtmAndTheFastMode)
{
    engine->KeepUpdate(1);
    // 10000 ms is the interval before any reply. "dtm" counts seconds, so the 30 below becomes
    // 30000.
    EXPECT_EQ(sharepeer::TimerInterval(1093), 10000u);
    sharepeer::Push(R"({"type": 1, "errno": 0, "dtm": 30})");
    ASSERT_EQ(Upload(1, 2, 3, 4, 5), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(sharepeer::TimerInterval(1093), 30000u);
    // An interval of no time (or none at all) would fire the timer without pause: it is kept.
    int n = 100;
    // These are pasted in as raw JSON, so "\"10\"" is a string and not a number. Each must leave
    // the 30000 of the good reply in place.
    for (const char* bad : {"0", "-5", "\"10\"", "null"}) {
        SCOPED_TRACE(bad);
        sharepeer::Push(std::string(R"({"type": 1, "errno": 0, "dtm": )") + bad + "}");
        ASSERT_EQ(Upload(1, 2, 3, 4, ++n), (unsigned)HTTP_NOTIFY_COMPLETE);
        EXPECT_EQ(sharepeer::TimerInterval(1093), 30000u);
    }

    // A configuration starts the fast mode: the next dtm brings 10000 ms back.
    sharepeer::Push(R"({"type": 2, "errno": 0, "dtm": 30})");
    ASSERT_EQ(Configure("1"), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(sharepeer::TimerInterval(1093), 10000u);
    EXPECT_TRUE(engine->IsFastMode());
    // Once at 10000 ms it stays there, however late and whatever dtm says.
    sharepeer::AdvanceClock(301000);
    sharepeer::Push(R"({"type": 1, "errno": 0, "dtm": 60})");
    ASSERT_EQ(Upload(1, 2, 3, 4, 6), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(sharepeer::TimerInterval(1093), 10000u);
    EXPECT_TRUE(engine->IsFastMode());

    // Off, a timer stays off; dtm still sets the interval.
    engine->KeepUpdate(0);
    // An interval of 0 means that no timer is running.
    EXPECT_EQ(sharepeer::TimerInterval(1093), 0u);
}

TEST_F(Sharing, TheFastModeEndsAfterFiveMinutesWhenNoAnswerBroughtTenSeconds)
{
    // The five minutes run across the wrap of the 32-bit tick.
    sharepeer::AdvanceClock(0xFFFFFFFFu - V_GetTickCount() - 100000u);
    engine->KeepUpdate(1);
    sharepeer::Push(R"({"type": 1, "errno": 0, "dtm": 30})");
    ASSERT_EQ(Upload(1, 2, 3, 4, 5), (unsigned)HTTP_NOTIFY_COMPLETE);
    sharepeer::Push(R"({"type": 2, "errno": 0})");
    ASSERT_EQ(Configure("1"), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(sharepeer::TimerInterval(1093), 30000u);
    sharepeer::AdvanceClock(300500);
    sharepeer::Push(R"({"type": 1, "errno": 0, "dtm": 45})");
    ASSERT_EQ(Upload(1, 2, 3, 4, 6), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_FALSE(engine->IsFastMode());
    // The answer that ends the fast mode leaves the interval alone; the next one with "dtm" 45
    // sets 45000.
    EXPECT_EQ(sharepeer::TimerInterval(1093), 30000u);
    sharepeer::Push(R"({"type": 1, "errno": 0, "dtm": 45})");
    ASSERT_EQ(Upload(1, 2, 3, 4, 7), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(sharepeer::TimerInterval(1093), 45000u);
}

// Pushes no replies: the service's own model answers. Adding "139" lists it with 1, the friend
// route then gives it a state and position, and deleting it clears the table and lists it with -1.
TEST_F(Sharing, TheServiceModelFollowsTheConfiguration)
{
    ASSERT_EQ(Configure("139"), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(Fst(), (std::vector<std::string>{"139=1"}));
    engine->GetLSFSTData().RemoveAll();
    logspeer::Get("/_share/friend?id=139&st=1&lon=5&lat=6");
    ASSERT_EQ(Upload(1, 2, 3, 4, 5), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(Friends(), (std::map<std::string, std::string>{{"139", "1/0/5/6"}}));
    CVString id("139");
    CLSTextList del;
    del.Add(&id);
    ASSERT_EQ(engine->PostLSConfigUrl(device, nullptr, nullptr, nullptr, &del, nullptr, nullptr, nullptr, nullptr,
                                      nullptr),
              1);
    ASSERT_EQ(Answer(), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_TRUE(Friends().empty());
    EXPECT_EQ(Fst(), (std::vector<std::string>{"139=-1"}));
}

TEST_F(Sharing, FriendFileRoundTripsAndBelongsToItsDevice)
{
    sharepeer::Push(R"({"type": 1, "errno": 0, "tm": "t1", "id": "own-7",
        "fls": [{"id": "friend-a", "st": 1, "lon": 1, "lat": 1}, {"id": "friend-k", "st": 3}]})");
    ASSERT_EQ(Upload(1, 2, 3, 4, 5), (unsigned)HTTP_NOTIFY_COMPLETE);
    // UnInit writes the friend file and empties the table.
    engine->UnInit();
    EXPECT_TRUE(Friends().empty());

    cJSON* file = ReadFile();
    ASSERT_NE(file, nullptr);
    // A header of 152 bytes and 80 for each friend, so 312 here.
    EXPECT_EQ(cJSON_GetObjectItem(file, "size")->valueint, 152 + 80 * 2);
    cJSON* magic = cJSON_GetObjectItem(file, "magic");
    EXPECT_EQ(cJSON_GetArrayItem(magic, 0)->valueint, 3);
    EXPECT_EQ(cJSON_GetArrayItem(magic, 3)->valueint, 0x62);
    EXPECT_EQ(cJSON_GetObjectItem(file, "count")->valueint, 2);
    EXPECT_STREQ(cJSON_GetObjectItem(file, "owner")->valuestring, "460001234567890");
    EXPECT_STREQ(cJSON_GetObjectItem(file, "own")->valuestring, "own-7");
    EXPECT_EQ(cJSON_GetObjectItem(file, "zero")->type, cJSON_True);
    std::map<std::string, int> states;
    for (cJSON* f = cJSON_GetObjectItem(file, "friends")->child; f; f = f->next) {
        states[cJSON_GetObjectItem(f, "id")->valuestring] = cJSON_GetObjectItem(f, "state")->valueint;
        EXPECT_EQ(cJSON_GetObjectItem(f, "pad_zero")->type, cJSON_True);
    }
    // State 1 is stored as 0 while the kept state 3 survives.
    EXPECT_EQ(states, (std::map<std::string, int>{{"friend-a", 0}, {"friend-k", 3}}));
    cJSON_Delete(file);

    // The same device loads it back; another loads nothing and still hears of friend data.
    sharepeer::TakePosted();
    engine.reset(new CLSEngine);
    engine->Init();
    // Positions do not survive the file: "friend-a" was at 1/1 and comes back at 0/0.
    EXPECT_EQ(Friends(), (std::map<std::string, std::string>{{"friend-a", "0/0/0/0"}, {"friend-k", "3/0/0/0"}}));
    EXPECT_EQ(Narrow(engine->GetOwnId()), "own-7");
    EXPECT_EQ(sharepeer::TakePosted(), (PostList{{65287, 1, 0}}));
    engine.reset(new CLSEngine);
    logspeer::Device().m_strIMSI = "460009999999999";
    engine->Init();
    EXPECT_TRUE(Friends().empty());
    EXPECT_EQ(Narrow(engine->GetOwnId()), "");
    EXPECT_EQ(sharepeer::TakePosted(), (PostList{{65287, 1, 0}}));
}

TEST_F(Sharing, FriendFileWithLongIdsOrAnOverstatedCount)
{
    // A device id of 40 units is stored cut to 32 and still found again.
    std::string longId(40, '7');
    logspeer::Device().m_strIMSI = longId.c_str();
    // The engine from SetUp was initialised with the short id, so a new one has to start with the
    // long one.
    engine.reset(new CLSEngine);
    engine->Init();
    sharepeer::Push(R"({"type": 1, "errno": 0, "tm": "t1", "fls": [{"id": "f", "st": 3}]})");
    logspeer::Watch(engine->GetHttpClient());
    device = longId.c_str();
    ASSERT_EQ(Upload(1, 2, 3, 4, 5), (unsigned)HTTP_NOTIFY_COMPLETE);
    engine->UnInit();
    cJSON* file = ReadFile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(file, "owner_units")->valueint, 32);
    cJSON_Delete(file);
    engine.reset(new CLSEngine);
    engine->Init();
    EXPECT_EQ(Friends().size(), 1u);
    engine->UnInit();

    // A count above what the file holds reads only the records that are there.
    std::string path = dir.Path() + "/Fls.dat";
    // "r+b" changes bytes in place; a "w" mode would empty the file first.
    FILE* f = fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // The count follows the four leading bytes. E8 03 00 00 is 1000 in little-endian order, while
    // the file holds one record.
    fseek(f, 4, SEEK_SET);
    const unsigned char big[4] = {0xE8, 0x03, 0, 0};
    fwrite(big, 1, 4, f);
    fclose(f);
    engine.reset(new CLSEngine);
    engine->Init();
    EXPECT_EQ(Friends().size(), 1u);
}

TEST_F(Sharing, ControlUploadsTheFixAndMarksVisibleFriends)
{
    CLocationControl location;
    location.SetLocationMode(4);
    sharepeer::FeedFix(12000.75f, 34000.5f, 12, 45, 20, 3);
    location.GetAppLocation().UpdateGPSData();
    CLSControl control;
    ASSERT_EQ(control.Init(&location), 1);
    logspeer::Watch(control.GetEngine().GetHttpClient());
    // Before the first rebuild the layer gets nothing.
    CLocationParamArray markers;
    uint32_t id = 0;
    EXPECT_EQ(CLSControl::GetLSDataCallBack(markers, id), 1);
    EXPECT_EQ(markers.GetSize(), 0);

    sharepeer::Push(R"({"type": 1, "errno": 0, "tm": "t1",
        "fls": [{"id": "p0", "st": 0, "lon": 5, "lat": 5}, {"id": "p1", "st": 1, "lon": 1000.9, "lat": -20.5, "accuracy": 40},
                {"id": "p3", "st": 3, "lon": 5, "lat": 5}, {"id": "p99", "st": 99, "lon": 7, "lat": 8}]})");
    // Acts as a tick of timer 1093, which makes the control upload the current position.
    control.MsgProc(8, 1093, 0);
    ASSERT_EQ(logspeer::Deliver(control, E_HTTP_REQ_LOCSHARE, control.GetEngine().GetRequestId()),
              (unsigned)HTTP_NOTIFY_COMPLETE);
    cJSON* sent = sharepeer::Request(0);
    EXPECT_EQ(Member(sent, "lon"), "12000.8");
    EXPECT_EQ(Member(sent, "lat"), "34000.5");
    EXPECT_EQ(Member(sent, "dir"), "45");
    EXPECT_EQ(Member(sent, "accuracy"), "20");
    cJSON_Delete(sent);

    // Rebuilds the markers from the friend table; the static callback hands out the result of the
    // last rebuild.
    control.GetLSData();
    markers.SetSize(0);
    ASSERT_EQ(CLSControl::GetLSDataCallBack(markers, id), 1);
    std::map<std::string, std::string> shown;
    for (int i = 0; i < markers.GetSize(); ++i) {
        char buf[64];
        snprintf(buf, sizeof buf, "%d/%d/%g/%g/%s/%d", markers[i].x, markers[i].y, markers[i].fHeading,
                 markers[i].fAccuracy, Narrow(markers[i].strNormalIcon).c_str(), markers[i].nNormalStyle);
        shown[buf] = "";
    }
    // "p0" and "p3" get no marker. Coordinates are cut toward zero, so 1000.9 / -20.5 becomes
    // 1000/-20; the heading is -1, and "p99", which came without an accuracy, shows 0.
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.count("1000/-20/-1/40/Normal/20"), 1u);
    EXPECT_EQ(shown.count("7/8/-1/0/Normal/20"), 1u);
    control.UnInit();
    location.SetLocationMode(1);
}

}  // namespace
