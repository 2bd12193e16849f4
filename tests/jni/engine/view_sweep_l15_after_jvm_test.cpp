// The view sweep at level 15, each view set after the level has loaded (ViewSweep.h); one
// executable a level and half, and a case a tilt, so that they run side by side.
#include "ViewSweep.h"

namespace bridgejava {
namespace {

class ViewSweepL15After : public ViewSweepRow {};

TEST_P(ViewSweepL15After, EveryTiltAndRotationDrawsItsWholeGround)
{
    SweepRow(15, false, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Tilts, ViewSweepL15After, ::testing::ValuesIn(ViewSweepRow::kOverlooks), ViewSweepRow::TiltName);

}  // namespace
}  // namespace bridgejava
