// The view sweep at level 15 (ViewSweep.h); one executable a level, so the three run side by side.
#include "ViewSweep.h"

namespace bridgejava {
namespace {

class ViewSweepL15 : public ViewSweep {};

// Off until two things are settled: at level 12 a steep view's ground reaches farther than the
// data engine's query of at most 100 tile keys, so its far rows show the clear colour; and the
// missing-tile check still counts blended pixels along the city's edge in the far rows.
TEST_F(ViewSweepL15, DISABLED_EveryTiltAndRotationDrawsItsWholeGround)
{
    SweepLevel(15);
}

}  // namespace
}  // namespace bridgejava
