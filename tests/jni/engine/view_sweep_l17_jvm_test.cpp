// The view sweep at level 17 (ViewSweep.h); one executable a level, so the three run side by side.
#include "ViewSweep.h"

namespace bridgejava {
namespace {

class ViewSweepL17 : public ViewSweep {};

TEST_F(ViewSweepL17, EveryTiltAndRotationDrawsItsWholeGround)
{
    SweepLevel(17);
}

}  // namespace
}  // namespace bridgejava
