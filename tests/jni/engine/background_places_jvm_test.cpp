// The background places of a keyword search (the small points of layer 14) through the shipped
// library over the local map service on the generated demo city, whose background answers hold no
// place: an empty answer is taken as "nothing there", so the map neither asks again for the same
// view nor loses the next keyword search to a background request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../BridgeJava.h"
#include "EngineFixture.h"

namespace {

using namespace bridgejava;

class BackgroundPlacesTest : public EngineFixture {
protected:
    static void SetUpTestSuite() { StartSuite(true); }

    // A keyword search of the map action; sendBundle's result.
    static int Search(const char16_t* keyword)
    {
        int r = 0;
        E()->DeleteLocalRef(SendAct(11010203, 11010101, [&](jobject b) {
            PutString(b, "key", keyword);
            PutInt(b, "reccount", 10);
        }, r));
        return r;
    }

    // Frames of the map (the loader loads the layers between them) for about ms; the UI messages
    // that came meanwhile are appended to seen.
    static void Draw(PbufferMap& gl, int ms, std::vector<std::string>& seen)
    {
        for (int waited = 0; waited < ms; waited += 20) {
            gl.Frames(1, 20);
            for (const std::string& m : UiMessages(jvmtest::DrainRecords()))
                seen.push_back(m);
        }
    }

    // Draws until a UI message starting with prefix arrives (at most ms); the message or "".
    static std::string DrawUntil(PbufferMap& gl, const std::string& prefix, int ms, std::vector<std::string>& seen)
    {
        for (int waited = 0; waited < ms; waited += 20) {
            size_t from = seen.size();
            Draw(gl, 20, seen);
            for (size_t i = from; i < seen.size(); ++i)
                if (seen[i].compare(0, prefix.size(), prefix) == 0)
                    return seen[i];
        }
        return "";
    }

    static int Count(const std::vector<std::string>& seen, const std::string& prefix)
    {
        int n = 0;
        for (const std::string& m : seen)
            n += m.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};

TEST_F(BackgroundPlacesTest, AnEmptyAnswerIsNotAskedAgainAndTheNextSearchIsAnswered)
{
    ASSERT_EQ(StartEngine(), 1);
    PbufferMap gl;
    std::string why;
    ASSERT_TRUE(gl.Open(&why)) << why;
    std::vector<std::string> seen;
    // The city's centre at level 14, where the background layer is loaded.
    int r = 0;
    E()->DeleteLocalRef(SendAct(15011300, 15011305, [&](jobject b) {
        PutInt(b, "x", 12574720);
        PutInt(b, "y", 3252224);
        PutInt(b, "l", 14);
        PutInt(b, "overlook", -1);
        PutInt(b, "rotate", -1);
    }, r));
    Draw(gl, 1500, seen);

    // A district's name: a place list whose background flag is set, so layer 14 asks the service
    // for the places of the view's tiles, and the service has none.
    ASSERT_EQ(Search(u"湖滨区"), 1);
    ASSERT_EQ(DrawUntil(gl, "2000/11/", 10000, seen), "2000/11/0");
    for (int waited = 0; waited < 10000 && SearchAsks("qt=bkg_data_ex") == 0; waited += 100)
        Draw(gl, 100, seen);
    ASSERT_GT(SearchAsks("qt=bkg_data_ex"), 0) << "the background layer never asked for its places";
    // The view stays where it is: once the answers are in, nothing asks for them again.
    Draw(gl, 2000, seen);
    int settled = SearchAsks("qt=bkg_data_ex");
    Draw(gl, 3000, seen);
    EXPECT_EQ(SearchAsks("qt=bkg_data_ex"), settled) << "the same background request went out again";
    // An empty answer is no news for the map: no background layer reload is announced.
    EXPECT_EQ(Count(seen, "511/"), 0);

    // The next keyword search gets its answer, while the map goes on drawing.
    seen.clear();
    ASSERT_EQ(Search(u"餐馆"), 1);
    EXPECT_EQ(DrawUntil(gl, "2000/", 15000, seen), "2000/11/0");

    gl.Close();
    jvmtest::DrainRecords();
    EXPECT_EQ(MapProc(6, 0, 0), 0);
    Pump(100);
}

}  // namespace
