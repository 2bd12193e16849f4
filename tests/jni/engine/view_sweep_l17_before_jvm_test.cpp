// The view sweep at level 17, each view set before its first tiles arrive (ViewSweep.h); one
// executable a level and half, and a case a tilt, so that they run side by side.
#include "ViewSweep.h"

namespace bridgejava {
namespace {

class ViewSweepL17Before : public ViewSweepRow {};

TEST_P(ViewSweepL17Before, EveryTiltAndRotationDrawsItsWholeGround)
{
    SweepRow(17, true, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Tilts, ViewSweepL17Before, ::testing::ValuesIn(ViewSweepRow::kOverlooks), ViewSweepRow::TiltName);

}  // namespace
}  // namespace bridgejava
