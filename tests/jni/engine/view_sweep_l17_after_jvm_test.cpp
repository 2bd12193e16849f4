// The view sweep at level 17, each view set after the level has loaded (ViewSweep.h); one
// executable a level and half, so that they run side by side.
#include "ViewSweep.h"

namespace bridgejava {
namespace {

class ViewSweepL17After : public ViewSweep {};

TEST_F(ViewSweepL17After, EveryTiltAndRotationDrawsItsWholeGround)
{
    SweepLevel(17, false);
}

}  // namespace
}  // namespace bridgejava
