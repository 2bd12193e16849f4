// The view sweep at level 15 (ViewSweep.h); one executable a level, so the three run side by side.
#include "ViewSweep.h"

namespace bridgejava {
namespace {

class ViewSweepL15 : public ViewSweep {};

TEST_F(ViewSweepL15, EveryTiltAndRotationDrawsItsWholeGround)
{
    SweepLevel(15);
}

}  // namespace
}  // namespace bridgejava
