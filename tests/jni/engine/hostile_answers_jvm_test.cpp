// Each kind of damage a broken server does to an answer (cut, bit-flipped, emptied, wrong JSON
// types, huge, slowed past the time-outs), given by the local map service's hostile mode to the
// answers of one kind of request alone, through the shipped library: every request still ends in
// the notice the application waits for, a result or a failure, and a later request of the same
// kind against the whole service is answered.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "../BridgeJava.h"
#include "EngineFixture.h"

namespace {

using namespace bridgejava;

// A request as the application sends it, the text that names its answers in the service's request
// target (URL-encoded, for /_hostile's paths), and the UI message the application waits for: its
// result kind, or the network failure (2000/0/2) of any search.
struct Request {
    const char* name;
    const char* target;
    std::vector<std::string> notices;
    std::function<int(int)> send;  // the i-th of its kind: a new request, never answered from a cache
    bool slowToo;  // slowed too: the three tries of the time-out are the same for every search
};

// The requests of the table, each with every kind of damage it is checked with.
const std::vector<Request>& Requests()
{
    static const std::vector<Request> requests = {
        {"keyword search", "qt%3Ds%26", {"2000/11/", "2000/0/2"},
         [](int i) {
             return Send(11010203, 11010101, {{"reccount", 10}}, {{"key", u"连锁" + std::u16string(1, u'a' + i)}});
         }, true},
        {"car route", "qt%3Dcar%26", {"2000/20/", "2000/0/2"}, [](int i) {
             return Send(11020203, 11020102,
                         {{"starttype", 1}, {"startx", 1200100}, {"starty", 400020}, {"endtype", 1},
                          {"endx", 1200500 + 50 * i}, {"endy", 400010}, {"searchtype", 0}});
         }, true},
        {"area search", "qt%3Dbd2%26", {"2000/21/", "2000/0/2"}, [](int i) {
             return Send(11010203, 11010104, {{"x", 1200100}, {"y", 400020}, {"centertype", 3}, {"reccount", 10}},
                         {{"key", u"火锅"}, {"distance", std::u16string(u"80") + char16_t(u'0' + i % 10)}});
         }, false},
        {"bus line", "qt%3Dbsl%26", {"2000/18/", "2000/0/2"}, [](int i) {
             return SendUid(11010105, i % 2 ? "line150" : "line1");
         }, false},
    };
    return requests;
}

// A request of the table and a kind of damage; the cases are numbered in table order, and the
// i-th case sends the requests 2i and 2i + 1 of its kind, so that none is answered from a cache
// whichever cases run in one process.
struct Damage {
    int request;
    const char* kind;
    int index;
};

std::vector<Damage> Damages()
{
    const char* kinds[] = {"cut", "flip", "empty", "types", "huge", "slow"};
    std::vector<Damage> cases;
    for (int r = 0; r < (int)Requests().size(); ++r)
        for (const char* kind : kinds)
            if (Requests()[r].slowToo || std::string(kind) != "slow")
                cases.push_back({r, kind, (int)cases.size()});
    return cases;
}

// One case a request and kind of damage, so that the cases run side by side (the executable is
// sharded); the engine is started once a process, by the first case of it, and shut down after
// the last.
class HostileAnswersTest : public EngineFixture, public ::testing::WithParamInterface<Damage> {
protected:
    static void TearDownTestSuite()
    {
        if (started) {
            jvmtest::DrainRecords();
            EXPECT_EQ(MapProc(6, 0, 0), 0);
            Pump(100);
            started = false;
        }
        EngineFixture::TearDownTestSuite();
    }

    std::string AwaitAny(const std::vector<std::string>& prefixes, int ms) { return AwaitAnyUi(prefixes, ms, seen); }

    // The UI messages seen since the last clear, for a failure's message.
    std::string Seen() const
    {
        std::string out;
        for (const std::string& m : seen)
            out += m + " ";
        return out;
    }

    std::vector<std::string> seen;
    static inline bool started = false;
};

TEST_P(HostileAnswersTest, EverySearchEndsInANoticeWhateverItsAnswer)
{
    const Request& q = Requests()[GetParam().request];
    const char* kind = GetParam().kind;
    int n = 2 * GetParam().index;
    std::string control;
    if (!started) {
        ASSERT_EQ(StartEngine(), 1);
        started = true;
        AwaitAny({"never"}, 300);
    }
    SCOPED_TRACE(std::string(q.name) + ", " + kind);
    ASSERT_TRUE(service->Get(std::string("/_hostile?seed=11&rate=100&slow_ms=11000&clear=1&kinds=") + kind +
                                 "&paths=" + q.target,
                             &control));
    seen.clear();
    auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(q.send(n++), 1);
    // A slow answer is given up after three tries of the 10 s time-out each.
    std::string notice = AwaitAny(q.notices, 60000);
    long waited = (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
    service->Get("/_hostile?off=1", &control);
    EXPECT_NE(notice, "") << "no notice; UI messages: " << Seen() << "; damage: " << control;
    EXPECT_NE(control.find("\"kind\": \"" + std::string(kind) + "\""), std::string::npos)
        << "the answer was not damaged: " << control;
    printf("%s, %s: %s after %ld ms\n", q.name, kind, notice.c_str(), waited);
    // The whole service answers the next one.
    seen.clear();
    ASSERT_EQ(q.send(n++), 1);
    std::string next = AwaitAny(q.notices, 30000);
    EXPECT_TRUE(next == q.notices[0] + "0" || next == q.notices[0] + "11") << next << "; UI messages: " << Seen();
}

INSTANTIATE_TEST_SUITE_P(Damages, HostileAnswersTest, ::testing::ValuesIn(Damages()),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string name = Requests()[info.param.request].name;
                             for (char& c : name)
                                 c = c == ' ' ? '_' : c;
                             return name + "_" + info.param.kind;
                         });

}  // namespace
