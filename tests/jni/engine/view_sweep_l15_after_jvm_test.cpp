// The view sweep at level 15, each view set after the level has loaded (ViewSweep.h); one
// executable a level and half, so that they run side by side.
#include "ViewSweep.h"

namespace bridgejava {
namespace {

class ViewSweepL15After : public ViewSweep {};

TEST_F(ViewSweepL15After, EveryTiltAndRotationDrawsItsWholeGround)
{
    SweepLevel(15, false);
}

}  // namespace
}  // namespace bridgejava
