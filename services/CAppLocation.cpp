#include "CAppLocation.h"

#include <string.h>

namespace {
float Word(const CGpsDetailInfo& f, int w)
{
    float v;
    memcpy(&v, &f.word[w], sizeof v);
    return v;
}
}  // namespace

tagLocationInfo CAppLocation::GetLocationInfo()
{
    if (m_mode == 2 || m_mode == 4) {
        m_gps.GPSManProc(nullptr);
        CGpsDetailInfo fix = m_gps.GetLastLocation();
        if (fix.State() == 3) {
            m_current.x = fix.X();
            m_current.y = fix.Y();
            m_current.direction = Word(fix, 3);
            m_current.speed = Word(fix, 4);
            m_current.radius = (int32_t)Word(fix, 6);
            m_current.source = (int32_t)fix.word[8];
            m_current.state = 3;
        } else {
            m_current.state = 2;
        }
    }
    if (m_current.radius > 2000)
        m_current.radius = 2000;
    m_current.kind = m_current.source > 2 ? 4 : 3;
    return m_current;
}
