// CCalDisMan: the distance tool of the map control. Only its frame is here: the measuring points
// that taps add (command 7) and the data callback of its layer (17), which hands the loader nothing
// until the tool's drawing is built; the other commands (1 to 6) come with the tool itself.
//
// Commands run on the Java thread; the data callback on the loader thread. One lock guards the
// points.
#ifndef APP_CCALDISMAN_H
#define APP_CCALDISMAN_H

#include <stdint.h>

#include <vector>

#include "CVMutex.h"
#include "CVRect.h"

struct tagDataset;

class CCalDisMan {
public:
    CCalDisMan();
    virtual ~CCalDisMan();

    // 7 adds the map point (1); 1 to 6 are the tool's own and answer 0 here.
    int OnCommand(int command, _VPoint* point);
    int GetPointCount();
    static int GetCalDisVectorDataCallBack(tagDataset& data, uint32_t& id);

private:
    CVMutex m_lock;
    std::vector<_VPoint> m_points;
};

#endif
