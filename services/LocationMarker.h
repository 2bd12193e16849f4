// The fixed look of a position marker: its four icons ("Normal", "Focus", "NormalArrow",
// "FocusArrow" around an infix) with their point styles, the flash period and the two line styles
// of the accuracy circle. The own position and the friends differ only in these values.
#ifndef SERVICES_LOCATIONMARKER_H
#define SERVICES_LOCATIONMARKER_H

#include <stdint.h>

#include "CLocationData.h"

inline void SetMarkerLook(tagLocationDrawParam& m, const char* infix, const int32_t styles[4], uint32_t flash)
{
    m.strNormalIcon = CVString("Normal") + infix;
    m.nNormalStyle = styles[0];
    m.strAltIcon = CVString("Focus") + infix;
    m.nAltStyle = styles[1];
    m.strArrowIcon = CVString("Normal") + infix + "Arrow";
    m.nArrowStyle = styles[2];
    m.strAltArrowIcon = CVString("Focus") + infix + "Arrow";
    m.nAltArrowStyle = styles[3];
    m.nBlinkPeriod = flash;
    m.nFillClr = 69;
    m.nOutlineClr = 71;
}

#endif
