// The view sweep at level 12, each view set after the level has loaded (ViewSweep.h); one
// executable a level and half, so that they run side by side.
#include "ViewSweep.h"

namespace bridgejava {
namespace {

class ViewSweepL12After : public ViewSweep {};

TEST_F(ViewSweepL12After, EveryTiltAndRotationDrawsItsWholeGround)
{
    SweepLevel(12, false);
}

}  // namespace
}  // namespace bridgejava
