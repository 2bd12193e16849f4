// CPoiMarkLayer: the labels of the vector map, as layer type 4 over the vector map or type 5 over
// the satellite map (the same vector-map labels; only the style set differs): point labels, road
// shields and road names along their roads. Req queries the label data of the view and has it
// placed into the back buffer (CPOIData); Draw shows the front buffer while the view sits at the
// integer level it was placed for, creating at most six textures a frame and fading new labels in.
//
// Threads and locks: Req runs on the loader thread and holds the data lock for the query and the
// placement; Draw runs on the GL thread and only tries that lock (through the data control), so a
// frame never waits for placement; it writes only the fade words of the labels and the glyph
// edges of text records. Hit tests run on the Java caller's thread and wait for the data lock.
// ClearLayer and the type switch run under the map view's three structural locks.
//
// What it keeps safe: labels in rows where a steep tilt leaves no size are never drawn; the
// texture budget stops a view full of new labels from stalling one frame; a label without a
// unique id is drawn but never hit.
#ifndef RENDER_CPOIMARKLAYER_H
#define RENDER_CPOIMARKLAYER_H

#include <stdint.h>

#include "CBaseLayer.h"
#include "CDataControl.h"
#include "CGeoElement.h"
#include "CPOIData.h"
#include "CTileQuery.h"

class CPoiMarkLayer : public CBaseLayer {
public:
    CPoiMarkLayer();
    ~CPoiMarkLayer() override;

    int Draw(CMapStatus& status) override;
    int Req(CMapStatus& status) override;
    void SetFocus(unsigned long, int, CLayerObjID*) override {}
    int GetNearlyObjID(CLayerObjID& result, CVPoint& point, unsigned long radius) override;
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>& results, CVPoint& point, unsigned long radius) override;
    void ClearLayer() override;

    // The base operation, and the map style of the labels: 0 for type 4, else 2.
    void SetLayerType(ELAYERTYPE type, ELAYEROBJALIGNMENT alignment);

    void DrawPOI(sPOIMark* mark, CMapStatus& status, uint32_t now);
    void DrawLable(sArcMark* mark, CMapStatus& status, uint32_t now);
    void DrawArc(sArcMark* mark, CMapStatus& status, uint32_t now);

    uint32_t m_nMapStyle = 0;
    CTileQuery m_query;
    CDataControl m_dataControl;
    uint32_t m_nTexBudget = 0;  // textures made in this frame
    CPOIData m_data[2];

private:
    // Creates a missing texture within the frame's budget; false when the label must wait.
    bool Ensure(tagImageTextrueRes* record, CVString& key, uint32_t style, int level, EMAPDISSTYLE kind,
                CVString* text);
    // Fills a hit result of a point label; false when its id cannot be encoded.
    bool FillHit(CLayerObjID& hit, sPOIMark* mark, uint32_t distance);
};

#endif
