/*
 * Starts a status at zero level, angles and centre, and compares two statuses field by field with
 * exact equality, so a NaN in a compared float makes a status differ even from itself.
 */
#include "CMapStatus.h"

CMapStatus::CMapStatus() : fLevel(0), fRotation(0), fOverlook(0), ptCenter{0, 0, 0} {}

bool CMapStatus::SameView(const CMapStatus& o) const
{
    if (ptCenter.x != o.ptCenter.x || ptCenter.y != o.ptCenter.y || fLevel != o.fLevel ||
        fOverlook != o.fOverlook || fRotation != o.fRotation)
        return false;
    if (rcScreen.left != o.rcScreen.left || rcScreen.top != o.rcScreen.top ||
        rcScreen.right != o.rcScreen.right || rcScreen.bottom != o.rcScreen.bottom)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!(ptBound[i] == o.ptBound[i]))
            return false;
    return true;
}
