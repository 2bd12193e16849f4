// The view sweep at level 15, each view set before its first tiles arrive (ViewSweep.h); one
// executable a level and half, and a case a tilt, so that they run side by side.
#include "ViewSweep.h"

namespace bridgejava {
namespace {

class ViewSweepL15Before : public ViewSweepRow {};

TEST_P(ViewSweepL15Before, EveryTiltAndRotationDrawsItsWholeGround)
{
    SweepRow(15, true, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Tilts, ViewSweepL15Before, ::testing::ValuesIn(ViewSweepRow::kOverlooks), ViewSweepRow::TiltName);

}  // namespace
}  // namespace bridgejava
