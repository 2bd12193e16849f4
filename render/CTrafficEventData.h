// CTrafficEventData: one buffer of the traffic event layer: the events of the view as overlay
// point elements (draw style 21) whose icons come from the traffic map style.
//
// Threads: filled and released by the loader thread under the owner layer's data lock; drawn by
// the GL thread while it is the front buffer. Every icon name AddEvent registered in the owner's
// texture group is given back once by Release, so icon counts balance over reloads.
#ifndef RENDER_CTRAFFICEVENTDATA_H
#define RENDER_CTRAFFICEVENTDATA_H

#include "CBaseLayerData.h"
#include "CGeoElement.h"
#include "CTileQuery.h"
#include "CZVDBEntiySet.h"

class CTrafficEventData : public CBaseLayerData {
public:
    enum { EVENT_DRAW_STYLE = 21 };

    CTrafficEventData() {}
    ~CTrafficEventData() override { Release(); }

    void Release() override;
    // Appends an element for every event label of the set whose icon exists and loads.
    void AddEvent(CZVDBEntiySet* set);
    CDataset3D* GetEvent() { return &m_events; }

    CTileQuery m_query;
    CDataset3D m_events;
};

#endif
