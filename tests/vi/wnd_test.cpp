// The engine window without a Java side: message procedures, rectangle, the timer table's growth
// and order, the device-density rules and the position fix copy. What reaches Java, and the timer
// thread's firings, are covered with a real JVM (java_calls_jvm_test) and under threads
// (wnd_timer_mt_test).
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "CSysOSAPI.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "VJavaCall.h"

namespace {

// Exercises CVWnd, its global timer table, the density and device queries and the GPS copy in a
// process without a Java VM. The two window procedures append their arguments to global vectors,
// so a test clears these, sends a message and then inspects what arrived. Sending runs a procedure
// at once and returns its result, while posting runs neither and can be watched through a sink.
// The timer table, post sink, global record, density and GPS words are shared by the whole
// process, so tests that change them either put them back or rely on a new window to start afresh.
struct Call {
    void* handle;
    unsigned int message;
    unsigned int wParam;
    uint32_t lParam;
};
std::vector<Call> g_engineCalls;
std::vector<Call> g_uiCalls;

// Returns a value different from that of UIProc, so the result of a send already tells which
// procedure ran.
int32_t EngineProc(void* h, unsigned int m, unsigned int w, uint32_t l)
{
    g_engineCalls.push_back({h, m, w, l});
    return 11;
}

int32_t UIProc(void* h, unsigned int m, unsigned int w, uint32_t l)
{
    g_uiCalls.push_back({h, m, w, l});
    return -22;
}

// Lists the ids in table order. Only the first iTimerSize entries are in use; the table may have
// more allocated.
std::vector<uint32_t> TableIds()
{
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < iTimerSize; ++i)
        ids.push_back(pTimerID[i].id);
    return ids;
}

TEST(VWndTest, NothingBeforeCreate)
{
    CVWnd wnd;
    EXPECT_EQ(wnd.SendMessage(EMSGTYPE_ENGINE, 1, 2, 3), 0);
    EXPECT_EQ(wnd.PostMessage(EMSGTYPE_UI, 1, 2, 3), 0);
    EXPECT_EQ(wnd.SetBitsToDevice(), 0);
    CVSize size(480, 800);
    EXPECT_EQ(wnd.SetVWindowParam(size), 0);
    // Distinct values adding up to 10 show that the rectangle was left untouched without a window.
    _VRect r = {1, 2, 3, 4};
    wnd.GetWindowRect(&r);
    EXPECT_EQ(r.left + r.top + r.right + r.bottom, 10);
    // A null handle is refused, and the procedures passed along with it do not take effect, as the
    // next send shows.
    EXPECT_EQ(wnd.CreateVWindow(nullptr, EngineProc, UIProc, 0, nullptr), 0);
    EXPECT_EQ(wnd.SendMessage(EMSGTYPE_ENGINE, 1, 2, 3), 0);
}

std::vector<std::vector<int64_t>> g_posted;
// Stores the parameters as 64-bit values, so an lParam of -1 stays -1 and large unsigned values
// keep theirs.
void Sink(EMSGTYPE type, unsigned int m, unsigned int w, int32_t l)
{
    g_posted.push_back({type, m, w, l});
}

TEST(VWndTest, APostSinkTakesWhatJavaWouldGetAfterTheDrops)
{
    g_posted.clear();
    CVWnd::SetPostSink(Sink);
    CVWnd wnd;
    EXPECT_EQ(wnd.PostMessage(EMSGTYPE_UI, 39, 1, 0), 0);  // no window yet
    int handle = 0;
    // Sets the handle directly, since posting depends on it alone; the window needs no procedures
    // and no timer thread for this.
    wnd.m_hWnd = &handle;
    EXPECT_EQ(wnd.PostMessage(EMSGTYPE_UI, 39, 1, 0), 1);
    EXPECT_EQ(wnd.PostMessage(EMSGTYPE_ENGINE, 8, 1000, -1), 1);
    // The messages 2002 and 8011 and the unknown type 3 are refused before the sink, so they must
    // be missing from the list below.
    EXPECT_EQ(wnd.PostMessage(EMSGTYPE_UI, 2002, 0, 0), 0);
    EXPECT_EQ(wnd.PostMessage(EMSGTYPE_UI, 8011, 0, 0), 0);
    EXPECT_EQ(wnd.PostMessage((EMSGTYPE)3, 4000, 0, 1), 0);
    // The sink belongs to the class and not to this window, so it would also catch the posts of
    // later tests.
    CVWnd::SetPostSink(nullptr);
    wnd.m_hWnd = nullptr;
    std::vector<std::vector<int64_t>> want = {{2, 39, 1, 0}, {1, 8, 1000, -1}};
    EXPECT_EQ(g_posted, want);
}

TEST(VWndTest, SendMessageByType)
{
    CVWnd wnd;
    // The window's own address serves as the handle, which the procedure must receive unchanged.
    ASSERT_EQ(wnd.CreateVWindow(&wnd, EngineProc, UIProc, 0, nullptr), 1);
    g_engineCalls.clear();
    g_uiCalls.clear();
    EXPECT_EQ(wnd.SendMessage(EMSGTYPE_ENGINE, 1100, 7, -1), 11);
    EXPECT_EQ(wnd.SendMessage(EMSGTYPE_UI, 32, 0x032001E0, 5), -22);
    EXPECT_EQ(wnd.SendMessage((EMSGTYPE)3, 1, 1, 1), 0);
    ASSERT_EQ(g_engineCalls.size(), 1u);
    EXPECT_EQ(g_engineCalls[0].handle, &wnd);
    EXPECT_EQ(g_engineCalls[0].message, 1100u);
    EXPECT_EQ(g_engineCalls[0].wParam, 7u);
    // The -1 arrives as the same 32 bits in an unsigned parameter.
    EXPECT_EQ(g_engineCalls[0].lParam, 0xFFFFFFFFu);
    ASSERT_EQ(g_uiCalls.size(), 1u);
    EXPECT_EQ(g_uiCalls[0].message, 32u);

    // Posting needs no queue and no Java side to answer; types other than 1 and 2, and the two
    // dropped messages, are refused.
    EXPECT_EQ(wnd.PostMessage(EMSGTYPE_UI, 39, 1, 0), 1);
    EXPECT_EQ(wnd.PostMessage(EMSGTYPE_ENGINE, 1100, 0, 0), 1);
    EXPECT_EQ(wnd.PostMessage((EMSGTYPE)0, 39, 1, 0), 0);
    for (unsigned int dropped : {2002u, 8011u})
        for (EMSGTYPE t : {EMSGTYPE_ENGINE, EMSGTYPE_UI})
            EXPECT_EQ(wnd.PostMessage(t, dropped, 0, 0), 0);
    // Still one call each: the accepted posts above ran neither procedure.
    EXPECT_TRUE(g_engineCalls.size() == 1 && g_uiCalls.size() == 1);

    // A window may be created without procedures; sending then answers 0 instead of calling
    // through a null pointer.
    CVWnd noProcs;
    ASSERT_EQ(noProcs.CreateVWindow(&noProcs, nullptr, nullptr, 0, nullptr), 1);
    EXPECT_EQ(noProcs.SendMessage(EMSGTYPE_ENGINE, 1, 1, 1), 0);
    EXPECT_EQ(noProcs.SendMessage(EMSGTYPE_UI, 1, 1, 1), 0);
}

TEST(VWndTest, WindowRectangle)
{
    CVWnd wnd;
    ASSERT_EQ(wnd.CreateVWindow(&wnd, EngineProc, UIProc, 0, nullptr), 1);
    CVSize size(480, 800);
    EXPECT_EQ(wnd.SetVWindowParam(size), 1);
    // The nines make sure that left and top are really written as 0.
    _VRect r = {9, 9, 9, 9};
    wnd.GetWindowRect(&r);
    EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 480 && r.bottom == 800);
    // A zero in either dimension is refused and the last good size stays in force.
    for (CVSize bad : {CVSize(0, 10), CVSize(10, 0)}) {
        EXPECT_EQ(wnd.SetVWindowParam(bad), 0);
        _VRect o = {0, 0, 0, 0};
        wnd.GetOSWindowRect(&o);
        EXPECT_TRUE(o.right == 480 && o.bottom == 800);
    }
    wnd.GetWindowRect(nullptr);
    EXPECT_EQ(wnd.SetBitsToDevice(), 1);
    CVRect any;
    EXPECT_EQ(wnd.SetBitsToDevice(any), 1);
    EXPECT_EQ(wnd.GetVDC(), nullptr);
}

TEST(VWndTest, TimerTableGrowsByTwoAndKeepsOrder)
{
    CVWnd wnd;
    ASSERT_EQ(wnd.CreateVWindow(&wnd, EngineProc, UIProc, 0, nullptr), 1);
    // Long intervals: the running timer thread never finds one due.
    const unsigned int hour = 3600000;
    // Creating the window allocates no table; the first SetTimer does. Capacity then goes from 2
    // to 4 at the third id and to 6 at the fifth.
    EXPECT_EQ(iTimerSize, 0);
    EXPECT_EQ(iTimerMaxSize, 0);
    EXPECT_EQ(wnd.SetTimer(1000, hour), 1000u);
    EXPECT_EQ(iTimerMaxSize, 2);
    // The allocated element count must agree with the separately kept iTimerMaxSize.
    EXPECT_EQ(VCountOf(pTimerID), 2u);
    wnd.SetTimer(1002, hour);
    EXPECT_EQ(iTimerMaxSize, 2);
    wnd.SetTimer(1004, hour);
    EXPECT_EQ(iTimerMaxSize, 4);
    EXPECT_EQ(VCountOf(pTimerID), 4u);
    wnd.SetTimer(1007, hour);
    wnd.SetTimer(1008, hour);
    EXPECT_EQ(iTimerMaxSize, 6);
    EXPECT_EQ(TableIds(), (std::vector<uint32_t>{1000, 1002, 1004, 1007, 1008}));

    // An id already set keeps its one entry and takes the new interval.
    EXPECT_EQ(wnd.SetTimer(1004, 5000), 1004u);
    EXPECT_EQ(iTimerSize, 5);
    // 1004 is still the third entry, so the update happens in place and does not move the id to
    // the end.
    EXPECT_EQ(pTimerID[2].interval, 5000u);

    // An unknown id is answered with 0xFFFFFFFF, and the table stays as it was.
    EXPECT_EQ(wnd.KillTimer(4242), 0xFFFFFFFFu);
    EXPECT_EQ(iTimerSize, 5);
    // Removal closes the gap and keeps the order of the rest, tried here at the first, a middle
    // and the last position.
    EXPECT_EQ(wnd.KillTimer(1000), 1000u);  // first
    EXPECT_EQ(TableIds(), (std::vector<uint32_t>{1002, 1004, 1007, 1008}));
    EXPECT_EQ(wnd.KillTimer(1007), 1007u);  // middle
    EXPECT_EQ(TableIds(), (std::vector<uint32_t>{1002, 1004, 1008}));
    EXPECT_EQ(wnd.KillTimer(1008), 1008u);  // last
    EXPECT_EQ(TableIds(), (std::vector<uint32_t>{1002, 1004}));
    EXPECT_EQ(iTimerMaxSize, 6);  // never shrinks
    EXPECT_EQ(wnd.KillTimer(1002), 1002u);
    EXPECT_EQ(wnd.KillTimer(1004), 1004u);
    EXPECT_EQ(iTimerSize, 0);

    // A new window starts from an empty table.
    wnd.SetTimer(1, hour);
    CVWnd other;
    ASSERT_EQ(other.CreateVWindow(&other, EngineProc, UIProc, 0, nullptr), 1);
    EXPECT_EQ(iTimerSize, 0);
    EXPECT_EQ(iTimerMaxSize, 0);
}

TEST(VWndTest, OSPostWndProcRunsTheUIProcedureWithoutHandle)
{
    EXPECT_EQ(OSPostWndProc(8014, 1, 2), 0);  // no global record yet
    // The test's own global record replaces the current one until the end, where the old pointer
    // is put back.
    CVMainGlobalMan* saved = g_pGlobalMan;
    CVMainGlobalMan g;
    g_pGlobalMan = &g;
    CVWnd wnd;
    g.m_pVWnd = &wnd;
    EXPECT_EQ(OSPostWndProc(8014, 1, 2), 0);  // window not created
    ASSERT_EQ(wnd.CreateVWindow(&wnd, EngineProc, UIProc, 0, nullptr), 1);
    g_uiCalls.clear();
    EXPECT_EQ(OSPostWndProc(8017, 1, 0x00050006), -22);
    ASSERT_EQ(g_uiCalls.size(), 1u);
    // Unlike SendMessage, this path passes no window handle, so a UI procedure must not count on
    // one.
    EXPECT_EQ(g_uiCalls[0].handle, nullptr);
    EXPECT_EQ(g_uiCalls[0].message, 8017u);
    EXPECT_EQ(g_uiCalls[0].lParam, 0x00050006u);

    // The screen size of the device facts comes from this window.
    CVSize size(720, 1280);
    wnd.SetVWindowParam(size);
    tagVersionInfo info;
    g_nDensityDpi = 240;
    EXPECT_EQ(CSysOSAPI::GetSystemVersion(info), 1);
    EXPECT_EQ(info.nScreenWidth, 720);
    EXPECT_EQ(info.nScreenHeight, 1280);
    EXPECT_EQ(info.nXDpi, 240);
    EXPECT_EQ(info.nYDpi, 240);
    EXPECT_TRUE(info.strOS.IsEmpty());  // no Java side: empty texts
    // Locals are destroyed in reverse order, so wnd goes before g; clearing the pointer keeps g
    // from referring to a destroyed window.
    g.m_pVWnd = nullptr;
    g_pGlobalMan = saved;
    g_nDensityDpi = 160;
}

// Each threshold is tried with the value just below it: 159 still gives 15 and 160 gives 20, and
// likewise at 240 and 320.
TEST(SysOSAPITest, NearlyRadiusByDensity)
{
    const struct {
        int dpi;
        int radius;
    } cases[] = {{0, 15}, {159, 15}, {160, 20}, {239, 20}, {240, 30}, {319, 30}, {320, 40}, {640, 40}};
    for (auto c : cases) {
        g_nDensityDpi = c.dpi;
        EXPECT_EQ(CSysOSAPI::GetNearlyRadius(), c.radius) << c.dpi;
    }
    g_nDensityDpi = 160;
}

TEST(SysOSAPITest, WithoutJavaVMAnswersAreEmpty)
{
    // The answers below are those given without a VM, so the test stops here if one is present.
    ASSERT_EQ(g_pJavaVM, nullptr);
    EXPECT_TRUE(JNI_GetImeiNum().IsEmpty());
    EXPECT_EQ(JNI_GetMapTmpStgMax(), 0);
    EXPECT_EQ(CSysOSAPI::GetModuleFileName().Compare("/"), 0);
    EXPECT_EQ(CSysOSAPI::GetSDCardPath().Compare("/sdcard/ZorqaMap/"), 0);
    unsigned int w = 3, h = 4, tw = 5, th = 6;
    unsigned short text[] = {'a', 0};
    // Returns 0 and leaves the four size outputs as they were, so callers must not read them as
    // results after a 0.
    EXPECT_EQ(JNI_GenTextTextrue(text, 16, 0, w, h, tw, th, 1, 2, 3, 4), 0u);
    EXPECT_TRUE(w == 3 && h == 4 && tw == 5 && th == 6);
    JNI_callBackProc(1, 2, 3);  // nothing to reach, nothing happens
}

// Gives the bit pattern of a float for comparing stored words exactly; memcpy avoids reading the
// object through an unrelated type.
uint32_t FloatWord(float f)
{
    uint32_t w;
    memcpy(&w, &f, sizeof(w));
    return w;
}

TEST(GPSManTest, CopiesTheFedWordsAndSetsTheState)
{
    const struct {
        float x, y;
        unsigned char state;
    } cases[] = {{0.0f, 5.0f, 2}, {5.0f, 0.0f, 2}, {-0.0f, 1.0f, 2}, {116.4f, 39.9f, 3}};
    for (auto c : cases) {
        CGPSMan gps;
        // Each source word gets its own value, so a word copied from the wrong place is noticed.
        for (int i = 0; i < 11; ++i)
            g_GPSInfo[i] = 0xA0 + i;
        g_GPSInfo[0] = FloatWord(c.x);
        g_GPSInfo[1] = FloatWord(c.y);
        EXPECT_EQ(gps.GPSManProc(nullptr), 0);
        CGpsDetailInfo fix = gps.GetLastLocation();
        EXPECT_EQ(fix.State(), c.state);
        EXPECT_EQ(fix.word[1], FloatWord(c.x));
        EXPECT_EQ(fix.word[2], FloatWord(c.y));
        // Source word i lands in word i + 1, as 0xA2 from index 2 does here. The words expected to
        // be 0 below have non-zero sources, so they are really left out of the copy.
        EXPECT_EQ(fix.word[3], 0xA2u);
        EXPECT_EQ(fix.word[4], 0xA3u);
        EXPECT_EQ(fix.word[6], 0xA5u);
        EXPECT_EQ(fix.word[8], 0xA7u);
        for (int w : {5, 7, 9, 10, 11})
            EXPECT_EQ(fix.word[w], 0u) << w;
    }
    // The fed words are global, so they are cleared for whatever runs next.
    memset(g_GPSInfo, 0, sizeof(g_GPSInfo));
    CGPSMan gps;
    EXPECT_EQ(gps.Pause(1), 0);
    EXPECT_EQ(gps.Pause(0), 1);
    EXPECT_EQ(gps.GetGPSState(), 0);
}

} // namespace
