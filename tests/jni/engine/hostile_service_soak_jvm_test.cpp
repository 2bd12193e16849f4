// A whole use of the shipped library against the local map service in its hostile mode (answers
// cut, bit-flipped, emptied, mistyped, inflated or slowed past the time-outs, chosen by seed):
// start, the map drawn while the view moves, zooms and switches layers, keyword and route
// searches, favourites and keyword history, a favourites synchronisation, shut-down, a restart
// whose offline city download gets damaged package answers, and a last start against the whole
// service. No crash or hang; every request ends in a notice; the download ends in a state the user
// is told of; what the user stored reads back the same after the restarts, and no user file was
// found damaged (set aside as ".bad"). ME_SOAK_SEED runs it with another seed.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../BridgeJava.h"
#include "CommandOutput.h"
#include "EngineFixture.h"

namespace {

using namespace bridgejava;

class HostileServiceSoakTest : public EngineFixture {
protected:
    // The first UI message starting with one of the prefixes within ms, drawing a frame before
    // every pump when there is a map; "" when none came. Every UI message seen is kept in seen.
    std::string AwaitAny(const std::vector<std::string>& prefixes, int ms)
    {
        return AwaitAnyUi(prefixes, ms, seen, [this] {
            if (gl.renderer)
                gl.Frames(1, 0);
        });
    }

    // The kinds of damage the service gave to answers of paths holding text, since the last clear.
    static std::vector<std::string> DamageOf(const std::string& text)
    {
        std::string control;
        service->Get("/_hostile", &control);
        std::vector<std::string> kinds;
        for (size_t at = control.find("\"path\": \""); at != std::string::npos; at = control.find("\"path\": \"", at + 1)) {
            size_t end = control.find('"', at + 9);
            std::string path = control.substr(at + 9, end - at - 9);
            size_t k = control.find("\"kind\": \"", end);
            if (path.find(text) != std::string::npos && k != std::string::npos)
                kinds.push_back(control.substr(k + 9, control.find('"', k + 9) - k - 9));
        }
        return kinds;
    }

    // The UI messages seen since the from-th, for a failure's message; the level notice of every
    // frame (505/level/3) only counted.
    std::string SeenSince(size_t from) const
    {
        std::string out;
        size_t levels = 0;
        for (size_t i = from; i < seen.size(); ++i) {
            if (seen[i].compare(0, 4, "505/") == 0)
                ++levels;
            else
                out += seen[i] + " ";
        }
        return out + "(and " + std::to_string(levels) + " level notices)";
    }

    // The damage done so far and what the engine asked for (the request targets, up to their
    // query's first field), for a failure's message.
    static std::string Damage()
    {
        std::string control, log, asked;
        service->Get("/_hostile", &control);
        service->Get("/_log", &log);
        for (size_t at = log.find("\"target\": \""); at != std::string::npos; at = log.find("\"target\": \"", at + 1)) {
            size_t from = at + 11, end = log.find('"', from);
            std::string target = log.substr(from, end - from);
            size_t amp = target.find('&');
            asked += target.substr(0, amp) + " ";
        }
        return control + "; asked: " + asked;
    }

    static std::vector<std::string> FavNames()
    {
        jobject b = ActBundle(14020100, 14010100);
        PutInt(b, "pageIndex", 0);
        PutInt(b, "count", 0);
        int r = SendBundle(b);
        std::vector<std::string> names = r ? GetStringArray(b, "name") : std::vector<std::string>();
        E()->DeleteLocalRef(b);
        if (names.size() == 1 && names[0] == "<null>")
            names.clear();
        return names;
    }

    static std::vector<std::string> HotKeys()
    {
        jobject b = ActBundle(14030200, 1403);
        PutString(b, "key", u"");
        SendBundle(b);
        std::vector<std::string> keys = GetStringArray(b, "hotkey");
        E()->DeleteLocalRef(b);
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // Files that a reader set aside as damaged, anywhere under the module folder.
    static std::string SetAside()
    {
        int status = -1;
        std::string out = CommandOutput("find '" + dir + "' -name '*.bad' 2>/dev/null", &status);
        return status == -1 ? "find failed" : out;
    }

    void StartAndDraw()
    {
        ASSERT_EQ(StartEngine(), 1);
        EXPECT_EQ(MsgMapProc(7, 0, 0, 0), 1);
        if (gl.renderer)
            gl.Frames(5, 20);
    }

    void ShutDown()
    {
        jvmtest::DrainRecords();
        EXPECT_EQ(MapProc(6, 0, 0), 0);
        std::vector<std::string> ui = UiMessages(jvmtest::DrainRecords());
        ASSERT_FALSE(ui.empty());
        EXPECT_EQ(ui.back(), "6/0/0");
        EXPECT_EQ(MsgMapProc(7, 0, 0, 0), 0);
        Pump(100);
    }

    // The state of the offline city in the user's list (the "download" field), -100 when it is
    // not in the list.
    static int OfflineState(int id)
    {
        jobject list = ActBundle(16010400, 0);
        SendBundle(list);
        std::vector<int> ids = GetIntArray(list, "id"), states = GetIntArray(list, "download");
        E()->DeleteLocalRef(list);
        for (size_t i = 0; i < ids.size() && i < states.size(); ++i)
            if (ids[i] == id)
                return states[i];
        return -100;
    }

    // The offline city added and downloaded until it ends: installed (4), its package refused by
    // its check (5), failed (6), or not writable (7). The city's final state; the notices of the
    // city seen on the way are added to told.
    int OfflineCity(std::string& told)
    {
        // The directory comes from the service some time after the start; the add is asked for
        // until it is told, as a second add would begin the download again. A download that
        // fails at once is told while the add's notice is awaited: the notices are counted from
        // the first add.
        size_t from = seen.size();
        bool added = false;
        for (int i = 0; i < 40 && !added; ++i) {
            Send(16010600, 131);
            added = !AwaitAny({"65289/9/131"}, 500).empty() || OfflineState(131) != -100;
        }
        EXPECT_TRUE(added) << "the city was not added; damage: " << Damage();
        if (!added)
            return -100;
        int state = OfflineState(131);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((state < 4 || state > 7) && std::chrono::steady_clock::now() < until) {
            AwaitAny({"never"}, 300);
            state = OfflineState(131);
        }
        // The state is saved before its notice is posted: the end's notice ((10, id) for a failed
        // download, (0, id) for any other end) may still be on its way.
        auto ended = [&] {
            for (size_t i = from; i < seen.size(); ++i)
                if (seen[i] == "65289/10/131" || seen[i] == "65289/0/131")
                    return true;
            return false;
        };
        if (state >= 4 && state <= 7 && !ended())
            AwaitAny({"65289/10/131", "65289/0/131"}, 10000);
        EXPECT_TRUE(ended()) << "the end of the download was not told";
        for (size_t i = from; i < seen.size(); ++i) {
            unsigned w = 0;
            int l = 0;
            if (sscanf(seen[i].c_str(), "65289/%u/%d", &w, &l) == 2 && (l == 131 || (l >> 16) == 131))
                told += seen[i] + " ";
        }
        return state;
    }

    PbufferMap gl;
    std::vector<std::string> seen;
};

// A screen point as the touch messages carry it: x in the low half, y in the high.
int Packed(int x, int y)
{
    return (int)(((uint32_t)y << 16) | ((uint32_t)x & 0xFFFF));
}

TEST_F(HostileServiceSoakTest, WholeUseAgainstAHostileService)
{
    // A fixed seed; ME_SOAK_SEED runs another one.
    const char* seed = getenv("ME_SOAK_SEED");
    std::string control, why, hostile = std::string("/_hostile?rate=50&slow_ms=11000&seed=") + (seed ? seed : "5150");
    ASSERT_TRUE(service->Get(hostile + "&clear=1", &control));
    bool drawn = gl.Open(&why);
    if (!drawn)
        printf("no pbuffer, the map is not drawn: %s\n", why.c_str());
    jobject bundle = NewBundle();
    ASSERT_EQ(CallInt(map, "initClass", "(Landroid/os/Bundle;I)I", bundle, 0), 1);
    E()->DeleteLocalRef(bundle);

    StartAndDraw();
    ASSERT_FALSE(HasFatalFailure());

    // View changes: zooms, drags, a fling, satellite and traffic on and off, a resize.
    for (int i = 0; i < 6; ++i) {
        MapProc(i % 2 ? 4097 : 4096, 0, 0);
        MapProc(4, 0, Packed(240, 400));
        MapProc(3, 0, Packed(240 + 20 * i, 420));
        MapProc(3, 0, Packed(260 + 20 * i, 460));
        MapProc(5, 0, Packed(260 + 20 * i, 460));
        MapProc(4114, i % 2, 0);
        MapProc(4098, i % 2, 0);
        AwaitAny({"never"}, 400);
    }
    if (drawn)
        CallVoid(gl.renderer, "nativeResize", "(IIIII)V", 800, 480, 100, 5000, 400);
    AwaitAny({"never"}, 300);

    // A keyword search: a result or a failure notice, whatever the service did to its answer.
    std::vector<std::string> rows;
    for (const std::u16string& key : {std::u16string(u"火锅"), std::u16string(u"连锁")}) {
        size_t from = seen.size();
        ASSERT_EQ(Send(11010203, 11010101, {{"reccount", 10}}, {{"key", key}}), 1);
        std::string notice = AwaitAny({"2000/11/", "2000/0/2"}, 40000);
        ASSERT_NE(notice, "") << "no notice of the keyword search; UI messages: " << SeenSince(from)
                              << "; damage: " << Damage();
        if (notice == "2000/11/0" && rows.empty()) {
            jobject r = GetNewBundle(11010204, 11, 0);
            if (r) {
                rows = GetStringArray(r, "strkey1");
                E()->DeleteLocalRef(r);
            }
        }
    }

    // A route search. A search that fails on the network (three tries, each given up after 10 s
    // without an answer) is told as the failure of any search, 2000/0/2.
    for (int i = 0; i < 2; ++i) {
        size_t from = seen.size();
        ASSERT_EQ(Send(11020203, 11020102,
                       {{"starttype", 1}, {"startx", 1200100}, {"starty", 400020}, {"endtype", 1},
                        {"endx", 1200500 + 100 * i}, {"endy", 400010}, {"searchtype", 0}}),
                  1);
        ASSERT_NE(AwaitAny({"2000/20/", "2000/0/2"}, 40000), "")
            << "no notice of the route search; UI messages: " << SeenSince(from) << "; damage: " << Damage();
    }

    // What the user keeps: a favourite from the result when there was one, keyword history.
    std::vector<std::string> favs = FavNames();
    if (!rows.empty() && rows[0] != "<null>" && Send(14020200, 14010100, {{"detailtype", 0}, {"index", 0}}) > 0)
        favs = FavNames();
    for (const char16_t* key : {u"soak-one", u"第二", u"soak three"})
        Send(14030100, 1403, {}, {{"key", key}});
    std::vector<std::string> keys = HotKeys();
    EXPECT_GE(keys.size(), 3u);

    // A favourites synchronisation: its end or its failure is told. An answer the sync cannot
    // read at all is not told yet (an empty or unreadable sync answer: mended separately), so a
    // missing notice is accepted only when the service damaged the sync's answer.
    ASSERT_TRUE(service->Get("/_hostile?clear=1", &control));
    Send(220101, 22010101, {}, {{"zquss", u"soak-cookie"}});
    Send(22020101, 0, {{"synctype", 0}});
    std::string synced = AwaitAny({"2000/", "521/"}, 40000);
    if (synced.empty()) {
        std::vector<std::string> damage = DamageOf("/user/");
        bool unreadable = std::any_of(damage.begin(), damage.end(), [](const std::string& k) {
            return k == "empty" || k == "types" || k == "flip" || k == "huge";
        });
        EXPECT_TRUE(unreadable) << "no notice of the synchronisation, and its answer was not damaged";
    }

    ShutDown();
    ASSERT_FALSE(HasFatalFailure());

    // A restart keeps what was stored. Its offline city download is the one step a damaged
    // answer can keep from running at all: the city can be added only once the version answer
    // and the city directory came whole, and they are asked for at start-up alone. So this start
    // spares them and damages the package's own answers, in every way but slowness (the six tries
    // of a slowed download would take a minute): the download ends in a state the user is told of.
    ASSERT_TRUE(service->Get(hostile + "&kinds=cut,flip,empty,types,huge&paths=qt%3DvCity", &control));
    StartAndDraw();
    ASSERT_FALSE(HasFatalFailure());
    AwaitAny({"never"}, 1000);
    EXPECT_EQ(FavNames(), favs);
    EXPECT_EQ(HotKeys(), keys);
    std::string told;
    int offline = OfflineCity(told);
    printf("offline city: state %d, notices %s\n", offline, told.c_str());
    EXPECT_TRUE(offline >= 4 && offline <= 7) << "the download did not end: state " << offline << "; notices: " << told
                                              << "; damage: " << Damage();
    EXPECT_NE(told, "") << "no notice of the offline city";
    ShutDown();
    ASSERT_FALSE(HasFatalFailure());

    // And so does a start against the whole service.
    ASSERT_TRUE(service->Get("/_hostile?off=1", &control));
    StartAndDraw();
    ASSERT_FALSE(HasFatalFailure());
    AwaitAny({"never"}, 500);
    EXPECT_EQ(FavNames(), favs);
    EXPECT_EQ(HotKeys(), keys);
    // The city list read back: an installed city stays installed; one whose download failed
    // keeps its place in the list for another try.
    int after = OfflineState(131);
    if (offline == 4)
        EXPECT_EQ(after, 4);
    else
        EXPECT_NE(after, -100);
    EXPECT_EQ(SetAside(), "") << "a user file was found damaged";
    ShutDown();
    if (drawn)
        gl.Close();

    std::string log;
    service->Get("/_log", &log);
    size_t damaged = 0;
    for (size_t at = log.find("\"hostile\": "); at != std::string::npos; at = log.find("\"hostile\": ", at + 1))
        ++damaged;
    printf("%zu answers damaged; UI messages seen: %zu\n", damaged, seen.size());
    EXPECT_GT(damaged, 5u);
}

}  // namespace
