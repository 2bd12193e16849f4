// Every call into the Java side, in a real JVM running with -Xcheck:jni: each reaches its method
// with the right arguments, answers come back converted, engine messages loop back through
// MsgMapProc on the main thread, timers post message 8, native threads are detached after a
// message, and the JVM prints no JNI warning.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CSysConfigMan.h"
#include "CSysInfo.h"
#include "CSysOSAPI.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "JvmHarness.h"
#include "NarrowText.h"
#include "VJavaCall.h"
#include "TestTempDir.h"

namespace {

using jvmtest::Record;

// Drives the native wrappers against a scripted Java host: a test sets the host's answers by
// method name, makes the native call, then drains the records of what Java received. Engine
// messages queue on the Java side and reach g_handled only while Pump runs the Java loop on the
// test's thread. The host object and the window are shared by the tests of a suite, while
// settings, records, captured output and handled messages are cleared before each one. After each
// test the captured output must hold no WARNING and no Java exception may be pending.
// DeviceInfoTest adds a temporary module folder and its own global manager.
std::thread::id g_mainThread;

struct Handled {
    int type;
    unsigned int message, wParam;
    uint32_t lParam;
    bool onMainThread;
};
std::vector<Handled> g_handled;  // only touched on the main thread (checked)

// Stores 1 as the type where UIProc stores 2, so a test can tell which path a message took. The
// thread is compared at the time of the call, because g_handled has no lock and is meant for the
// main thread alone. The first argument is ignored, which lets TestMsgMapProc pass null.
int32_t EngineProc(void*, unsigned int m, unsigned int w, uint32_t l)
{
    g_handled.push_back({1, m, w, l, std::this_thread::get_id() == g_mainThread});
    return 0;
}

int32_t UIProc(void*, unsigned int m, unsigned int w, uint32_t l)
{
    g_handled.push_back({2, m, w, l, std::this_thread::get_id() == g_mainThread});
    return 0;
}

// Stands in for the bridge's MsgMapProc export while the engine runs.
jint JNICALL TestMsgMapProc(JNIEnv*, jclass, jint type, jint message, jint wParam, jint lParam)
{
    // Only types 1 and 2 are stored; another type would leave no trace in g_handled, though the
    // answer is still 1.
    if (type == 1)
        EngineProc(nullptr, (unsigned)message, (unsigned)wParam, (uint32_t)lParam);
    else if (type == 2)
        UIProc(nullptr, (unsigned)message, (unsigned)wParam, (uint32_t)lParam);
    return 1;
}

// The constructor is given no length, so the closing zero appended here is what ends the text.
CVString Utf16(const std::u16string& s)
{
    std::vector<unsigned short> units(s.begin(), s.end());
    units.push_back(0);
    return CVString(units.data());
}

// Copies the raw 16-bit units without conversion, so a comparison shows exactly what the wrapper
// decoded from Java.
std::u16string Units(const CVString& s)
{
    std::u16string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out.push_back((char16_t)s[i]);
    return out;
}

struct CreatedTexture {
    unsigned int internalFormat, width, height, format, type;
    std::vector<unsigned char> pixels;
};
std::vector<CreatedTexture> g_textures;

// Takes the place of the texture creator that JNI_GenTextTextrue calls. The name 77 goes out both
// through the reference and as the result, and a test expects to get that same number back.
unsigned int RecordTexture(unsigned int& texture, unsigned int internalFormat, unsigned int width,
                           unsigned int height, unsigned int format, unsigned int type, char* pixels)
{
    CreatedTexture t{internalFormat, width, height, format, type, {}};
    // The pixels are copied because the buffer belongs to the caller and is looked at only after
    // the call. Four bytes a pixel are assumed: a 64 by 32 texture copies 8192 bytes.
    t.pixels.assign((unsigned char*)pixels, (unsigned char*)pixels + (size_t)width * height * 4);
    g_textures.push_back(t);
    texture = 77;
    return texture;
}

class JavaCallsTest : public ::testing::Test {
protected:
    // DeviceInfoTest inherits this function, and googletest runs it once for each suite. In a full
    // run it therefore executes twice, and CreateVWindow has to succeed a second time on the same
    // static window.
    static void SetUpTestSuite()
    {
        g_mainThread = std::this_thread::get_id();
        ASSERT_NE(jvmtest::Vm(), nullptr);
        engine = jvmtest::NewHostObject(&TestMsgMapProc);
        ASSERT_NE(engine, nullptr);
        // What the bridge's InitMapEngine does before the engine starts.
        g_pJavaVM = jvmtest::Vm();
        g_jEngineObject = engine;
        ASSERT_EQ(wnd.CreateVWindow(&wnd, EngineProc, UIProc, 0, nullptr), 1);
        CVSize size(480, 800);
        wnd.SetVWindowParam(size);
    }

    // Clears what an earlier test left behind, so that each test judges only its own calls.
    // g_textures is not cleared here; the test that uses it does so itself.
    void SetUp() override
    {
        jvmtest::ClearSettings();
        jvmtest::DrainRecords();
        jvmtest::TakeOutput();
        g_handled.clear();
    }

    void TearDown() override
    {
        // The output is taken once and used as the failure message too, so a JNI warning raised
        // anywhere in a test fails that test and shows its text.
        std::string out = jvmtest::TakeOutput();
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
        EXPECT_FALSE(jvmtest::Env()->ExceptionCheck());
    }

    // Runs the Java main loop on this thread for about ms milliseconds.
    static void Pump(int ms)
    {
        // The deadline is checked only between calls, so the loop can run past ms by the length of
        // one pump call. A failed assertion here leaves Pump but not the test that called it.
        JNIEnv* env = jvmtest::Env();
        jclass cls = env->GetObjectClass(engine);
        jmethodID pump = env->GetMethodID(cls, "pump", "(J)I");
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            env->CallIntMethod(engine, pump, (jlong)20);
            ASSERT_FALSE(env->ExceptionCheck());
        }
        env->DeleteLocalRef(cls);
    }

    // Keeps the order in which the calls were recorded, which the timer test needs to measure the
    // gaps between firings.
    static std::vector<Record> Calls(const std::vector<Record>& all, const std::string& method)
    {
        std::vector<Record> out;
        for (const Record& r : all)
            if (r.method == method)
                out.push_back(r);
        return out;
    }

    static jobject engine;
    static CVWnd wnd;
};

jobject JavaCallsTest::engine;
CVWnd JavaCallsTest::wnd;

TEST_F(JavaCallsTest, HarnessSeesJniWarnings)
{
    // A Java call followed by another JNI call without an exception check is what -Xcheck:jni
    // warns about; the warning must reach the captured output, or the other tests prove nothing.
    JNIEnv* env = jvmtest::Env();
    jclass cls = env->FindClass("com/zorqa/host/Recorder");
    jmethodID size = env->GetStaticMethodID(cls, "size", "()I");
    env->CallStaticIntMethod(cls, size);
    jclass again = env->FindClass("com/zorqa/host/Recorder");
    env->ExceptionCheck();
    env->DeleteLocalRef(again);
    env->DeleteLocalRef(cls);
    // Taking the output here also removes the expected warning, which TearDown would otherwise
    // count as a failure of this test.
    EXPECT_NE(jvmtest::TakeOutput().find("WARNING"), std::string::npos);
}

// UI posts arrive in callBackProc with three arguments, engine posts in MapcallBackProc with the
// type 1 in front. The calls are compared as one ordered list, so a lost, doubled or reordered
// post fails the test.
TEST_F(JavaCallsTest, PostedMessagesReachJavaAndEngineMessagesComeBackOnTheMainThread)
{
    EXPECT_EQ(wnd.PostMessage(EMSGTYPE_UI, 39, 1, -5), 1);
    EXPECT_EQ(wnd.PostMessage(EMSGTYPE_ENGINE, 1100, 2, 3), 1);
    // Messages 2002 and 8011 are refused for both types, and the unknown type 3 below is refused
    // as well. Each answers 0 and must be absent from the expected list.
    for (unsigned int dropped : {2002u, 8011u})
        for (EMSGTYPE t : {EMSGTYPE_ENGINE, EMSGTYPE_UI})
            EXPECT_EQ(wnd.PostMessage(t, dropped, 4, 5), 0);
    EXPECT_EQ(wnd.PostMessage((EMSGTYPE)3, 40, 0, 0), 0);
    // The two calls post UI message 5000, with 1 for start and 0 for stop; these are the third and
    // fourth rows expected below.
    CGPSMan gps;
    EXPECT_EQ(gps.Initialize(), 1);
    EXPECT_EQ(gps.UnInitialize(), 1);
    // Not handled inside the post: the Java side queues engine messages for its main thread.
    EXPECT_TRUE(g_handled.empty());

    // A native thread posts; it is attached for the call and detached again.
    bool detachedAfter = false, detachedBefore = false;
    // The state before the post is checked too, since being detached afterwards proves something
    // only if the thread began that way.
    std::thread poster([&] {
        detachedBefore = !jvmtest::IsAttached();
        wnd.PostMessage(EMSGTYPE_ENGINE, 65289, 11, 0);
        wnd.PostMessage(EMSGTYPE_UI, 505, 12, 0);
        detachedAfter = !jvmtest::IsAttached();
    });
    poster.join();
    EXPECT_TRUE(detachedBefore);
    EXPECT_TRUE(detachedAfter);
    // A Java thread (this one) stays attached.
    JNI_callBackProc(6, 0, 0);
    EXPECT_TRUE(jvmtest::IsAttached());

    std::vector<Record> all = jvmtest::DrainRecords();
    std::vector<std::vector<std::string>> got;
    for (const Record& r : all)
        if (r.method == "callBackProc" || r.method == "MapcallBackProc") {
            std::vector<std::string> row{r.method};
            row.insert(row.end(), r.args.begin(), r.args.end());
            got.push_back(row);
        }
    std::vector<std::vector<std::string>> want = {
        {"callBackProc", "39", "1", "-5"},
        {"MapcallBackProc", "1", "1100", "2", "3"},
        {"callBackProc", "5000", "1", "0"},
        {"callBackProc", "5000", "0", "0"},
        {"MapcallBackProc", "1", "65289", "11", "0"},
        {"callBackProc", "505", "12", "0"},
        {"callBackProc", "6", "0", "0"},
    };
    EXPECT_EQ(got, want);
    // The message number is at index 1 for MapcallBackProc, after the type, and at index 0 for
    // callBackProc. The size test keeps the index in range for records with fewer arguments. The
    // row 1, 65289, 11, 0 must come from a thread not named main, since the native poster sent it.
    for (const Record& r : all)
        if (r.args.size() > 1 && r.args[r.method == "MapcallBackProc" ? 1 : 0] == "65289") {
            EXPECT_NE(r.thread, "main");
        }

    Pump(200);
    // Only the engine messages 1100 and 65289 come back. The UI posts end in callBackProc and are
    // not looped to UIProc.
    ASSERT_EQ(g_handled.size(), 2u);
    EXPECT_EQ(g_handled[0].message, 1100u);
    EXPECT_EQ(g_handled[0].wParam, 2u);
    EXPECT_EQ(g_handled[0].lParam, 3u);
    EXPECT_EQ(g_handled[1].message, 65289u);
    for (const Handled& h : g_handled) {
        EXPECT_EQ(h.type, 1);
        EXPECT_TRUE(h.onMainThread);
    }
}

TEST_F(JavaCallsTest, ThousandMillisecondTimerPostsMessage8EverySecondUntilKilled)
{
    const uint32_t id = 1000;
    // Read before SetTimer, so the first firing cannot be less than 1000 ms after it. The
    // difference from a record's nanos has meaning only while the Java stamps and steady_clock
    // count from the same origin.
    long long set = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    wnd.SetTimer(id, 1000);
    Pump(3700);  // firings near 1000, 2000 and 3000 ms; a fourth cannot come before 4000
    EXPECT_EQ(wnd.KillTimer(id), id);
    long long killed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    // Runs on to about 5000 ms, past the fourth firing due near 4000 ms. A timer still alive after
    // KillTimer would therefore add a record and break the count of three.
    Pump(1300);
    std::vector<Record> fired;
    for (const Record& r : Calls(jvmtest::DrainRecords(), "MapcallBackProc"))
        if (r.args == std::vector<std::string>{"1", "8", std::to_string(id), "0"})
            fired.push_back(r);
    ASSERT_EQ(fired.size(), 3u);
    const long long ms = 1000000;
    EXPECT_GE(fired[0].nanos - set, 1000 * ms);
    EXPECT_LE(fired[0].nanos - set, 1400 * ms);
    for (size_t i = 1; i < fired.size(); ++i) {
        // A late firing followed by a punctual one shortens the gap, so 5 ms below the period are
        // allowed. The upper bound leaves 400 ms for a busy machine.
        EXPECT_GE(fired[i].nanos - fired[i - 1].nanos, 995 * ms);
        EXPECT_LE(fired[i].nanos - fired[i - 1].nanos, 1400 * ms);
    }
    EXPECT_LT(fired.back().nanos, killed);
    // Handed back through MsgMapProc on the main thread as engine message 8.
    int handled = 0;
    for (const Handled& h : g_handled)
        if (h.type == 1 && h.message == 8 && h.wParam == id && h.lParam == 0 && h.onMainThread)
            ++handled;
    EXPECT_EQ(handled, 3);
}

TEST_F(JavaCallsTest, DeviceQueriesAnswerWhatJavaSays)
{
    struct TextCase {
        const char* method;
        CVString (*call)();
    };
    // Each row pairs the Java method name with its wrapper. The name serves both as the key of the
    // scripted answer and as the name expected in the record, so its spelling and case must match
    // the Java side exactly.
    const TextCase texts[] = {
        {"GetImeiNum", JNI_GetImeiNum},
        {"GetImeiRand", JNI_GetImeiRand},
        {"GetApnProxy", JNI_GetApnProxy},
        {"getSecondCachePath", JNI_GetSecondCachePath},
        {"GetCachePath", JNI_GetCachePath},
        {"GetSDCardPath", JNI_GetSDCardPath},
        {"GetModuleFileName", JNI_GetMudleFileName},
        {"GetPhoneOS", JNI_GetPhoneOS},
        {"GetPhoneType", JNI_GetPhoneType},
        {"getCPUProcessor", JNI_GetCPUProcessor},
        {"GetNetMode", JNI_GetNetMode},
        {"GetImsiNum", JNI_GetImsiNum},
        {"GetAppInRomNum", JNI_GetAppRom},
        {"checkProgrameVersion", JNI_GetNavModuleVersion},
    };
    for (const TextCase& c : texts) {
        SCOPED_TRACE(c.method);
        std::string value = std::string(c.method) + " \xE5\x8C\x97\xE4\xBA\xAC";  // "北京" in UTF-8
        jvmtest::SetSetting(c.method, value.c_str());
        CVString got = c.call();
        // The method name is widened byte by byte, which is right only because these names are
        // plain ASCII. The two Chinese characters show that UTF-8 from the setting arrives as
        // UTF-16 units.
        EXPECT_EQ(Units(got), u"" + std::u16string(c.method, c.method + strlen(c.method)) + u" \u5317\u4EAC");
        jvmtest::SetSetting(c.method, nullptr);  // a null Java string is an empty text
        EXPECT_TRUE(c.call().IsEmpty());
        std::vector<Record> rec = jvmtest::DrainRecords();
        ASSERT_EQ(rec.size(), 2u);
        EXPECT_EQ(rec[0].method, c.method);
        EXPECT_EQ(rec[0].thread, "main");
    }
    struct NumberCase {
        const char* method;
        int (*call)();
    };
    const NumberCase numbers[] = {
        {"getItsTmpStgMax", JNI_GetItsTmpStgMax},
        {"getDomTmpStgMax", JNI_GetDomTmpStgMax},
        {"getMapTmpStgMax", JNI_GetMapTmpStgMax},
    };
    int value = 1234567;
    for (const NumberCase& c : numbers) {
        // Each query gets its own number, 1234568, 1234569 and 1234570, so a wrapper that asked
        // the wrong method could not pass by luck.
        jvmtest::SetSetting(c.method, std::to_string(++value).c_str());
        EXPECT_EQ(c.call(), value) << c.method;
        EXPECT_EQ(jvmtest::DrainRecords().at(0).method, c.method);
    }
    // Every other call leaves the calling native thread attached.
    bool attached = false;
    std::thread t([&] {
        JNI_GetImeiNum();
        attached = jvmtest::IsAttached();
        // The query left this native thread attached, and JNI requires an attached thread to
        // detach before it ends.
        jvmtest::Vm()->DetachCurrentThread();
    });
    t.join();
    EXPECT_TRUE(attached);
}

TEST_F(JavaCallsTest, FolderRules)
{
    struct Case {
        const char* java;
        const char* folder;  // module, cache and second cache folder
        const char* sdcard;
    };
    // Folder paths have each backslash turned into a slash and one more slash appended without a
    // look at the end, so /data/zorqa/ gives two slashes and an empty answer gives a single one.
    // The SD card path is passed on unchanged, except that an empty answer is replaced by the
    // default folder.
    const Case cases[] = {
        {"/data/zorqa", "/data/zorqa/", "/data/zorqa"},
        {"C:\\maps\\zorqa", "C:/maps/zorqa/", "C:\\maps\\zorqa"},
        {"/data/mixed\\sep", "/data/mixed/sep/", "/data/mixed\\sep"},
        {"/data/zorqa/", "/data/zorqa//", "/data/zorqa/"},
        {"", "/", "/sdcard/ZorqaMap/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.java);
        for (const char* m : {"GetModuleFileName", "GetCachePath", "getSecondCachePath", "GetSDCardPath"})
            jvmtest::SetSetting(m, c.java);
        EXPECT_EQ(Narrow(CSysOSAPI::GetModuleFileName()), c.folder);
        EXPECT_EQ(Narrow(CSysOSAPI::GetCachePath()), c.folder);
        EXPECT_EQ(Narrow(CSysOSAPI::GetSecondCachePath()), c.folder);
        EXPECT_EQ(Narrow(CSysOSAPI::GetSDCardPath()), c.sdcard);
    }
    jvmtest::SetSetting("GetSDCardPath", nullptr);
    EXPECT_EQ(Narrow(CSysOSAPI::GetSDCardPath()), "/sdcard/ZorqaMap/");
}

TEST_F(JavaCallsTest, Speech)
{
    jvmtest::SetSetting("playTTSText", "7");
    EXPECT_EQ(PlayTTSText(Utf16(u"\u524D\u65B9 300 m")), 7);
    EXPECT_EQ(GetTTSState(), 1);
    jvmtest::SetSetting("getTTSState", "0");
    EXPECT_EQ(GetTTSState(), 0);
    EXPECT_EQ(JNI_PlayTTSText(CVString()), 7);  // an empty text is still a call
    std::vector<Record> rec = jvmtest::DrainRecords();
    ASSERT_EQ(rec.size(), 4u);
    EXPECT_EQ(rec[0].method, "playTTSText");
    JNIEnv* env = jvmtest::Env();
    // The expected text takes the same way through the JVM's own UTF-8 encoding as a Java string
    // would. The length 8 counts UTF-16 units: two Chinese characters, a space, three digits, a
    // space and the m.
    jstring expected = env->NewString((const jchar*)u"\u524D\u65B9 300 m", 8);
    const char* utf = env->GetStringUTFChars(expected, nullptr);
    EXPECT_EQ(rec[0].args.at(0), utf);
    env->ReleaseStringUTFChars(expected, utf);
    env->DeleteLocalRef(expected);
    // The records are play, state, state, play, so index 3 is the call with the empty text.
    EXPECT_EQ(rec[3].args.at(0), "");
}

TEST_F(JavaCallsTest, TextTextures)
{
    unsigned short text[] = {'a', 'b', 0x4E2D, 0};
    JNI_SetCreateTextrue(RecordTexture);
    g_textures.clear();
    // The sizes go in as well as out: 7 and 8 must show up among the drawText arguments. The text
    // then measures 10 + 10 + 20 = 40 wide and 20 high, and the texture takes the next powers of
    // two, 64 and 32.
    unsigned int w = 7, h = 8, tw = 0, th = 0;
    EXPECT_EQ(JNI_GenTextTextrue(text, 20, 3, w, h, tw, th, 0xFF0000FFu, 0x11223344u, 5, 6), 77u);
    // The stand-in makes ASCII half and other units full font size wide, in a power-of-two texture.
    EXPECT_EQ(w, 40u);
    EXPECT_EQ(h, 20u);
    EXPECT_EQ(tw, 64u);
    EXPECT_EQ(th, 32u);
    ASSERT_EQ(g_textures.size(), 1u);
    const CreatedTexture& t = g_textures[0];
    EXPECT_EQ(t.internalFormat, 0x1908u);
    EXPECT_EQ(t.format, 0x1908u);
    EXPECT_EQ(t.type, 0x1401u);
    EXPECT_EQ(t.width, 64u);
    EXPECT_EQ(t.height, 32u);
    // Each int holds a pixel's bytes in memory order: the ink pixel, then the empty background.
    const unsigned char ink[4] = {0xFF, 0x00, 0x00, 0xFF};
    EXPECT_EQ(memcmp(t.pixels.data(), ink, 4), 0);
    // Row 19, column 39 is the last pixel of the 40 by 20 text. Rows are 64 pixels apart, the
    // texture width and not the text width. Column 40 of row 0, checked next, is the first pixel
    // to the right of the text.
    EXPECT_EQ(memcmp(t.pixels.data() + 4 * (19 * 64 + 39), ink, 4), 0);
    const unsigned char none[4] = {0, 0, 0, 0};
    EXPECT_EQ(memcmp(t.pixels.data() + 4 * 40, none, 4), 0);
    std::vector<Record> rec = jvmtest::DrainRecords();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].method, "drawText");
    // The first argument, the text, is left out. Java ints are signed, so the colour 0xFF0000FF is
    // recorded as -16776961, while 0x11223344 stays positive as 287454020.
    EXPECT_EQ(std::vector<std::string>(rec[0].args.begin() + 1, rec[0].args.end()),
              (std::vector<std::string>{"20", "3", "7", "8", "-16776961", "287454020", "5", "6"}));

    // No pixels, too few pixels, or no texture creator: no texture, the sizes still come back.
    for (const char* answer : {"null", "short"}) {
        jvmtest::SetSetting("drawText.answer", answer);
        // Zeroed so that the 64 checked below must have been written by this call and not left
        // from the one before.
        w = h = tw = th = 0;
        EXPECT_EQ(JNI_GenTextTextrue(text, 20, 3, w, h, tw, th, 1, 2, 3, 4), 0u) << answer;
        EXPECT_EQ(tw, 64u);
    }
    jvmtest::SetSetting("drawText.answer", "");
    JNI_SetCreateTextrue(nullptr);
    EXPECT_EQ(JNI_GenTextTextrue(text, 20, 3, w, h, tw, th, 1, 2, 3, 4), 0u);
    // Still the one texture from the successful call: neither the null nor the short answer got as
    // far as the creator.
    EXPECT_EQ(g_textures.size(), 1u);

    // Text widths: one short per unit, or nothing.
    unsigned short widths[8];
    // The fill value shows which entries are written. Three units fill entries 0 to 2, and entry 3
    // must keep 0xEEEE.
    for (unsigned short& x : widths)
        x = 0xEEEE;
    EXPECT_EQ(JNI_GenTextTextrueSize(text, 20, widths), 1);
    EXPECT_EQ(widths[0], 10);
    EXPECT_EQ(widths[2], 20);
    EXPECT_EQ(widths[3], 0xEEEE);
    unsigned short five[] = {'1', '2', '3', '4', '5', 0};
    // An answer with too few widths is refused as a whole: the result is 0 and not even the first
    // entry changes.
    jvmtest::SetSetting("getTextSize.answer", "short");
    widths[0] = 0xEEEE;
    EXPECT_EQ(JNI_GenTextTextrueSize(five, 20, widths), 0);
    EXPECT_EQ(widths[0], 0xEEEE);
    unsigned short empty[] = {0};
    jvmtest::SetSetting("getTextSize.answer", "null");
    // An empty text needs no widths, so a null answer still counts as success here, while the same
    // answer for five units fails.
    EXPECT_EQ(JNI_GenTextTextrueSize(empty, 20, widths), 1);
    EXPECT_EQ(JNI_GenTextTextrueSize(five, 20, widths), 0);
    EXPECT_EQ(widths[0], 0xEEEE);
}

// The engine object is replaced by a bare java.lang.Object, which has none of the callbacks. A
// failed method lookup raises NoSuchMethodError in JNI, so the wrappers have to clear it
// themselves or TearDown would find it pending.
TEST_F(JavaCallsTest, MissingMethodsAreSkippedSilently)
{
    JNIEnv* env = jvmtest::Env();
    jclass objectClass = env->FindClass("java/lang/Object");
    jobject plain = env->NewObject(objectClass, env->GetMethodID(objectClass, "<init>", "()V"));
    // A global reference is needed because the native thread below uses the object too, and a
    // local reference is valid only on the thread that made it.
    jobject plainRef = env->NewGlobalRef(plain);
    env->DeleteLocalRef(plain);
    env->DeleteLocalRef(objectClass);
    // Only for this test, and with no timer set: nothing else reads the engine object meanwhile.
    g_jEngineObject = plainRef;
    wnd.PostMessage(EMSGTYPE_UI, 39, 0, 0);
    wnd.PostMessage(EMSGTYPE_ENGINE, 1100, 0, 0);
    std::thread t([] { JNI_callBackProc(1, 2, 3); });
    t.join();
    EXPECT_EQ(GetTTSState(), 0);
    EXPECT_EQ(PlayTTSText(CVString("x")), 0);
    // The engine object is put back before the reference is deleted, so g_jEngineObject never
    // names a deleted reference.
    g_jEngineObject = engine;
    env->DeleteGlobalRef(plainRef);
    EXPECT_TRUE(jvmtest::DrainRecords().empty());
}

class DeviceInfoTest : public JavaCallsTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to come first: it clears the settings and would wipe the module
        // folder set below.
        JavaCallsTest::SetUp();
        std::string tmplPath = TestTempDir::Template("vi_sysinfo_");
        // mkdtemp writes the final name into the template itself, so it needs a writable buffer;
        // the result is copied to dir afterwards.
        char* tmpl = &tmplPath[0];
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        jvmtest::SetSetting("GetModuleFileName", dir.c_str());
        saved = g_pGlobalMan;
        g_pGlobalMan = &global;
        global.m_pVWnd = &wnd;
        global.m_pSysConfigMan = &config;
    }
    void TearDown() override
    {
        // The global pointer is restored while the fixture's own manager still exists, since
        // members are destroyed only after TearDown.
        g_pGlobalMan = saved;
        // rmdir removes only an empty folder, so a test that writes a file under another name must
        // add that name here.
        for (const char* f : {"channel", "oem"})
            unlink((dir + "/" + f).c_str());
        rmdir(dir.c_str());
        JavaCallsTest::TearDown();
    }
    void Write(const char* name, const std::string& bytes)
    {
        // Binary mode and an explicit length let zero bytes reach the file unchanged, which the
        // channel and OEM cases depend on.
        std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), (std::streamsize)bytes.size());
    }

    std::string dir;
    CVMainGlobalMan global;
    CVMainGlobalMan* saved = nullptr;
    CSysConfigMan config;
};

TEST_F(DeviceInfoTest, FactsFoldersAndLimitsFromJava)
{
    jvmtest::SetSetting("GetNetMode", "cmnet");
    jvmtest::SetSetting("GetSDCardPath", "");
    jvmtest::SetSetting("GetCachePath", "/c\\d");
    jvmtest::SetSetting("getMapTmpStgMax", "100");
    jvmtest::SetSetting("getDomTmpStgMax", "200");
    jvmtest::SetSetting("getItsTmpStgMax", "300");
    jvmtest::SetSetting("GetPhoneType", "Phone X");
    jvmtest::SetSetting("GetPhoneOS", "4.0.3");
    jvmtest::SetSetting("getCPUProcessor", "ARMv7");
    jvmtest::SetSetting("GetImeiNum", "860000000000009");
    g_nDensityDpi = 240;
    // The answers must be set before this line, because the folders, limits and network mode are
    // checked before Init and so come from construction.
    CSysInfo info;
    EXPECT_EQ(Narrow(info.m_strModulePath), dir + "/");
    EXPECT_EQ(Narrow(info.m_strSDCardPath), "/sdcard/ZorqaMap/");
    EXPECT_EQ(Narrow(info.m_strCachePath), "/c/d/");
    EXPECT_EQ(info.m_nMapTmpStgMax, 100);
    EXPECT_EQ(info.m_nDomTmpStgMax, 200);
    EXPECT_EQ(info.m_nItsTmpStgMax, 300);
    EXPECT_EQ(Narrow(info.m_strNetMode), "cmnet");
    EXPECT_EQ(info.m_cNetState.load(), -1);

    config.SetFlaxTotal(1000, 2000);
    config.SetFlaxTotalNoWifi(50);
    // Only 25 bytes of the literal are written, which is still more than the 20 that are kept.
    Write("channel", std::string("market0123456789ABCDEFGHIJ", 25));
    ASSERT_EQ(info.Init(), 1);
    EXPECT_EQ(Narrow(info.m_versionInfo.strPhoneType), "Phone X");
    EXPECT_EQ(Narrow(info.m_versionInfo.strOS), "4.0.3");
    EXPECT_EQ(info.m_versionInfo.nScreenWidth, 480);
    EXPECT_EQ(info.m_versionInfo.nScreenHeight, 800);
    EXPECT_EQ(info.m_versionInfo.nXDpi, 240);
    EXPECT_EQ(info.m_versionInfo.nYDpi, 240);
    EXPECT_EQ(info.GetNearlyRadius(), 30);
    EXPECT_EQ(Narrow(info.m_strCPU), "ARMv7");
    EXPECT_EQ(Narrow(info.m_strIMEI), "860000000000009");
    EXPECT_EQ(Narrow(info.m_strResId), "01");
    EXPECT_EQ(Narrow(info.m_strChannel), "market0123456789ABCD");  // the first 20 bytes
    EXPECT_EQ(info.m_nSentTotal.load(), 1000u);
    EXPECT_EQ(info.m_nRecvTotal.load(), 2000u);
    EXPECT_EQ(info.m_nRecvNoWifiMonth.load(), 50u);
    g_nDensityDpi = 160;

    // Traffic: totals go to the settings; on Wi-Fi nothing counts as mobile traffic.
    info.AddSendFlax(10);
    // With the network state still at -1 the bytes count as mobile traffic: received goes from
    // 2000 to 2100 and the mobile figure from 50 to 150.
    info.AddRecvFlax(100);
    uint32_t sent = 0, received = 0;
    config.GetFlaxTotal(sent, received);
    EXPECT_EQ(sent, 1010u);
    EXPECT_EQ(received, 2100u);
    EXPECT_EQ(config.GetFlaxTotalNoWifi(), 150u);
    EXPECT_EQ(info.m_nRecvNoWifiSinceStart.load(), 100u);
    // State 1 stands for Wi-Fi: the next 1000 bytes raise the total to 3100 and the count since
    // start to 1100, while the mobile figures stay at 100 and 150.
    info.m_cNetState = 1;
    info.AddRecvFlax(1000);
    EXPECT_EQ(info.m_nRecvSinceStart.load(), 1100u);
    EXPECT_EQ(info.m_nRecvNoWifiSinceStart.load(), 100u);
    EXPECT_EQ(info.m_nRecvNoWifiMonth.load(), 150u);
    EXPECT_EQ(config.GetFlaxTotalNoWifi(), 150u);
    config.GetFlaxTotal(sent, received);
    EXPECT_EQ(received, 3100u);
}

TEST_F(DeviceInfoTest, ChannelAndOemFiles)
{
    struct Case {
        const char* what;
        bool present;
        std::string bytes;
        const char* channel;
    };
    // A missing file, an empty one and one starting with a zero byte all give the fallback name.
    // Otherwise the text runs up to the first zero, and a trailing newline is kept.
    const Case cases[] = {
        {"missing", false, "", "kuvaz"},
        {"empty", true, "", "kuvaz"},
        {"zero first", true, std::string("\0abc", 4), "kuvaz"},
        {"short", true, "store7\n", "store7\n"},
        {"zero inside", true, std::string("abc\0def", 7), "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink((dir + "/channel").c_str());
        if (c.present)
            Write("channel", c.bytes);
        CSysInfo info;
        info.Init();
        EXPECT_EQ(Narrow(info.m_strChannel), c.channel);
    }

    CSysInfo info;
    info.ReadOEMData();  // no file: stays empty
    EXPECT_TRUE(info.GetOEMData().IsEmpty());
    // The OEM text is cut at 30 bytes, where the channel is cut at 20.
    Write("oem", std::string(40, 'o'));
    info.ReadOEMData();
    EXPECT_EQ(Narrow(info.GetOEMData()), std::string(30, 'o'));
    // The length 10 covers the zero and the three letters after it; without it the string would
    // end at the zero and the cut would go untested.
    Write("oem", std::string("vendor\0xyz", 10));
    info.ReadOEMData();
    EXPECT_EQ(Narrow(info.GetOEMData()), "vendor");
    unlink((dir + "/oem").c_str());
    info.ReadOEMData();  // a vanished file keeps the text
    EXPECT_EQ(Narrow(info.GetOEMData()), "vendor");
    tagSysStatusInfo s = info.GetStatusInfo();
    EXPECT_EQ(s.cState, 0);
    EXPECT_TRUE(s.nValue[0] == 3 && s.nValue[1] == 3 && s.nValue[2] == 0 && s.nValue[3] == 1);
}

} // namespace

namespace {

// A Java method that throws: the exception is cleared, the call answers as if not made, and the
// next calls (on a Java thread and on a native one) work without any JNI warning.
TEST_F(JavaCallsTest, JavaExceptionsAreCleared)
{
    jvmtest::SetSetting("callBackProc.throw", "ui");
    jvmtest::SetSetting("GetImeiNum.throw", "imei");
    jvmtest::SetSetting("getTTSState.throw", "tts");
    // A real number is set beside the exception, so the empty answer below can come only from the
    // throw.
    jvmtest::SetSetting("GetImeiNum", "123");
    wnd.PostMessage(EMSGTYPE_UI, 39, 1, 0);
    EXPECT_FALSE(jvmtest::Env()->ExceptionCheck());
    EXPECT_TRUE(JNI_GetImeiNum().IsEmpty());
    EXPECT_EQ(GetTTSState(), 0);
    bool detached = false;
    std::thread t([&] {
        // The Java method throws on this thread as well, and the thread must still be detached
        // afterwards.
        JNI_callBackProc(40, 0, 0);
        detached = !jvmtest::IsAttached();
    });
    t.join();
    EXPECT_TRUE(detached);
    jvmtest::SetSetting("GetImeiNum.throw", nullptr);
    jvmtest::ClearSettings();
    jvmtest::SetSetting("GetImeiNum", "123");
    EXPECT_EQ(Narrow(JNI_GetImeiNum()), "123");
    // Both throwing calls, message 39 from this thread and 40 from the native one, did reach Java
    // and were recorded.
    EXPECT_EQ(Calls(jvmtest::DrainRecords(), "callBackProc").size(), 2u);
}

} // namespace
