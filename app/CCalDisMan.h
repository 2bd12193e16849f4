// CCalDisMan: the distance tool of the map control. While it is on, every tap adds a point; the
// points are joined by straight segments on the distance layer (17) and the tool keeps their total
// length for Java. The first point wears icon 34, points between others 35, the last one 36.
//
// The total counts up to 5,000,000 m; past that the tool keeps adding points but stops counting
// (the total then reads -5,000,000) and remembers the first point whose segment went uncounted,
// so that removing those points again subtracts nothing that was never added.
//
// Threads and lock: commands run on the Java thread, the layer's data callback on the loader
// thread. The Java thread changes the two element arrays while the loader copies them, so one lock
// guards the points, the segments, the total and the uncounted mark: commands change them under
// it, the callback copies under it and calls nothing else there. The layer switches and reloads
// of the owner run after the lock is released.
//
// The static callback finds the tool through the instance registered by the map control's Init,
// and answers 0 when there is none.
#ifndef APP_CCALDISMAN_H
#define APP_CCALDISMAN_H

#include <stdint.h>

#include <atomic>

#include "CGeoElement.h"
#include "CVMutex.h"
#include "CVRect.h"

class CMapControlFace;

enum ECALDISACTTYPE {
    CALDIS_MODE_IN = 1,
    CALDIS_MODE_OUT = 2,
    CALDIS_DEL_POINT = 3,
    CALDIS_CLEAR = 4,
    CALDIS_POINT_COUNT = 5,
    CALDIS_TOTAL = 6,
    CALDIS_ADD_POINT = 7
};

class CCalDisMan {
public:
    enum {
        ICON_FIRST = 34,
        ICON_MIDDLE = 35,
        ICON_LAST = 36,
        ICON_SEGMENT = 70,
        POINT_DRAW_STYLE = 22
    };
    static constexpr double COUNT_LIMIT = 5000000.0;
    static constexpr double TOTAL_CAP = 4294967295.0;

    CCalDisMan();
    virtual ~CCalDisMan();
    CCalDisMan(const CCalDisMan&) = delete;
    CCalDisMan& operator=(const CCalDisMan&) = delete;

    // The map control whose layer 17 the tool shows, clears and reloads; null for none.
    void SetOwner(CMapControlFace* owner) { m_pOwner = owner; }
    // The tool the layer callback reads; null unregisters (only the registered one).
    static void Register(CCalDisMan* tool);
    static void Unregister(CCalDisMan* tool);

    // 1 in, 2 out, 3 remove the last point, 4 clear, 5 point count, 6 total, 7 add the map point
    // at argument (map units); 5 and 6 answer their value, every other command 0.
    int OnCommand(int command, void* argument);

    void AddDispPoint(CVPoint point);
    void DelDispPoint();
    void ClearDispPoint();
    int GetDispPointCnt();
    // Whole metres; -5,000,000 once the total passed the counting limit.
    int GetTotalDistance();
    void CalDisModeIn();
    void CalDisModeOut();

    // Appends copies of the points, then of the segments; 1.
    int GetCalDisVectorData(tagDataset& data, uint32_t& word);
    static int GetCalDisVectorDataCallBack(tagDataset& data, uint32_t& word);

private:
    // Length in metres of a segment from its two stored points (hundredths of map units).
    static double SegmentLength(const CGeoElement& segment);
    void Reload();

    CVMutex m_lock;
    CVArray<CGeoElement, CGeoElement&> m_points;
    CVArray<CGeoElement, CGeoElement&> m_segments;
    double m_dTotal;
    int32_t m_nFirstUncounted;
    CMapControlFace* m_pOwner;
    static std::atomic<CCalDisMan*> m_pInstance;
};

#endif
