// CAnimation: the one map animation of the map view: the fling that carries a drag on, and the
// animated move to another status, both advanced once a frame by Run on the GL thread.
//
// Threads: starts and stops come from the Java caller's thread (and every status setter stops
// the animation), Run from the GL thread. Every field is read and written under the map view's
// class-wide status lock (CMapCore::StatusLock), the same short lock that guards the statuses, so
// a frame never steps an animation that a setter is replacing halfway. The busy message that a
// start sends goes out after that lock is released.
#ifndef RENDER_CANIMATION_H
#define RENDER_CANIMATION_H

#include <stdint.h>

#include "CMapStatus.h"

class CMapCore;

class CAnimation {
public:
    CAnimation();
    virtual ~CAnimation();

    void InitAnimation(CMapCore* mapCore);
    // Fling: from and to are map points; the centre goes on in the direction from - to, slowing
    // evenly from the drag's speed (screen pixels a second) to rest over the duration.
    void StartAnimation(CVPoint from, CVPoint to, unsigned long speed, unsigned long duration);
    // Animated move to target (its overlook clamped to -45..0).
    void StartAnimation(CMapStatus& target, unsigned long duration);
    void Run();
    void StopAnimation();
    int IsRunning();

private:
    void StopLocked();
    void Busy();

    CMapCore* m_pMapCore;
    CMapStatus m_startStatus;
    CMapStatus m_endStatus;
    uint32_t m_nDuration;
    uint32_t m_nStartTick;
    int32_t m_bRunning;
    uint32_t m_nHalfDistance;
    double m_dDirX;
    double m_dDirY;
    double m_dMoveAcc;
    int32_t m_nHalfRotate;
    float m_fRotateAcc;
    int32_t m_nHalfOverlook;
    float m_fOverlookAcc;
    float m_fMidLevel;
    float m_fLevelAcc1;
    float m_fLevelAcc2;
};

#endif
