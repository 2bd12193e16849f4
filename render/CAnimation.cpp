/*
 * Moves the map from its current status to another by working out each frame from the elapsed
 * time. InitAnimation must supply the map core first; without it a start only stops the running
 * movement. A start stores both end statuses, the halfway values and the accelerations, and Run
 * turns them into a position and hands it to the core. Movement speeds up in the first half of the
 * duration and slows down in the second; the form that takes a speed uses the second half alone.
 * The core's status lock guards this state.
 */
#include "CAnimation.h"

#include <math.h>

#include "CMapCore.h"
#include "CVMutex.h"
#include "VNumeric.h"
#include "VTime.h"

namespace {

// a = trunc(d + 360) rem 360, b = trunc(d - 360) rem 360: the shorter way round, with +-180
// both going to -180.
int32_t ShortTurn(float from, float to)
{
    // From 350 to 10, d is -340: a is 20 and b is -340, so the turn is +20. From 10 to 350, a is
    // 340 and b is -20, so it is -20.
    const float d = to - from;
    const int32_t a = VTruncToInt32((double)(d + 360.0f)) % 360;
    const int32_t b = VTruncToInt32((double)(d - 360.0f)) % 360;
    return a < (b < 0 ? -b : b) ? a : b;
}

bool Between(float v, float a, float b)
{
    return (a <= v && v <= b) || (b <= v && v <= a);
}

// Map units per screen unit: 1 at level 18, doubling with each level down, so 2 at level 17.
float Scale(float level)
{
    return (float)pow(2.0, (double)(18.0f - level));
}

}  // namespace

CAnimation::CAnimation()
    : m_pMapCore(nullptr), m_nDuration(0), m_nStartTick(0), m_bRunning(0), m_nHalfDistance(0), m_dDirX(0),
      m_dDirY(0), m_dMoveAcc(0), m_nHalfRotate(0), m_fRotateAcc(0), m_nHalfOverlook(0), m_fOverlookAcc(0),
      m_fMidLevel(0), m_fLevelAcc1(0), m_fLevelAcc2(0)
{
}

CAnimation::~CAnimation() {}

void CAnimation::InitAnimation(CMapCore* mapCore)
{
    CVMutexHold hold(CMapCore::StatusLock());
    m_pMapCore = mapCore;
}

// The caller holds the status lock. The zeros matter: Run takes a zero acceleration as "this part
// does not move", a start sets only the parts it needs, and a middle level of 0 means none chosen
// yet.
void CAnimation::StopLocked()
{
    m_bRunning = 0;
    m_dMoveAcc = 0;
    m_fRotateAcc = 0;
    m_fOverlookAcc = 0;
    m_fLevelAcc1 = 0;
    m_fLevelAcc2 = 0;
    m_fMidLevel = 0;
}

void CAnimation::StopAnimation()
{
    CVMutexHold hold(CMapCore::StatusLock());
    StopLocked();
}

int CAnimation::IsRunning()
{
    CVMutexHold hold(CMapCore::StatusLock());
    return m_bRunning;
}

// Needs a map core, so both starts test the pointer first. They call this between two holds of the
// status lock, and a Run in that gap finds the old movement already stopped.
void CAnimation::Busy()
{
    CMapCore::PostUIMessage(39, 1, 0);
    m_pMapCore->SetReportedBusy(1);
}

void CAnimation::StartAnimation(CVPoint from, CVPoint to, unsigned long speed, unsigned long duration)
{
    {
        CVMutexHold hold(CMapCore::StatusLock());
        StopLocked();
        if (speed == 0 || !m_pMapCore || from == to || duration == 0)
            return;
    }
    Busy();

    CVMutexHold hold(CMapCore::StatusLock());
    const uint32_t d = duration < 100 ? 100u : (uint32_t)duration;
    m_startStatus = CMapCore::GetMapStatus();
    m_endStatus = m_startStatus;
    // Speed 1000 at level 17 gives v = 1000 * 2 / 1000 = 2 map units per millisecond.
    const float v = (float)speed * Scale(m_startStatus.fLevel) / 1000.0f;
    // Slowing evenly from v to 0 over half the duration covers v * d / 4: with v = 2 and d = 1000,
    // 500 units.
    const uint32_t dist = VTruncToUInt32((double)((float)(d >> 2) * v));
    if (dist == 0)
        return;
    const double dx = (double)to.x - (double)from.x;
    const double dy = (double)to.y - (double)from.y;
    const double len = sqrt(dx * dx + dy * dy);
    // The direction runs from "to" back to "from", because the centre moves against the drag. len
    // is not 0, since equal points returned above.
    m_dDirX = ((double)from.x - (double)to.x) / len;
    m_dDirY = ((double)from.y - (double)to.y) / len;
    m_dMoveAcc = (double)v / (double)(d >> 1);
    m_endStatus.ptCenter.x = VTruncToInt32(m_startStatus.ptCenter.x + dist * m_dDirX);
    m_endStatus.ptCenter.y = VTruncToInt32(m_startStatus.ptCenter.y + dist * m_dDirY);
    m_nDuration = d;
    m_nHalfDistance = 0;
    m_bRunning = 1;
    // The first frame already lies in the decelerating half.
    m_nStartTick = V_GetTickCount() - (d >> 1);
}

void CAnimation::StartAnimation(CMapStatus& target, unsigned long duration)
{
    {
        CVMutexHold hold(CMapCore::StatusLock());
        StopLocked();
        if (!m_pMapCore)
            return;
    }
    Busy();

    CVMutexHold hold(CMapCore::StatusLock());
    // The lower bound keeps h at 50 or more, so a very short or zero duration does not lead to a
    // division by zero.
    const uint32_t d = duration < 100 ? 100u : (uint32_t)duration;
    m_nDuration = d;
    m_endStatus = target;
    if (m_endStatus.fOverlook < -45.0f)
        m_endStatus.fOverlook = -45.0f;
    else if (m_endStatus.fOverlook > 0.0f)
        m_endStatus.fOverlook = 0.0f;
    m_startStatus = CMapCore::GetMapStatus();
    const uint32_t h = d >> 1;
    const uint32_t hh = h * h;
    const CMapStatus& s = m_startStatus;
    const CMapStatus& e = m_endStatus;

    if (e.ptCenter.x != s.ptCenter.x || e.ptCenter.y != s.ptCenter.y) {
        const double dx = (double)e.ptCenter.x - (double)s.ptCenter.x;
        const double dy = (double)e.ptCenter.y - (double)s.ptCenter.y;
        const uint32_t dist = VTruncToUInt32(sqrt(dx * dx + dy * dy));
        // Speeding up for h covers half the way and slowing down the other half. With dist 1000
        // and h 500 the acceleration is 0.004, and 0.004 * 500 * 500 / 2 = 500.
        m_dMoveAcc = (double)dist / (double)hh;
        // Dividing by the truncated length matches the unit the steps are counted in: for dx = dy
        // = 1, dist is 1 and a step of 1 reaches the target.
        m_dDirX = dist ? dx / dist : 0.0;
        m_dDirY = dist ? dy / dist : 0.0;
        const int32_t w = s.rcScreen.Width();
        const int32_t ht = s.rcScreen.Height();
        const float side = (float)(w > ht ? w : ht);
        const uint32_t far = VTruncToUInt32((double)(side * Scale(s.fLevel) * 3.0f));
        // A move of more than three screens goes through the level at which both centres fit.
        if (far <= dist)
            m_fMidLevel = CMapCore::GetZoomToBound(CVRect(s.ptCenter.x, s.ptCenter.y, e.ptCenter.x, e.ptCenter.y));
        m_nHalfDistance = dist >> 1;
    }

    // On a short move the middle level is still 0 and becomes the average. Equal levels then give
    // zero accelerations, so the level stays put.
    if (!(m_fMidLevel == e.fLevel && e.fLevel == s.fLevel)) {
        if (m_fMidLevel == 0)
            m_fMidLevel = (s.fLevel + e.fLevel) / 2.0f;
        if (m_fMidLevel != 0) {
            // Chosen so that the level reaches the middle one exactly at half time.
            m_fLevelAcc1 = 2.0f * (m_fMidLevel - s.fLevel) / (float)hh;
            // The second half must end at the target level. Going from 10 to 14 through 12, the
            // accelerations are 4/hh and -4/hh, ending at 12 + 4 - 2 = 14. Going from 15 to 15
            // through 12, both are -6/hh; Run reverses the first term, ending at 12 + 6 - 3 = 15.
            if (Between(m_fMidLevel, s.fLevel, e.fLevel))
                m_fLevelAcc2 = 2.0f * ((e.fLevel - m_fMidLevel) / (float)hh - m_fLevelAcc1);
            else
                m_fLevelAcc2 = 2.0f * (m_fLevelAcc1 + (e.fLevel - m_fMidLevel) / (float)hh);
        }
    }

    if (e.fRotation != s.fRotation) {
        const int32_t change = ShortTurn(s.fRotation, e.fRotation);
        // The shift rounds down, so a change of -21 gives -11; the last frame sets the target
        // angle itself.
        m_nHalfRotate = change >> 1;
        m_fRotateAcc = (float)change / (float)hh;
    }
    if (e.fOverlook != s.fOverlook) {
        const int32_t change = ShortTurn(s.fOverlook, e.fOverlook);
        m_nHalfOverlook = change >> 1;
        m_fOverlookAcc = (float)change / (float)hh;
    }
    m_nStartTick = V_GetTickCount();
    m_bRunning = 1;
}

void CAnimation::Run()
{
    CVMutexHold hold(CMapCore::StatusLock());
    if (!m_bRunning || !m_pMapCore)
        return;
    const uint32_t t = V_GetTickCount() - m_nStartTick;
    const uint32_t h = m_nDuration >> 1;
    const CMapStatus& s = m_startStatus;
    const CMapStatus& e = m_endStatus;
    double x = s.ptCenter.x;
    double y = s.ptCenter.y;
    float level = s.fLevel;
    float rotation = s.fRotation;
    float overlook = s.fOverlook;

    if (t < h) {
        const float tf = (float)t;
        if (m_dMoveAcc != 0) {
            const double step = (double)VTruncToInt32(m_dMoveAcc * (double)t * (double)t / 2.0);
            x = VTruncToInt32(x + step * m_dDirX);
            y = VTruncToInt32(y + step * m_dDirY);
        }
        if (m_fLevelAcc1 != 0)
            level += m_fLevelAcc1 * tf * tf / 2.0f;
        if (m_fRotateAcc != 0)
            rotation += m_fRotateAcc * tf * tf / 2.0f;
        if (m_fOverlookAcc != 0)
            overlook += m_fOverlookAcc * tf * tf / 2.0f;
    } else if (t < m_nDuration) {
        const uint32_t t2 = t - h;
        const double td = t2;
        const float tf = (float)t2;
        const float hf = (float)h;
        if (m_dMoveAcc != 0) {
            // Starts at the halfway distance with the speed reached there, acceleration times h,
            // and brakes to a stop. After a start by speed the halfway distance is 0, so this term
            // covers the whole way.
            const double step = (double)VTruncToInt32((double)m_nHalfDistance + m_dMoveAcc * h * td -
                                                      m_dMoveAcc * td * td / 2.0);
            x = VTruncToInt32(x + step * m_dDirX);
            y = VTruncToInt32(y + step * m_dDirY);
        }
        if (m_fLevelAcc1 != 0 || m_fLevelAcc2 != 0) {
            if (Between(m_fMidLevel, s.fLevel, e.fLevel))
                level = m_fMidLevel + m_fLevelAcc1 * hf * tf + m_fLevelAcc2 * tf * tf / 2.0f;
            else
                level = m_fMidLevel - m_fLevelAcc1 * hf * tf + m_fLevelAcc2 * tf * tf / 2.0f;
        }
        // The angle may pass 360 on the way: a turn from 350 to 10 climbs towards 370 before the
        // last frame sets 10.
        if (m_fRotateAcc != 0)
            rotation = s.fRotation + (float)m_nHalfRotate + m_fRotateAcc * hf * tf - m_fRotateAcc * tf * tf / 2.0f;
        if (m_fOverlookAcc != 0)
            overlook = s.fOverlook + (float)m_nHalfOverlook + m_fOverlookAcc * hf * tf -
                       m_fOverlookAcc * tf * tf / 2.0f;
    } else {
        if (m_dMoveAcc != 0) {
            // Taking the stored centre removes what truncating the steps has lost.
            x = e.ptCenter.x;
            y = e.ptCenter.y;
        }
        if (m_fLevelAcc1 != 0)
            level = e.fLevel;
        if (m_fRotateAcc != 0)
            rotation = e.fRotation;
        if (m_fOverlookAcc != 0)
            overlook = e.fOverlook;
        // Must follow the tests above, which read the accelerations it clears. The final values
        // are already in locals and are still applied below.
        StopLocked();
    }
    m_pMapCore->ChangeStatus(VTruncToInt32(x), VTruncToInt32(y), level, rotation, overlook);
}
