// The view sweep at level 12 (ViewSweep.h); one executable a level, so the three run side by side.
#include "ViewSweep.h"

namespace bridgejava {
namespace {

class ViewSweepL12 : public ViewSweep {};

TEST_F(ViewSweepL12, EveryTiltAndRotationDrawsItsWholeGround)
{
    SweepLevel(12);
}

}  // namespace
}  // namespace bridgejava
