// The view sweep at level 17, each view set before its first tiles arrive (ViewSweep.h); one
// executable a level and half, so that they run side by side.
#include "ViewSweep.h"

namespace bridgejava {
namespace {

class ViewSweepL17Before : public ViewSweep {};

TEST_F(ViewSweepL17Before, EveryTiltAndRotationDrawsItsWholeGround)
{
    SweepLevel(17, true);
}

}  // namespace
}  // namespace bridgejava
