// A map left at rest while the map service fails (an outage of the phone's network or the server)
// must fill in by itself once the service answers again, and must not flood the failing service
// with requests meanwhile. Through the shipped library in the JVM, over the demo city on the local
// map service, the views of ViewSweep.h: each case flies to a level whose tiles nothing has asked
// for yet while every tile answer fails, holds the view still through the outage, then ends it.
#include <regex>

#include "ViewSweep.h"

namespace bridgejava {
namespace {

class TileRetry : public ViewSweep {
protected:
    // Tile answers the service has given so far, failed ones too.
    static int TileAnswers()
    {
        std::string state;
        service->Get("/_tiles/state", &state);
        std::smatch m;
        static const std::regex answers("\"answers\"\\s*:\\s*(\\d+)");
        return std::regex_search(state, m, answers) ? std::stoi(m[1]) : -1;
    }
};

// One level of each tile row, finest first: each case starts with none of its tiles stored (every
// flight's requests fail too), and no coarser tile is held to stand in for a missing one, so that
// what is missing shows as the missing-tile pattern.
struct Outage {
    const char* name;
    int level;
    const char* fault;  // what every tile answer of the outage suffers
};

TEST_F(TileRetry, AViewAtRestFillsInOnceTheServiceAnswersAgain)
{
    pbuffer = new PbufferMap;
    Start(*pbuffer);
    ASSERT_FALSE(HasFatalFailure());
    const Outage outages[] = {
        {"damaged records", 17, "badzip"},
        {"server errors", 15, "apply=status:503"},
        {"packages without records", 12, "short=0"},
    };
    const int kHoldMs = 10000;
    for (const Outage& o : outages) {
        std::string answer;
        ASSERT_TRUE(service->Get(std::string("/_tiles/fault?times=100000&") + o.fault, &answer)) << o.name;
        SendView(o.level, 0, 0);
        // The flight ends and its requests fail; from here the view does not move.
        pbuffer->Frames(60, 40);
        const int before = TileAnswers();
        const auto held = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - held < std::chrono::milliseconds(kHoldMs))
            pbuffer->Frames(1, 40);
        const int during = TileAnswers() - before;
        glbench::Image image = pbuffer->gl.Read();
        const Bad hole = BadGround(image, o.level, 0, 0);
        EXPECT_GT(hole.pattern, 0) << o.name << ": the outage left no tile missing";
        // A few tries in ten seconds, not one every loader cycle.
        EXPECT_LE(during, 6) << o.name << ": tile requests to a failing service while the view was at rest";
        ASSERT_TRUE(service->Get("/_tiles/reset", &answer));
        Bad bad;
        const bool settled = Settle(*pbuffer, o.level, 0, 0, image, bad);
        WritePng(image, std::string(getenv("ME_BINARY_DIR")) + "/tests/jni/engine/tile_retry_l" +
                            std::to_string(o.level) + ".png");
        EXPECT_TRUE(settled) << o.name << ": level " << o.level << " still shows " << bad.pattern
                             << " missing-tile and " << bad.clear << " clear pixels of ground "
                             << "after the service came back (" << during << " requests during the outage)";
        printf("%s: %d tile requests in %d ms at rest, %s\n", o.name, during, kHoldMs,
               settled ? "filled in" : "NOT filled in");
        fflush(stdout);
    }
}

}  // namespace
}  // namespace bridgejava
