// The bridge's exports in a real JVM with -Xcheck:jni, registered from the export table over a
// stand-in application core: what runs before a start, the start and its messages, the message
// exports, the Bundle frame (initClass, action dispatch, result codes, exceptions, references),
// the place Java hands over, position fixes and the device exports. Any JNI warning fails a test.
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <string.h>

#include <thread>

#include "AppCoreStandIn.h"
#include "BridgeFixture.h"
#include "BridgeJava.h"
#include "BridgeState.h"
#include "BundleFrame.h"
#include "BundleResults.h"
#include "CSysConfigMan.h"
#include "CSysInfo.h"
#include "CVMainGlobalMan.h"
#include "CVZGL.h"
#include "GLBench.h"
#include "ServiceAddress.h"
#include "VJavaCall.h"
#include "../vi/CodePageEnv.h"

namespace {

using namespace bridgejava;

// Acts outside the dispatch table (TableActs); 15011216 lies between two utility acts.
const int kOutside[] = {0, -1, 15011216, 14030200, 14030100, 99999999};

// The acts whose handlers are built; the rest answer 0 like an act outside the table.
bool HasHandler(int act)
{
    // Acts matched one by one; the runs of neighbouring acts are matched by the ranges in the
    // return below. An act added to TableActs with a handler has to be covered by one of the two.
    static const int kBuilt[] = {17, 23, 220101, 220102, 22020101, 22020102, 22020103, 11010203,
                                 11020210, 20010101, 21010100, 21010101, 1001, 11010207, 11010208};
    for (int b : kBuilt)
        if (b == act)
            return true;
    // The ranges are wider than the acts they stand for: 15011216 falls inside 15010100 to
    // 15011300 although it is outside the table and listed in kOutside. The answer therefore means
    // something only for an act taken from TableActs.
    return (act >= 16010100 && act <= 16011700) || (act >= 15010100 && act <= 15011300) ||
           (act >= 11020203 && act <= 11020209) || (act >= 14020100 && act <= 14020800);
}

using BridgeFrameTest = BridgeFixture;

// Runs the same checks twice: first with the engine not yet started, then after a real start
// followed by UI 6. The fixture has already run initClass with flag 0, so the Bundle class is
// known in both rounds and the 0 and null answers come from the engine not running. The empty call
// list at the end shows that no export reached the core.
TEST_F(BridgeFrameTest, NothingRunsBeforeTheStartOrAfterShutDown)
{
    for (int phase = 0; phase < 2; ++phase) {
        SCOPED_TRACE(phase == 0 ? "before start" : "after UI 6");
        if (phase == 1) {
            ASSERT_EQ(Start(), 1);
            EXPECT_EQ(MapProc(6, 0, 0), 7);
            standin::Get().calls.clear();
        }
        EXPECT_EQ(MsgMapProc(1, 8, 1000, 0), 0);
        EXPECT_EQ(MsgMapProc(2, 4102, 1, 2), 0);
        EXPECT_EQ(MapProc(4102, 1, 2), 0);
        EXPECT_EQ(StaticInt("IsPressedOnPopup", "(II)I", 10, 10), 0);
        EXPECT_EQ(StaticObject("GetGPSStatus", "()Landroid/os/Bundle;"), nullptr);
        EXPECT_EQ(StaticObject("GetPressedFlsPopupName", "()Ljava/lang/String;"), nullptr);
        // Every act, with an empty Bundle and with a hostile one, and every result code.
        for (int act : TableActs()) {
            jobject b = NewBundle();
            PutInt(b, "act", act);
            // The key holds a number that would be a wild pointer if it were taken for an address,
            // and "name" below throws as soon as it is read. Neither may matter here, since the
            // act is expected to be turned away whatever the Bundle holds.
            PutInt(b, "x", 0x41414141);
            PutThrowing(b, "name");
            EXPECT_EQ(SendBundle(b), 0) << act;
            E()->DeleteLocalRef(b);
            EXPECT_EQ(GetNewBundle(act, 0x41414141, 0x41414141), nullptr) << act;
        }
        EXPECT_EQ(SendBundle(nullptr), 0);
        // These codes give a Bundle while the engine runs
        // (ActionsDispatchAndResultCodesPassOnlyNumbers asks for each of them), so null here is
        // due to the engine being stopped and not to an unknown code.
        for (int type : {8012, 65287, 11010204, 11020205})
            EXPECT_EQ(GetNewBundle(type, 0, 0), nullptr) << type;
        // In the second round the queue still holds engine message 1100, posted by the start.
        // Handing it back after the shut-down must not bring it to the core, which is why the pump
        // comes before the check of the calls.
        Pump();
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty vector.
        EXPECT_TRUE(Calls().empty()) << Calls().front();
    }
}

// Follows one engine through its life: a first start, a second start through another Java object,
// a shut-down and a start that fails. The steps build on each other, and the counts of calls and
// messages depend on their order.
TEST_F(BridgeFrameTest, StartPostsProgressOnceAndHandlesItsConnectionMessage)
{
    // Set before the start because the start is what reads the origin: the address checked below
    // follows this setting, and the failing start at the end, made with no setting, brings back
    // the default.
    jvmtest::SetSetting("GetServiceOrigin", "http://127.0.0.1:18765");
    ASSERT_EQ(Start(480, 800), 1);
    EXPECT_EQ(g_nInitWidth, 480);
    EXPECT_EQ(g_nInitHeight, 800);
    EXPECT_EQ(g_pJavaVM, jvmtest::Vm());
    EXPECT_EQ(Narrow(GetServiceAddress(SVC_VECTOR_MAP)), "http://127.0.0.1:18765");
    // Draining takes the records out, so each later drain in this test shows only the messages
    // since the one before. SetUp has already drained what initClass left.
    std::vector<jvmtest::Record> rec = jvmtest::DrainRecords();
    EXPECT_EQ(UiMessages(rec), (std::vector<std::string>{"33/0/0", "33/1/0", "65289/6/0"}));
    // The start's 1100 goes out as an engine message and is handled when the looper hands it back.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Start 480 800"}));
    // Before this the call list holds only "Start 480 800"; handing the queue back adds the engine
    // message, which makes two entries. The second start below must leave that number as it is.
    Pump();
    EXPECT_EQ(Calls().back(), "Engine 1100 0 0");

    // A second start builds nothing and only says again that the engine runs, through the new object.
    jobject second = NewGlobal("com/zorqa/ZorqaMap/ZorqaMap");
    // The new size, 320 by 480, goes to no core call: the list stays at the two entries from the
    // first start. What does change is the object that receives callbacks, checked with
    // IsSameObject because two references to one object need not be equal as pointers.
    EXPECT_EQ(CallInt(second, "InitMapEngine", "(II)I", 320, 480), 1);
    EXPECT_EQ(UiMessages(jvmtest::DrainRecords()), (std::vector<std::string>{"33/1/0"}));
    EXPECT_EQ(Calls().size(), 2u);
    EXPECT_TRUE(E()->IsSameObject(g_jEngineObject, second));
    // The engine's callbacks from another thread reach the new object while the old one is gone.
    std::thread t([] { JNI_callBackProc(39, 1, 0); });
    // The thread has to end before the records are drained, otherwise its message might not be
    // there yet.
    t.join();
    EXPECT_EQ(UiMessages(jvmtest::DrainRecords()), (std::vector<std::string>{"39/1/0"}));
    // Makes the suite's own object the target of callbacks again before the second one's reference
    // is given up, as the rest of this test and the tests after it work through map.
    JNI_SetEngineObject(E(), map);
    E()->DeleteGlobalRef(second);

    // Shut down, then a start that fails: 0, and the exports stay inert; no origin: defaults.
    EXPECT_EQ(MapProc(6, 0, 0), 7);
    standin::Get().startResult = 0;
    jvmtest::SetSetting("GetServiceOrigin", nullptr);
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(Narrow(GetServiceAddress(SVC_VECTOR_MAP)), SERVICE_DEFAULT_ORIGIN);
    EXPECT_EQ(MsgMapProc(1, 8, 1000, 0), 0);
}

// The start-up thread body: on a thread of its own, attached to the VM for the start and detached
// after it, with the size of the last InitMapEngine and a cleared position record.
TEST_F(BridgeFrameTest, ThreadFunStartsTheEngineOnAnAttachedThread)
{
    void* noVm = nullptr;
    // The pointer is shared by the whole bridge, so it is saved before it is set to null for the
    // first thread. Each thread is joined at once, so the globals are not changed while ThreadFun
    // is using them.
    JavaVM* vm = g_pJavaVM;
    g_pJavaVM = nullptr;
    std::thread([&] { noVm = ThreadFun(nullptr); }).join();
    EXPECT_TRUE(Calls().empty());  // no VM to attach to: nothing runs
    g_pJavaVM = jvmtest::Vm();
    g_nInitWidth = 600;
    g_nInitHeight = 900;
    // Fills the record with a pattern that is not zero. Without it, words that were zero from the
    // beginning would pass the check below even if the thread body cleared nothing.
    memset(g_GPSInfo, 0x5a, sizeof(g_GPSInfo));
    bool detached = false;
    std::thread([&] {
        ThreadFun(nullptr);
        JNIEnv* env = nullptr;
        // Asked on the same thread, after ThreadFun has returned, because attachment belongs to a
        // thread: the test's own thread is attached and would give another answer. JNI_EDETACHED
        // shows that ThreadFun undid its own attachment.
        detached = jvmtest::Vm()->GetEnv((void**)&env, JNI_VERSION_1_6) == JNI_EDETACHED;
    }).join();
    // The saved pointer may itself be null if nothing had set it before this test; the harness's
    // VM is used then, so that the bridge is not left without one.
    g_pJavaVM = vm ? vm : jvmtest::Vm();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Start 600 900"}));
    EXPECT_EQ(standin::Get().startAttached, 1);
    EXPECT_TRUE(detached);
    for (uint32_t word : g_GPSInfo)
        EXPECT_EQ(word, 0u);
    // Its start's messages reached Java from that thread.
    EXPECT_EQ(UiMessages(jvmtest::DrainRecords()), (std::vector<std::string>{"33/0/0", "33/1/0", "65289/6/0"}));
    EXPECT_EQ(MapProc(6, 0, 0), 7);
}

// The first argument of MsgMapProc picks the way: 1 leads to the engine, 2 to the UI procedure,
// and 7 leads nowhere but is still answered 1. MsgMapProc gives its own 1 even for the UI message,
// where the core answered 7, while MapProc returns the core's 7 itself. Four calls therefore leave
// three records.
TEST_F(BridgeFrameTest, MessageExportsWhileRunning)
{
    ASSERT_EQ(Start(), 1);
    // Uses up the 1100 queued by the start, so that it cannot turn up among the calls checked
    // below; the clear then drops its record and that of the start.
    Pump();
    standin::Get().calls.clear();
    EXPECT_EQ(MsgMapProc(1, 8, 1000, 0), 1);
    EXPECT_EQ(MsgMapProc(2, 4102, 11, -12), 1);
    EXPECT_EQ(MsgMapProc(7, 1, 2, 3), 1);
    EXPECT_EQ(MapProc(4105, 0, 0), 7);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Engine 8 1000 0", "UI 4102 11 -12", "UI 4105 0 0"}));
}

TEST_F(BridgeFrameTest, InitClassKeepsTwentyMethodsOfTheBundleClass)
{
    EXPECT_NE(g_BundleObject, nullptr);
    // Kept to tell a replaced reference from an untouched one. The comparisons below are of the
    // handles themselves, not of the objects behind them.
    jobject first = g_BundleObject;
    jmethodID* ids[] = {&Bundle_BundleFunc, &Bundle_getIntFunc, &Bundle_putIntFunc, &Bundle_getDoubleFunc,
                        &Bundle_putDoubleFunc, &Bundle_getStringFunc, &Bundle_putStringFunc,
                        &Bundle_getStringArrayFunc, &Bundle_putStringArrayFunc, &Bundle_putByteArrayFunc,
                        &Bundle_getByteArrayFunc, &Bundle_getIntArrayFunc, &Bundle_putIntArrayFunc,
                        &Bundle_putFloatArrayFunc, &Bundle_putDoubleArrayFunc, &Bundle_clearFunc,
                        &Bundle_putLongFunc, &Bundle_getLongFunc, &Bundle_putBundleFunc, &Bundle_getBundleFunc};
    for (jmethodID* id : ids)
        EXPECT_NE(*id, nullptr);
    // A flag other than 0 does nothing; a second call replaces (and frees) the kept reference.
    EXPECT_EQ(InitClass(1), 0);
    EXPECT_EQ(g_BundleObject, first);
    EXPECT_EQ(InitClass(0), 1);
    EXPECT_NE(g_BundleObject, nullptr);
    EXPECT_NE(g_BundleObject, first);
    // Something that is not a Bundle of ours: no ids, and no Bundle can be made from it.
    JNIEnv* env = E();
    jclass c = Cls("com/zorqa/ZorqaMap/ZorqaMap");
    jmethodID init = env->GetMethodID(c, "initClass", "(Landroid/os/Bundle;I)I");
    // Called by hand because the fixture's InitClass makes a real Bundle on each call and cannot
    // pass null. The bridge answers 0 and gives up what it had kept, so BundleNew below has no
    // class to make a Bundle from.
    EXPECT_EQ(env->CallIntMethod(map, init, (jobject)nullptr, 0), 0);
    NoException();
    env->DeleteLocalRef(c);
    EXPECT_EQ(BundleNew(env), nullptr);
    // A proper Bundle after the failed call brings the kept class and its ids back, so a bad
    // initClass is not final.
    EXPECT_EQ(InitClass(0), 1);
}

TEST_F(BridgeFrameTest, ActionsDispatchAndResultCodesPassOnlyNumbers)
{
    ASSERT_EQ(Start(), 1);
    // The router answers with this value, and 0 would mean that there is no result. Any other
    // value lets GetNewBundle go on and hand out a Bundle; the last lines of the test set it back
    // to 0 to see null.
    standin::Get().view = 1;
    standin::Get().calls.clear();
    for (int act : TableActs()) {
        if (HasHandler(act))
            continue;
        jobject b = NewBundle();
        PutInt(b, "act", act);
        PutInt(b, "opt", 11010101);
        EXPECT_EQ(SendBundle(b), 0) << act;  // no handler built yet
        EXPECT_EQ(Size(b), 2) << act;
        E()->DeleteLocalRef(b);
    }
    for (int act : kOutside) {
        jobject b = NewBundle();
        PutInt(b, "act", act);
        EXPECT_EQ(SendBundle(b), 0) << act;
        E()->DeleteLocalRef(b);
    }
    EXPECT_TRUE(Calls().empty());

    // Codes that read b as an address never reach the router: a number from Java is no address.
    for (int type : {11010203, 11020203, 10010600, 16010400, 16010100, 11010206})
        EXPECT_EQ(GetNewBundle(type, 0, 0x41414141), nullptr) << type;
    // The call list is still empty, so the null answers above were given before the router was
    // asked, although the router would have answered 1.
    EXPECT_TRUE(Calls().empty());
    struct Case {
        int type;
        bool routed;
    };
    // The second field says whether the code is put to the router, which records "OnCommand" with
    // the type and both numbers. The arguments 2 and -3 are chosen to show that the order and the
    // sign come through.
    const Case cases[] = {{11010204, true}, {11010205, true}, {11020204, true}, {11020205, true},
                          {11020212, true}, {11020213, true}, {10010100, true}, {10010500, true},
                          {10020100, true}, {10020300, true}, {13010100, true}, {13010200, true},
                          {8012, false}, {65287, false}};
    for (const Case& c : cases) {
        standin::Get().calls.clear();
        jobject b = GetNewBundle(c.type, 2, -3);
        ASSERT_NE(b, nullptr) << c.type;
        EXPECT_EQ(Size(b), 0) << c.type;
        E()->DeleteLocalRef(b);
        // The five record types hand the view to their marshaller; 65287 is served without the
        // router, and 8012 only for a 0 or 1.
        std::vector<std::string> want;
        // The expected list is built in the order of the calls. 11010204 gives "OnCommand 11010204
        // 2 -3" and then "View 11010204 2 -3"; 11020213 gives only the first; 65287 gives only
        // "Direct 65287 2 -3"; 8012 with a 2 gives none.
        if (c.routed)
            want.push_back("OnCommand " + std::to_string(c.type) + " 2 -3");
        bool record = c.type == 11010204 || c.type == 11010205 || c.type == 11020204 || c.type == 11020205 ||
                      c.type == 11020212;
        if (record)
            want.push_back("View " + std::to_string(c.type) + " 2 -3");
        if (c.type == 65287)
            want.push_back("Direct 65287 2 -3");
        EXPECT_EQ(Calls(), want) << c.type;
    }
    jobject empty = GetNewBundle(8012, 2, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(Size(empty), 0);
    E()->DeleteLocalRef(empty);
    standin::Get().view = 0;  // no result of that kind: null
    EXPECT_EQ(GetNewBundle(11010204, 0, 10), nullptr);
}

TEST_F(BridgeFrameTest, PlaceSearchAndItsList)
{
    ASSERT_EQ(Start(), 1);
    standin::Get().calls.clear();
    jobject b = NewBundle();
    PutInt(b, "act", 11010203);
    PutInt(b, "opt", 11010101);
    PutString(b, "key", u"hotel");
    PutInt(b, "reccount", 10);
    EXPECT_EQ(SendBundle(b), 1);
    E()->DeleteLocalRef(b);
    // A uid longer than 31 bytes would, cut, name another place: refused before the core.
    b = NewBundle();
    PutInt(b, "act", 11010203);
    PutInt(b, "opt", 11010101);
    jbyteArray uid = E()->NewByteArray(40);
    std::vector<jbyte> bytes(40, 'u');
    E()->SetByteArrayRegion(uid, 0, 40, bytes.data());
    jstring uidKey = E()->NewStringUTF("uid");
    CallVoid(b, "putByteArray", "(Ljava/lang/String;[B)V", uidKey, uid);
    E()->DeleteLocalRef(uidKey);
    E()->DeleteLocalRef(uid);
    EXPECT_EQ(SendBundle(b), 0);
    E()->DeleteLocalRef(b);
    // Two Bundles were sent but one search is recorded, the one for "hotel". Its uid reads as
    // empty because the key was absent, while the 40-byte uid stopped the second search before the
    // core.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PoiSearch 11010203 11010101 hotel 10 uid="}));

    // The list: one array element a row, a refused row's elements null, an empty address null.
    standin::Get().view = 1;
    // Set apart from the number of rows on purpose: "count" below must be this 25, the size of the
    // whole result, and not the 3 rows handed out.
    standin::Get().poiTotal = 25;
    standin::PoiRow inn, refused, bare;
    inn.name = "inn";
    inn.addr = "road 1";
    inn.x = 12001;
    inn.y = -4000;
    refused.valid = 0;
    bare.name = "bare";
    standin::Get().poiRows = {inn, refused, bare};
    // The 11 is the kind of list. The same type asked with 7 at the end of the test gives a Bundle
    // with nothing in it, not null.
    jobject rows = GetNewBundle(11010204, 11, 0);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(GetStringArray(rows, "strkey1"), (std::vector<std::string>{"inn", "<null>", "bare"}));
    EXPECT_EQ(GetStringArray(rows, "strkey2"), (std::vector<std::string>{"road 1", "<null>", "<null>"}));
    // An int array has no null element, so the refused row shows as 0. A reader has to go by the
    // null name to tell it from a place at 0, 0; "bare" also has 0, 0 here but keeps its name.
    EXPECT_EQ(GetIntArray(rows, "x"), (std::vector<int>{12001, 0, 0}));
    EXPECT_EQ(GetIntArray(rows, "y"), (std::vector<int>{-4000, 0, 0}));
    EXPECT_EQ(GetInt(rows, "count"), 25);
    E()->DeleteLocalRef(rows);
    // Other kinds write no list here.
    rows = GetNewBundle(11010204, 7, 0);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(Size(rows), 0);
    E()->DeleteLocalRef(rows);
}

// Opt 1403 selects the keyword history. The acts used with it, 14030200 to search and 14030100 to
// add, are outside the dispatch table, so this branch has to be taken before the table is
// consulted.
TEST_F(BridgeFrameTest, KeywordHistoryBranch)
{
    ASSERT_EQ(Start(), 1);
    standin::Get().hisCount = 2;
    standin::Get().hisFound = {"coffee", "coffee house"};
    jobject b = NewBundle();
    PutInt(b, "opt", 1403);
    PutInt(b, "act", 14030200);
    PutString(b, "key", u"cof");
    PutInt(b, "other", 5);
    // The result is the number of keywords found. The second search shows that it is not hisCount,
    // which stays at 2 while the answer drops to 0.
    EXPECT_EQ(SendBundle(b), 2);
    // act, opt, key and "other" are gone: the search clears the Bundle before it puts "hotkey", so
    // one key is left of the four that were sent.
    EXPECT_EQ(Size(b), 1);
    EXPECT_EQ(GetStringArray(b, "hotkey"), (std::vector<std::string>{"coffee", "coffee house"}));
    // The search empties the Bundle: opt and act are given again for each call.
    standin::Get().hisFound.clear();
    PutInt(b, "opt", 1403);
    PutInt(b, "act", 14030200);
    EXPECT_EQ(SendBundle(b), 0);
    // Nothing found still writes the array, with no elements. An absent key would have read as a
    // single "<null>".
    EXPECT_EQ(GetStringArray(b, "hotkey"), std::vector<std::string>{});
    PutInt(b, "opt", 1403);
    PutInt(b, "act", 14030100);
    PutString(b, "key", u"tea");
    EXPECT_EQ(SendBundle(b), 1);
    EXPECT_EQ(Calls().back(), "HisKeyAdd 3");
    // Another act with opt 1403 reads the key, then goes through the table (the map act answers
    // 1 for an opt it does not know).
    PutInt(b, "act", 1001);
    EXPECT_EQ(SendBundle(b), 1);
    E()->DeleteLocalRef(b);
}

TEST_F(BridgeFrameTest, PlaceFromJavaIsScaledClampedAndCutAtAWholeCharacter)
{
    // The name is turned into GBK bytes, which needs the code page tables. Without them the byte
    // counts below would say nothing about where the text is cut.
    ASSERT_TRUE(codePages->Loaded());
    ASSERT_EQ(Start(), 1);
    // Takes out the start's own messages, so that the list checked after the loop holds just the
    // one message posted for each place.
    jvmtest::DrainRecords();
    struct Case {
        int x, y;
        std::u16string name;
        std::string call;
        size_t bytes;
    };
    std::u16string fifty(50, u'\u5317');  // 100 GBK bytes: only 49 characters fit in 99
    std::u16string mixed = u"a" + fifty;   // 101 bytes: 1 + 49 characters = 99
    // Coordinates are multiplied by 100. 12345 becomes 1234500, while 30000000 would become
    // 3000000000, more than an int holds, and is held at 2147483647; the negative one stops at
    // -2147483648. For the names, 49 two-byte characters make 98 bytes, and a 50th would need 100.
    const Case cases[] = {
        {12345, -678, u"Gate", "SetPoiInfor 1234500 -67800", 4},
        {30000000, -30000000, fifty, "SetPoiInfor 2147483647 -2147483648", 98},
        {0, 0, mixed, "SetPoiInfor 0 0", 99},
    };
    for (const Case& c : cases) {
        jobject b = NewBundle();
        PutInt(b, "act", 17);
        PutInt(b, "x", c.x);
        PutInt(b, "y", c.y);
        PutString(b, "name", c.name);
        EXPECT_EQ(SendBundle(b), 0);
        E()->DeleteLocalRef(b);
        EXPECT_EQ(Calls().back(), c.call);
        EXPECT_EQ(standin::Get().poiName.size(), c.bytes);
    }
    // Checks the last case from its start: the one-byte "a", then both bytes of the first Chinese
    // character. With the size of 99 this means 1 + 49 * 2 bytes and no half character at the end.
    EXPECT_EQ(standin::Get().poiName.substr(0, 3), std::string("a\xB1\xB1"));
    EXPECT_EQ(UiMessages(jvmtest::DrainRecords()),
              (std::vector<std::string>{"2000/33/0", "2000/33/0", "2000/33/0"}));

    // A getter that throws is cleared and reads as an absent key.
    jobject hostile = NewBundle();
    PutInt(hostile, "act", 17);
    PutThrowing(hostile, "x");
    PutThrowing(hostile, "name");
    PutInt(hostile, "y", 2);
    // The two throwing keys read as 0 and as an empty name, while "y" is still taken: 2 * 100
    // gives 200. One bad value does not stop the rest of the place from being set.
    EXPECT_EQ(SendBundle(hostile), 0);
    EXPECT_EQ(Calls().back(), "SetPoiInfor 0 200");
    EXPECT_EQ(standin::Get().poiName, "");
    // Now the act itself cannot be read. It counts as absent, and the Bundle is answered 0 with no
    // exception left for the caller.
    PutThrowing(hostile, "act");
    EXPECT_EQ(SendBundle(hostile), 0);
    E()->DeleteLocalRef(hostile);
}

TEST_F(BridgeFrameTest, PositionFixesPostOnlyWhatChanged)
{
    struct Fix {
        double x, y;
        float speed, direction, radius;
        int source;
        int posts;
    };
    // 116.404 and 39.915 have no exact float: a widened comparison would call every repeat new.
    const Fix fixes[] = {
        {116.404, 39.915, 3.5f, 90.0f, 20.0f, 3, 1},
        {116.404, 39.915, 3.5f, 90.0f, 20.0f, 3, 0},   // the same fix again
        {116.404, 39.915, 3.5f, 90.0f, 55.0f, 1, 0},   // only radius and source
        {116.404, 39.915, 4.0f, 90.0f, 55.0f, 1, 1},   // a new speed
        {116.404, 39.915, 4.0f, 91.0f, 55.0f, 1, 1},   // a new direction
        {116.405, 39.915, 4.0f, 91.0f, 55.0f, 1, 1},   // a new x
    };
    for (const Fix& f : fixes) {
        // The casts spell out what a variadic call does to a float in any case: JNI expects a
        // double there for an F parameter. No start has run yet at this point, so fixes are stored
        // and posted without a running engine.
        StaticVoid("UpdataGPS", "(DDFFFI)V", f.x, f.y, (jdouble)f.speed, (jdouble)f.direction,
                   (jdouble)f.radius, f.source);
        int posts = 0;
        // Adds 1 for each "9/0/0" among the messages since the previous fix; other messages count
        // as 0.
        for (const std::string& m : UiMessages(jvmtest::DrainRecords()))
            posts += m == "9/0/0";
        EXPECT_EQ(posts, f.posts) << f.x << " " << f.speed << " " << f.radius;
        // The record is an array of 32-bit words, so a float is read by copying its bytes. Word 5
        // is the radius and word 7 the source. Both are checked after each fix, also when nothing
        // was posted: the third fix posts no message but must leave 55 and 1 behind.
        float stored;
        memcpy(&stored, &g_GPSInfo[5], 4);
        EXPECT_EQ(stored, f.radius);
        EXPECT_EQ((int)g_GPSInfo[7], f.source);
    }
    float x;
    memcpy(&x, &g_GPSInfo[0], 4);
    EXPECT_EQ(x, (float)116.405);

    // Status: radius 100 m at 4 m per pixel is 25 pixels; null without a fix or before a start.
    EXPECT_EQ(StaticObject("GetGPSStatus", "()Landroid/os/Bundle;"), nullptr);
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(StaticObject("GetGPSStatus", "()Landroid/os/Bundle;"), nullptr);
    standin::State& s = standin::Get();
    s.gpsValid = 1;
    // The fractions are there to show how the numbers become ints: they are cut towards zero.
    // 12958175.9 gives 12958175, which rules out rounding, and -4825923.2 gives -4825923, which
    // rules out rounding down; the speed 12.9 gives 12.
    s.gps.x = 12958175.9;
    s.gps.y = -4825923.2;
    s.gps.speed = 12.9f;
    s.gps.radius = 100.0f;
    s.gps.kind = 4;
    s.gps.xscr = 240;
    s.gps.yscr = 400;
    s.gps.metresPerPixel = 4.0;
    const struct {
        const char* key;
        int value;
    } want[] = {{"xscr", 240}, {"yscr", 400}, {"x", 12958175}, {"y", -4825923}, {"velocity", 12},
                {"radius", 100}, {"sradius", 25}, {"loctype", 1}};
    jobject b = StaticObject("GetGPSStatus", "()Landroid/os/Bundle;");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Size(b), 8);
    for (const auto& w : want)
        EXPECT_EQ(GetInt(b, w.key), w.value) << w.key;
    E()->DeleteLocalRef(b);
    // The same radius at another scale: 100 / 2.5 is 40 pixels. The kind goes from 4 to 1 together
    // with it, which turns "loctype" from 1 to 0.
    s.gps.metresPerPixel = 2.5;
    s.gps.kind = 1;
    b = StaticObject("GetGPSStatus", "()Landroid/os/Bundle;");
    EXPECT_EQ(GetInt(b, "sradius"), 40);
    EXPECT_EQ(GetInt(b, "loctype"), 0);
    E()->DeleteLocalRef(b);
}

TEST_F(BridgeFrameTest, DeviceProxyCellAndPopupExports)
{
    JNIEnv* env = E();
    jstring host = env->NewStringUTF("proxy.example");
    StaticVoid("SetProxyInfo", "(Ljava/lang/String;I)V", host, 80);
    EXPECT_EQ(Narrow(g_strProxyName), "proxy.example:80");
    // A missing host clears the stored proxy as a whole; the port given with it is not kept.
    StaticVoid("SetProxyInfo", "(Ljava/lang/String;I)V", (jstring)nullptr, 80);
    EXPECT_TRUE(g_strProxyName.IsEmpty());

    jstring t = env->NewStringUTF("cell");
    StaticVoid("SetCellInfo", "(IIIILjava/lang/String;)V", 1, 2, 3, 4, t);
    EXPECT_EQ(g_CellInfo.nValue[3], 4);
    EXPECT_EQ(Narrow(g_CellInfo.strText[0]), "cell");
    // SetCellInfo wrote its text to slot 0; the four texts here go to slots 1 to 4 in the order
    // given. The null one becomes an empty text in its own slot and does not move the others up.
    StaticVoid("SetCellData", "(IIIILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
               5, 6, 7, 8, t, (jstring)nullptr, host, host);
    EXPECT_EQ(Narrow(g_CellInfo.strText[1]), "cell");
    EXPECT_TRUE(g_CellInfo.strText[2].IsEmpty());
    EXPECT_EQ(Narrow(g_CellInfo.strText[3]), "proxy.example");
    EXPECT_EQ(Narrow(g_CellInfo.strText[4]), "proxy.example");

    // The object for the sharing popups: the last one is kept, the one before released.
    StaticVoid("renderFlsScreenPos", "(Ljava/lang/Object;)V", host);
    StaticVoid("renderFlsScreenPos", "(Ljava/lang/Object;)V", t);
    // Compared through the JVM because the bridge may hold a reference of its own, which need not
    // equal the local one as a pointer.
    EXPECT_TRUE(env->IsSameObject(g_jFlsObj, t));
    StaticVoid("renderFlsScreenPos", "(Ljava/lang/Object;)V", (jobject)nullptr);
    EXPECT_EQ(g_jFlsObj, nullptr);

    // Device and GL facts go into the device information once the engine is built.
    CVMainGlobalMan* global = GetGlobalMan();
    ASSERT_NE(global, nullptr);
    CSysInfo info;
    // A local object is lent to the global manager. It has to be taken out again before the test
    // ends, or the manager would point to a dead object.
    global->m_pSysInfo = &info;
    jobject phone = NewBundle();
    PutString(phone, "mb", u"Phone Z");
    PutString(phone, "os", u"4.1");
    PutString(phone, "im", u"86001");
    PutInt(phone, "xdpi", 233);
    PutInt(phone, "ydpi", 234);
    PutInt(phone, "xscreen", 480);
    PutInt(phone, "yscreen", 854);
    StaticVoid("sendPhoneInfo", "(Landroid/os/Bundle;)V", phone);
    // The engine is not running, so the Bundle must change nothing. A new CSysInfo may hold some
    // phone type of its own, so the check asks only that it is not the one just sent.
    EXPECT_TRUE(info.m_versionInfo.strPhoneType.IsEmpty() || Narrow(info.m_versionInfo.strPhoneType) != "Phone Z");
    ASSERT_EQ(Start(), 1);
    // The very same Bundle is sent again after the start and is taken this time, so the start
    // alone makes the difference.
    StaticVoid("sendPhoneInfo", "(Landroid/os/Bundle;)V", phone);
    EXPECT_EQ(Narrow(info.m_versionInfo.strPhoneType), "Phone Z");
    EXPECT_EQ(Narrow(info.m_versionInfo.strOS), "4.1");
    EXPECT_EQ(Narrow(info.m_strIMEI), "86001");
    EXPECT_TRUE(info.m_strIMEIRand.IsEmpty());
    EXPECT_EQ(info.m_versionInfo.nXDpi, 233);
    EXPECT_EQ(info.m_versionInfo.nScreenHeight, 854);
    PutString(phone, "glversion", u"OpenGL ES-CM 1.1");
    StaticVoid("setGLInfo", "(Landroid/os/Bundle;)V", phone);
    EXPECT_EQ(Narrow(info.m_strGLVersion), "OpenGL ES-CM 1.1");
    // The Bundle has "glversion" but no key for the renderer, so that text stays empty.
    EXPECT_TRUE(info.m_strGLRenderer.IsEmpty());
    env->DeleteLocalRef(phone);
    global->m_pSysInfo = nullptr;

    // Popups need the application manager.
    EXPECT_EQ(StaticInt("IsPressedOnPopup", "(II)I", 3, 4), 0);
    EXPECT_EQ(StaticObject("GetPressedFlsPopupName", "()Ljava/lang/String;"), nullptr);
    global->m_pAppMan = reinterpret_cast<CAppMan*>(&info);  // only tested for presence
    standin::Get().popupHit = 1;
    EXPECT_EQ(StaticInt("IsPressedOnPopup", "(II)I", 3, 4), 1);
    EXPECT_EQ(Calls().back(), "IsPressedOnPopup 3 4");
    standin::Get().haveFlsName = 1;
    jstring name = (jstring)StaticObject("GetPressedFlsPopupName", "()Ljava/lang/String;");
    // A name that exists but is empty comes back as a string of length 0. Null, as seen above, is
    // kept for the case where no popup name is there.
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(env->GetStringLength(name), 0);
    env->DeleteLocalRef(name);
    global->m_pAppMan = nullptr;
    env->DeleteLocalRef(t);
    env->DeleteLocalRef(host);
}

TEST_F(BridgeFrameTest, MarkedPlaceUidFromAnyThread)
{
    jvmtest::SetSetting("GetBackMarkUid", "uid-7");
    EXPECT_EQ(Narrow(JNI_GetBackMarkUid()), "uid-7");
    bool detached = false;
    std::string got;
    // This thread has never been attached, so the bridge has to attach it for the call to Java and
    // detach it afterwards. The attachment is looked up inside the lambda because it belongs to
    // the calling thread.
    std::thread t([&] {
        got = Narrow(JNI_GetBackMarkUid());
        detached = !jvmtest::IsAttached();
    });
    t.join();
    EXPECT_EQ(got, "uid-7");
    EXPECT_TRUE(detached);
    jvmtest::SetSetting("GetBackMarkUid", nullptr);
    EXPECT_TRUE(JNI_GetBackMarkUid().IsEmpty());
    // Even with this setting the caller gets an empty text. Had an exception been left behind, the
    // fixture's check after the test would report it.
    jvmtest::SetSetting("GetBackMarkUid.throw", "no");
    EXPECT_TRUE(JNI_GetBackMarkUid().IsEmpty());
}

// A known surface: a new pbuffer's pixels are undefined.
void ClearBlue()
{
    // Blue has no red part, so the red channel alone later tells whether the wrapper's clear has
    // run over it.
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Runs the same renderer calls on two threads in turn, one before the start and one after it, each
// with a context and pbuffer of its own. The results are copied out and compared once the threads
// have ended.
TEST_F(BridgeFrameTest, RendererExportsOnTheGlThread)
{
    // The GL thread owns a real pbuffer; frames draw only while the engine runs.
    jobject renderer = NewGlobal("com/zorqa/ZorqaMap/ui/MapRenderer");
    CVMainGlobalMan* global = GetGlobalMan();
    ASSERT_NE(global, nullptr);
    static CVZGL gl;
    // The render callback captures nothing, so the counter it raises is static. A static keeps its
    // value between runs of the test, hence the reset just below.
    static int frames;
    frames = 0;
    gl.VZGLSetRender([] { ++frames; });
    global->m_pZGL = &gl;
    std::vector<std::string> before, after;
    std::thread glThread([&] {
        JNIEnv* env = nullptr;
        // Attached first, as the calls below take the JNIEnv of the thread they run on. At the end
        // the context is closed before the thread is detached.
        jvmtest::Vm()->AttachCurrentThread((void**)&env, nullptr);
        glbench::GLBench bench;
        ASSERT_TRUE(bench.Open(64, 32));
        ClearBlue();
        CallVoid(renderer, "nativeInit", "()V");
        CallVoid(renderer, "nativeResize", "(IIIII)V", 64, 32, 100, 5000, 400);
        CallVoid(renderer, "nativeRender", "()V");
        before = Calls();
        // The viewport follows the new size even while the engine is stopped, yet the core is told
        // nothing: the call list copied just above must turn out empty.
        EXPECT_EQ(CVZGL::GetViewState().m_viewport[2], 64);
        EXPECT_EQ(frames, 0);
        glbench::Image untouched = bench.Read();
        EXPECT_EQ(untouched.Pixel(5, 5)[2], 255);  // nothing drew over the test's blue
        EXPECT_EQ(untouched.Pixel(5, 5)[0], 0);
        bench.Close();
        jvmtest::Vm()->DetachCurrentThread();
    });
    // The first thread must be done before the engine starts. Otherwise its render could fall into
    // the running phase and be counted.
    glThread.join();
    ASSERT_EQ(Start(), 1);
    standin::Get().calls.clear();
    glThread = std::thread([&] {
        JNIEnv* env = nullptr;
        jvmtest::Vm()->AttachCurrentThread((void**)&env, nullptr);
        glbench::GLBench bench;
        ASSERT_TRUE(bench.Open(64, 32));
        ClearBlue();
        CallVoid(renderer, "nativeInit", "()V");
        CallVoid(renderer, "nativeResize", "(IIIII)V", 64, 32, 100, 5000, 400);
        CallVoid(renderer, "nativeRender", "()V");
        CallVoid(renderer, "nativeDone", "()V");
        glbench::Image cleared = bench.Read();
        // Red was 0 after ClearBlue, so a value over 200 means that the wrapper cleared the
        // surface this time.
        EXPECT_GT(cleared.Pixel(5, 5)[0], 200);  // the wrapper's clear colour
        after = Calls();
        bench.Close();
        jvmtest::Vm()->DetachCurrentThread();
    });
    glThread.join();
    EXPECT_TRUE(before.empty());
    // Of the four renderer calls only the resize reaches the core, with its width and height; its
    // other three numbers do not show in the record. The single frame counted below belongs to
    // this thread, since the first one drew none.
    EXPECT_EQ(after, (std::vector<std::string>{"ScreenChange 64 32"}));
    EXPECT_EQ(frames, 1);
    global->m_pZGL = nullptr;
    E()->DeleteGlobalRef(renderer);
}

tagBridgeCity City(int id, const char* name, int size, int kind, std::vector<tagBridgeCity> children = {})
{
    tagBridgeCity c;
    c.id = id;
    c.name = CVString(name);
    c.size = size;
    c.kind = kind;
    c.children = std::move(children);
    return c;
}

// A Bundle with act and opt, both put even when opt is 0. It therefore starts with a size of 2,
// and a size of 2 after sending means that the action wrote nothing. The caller frees the local
// reference.
jobject OfflineAct(int act, int opt = 0)
{
    jobject b = NewBundle();
    PutInt(b, "act", act);
    PutInt(b, "opt", opt);
    return b;
}

TEST_F(BridgeFrameTest, OfflineQueriesAnswerIntoTheBundle)
{
    ASSERT_EQ(Start(), 1);
    standin::State& s = standin::Get();

    // The map's city: written only for a city record (class 2), not for a province.
    s.haveMapCity = 1;
    s.mapCity = City(131, "yunhu", 4096, 0);
    jobject b = OfflineAct(16010100);
    // The answer is 1 although the record is a province and nothing is written; a caller has to
    // look for the keys and not at the result.
    EXPECT_EQ(SendBundle(b), 1);
    EXPECT_EQ(Size(b), 2);
    E()->DeleteLocalRef(b);
    s.mapCity.kind = 2;
    s.mapCity.name = CVString();
    b = OfflineAct(16010100);
    EXPECT_EQ(SendBundle(b), 1);
    EXPECT_EQ(GetString(b, "name"), "");  // empty, not absent
    EXPECT_EQ(GetInt(b, "id"), 131);
    EXPECT_EQ(GetInt(b, "size"), 4096);
    E()->DeleteLocalRef(b);

    // No hot cities: nothing written; two: three parallel arrays.
    b = OfflineAct(16010200);
    EXPECT_EQ(SendBundle(b), 1);
    EXPECT_EQ(Size(b), 2);
    E()->DeleteLocalRef(b);
    // The size of -1 is there to show that the value is passed on as it is, with no lower limit
    // applied.
    s.hotCities = {City(131, "yunhu", 10, 2), City(300, "beijing", -1, 2)};
    b = OfflineAct(16010200);
    EXPECT_EQ(SendBundle(b), 1);
    EXPECT_EQ(GetStringArray(b, "name"), (std::vector<std::string>{"yunhu", "beijing"}));
    EXPECT_EQ(GetIntArray(b, "id"), (std::vector<int>{131, 300}));
    EXPECT_EQ(GetIntArray(b, "size"), (std::vector<int>{10, -1}));
    E()->DeleteLocalRef(b);

    // Directory search: a city before two provinces; the nested Bundles count provinces only.
    s.foundCities = {City(300, "beijing", 7, 2),
                     City(100, "yunjiang", 30, 0,
                          {City(131, "yunhu", 1, 2), City(132, "jiangkou", 2, 2), City(136, "hekou", 3, 2)}),
                     City(200, "pingyuan", 40, 0, {City(201, "pingcheng", 4, 2)})};
    b = OfflineAct(16010300);
    PutString(b, "city", u"y");
    EXPECT_EQ(SendBundle(b), 1);
    // The type is 0 for a city and 1 for a province. Nested Bundles are numbered by province, not
    // by row: "bundle0" belongs to row 1, yunjiang, and "bundle1" to row 2, pingyuan. To find the
    // Bundle of a row, count the provinces before it.
    EXPECT_EQ(GetIntArray(b, "type"), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(GetStringArray(b, "name"), (std::vector<std::string>{"beijing", "yunjiang", "pingyuan"}));
    EXPECT_EQ(GetIntArray(b, "id"), (std::vector<int>{300, 100, 200}));
    EXPECT_EQ(GetIntArray(b, "size"), (std::vector<int>{7, 30, 40}));
    jobject first = GetBundle(b, "bundle0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetStringArray(first, "name"), (std::vector<std::string>{"yunhu", "jiangkou", "hekou"}));
    EXPECT_EQ(GetIntArray(first, "id"), (std::vector<int>{131, 132, 136}));
    jobject second = GetBundle(b, "bundle1");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetIntArray(second, "size"), (std::vector<int>{4}));
    // The third row does not get a "bundle2": there are two provinces, and the city in row 0 used
    // up no number.
    EXPECT_EQ(GetBundle(b, "bundle2"), nullptr);
    E()->DeleteLocalRef(first);
    E()->DeleteLocalRef(second);
    E()->DeleteLocalRef(b);
    // Without "city" the search still runs (empty text) and nothing breaks.
    s.foundCities.clear();
    b = OfflineAct(16010300);
    EXPECT_EQ(SendBundle(b), 1);
    EXPECT_EQ(Size(b), 2);
    E()->DeleteLocalRef(b);

    // Downloaded cities: "count" always, the arrays only with at least one city.
    b = OfflineAct(16010400);
    EXPECT_EQ(SendBundle(b), 1);
    EXPECT_EQ(GetInt(b, "count"), 0);
    // act, opt and "count" are present, but none of the arrays.
    EXPECT_EQ(Size(b), 3);
    E()->DeleteLocalRef(b);
    // The name is left unset, so it must arrive as an empty string in its array. The local and
    // server values differ (500 and 600, 3 and 4), so a mix-up of those keys would show.
    tagBridgeUserCity u;
    u.id = 131;
    u.pinyin = CVString("yunhu");
    u.cityLevel = 2;
    u.x = 11;
    u.y = 12;
    u.size = 500;
    u.ratio = 40;
    u.update = 1;
    u.download = 2;
    u.version = 3;
    u.serverSize = 600;
    u.serverVersion = 4;
    s.userCities = {u};
    b = OfflineAct(16010400);
    EXPECT_EQ(SendBundle(b), 1);
    EXPECT_EQ(GetInt(b, "count"), 1);
    EXPECT_EQ(GetStringArray(b, "name"), (std::vector<std::string>{""}));
    EXPECT_EQ(GetStringArray(b, "pinyin"), (std::vector<std::string>{"yunhu"}));
    const std::pair<const char*, int> ints[] = {{"id", 131}, {"citylevel", 2}, {"cityptx", 11},
                                                {"citypty", 12}, {"size", 500}, {"ratio", 40},
                                                {"update", 1}, {"download", 2}, {"serversize", 600},
                                                {"ver", 3}, {"serverver", 4}};
    for (const auto& k : ints)
        EXPECT_EQ(GetIntArray(b, k.first), (std::vector<int>{k.second})) << k.first;
    E()->DeleteLocalRef(b);
}

TEST_F(BridgeFrameTest, OfflineCommandsGoToTheRouterWithTheCity)
{
    ASSERT_EQ(Start(), 1);
    standin::Get().calls.clear();
    const int forwarded[] = {16010600, 16010800, 16010900, 16011000, 16011100,
                             16011400, 16011500, 16011600, 16011700};
    std::vector<std::string> expected;
    for (int act : forwarded) {
        // For these acts opt is the city's id. It goes on as the first number of the router call,
        // followed by 0, so 131 gives "131 0".
        jobject b = OfflineAct(act, 131);
        EXPECT_EQ(SendBundle(b), 1) << act;
        EXPECT_EQ(Size(b), 2) << act;
        E()->DeleteLocalRef(b);
        expected.push_back("OnCommand " + std::to_string(act) + " 131 0");
    }
    EXPECT_EQ(Calls(), expected);
}

// One act with its opt and the keys a case puts in.

TEST_F(BridgeFrameTest, ServiceActionsPassTheirValuesAndResults)
{
    ASSERT_EQ(Start(), 1);
    RunActionCases({
        {220101, 22010101, {}, {{"zquss", u"abc"}}, 5, {"SetZquss 3"}},
        {220101, 22010101, {}, {}, 0, {}},  // absent cookie: nothing stored
        {220101, 22010103, {}, {}, 0, {}},
        {22020101, 0, {{"synctype", 2}}, {}, 5, {"SyncCloudData 2"}},
        {22020102, 0, {}, {}, 5, {"CancelSyncData"}},
        {22020103, 0, {}, {}, 1, {}},
        {220102, 0, {}, {}, 0, {}},
        {23, 2301, {{"con", 0}}, {}, 1, {"SetNetSwitch 1"}},
        {23, 2301, {{"con", 1}}, {}, 1, {"SetNetSwitch 0"}},
        {23, 2301, {{"con", 2}}, {}, 1, {}},
        {23, 2302, {}, {}, 1, {"SetNetSwitch 0"}},
        {23, 2303, {}, {}, 1, {"SetNetSwitch 1"}},
        {23, 2399, {}, {}, 1, {}},
        {20010101, 20010201, {}, {{"identity", u"id-1"}}, 1, {"VoiceSetIdentity 4"}},
        {20010101, 20010201, {}, {}, 0, {}},
        {20010101, 20010202, {}, {{"global_key", u"k"}}, 1, {"VoiceSetGlobalKey 1"}},
        {20010101, 20010202, {}, {}, 0, {}},
        {11020210, 11020104, {}, {}, 5, {"RouteAlertStart"}},
        {11020210, 11020105, {}, {}, 1, {"RouteAlertPause"}},
        {11020210, 11020106, {}, {}, 1, {"RouteAlertStop"}},
        {11020210, 11020107, {{"exit", 1}, {"cam", 0}, {"poi", 1}}, {}, 1, {"RouteAlertNodeTypes 1 0 1"}},
        {11020210, 11020108, {}, {}, 0, {}},
        {21010101, 0, {}, {}, 5, {"IsHasItsCarRoute"}},
    });

    // The stored cookie comes back, "" when there is none.
    jobject b = OfflineAct(220101, 22010102);
    EXPECT_EQ(SendBundle(b), 1);
    EXPECT_EQ(GetString(b, "zquss"), "abc");
    E()->DeleteLocalRef(b);
    standin::Get().zquss.clear();
    b = OfflineAct(220101, 22010102);
    EXPECT_EQ(SendBundle(b), 1);
    EXPECT_EQ(GetString(b, "zquss"), "");
    E()->DeleteLocalRef(b);
}

// The length Java states and the array it hands over are separate values and need not agree. What
// is sent is the smaller of the two, and nothing for a negative length or an absent array; the
// search is made in each of these cases.
TEST_F(BridgeFrameTest, VoiceChunksAreCutToTheirArray)
{
    ASSERT_EQ(Start(), 1);
    struct Case {
        int length;
        std::string content;
        bool withContent;
        std::string sent;
    };
    // A stated 1000 with 10 bytes must send 10, as reading on would go past the array. A stated 2
    // with "abc" sends "ab", and -4 counts as 0.
    const Case cases[] = {{0, "abc", true, ""},           {2, "abc", true, "ab"},
                          {1000, "0123456789", true, "0123456789"}, {-4, "abc", true, ""},
                          {5, "", false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        standin::Get().calls.clear();
        jobject b = OfflineAct(20010101, 0);
        PutInt(b, "idx", -1);
        PutInt(b, "content_length", c.length);
        if (c.withContent)
            PutBytes(b, "content", c.content);
        EXPECT_EQ(SendBundle(b), 1);
        E()->DeleteLocalRef(b);
        // An empty chunk is still recorded, as "VoiceSearch 0 -1". The index of -1 comes through
        // unchanged.
        EXPECT_EQ(Calls(), (std::vector<std::string>{"VoiceSearch " + std::to_string(c.sent.size()) + " -1"}));
        EXPECT_EQ(std::string(standin::Get().voiceBytes.begin(), standin::Get().voiceBytes.end()), c.sent);
    }
}

TEST_F(BridgeFrameTest, TrafficEventByUid)
{
    ASSERT_EQ(Start(), 1);
    standin::State& s = standin::Get();
    // Unknown: only "valid", with the command's result.
    s.eventValid = 1;
    jobject b = OfflineAct(21010100, 0);
    PutBytes(b, "uid", "16_abc");
    EXPECT_EQ(SendBundle(b), 0);
    EXPECT_EQ(Size(b), 4);  // act, opt, uid and "valid"
    EXPECT_EQ(GetInt(b, "valid"), 1);
    E()->DeleteLocalRef(b);

    s.eventFound = 1;
    s.event.title = CVString("jam");
    s.event.detail = CVString("two lanes");
    s.event.start = 1367452800;
    s.event.end = 1367460000;
    b = OfflineAct(21010100, 0);
    // The length is given because the text has a zero byte inside: 6 characters, the zero and 4
    // more make 11 bytes. The core is asked for "16_abc" alone, so the uid ends at the first zero.
    PutBytes(b, "uid", std::string("16_abc\0junk", 11));
    EXPECT_EQ(SendBundle(b), 1);
    EXPECT_EQ(GetString(b, "title"), "jam");
    EXPECT_EQ(GetString(b, "detail"), "two lanes");
    EXPECT_EQ(GetInt(b, "starttime"), 1367452800);
    EXPECT_EQ(GetInt(b, "endtime"), 1367460000);
    E()->DeleteLocalRef(b);
    EXPECT_EQ(Calls().back(), "TrafficEvent 16_abc");

    // A uid that would have to be cut names another event: nothing is asked.
    s.calls.clear();
    b = OfflineAct(21010100, 0);
    // 32 bytes is one too many and 31, tried next, is the longest uid accepted. The list at the
    // end holds only the call for the 31.
    PutBytes(b, "uid", std::string(32, 'u'));
    EXPECT_EQ(SendBundle(b), 0);
    EXPECT_EQ(Size(b), 3);  // no "valid"
    E()->DeleteLocalRef(b);
    b = OfflineAct(21010100, 0);
    PutBytes(b, "uid", std::string(31, 'u'));
    EXPECT_EQ(SendBundle(b), 1);
    E()->DeleteLocalRef(b);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"TrafficEvent " + std::string(31, 'u')}));
}

// The view is left at 0, with which a code such as 11010204 answers null. The codes here must give
// their Bundle all the same, as their values come from the settings, the city's state, the alert
// counts and the voice texts.
TEST_F(BridgeFrameTest, SettingsStatusAndVoiceResultsWithoutAView)
{
    ASSERT_EQ(Start(), 1);
    CVMainGlobalMan* global = GetGlobalMan();
    ASSERT_NE(global, nullptr);
    CSysConfigMan settings;
    settings.SetHotKeyOpen(1);
    settings.SetCurHotKeyInfo(1, 3, 4);
    settings.SetRTTrafficOpen(1);
    settings.SetFavorOpen(1);
    settings.SetFLSOpen(0);
    settings.SetClrSateCacheTime(1367452800u);
    // The settings object is local to this test and only lent to the global manager, so the
    // pointer is set back to null at the end.
    global->m_pSysConfigMan = &settings;
    standin::State& s = standin::Get();
    s.cityIts = 1;
    s.alertExits = 2;
    s.alertCameras = 5;
    s.alertPois = 7;
    // The second text is empty on purpose: it must stay an empty string in the array, unlike the
    // empty address in the place list, which becomes null.
    s.voiceTexts = {"tian an men", ""};

    struct Case {
        int type;
        std::vector<std::pair<const char*, int>> ints;
    };
    const Case cases[] = {
        {65288, {{"hotkeyopen", 1}, {"hotkeypos", 3}, {"hotkeyclspos", 4}, {"itsopen", 1}, {"flsopen", 0},
                 {"favoropen", 1}, {"sateopen", 0}}},
        {65291, {{"itsopen", 1}, {"sateopen", 0}}},
        {8194, {{"delsatetime", 1367452800}, {"deltimespan", 31536000}}},
        {11020211, {{"exit", 2}, {"cam", 5}, {"poi", 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The two 9s are arbitrary, as the values expected for these codes do not depend on them.
        jobject b = GetNewBundle(c.type, 9, 9);
        ASSERT_NE(b, nullptr);
        // The size has to match exactly, so a key written in addition to the listed ones fails the
        // case too.
        EXPECT_EQ(Size(b), (int)c.ints.size());
        for (const auto& k : c.ints)
            EXPECT_EQ(GetInt(b, k.first), k.second) << k.first;
        E()->DeleteLocalRef(b);
    }
    jobject b = GetNewBundle(20010102, 0, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetStringArray(b, "result"), (std::vector<std::string>{"tian an men", ""}));
    E()->DeleteLocalRef(b);
    s.voiceTexts.clear();
    b = GetNewBundle(20010102, 0, 0);
    EXPECT_TRUE(GetStringArray(b, "result").empty());  // an empty array, not an absent one
    E()->DeleteLocalRef(b);
    global->m_pSysConfigMan = nullptr;
}

TEST_F(BridgeFrameTest, WgsPointIsNarrowedToFloatsBeforeTheConversion)
{
    ASSERT_EQ(Start(), 1);
    jobject b = NewBundle();
    jstring kx = E()->NewStringUTF("dx"), ky = E()->NewStringUTF("dy");
    CallVoid(b, "putDouble", "(Ljava/lang/String;D)V", kx, 116.404);
    CallVoid(b, "putDouble", "(Ljava/lang/String;D)V", ky, 39.915);
    // Calls the conversion directly and not through an export. The results replace the inputs
    // under the same two keys, which is why kx and ky are kept for reading back.
    UtilLaiLongiToZorqaCoorder(E(), b, 1);
    double x = CallOn(&JNIEnv::CallDoubleMethod, b, "getDouble", "(Ljava/lang/String;)D", kx);
    double y = CallOn(&JNIEnv::CallDoubleMethod, b, "getDouble", "(Ljava/lang/String;)D", ky);
    EXPECT_EQ(x, (double)116.404f * 1000.0);
    EXPECT_EQ(y, (double)39.915f * 1000.0);
    EXPECT_NE(x, 116.404 * 1000.0);
    EXPECT_EQ(Calls().back(), "WgsToMap 1");
    E()->DeleteLocalRef(kx);
    E()->DeleteLocalRef(ky);
    E()->DeleteLocalRef(b);
}

}  // namespace
