// The usage log, the navigation logs and the device-information upload against the local map
// service's log routes, on the engine's socket thread. The service keeps what it got ("/_logs/")
// and recomputes the device form's check value with nettle.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "CLogEngine.h"
#include "CLogNavEngine.h"
#include "CUserInfoSecure.h"
#include "LogsPeer.h"
#include "NetPeer.h"
#include "ZVIDGrids.h"

namespace {

// Runs the three log senders, CLogEngine, CLogNavEngine and CUserInfoSecure, against the local
// service: a test sets up counters, record files or device data, starts a send, waits for the
// notification and reads back what the service recorded. Waiting and delivering are separate steps
// where the state before the answer matters. What is kept until an answer confirms it, and what is
// dropped, is the main concern. Device data and the network switch are shared by the whole
// process, so a test that closes the switch opens it again before it goes on sending.
const int g_installed = (logspeer::InstallEnvironment(), 0);

// Returns a copy, which stays valid after the tree is freed. A missing member, a null item and a
// value that is no string all give "", so an expected "" does not prove that the member was there.
std::string Str(cJSON* item, const char* key)
{
    cJSON* v = item ? cJSON_GetObjectItem(item, key) : nullptr;
    return v && v->valuestring ? v->valuestring : "";
}

// The i-th entry of a list of the service's record (negative: from the end); the caller frees root.
cJSON* Entry(cJSON* root, const char* list, int i)
{
    // The result points into root and must not be used after root is freed. With three entries, -1
    // gives 3 - 1 = 2, the last one.
    cJSON* a = cJSON_GetObjectItem(root, list);
    int n = cJSON_GetArraySize(a);
    return cJSON_GetArrayItem(a, i < 0 ? n + i : i);
}

std::string LastGif(const char* key)
{
    cJSON* root = logspeer::State();
    std::string v = Str(Entry(root, "gif", -1), key);
    cJSON_Delete(root);
    return v;
}

bool Digits(const std::string& s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// A track file name: 14 digits of the time, "_", the IMEI as named, "_1.dat".
bool TrackName(const std::string& name, const std::string& imei)
{
    // For a 15-digit IMEI the tail has 22 characters, so a valid name has 36. The length is
    // compared first, which keeps both substr calls within the name.
    std::string tail = "_" + imei + "_1.dat";
    return name.size() == 14 + tail.size() && Digits(name.substr(0, 14)) && name.substr(14) == tail;
}

// "(slot,value;)" with one slot and a non-zero value.
bool OneSlot(const std::string& v)
{
    // In "(83,31;)" the comma is at 3 and the value is the 8 - 3 - 3 = 2 characters after it,
    // "31". With two slots, as in "(5,3;174,2;)", the value would be "3;174,2", which fails the
    // digit check.
    size_t comma = v.find(',');
    if (v.size() < 6 || v.front() != '(' || v.substr(v.size() - 2) != ";)" || comma == std::string::npos)
        return false;
    std::string value = v.substr(comma + 1, v.size() - comma - 3);
    return Digits(v.substr(1, comma - 1)) && Digits(value) && value[0] != '0';
}

// Writes the low byte first whatever the machine's own order, so 1001 (0x3E9) becomes E9 03 00 00.
std::string Le32(uint32_t v)
{
    std::string s(4, 0);
    for (int i = 0; i < 4; ++i)
        s[i] = (char)(v >> (8 * i));
    return s;
}

// Clears the service's record before each test, so counts and indexes start from nothing. A
// derived fixture with its own SetUp has to call this one.
class LogsTest : public ::testing::Test {
protected:
    void SetUp() override { logspeer::Get("/_logs/reset"); }
};

// ---- usage log ----------------------------------------------------------------------------------

class UsageLog : public LogsTest {
protected:
    void SetUp() override
    {
        LogsTest::SetUp();
        int flag;
        uint32_t a, b, c;
        CZVMTStatistics_info_log(flag, a, b, c);  // no request counts from before
        log.Init();
        logspeer::Watch(log.Client());
    }
    // Only waits: the engine has not seen the answer yet, so its state before that can be checked.
    // Answer also hands the notification to the engine, which may clear data and start the next
    // request.
    unsigned int Wait() { return logspeer::Await(E_HTTP_REQ_USAGELOG, log.GetLastRequestId()); }
    unsigned int Answer() { return logspeer::Deliver(log, E_HTTP_REQ_USAGELOG, log.GetLastRequestId()); }
    void Tick() { log.MsgProc(8, CLogEngine::TIMER_ID, 0); }
    CLogEngine log;
};

TEST_F(UsageLog, CountersGoOutAndClearOnlyWithTheirAnswer)
{
    // Event 5 is counted three times, and the two online requests below come out as event 174,
    // which gives "(5,3;174,2;)".
    for (int i = 0; i < 3; ++i)
        log.AddUserLogObj(5);
    log.AddUserLogObj(250);
    log.AddUserLogObj(-1, 7);
    g_ulOnlinesReqNum += 2;
    logspeer::Device().m_nRecvSinceStart += 1234;  // traffic since the start of the run
    Tick();
    EXPECT_EQ(log.GetSendState(), CLogEngine::SEND_USAGE);
    unsigned int message = Wait();
    ASSERT_EQ(message, (unsigned)HTTP_NOTIFY_COMPLETE);
    ASSERT_EQ(logspeer::Count("gif"), 1);
    EXPECT_EQ(LastGif("qt"), "tj");
    EXPECT_EQ(LastGif("c"), "(5,3;174,2;)") << "event 250 and -1 are no events";
    EXPECT_EQ(log.GetCounter(5), 3u) << "cleared before the answer";

    // Delivering the answer clears the counters and at once sends the traffic slots, so the Wait
    // below is for a new request id.
    log.MsgProc(message, E_HTTP_REQ_USAGELOG, (int32_t)log.GetLastRequestId());
    ASSERT_EQ(Wait(), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(log.GetCounter(5), 0u);
    EXPECT_EQ(log.GetCounter(174), 0u);
    // The tick put this run's traffic into its slot; the answer sent the slots next.
    cJSON* root = logspeer::State();
    ASSERT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(root, "gif")), 2);
    EXPECT_EQ(Str(Entry(root, "gif", 1), "qt"), "ll");
    // The slot depends on the time of day and the amount on the run's traffic, so only the form is
    // checked.
    EXPECT_TRUE(OneSlot(Str(Entry(root, "gif", 1), "v")))
        << Str(Entry(root, "gif", 1), "v");
    cJSON_Delete(root);
    EXPECT_EQ(log.GetSendState(), CLogEngine::SEND_TRAFFIC);
    log.MsgProc(HTTP_NOTIFY_COMPLETE, E_HTTP_REQ_USAGELOG, (int32_t)log.GetLastRequestId());
    EXPECT_EQ(log.GetSendState(), CLogEngine::SEND_IDLE);
    // The answer to the traffic log clears the slots in the same way as the first one cleared the
    // counters.
    for (int s = 0; s < CLogEngine::SLOT_COUNT; ++s)
        ASSERT_EQ(log.GetSlot(s), 0u) << s;
}

// A 500 answer still arrives as HTTP_NOTIFY_COMPLETE, since the exchange itself worked. The engine
// has to look at the status before it clears anything.
TEST_F(UsageLog, AnErrorStatusConfirmsNothing)
{
    logspeer::Get("/_logs/gifstatus?code=500");
    log.AddUserLogObj(9, 4);
    Tick();
    ASSERT_EQ(Answer(), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(log.GetCounter(9), 4u) << "a 500 answer cleared the counters";
    // Whether a traffic log follows depends on this run having had traffic, so both courses are
    // accepted. If one went out, its answer must be taken before the next tick.
    if (log.GetSendState() == CLogEngine::SEND_TRAFFIC) {  // this run's traffic went out next
        ASSERT_EQ(Answer(), (unsigned)HTTP_NOTIFY_COMPLETE);
        EXPECT_NE(log.GetSendState(), CLogEngine::SEND_TRAFFIC);
    }
    logspeer::Get("/_logs/gifstatus?code=200");
    Tick();
    ASSERT_EQ(Wait(), (unsigned)HTTP_NOTIFY_COMPLETE);
    // Position 1 is right behind the opening bracket, so event 9 comes first with its full count
    // of 4; other events may follow it.
    EXPECT_EQ(LastGif("c").find("9,4;"), 1u) << LastGif("c");
}

TEST_F(UsageLog, SlotsByTimeOfDayAndNoTrafficLogWhenAllAreZero)
{
    struct Case {
        // A slot covers ten minutes: hour * 6 + minute / 10. 13:57 gives 78 + 5 = 83, and 23:59
        // gives 138 + 5 = 143, the last one. 0:09 and 0:10 lie on either side of a slot border.
        int hour, minute, slot;
    } cases[] = {{13, 57, 83}, {0, 0, 0}, {0, 9, 0}, {0, 10, 1}, {23, 59, 143}};
    for (const Case& c : cases) {
        tagCVTime t;
        t.nHour = c.hour;
        t.nMinute = c.minute;
        log.SetFlaxLogData(t, 7);
        log.SetFlaxLogData(t, 9);  // replaces
        EXPECT_EQ(log.GetSlot(c.slot), 9u) << c.hour << ":" << c.minute;
        // Emptied again, so that the send below finds every slot at 0 and the later one only slot
        // 83.
        log.SetFlaxLogData(t, 0);
    }
    EXPECT_EQ(log.SendFlaxLogData(), 0) << "every slot is 0";
    EXPECT_EQ(logspeer::Count("gif"), 0);
    tagCVTime t;
    t.nHour = 13;
    t.nMinute = 57;
    log.SetFlaxLogData(t, 31);
    EXPECT_EQ(log.SendFlaxLogData(), 1);
    ASSERT_EQ(Wait(), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(LastGif("v"), "(83,31;)");
}

TEST_F(UsageLog, TwoTicksInOneSlotAddTheirTraffic)
{
    CSysInfo& info = logspeer::Device();
    tagCVTime before, after;
    // The time is taken before and after the ticks. If a ten-minute border fell between them, the
    // two amounts went to different slots and cannot be compared.
    VTime_GetCurrentTime(&before);
    info.m_nRecvSinceStart += 100000;
    Tick();
    uint32_t first = log.GetSlot(before.nHour * 6 + before.nMinute / 10);
    info.m_nRecvSinceStart += 50000;
    Tick();
    VTime_GetCurrentTime(&after);
    if (before.nHour != after.nHour || before.nMinute / 10 != after.nMinute / 10)
        GTEST_SKIP() << "the ticks fell into two slots";
    uint32_t second = log.GetSlot(before.nHour * 6 + before.nMinute / 10);
    // Lower bounds, because other traffic of the run may be counted too.
    EXPECT_GE(first, 100000u);
    EXPECT_GE(second, first + 50000u) << "the later tick replaced the earlier one";
}

// ---- navigation logs ----------------------------------------------------------------------------

class NavLog : public LogsTest {
protected:
    void SetUp() override
    {
        LogsTest::SetUp();
        logspeer::Device().m_strIMEI = "860000000000001";
        folder = dir.Path() + "/pnav/log/";
        // mkdir creates one level at a time, so "pnav" has to come before "pnav/log". The engine
        // gets only the path above them.
        ASSERT_EQ(mkdir((dir.Path() + "/pnav").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        nav = new CLogNavEngine(CVString((dir.Path() + "/").c_str()));
        nav->Init();
        logspeer::Watch(nav->Client());
    }
    void TearDown() override { delete nav; }
    std::string File(const char* name) const { return folder + name; }
    bool Exists(const char* name) const
    {
        struct stat st;
        return stat(File(name).c_str(), &st) == 0;
    }
    // A track record: length word, count word, then body bytes.
    std::string Track(int32_t count, size_t body, int32_t lengthDelta = 0, size_t extra = 0)
    {
        std::string b = PatternBytes(body, 7);
        return Le32((uint32_t)(8 + body + lengthDelta)) + Le32((uint32_t)count) + b + std::string(extra, 'x');
    }
    unsigned int Answer() { return logspeer::Deliver(*nav, E_HTTP_REQ_NAVLOG, nav->GetLastRequestId()); }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> out;
        // "-a" also lists hidden names, so a leftover file cannot escape the checks for an empty
        // folder.
        std::string cmd = "ls -a '" + folder + "'";
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char line[512];
            while (fgets(line, sizeof line, p)) {
                std::string s(line);
                s.pop_back();
                if (s != "." && s != "..")
                    out.push_back(s);
            }
            pclose(p);
        }
        return out;
    }

    TempDir dir;
    std::string folder;
    CLogNavEngine* nav = nullptr;
};

// 29 words are 116 bytes and go out; one byte more and the record is dropped with no request and
// neither file left.
TEST_F(NavLog, FunctionRecordSizes)
{
    std::string words;
    for (uint32_t i = 1; i <= 29; ++i)
        words += Le32(i * 1000 + i);
    ASSERT_TRUE(WriteFile(File("navfunrec.dat"), words + "x"));
    EXPECT_EQ(nav->SendUserLogData(), 0) << "117 bytes";
    EXPECT_FALSE(Exists("navfunrec.dat"));
    EXPECT_FALSE(Exists("navfunrec.tmp"));
    EXPECT_EQ(logspeer::Count("gif"), 0);

    ASSERT_TRUE(WriteFile(File("navfunrec.dat"), words));
    ASSERT_EQ(nav->SendUserLogData(), 1);
    EXPECT_TRUE(Exists("navfunrec.tmp")) << "renamed for the upload";
    EXPECT_EQ(Answer(), (unsigned)HTTP_NOTIFY_COMPLETE);
    std::string expect = "(";
    // The words were written as 1001, 2002 and so on up to 29029, so each index has its own value
    // and a shifted or swapped word would show.
    for (int i = 0; i < 29; ++i)
        expect += std::to_string(i) + "," + std::to_string((i + 1) * 1000 + i + 1) + ";";
    expect += ")";
    EXPECT_EQ(LastGif("c"), expect) << "29 words";
    EXPECT_EQ(LastGif("model"), "nav");
    EXPECT_FALSE(Exists("navfunrec.tmp"));
    EXPECT_EQ(nav->GetSendState(), CLogNavEngine::SEND_IDLE) << "no track record: nothing follows";
}

TEST_F(NavLog, AFunctionRecordStaysUntilA2xxAnswer)
{
    logspeer::Get("/_logs/gifstatus?code=500");
    ASSERT_TRUE(WriteFile(File("navfunrec.dat"), Le32(3) + Le32(4)));
    ASSERT_EQ(nav->SendUserLogData(), 1);
    EXPECT_EQ(Answer(), (unsigned)HTTP_NOTIFY_COMPLETE);
    // The refused record stays under its ".tmp" name, and the next call sends it from there
    // without a new ".dat".
    EXPECT_EQ(ReadFileBytes(File("navfunrec.tmp")), Le32(3) + Le32(4)) << "a refused record was dropped";
    logspeer::Get("/_logs/gifstatus?code=200");
    ASSERT_EQ(nav->SendUserLogData(), 1);
    EXPECT_EQ(Answer(), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(LastGif("c"), "(0,3;1,4;)");
    EXPECT_FALSE(Exists("navfunrec.tmp"));
}

// A function record that could not be queued (network switched off) waits as "navfunrec.tmp"; a
// newer "navfunrec.dat" is never renamed over it, and goes out only after it.
TEST_F(NavLog, AnUnsentFunctionRecordIsNotReplacedByANewerOne)
{
    ASSERT_TRUE(WriteFile(File("navfunrec.dat"), Le32(3) + Le32(4)));
    // The switch is static and acts on every client of the process.
    CHttpClient::CloseNetSwitch();
    EXPECT_EQ(nav->SendUserLogData(), 0);
    EXPECT_EQ(ReadFileBytes(File("navfunrec.tmp")), Le32(3) + Le32(4));
    ASSERT_TRUE(WriteFile(File("navfunrec.dat"), Le32(5) + Le32(6)));  // the module wrote again
    EXPECT_EQ(nav->SendUserLogData(), 0);
    CHttpClient::OpenNetSwitch();
    EXPECT_EQ(ReadFileBytes(File("navfunrec.tmp")), Le32(3) + Le32(4)) << "the unsent record was replaced";
    EXPECT_EQ(ReadFileBytes(File("navfunrec.dat")), Le32(5) + Le32(6));
    ASSERT_EQ(nav->SendUserLogData(), 1);
    EXPECT_EQ(Answer(), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(LastGif("c"), "(0,3;1,4;)");
    // The second call finds no ".tmp" in the way any more, so it can take the newer record.
    ASSERT_EQ(nav->SendUserLogData(), 1);
    EXPECT_EQ(Answer(), (unsigned)HTTP_NOTIFY_COMPLETE);
    EXPECT_EQ(LastGif("c"), "(0,5;1,6;)");
    EXPECT_FALSE(Exists("navfunrec.tmp"));
    EXPECT_FALSE(Exists("navfunrec.dat"));
}

TEST_F(NavLog, TrackRecordsThatAreNotSent)
{
    // Each row breaks one rule. Track(3, 100, 1) states 109 bytes but has 108; 0xFFFFFFF0 is -16
    // as a signed number; Track(3, 3072) comes to 3080 with its header; the last row has nothing
    // after the two words, and its length of 4 is even less than the header.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"count 2", Track(2, 100)},
        {"length past the bytes", Track(3, 100, 1)},
        {"negative length", Le32(0xFFFFFFF0u) + Le32(5) + std::string(40, 'a')},
        {"longer than 3072", Track(3, 3072)},
        {"header only", Le32(4) + Le32(4)},
    };
    // All rows go through the same engine, so a file or pending name left by one would disturb the
    // next. Each bad record must be removed and not kept for another try.
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(File("navtrackrec.dat"), c.bytes));
        EXPECT_EQ(nav->SendUDCLogData(), 0) << c.what;
        EXPECT_TRUE(Files().empty()) << c.what << ": " << (Files().empty() ? "" : Files()[0]);
        EXPECT_TRUE(nav->GetPendingTrackFile().IsEmpty()) << c.what;
    }
    EXPECT_EQ(logspeer::Count("up"), 0);
}

TEST_F(NavLog, AcceptedTrackFileIsKeptAndRefusedOneDeleted)
{
    std::string record = Track(3, 300, 0, 50);  // 50 bytes past the valid part stay behind
    // 8 header bytes and 300 of body; the 50 that follow must be neither sent nor stored.
    std::string valid = record.substr(0, 308);
    ASSERT_TRUE(WriteFile(File("navtrackrec.dat"), record));
    ASSERT_EQ(nav->SendUDCLogData(), 1);
    EXPECT_FALSE(Exists("navtrackrec.dat"));
    EXPECT_FALSE(Exists("userdata_temp.dat"));
    EXPECT_EQ(Answer(), (unsigned)HTTP_NOTIFY_COMPLETE);
    // After an accepted upload the file stays in the folder under this fixed name.
    ASSERT_EQ(ReadFileBytes(File("navtrackrec.tmp")), valid);
    EXPECT_TRUE(nav->GetPendingTrackFile().IsEmpty());
    EXPECT_EQ(nav->GetSendState(), CLogNavEngine::SEND_IDLE);

    cJSON* root = logspeer::State();
    cJSON* up = Entry(root, "up", 0);
    EXPECT_TRUE(TrackName(Str(up, "filename"), "860000000000001")) << Str(up, "filename");
    cJSON_Delete(root);
    EXPECT_EQ(logspeer::Get("/_logs/file?n=0"), valid) << "the service got other bytes";

    logspeer::Get("/_logs/upstatus?code=500");
    // Another size and count, so its bytes could not be mistaken for the first record if it
    // replaced the kept file.
    ASSERT_TRUE(WriteFile(File("navtrackrec.dat"), Track(4, 20)));
    ASSERT_EQ(nav->SendUDCLogData(), 1);
    Answer();
    std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u) << "a refused file stayed";
    EXPECT_EQ(files[0], "navtrackrec.tmp");
    EXPECT_EQ(ReadFileBytes(File("navtrackrec.tmp")), valid);
}

TEST_F(NavLog, HostileImeiKeepsTheFileInTheFolder)
{
    // Each dot and slash must become "_", giving "______x_1_2". Left as they are, they would make
    // the track name a path that leads out of the folder.
    logspeer::Device().m_strIMEI = "../../x/1.2";
    ASSERT_TRUE(WriteFile(File("navtrackrec.dat"), Track(3, 10)));
    ASSERT_EQ(nav->SendUDCLogData(), 1);
    // Listed before the answer is delivered, because an accepted file is then renamed and its
    // track name is gone.
    std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(TrackName(files[0], "______x_1_2")) << files[0];
    Answer();
    cJSON* root = logspeer::State();
    EXPECT_EQ(Str(Entry(root, "up", 0), "filename"), files[0]);
    cJSON_Delete(root);
}

TEST_F(NavLog, PendingFileGoesBeforeANewOne)
{
    ASSERT_TRUE(WriteFile(File("navtrackrec.dat"), Track(3, 10)));
    CHttpClient::CloseNetSwitch();
    // The send fails, but the record has already been moved to its own track file, which stays
    // pending for the next call.
    EXPECT_EQ(nav->SendUDCLogData(), 0);
    CHttpClient::OpenNetSwitch();
    ASSERT_FALSE(nav->GetPendingTrackFile().IsEmpty()) << "a track file that could not be queued was lost";
    std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u);
    // Saved now, while the file still has its track name, to compare with what is uploaded and
    // kept later.
    std::string first = ReadFileBytes(folder + files[0]);

    ASSERT_TRUE(WriteFile(File("navtrackrec.dat"), Track(5, 40)));  // a newer record waits meanwhile
    ASSERT_EQ(nav->SendUDCLogData(), 1);
    EXPECT_TRUE(Exists("navtrackrec.dat")) << "the newer record was taken before the pending file";
    Answer();
    EXPECT_EQ(ReadFileBytes(File("navtrackrec.tmp")), first);
    EXPECT_EQ(logspeer::Get("/_logs/file?n=0"), first);
}

CVString ModuleVersion(void*) { return CVString("5.2.1"); }

TEST_F(NavLog, PageViewCarriesTheModuleVersion)
{
    nav->SetModuleVersionSource(ModuleVersion, nullptr);
    // Command 2 is not logged: it returns 0 and makes no request, while command 0 sends the page
    // view.
    EXPECT_EQ(nav->OnUICommand(2), 0);
    EXPECT_EQ(logspeer::Count("gif"), 0);
    ASSERT_EQ(nav->OnUICommand(0), 1);
    Answer();
    cJSON* root = logspeer::State();
    cJSON* gif = Entry(root, "gif", 0);
    EXPECT_EQ(Str(gif, "qt"), "pv");
    EXPECT_EQ(Str(gif, "service"), "nav");
    EXPECT_EQ(Str(gif, "model"), "nav");
    EXPECT_EQ(Str(gif, "modelver"), "5.2.1");
    cJSON_Delete(root);
}

// ---- device information -------------------------------------------------------------------------

CVString g_cookie;
// Reads g_cookie at the time of the call, so a round can change the text without registering the
// source again.
CVString Cookie(void*) { return g_cookie; }

TEST_F(LogsTest, DeviceFormsWithRandomTextsPassTheServiceCheck)
{
    // Some of them Chinese (all in GBK), with the characters a form must carry safely.
    static const unsigned short kUnits[] = {'a', 'Z', '0', '9', ' ', '&', '=', '+', '%', '/', '(', ',',
                                            0x5317, 0x4EAC, 0x624B, 0x673A, 0x578B, 0x53F7, 0x4E2D};
    // A fixed seed gives the same sequence in each run, so a failing round can be repeated.
    std::mt19937 rng(4118);
    // The length runs from 0 to maxLen inclusive, so empty fields can occur as well.
    auto text = [&](int maxLen) {
        CVString s;
        int n = (int)(rng() % (maxLen + 1));
        for (int i = 0; i < n; ++i) {
            // One 16-bit unit and its terminator. All characters in kUnits fit in one unit, so
            // appending them singly splits none.
            unsigned short u[2] = {kUnits[rng() % (sizeof kUnits / sizeof kUnits[0])], 0};
            s += u;
        }
        return s;
    };
    CSysInfo& d = logspeer::Device();
    for (int round = 0; round < 6; ++round) {
        d.m_versionInfo.strPhoneType = text(12);
        d.m_versionInfo.strOS = text(8);
        d.m_strIMEI = text(15);
        d.m_strResId = text(3);
        d.m_strChannel = text(6);
        d.m_strCPU = text(10);
        d.m_versionInfo.nScreenWidth = (int)(rng() % 2000);
        d.m_versionInfo.nScreenHeight = (int)(rng() % 2000);
        d.m_versionInfo.nXDpi = d.m_versionInfo.nYDpi = (int)(rng() % 500);
        g_cookie = text(20);
        // A new object for each round, created after the device data is filled in, so that
        // IsUpload tells about this upload and not an earlier one.
        CUserInfoSecure secure;
        secure.Init();
        secure.SetCookieSource(Cookie, nullptr);
        logspeer::Watch(secure.Client());
        ASSERT_EQ(secure.UploadUserInfo(), 1);
        EXPECT_EQ(logspeer::Deliver(secure, E_HTTP_REQ_DEVINFO, secure.GetRequestId()), (unsigned)HTTP_NOTIFY_COMPLETE);
        EXPECT_EQ(secure.IsUpload(), 1);
    }
    cJSON* root = logspeer::State();
    ASSERT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(root, "c")), 6);
    for (int i = 0; i < 6; ++i) {
        cJSON* c = Entry(root, "c", i);
        // The service computes the check value from the form it received, so a character damaged
        // by the encoding on the way would show as a mismatch.
        EXPECT_EQ(Str(c, "verdict"), "match") << "round " << i << " expected " << Str(c, "expected");
    }
    // Looks at the last round only, at fields that the random texts do not set.
    cJSON* form = cJSON_GetObjectItem(Entry(root, "c", 5), "form");
    EXPECT_EQ(Str(form, "ap"), "map");
    EXPECT_EQ(Str(form, "sv"), "3.1.0");
    EXPECT_EQ(Str(form, "ver"), "3");
    EXPECT_EQ(Str(form, "pt"), "");
    cJSON_Delete(root);
}

}  // namespace
