// The view sweep at level 12, each view set before its first tiles arrive (ViewSweep.h); one
// executable a level and half, so that they run side by side.
#include "ViewSweep.h"

namespace bridgejava {
namespace {

class ViewSweepL12Before : public ViewSweep {};

TEST_F(ViewSweepL12Before, EveryTiltAndRotationDrawsItsWholeGround)
{
    SweepLevel(12, true);
}

}  // namespace
}  // namespace bridgejava
