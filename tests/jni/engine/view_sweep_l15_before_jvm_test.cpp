// The view sweep at level 15, each view set before its first tiles arrive (ViewSweep.h); one
// executable a level and half, so that they run side by side.
#include "ViewSweep.h"

namespace bridgejava {
namespace {

class ViewSweepL15Before : public ViewSweep {};

TEST_F(ViewSweepL15Before, EveryTiltAndRotationDrawsItsWholeGround)
{
    SweepLevel(15, true);
}

}  // namespace
}  // namespace bridgejava
