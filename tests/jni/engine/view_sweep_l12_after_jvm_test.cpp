// The view sweep at level 12, each view set after the level has loaded (ViewSweep.h); one
// executable a level and half, and a case a tilt, so that they run side by side.
#include "ViewSweep.h"

namespace bridgejava {
namespace {

class ViewSweepL12After : public ViewSweepRow {};

TEST_P(ViewSweepL12After, EveryTiltAndRotationDrawsItsWholeGround)
{
    SweepRow(12, false, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Tilts, ViewSweepL12After, ::testing::ValuesIn(ViewSweepRow::kOverlooks), ViewSweepRow::TiltName);

}  // namespace
}  // namespace bridgejava
