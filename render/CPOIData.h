// CPOIData: one buffer of placed labels of the label layer (CPoiMarkLayer), and the placement that
// fills it: point labels (icon, text, or both) and line labels (road shields at one point of a
// road, road names written glyph by glyph along it), kept apart on the screen by a collision mask
// of one byte a pixel. A label shown by the previous buffer at the same level keeps its texture,
// its side and its fade state, so a moved view neither blinks nor shuffles labels. The first
// placement on a view whose tiles have all arrived after one that lacked some is the exception: the
// line labels were laid out on roads cut short and the sides chosen beside labels that may be gone,
// so line labels are laid out again and point labels try their own side first (each keeping its
// fade where it lands as it was): the settled labels are the same whatever order the tiles came in.
//
// Threads and locks: SetData and everything it calls run on the loader thread under the layer's
// data lock; the mask is class-wide and touched only there. The previous buffer is the one the GL
// thread draws meanwhile: placement reads it and the GL thread writes only the fade fields, which
// are atomic words (a stale value only shifts a fade). Texture references go through the owner's
// texture group, which locks itself. Hit tests read a buffer under the same data lock.
//
// What it keeps safe: placement works on its own copy of the status (the lowered top edge never
// reaches the layers loaded after it); labels in rows where the tilt leaves no size (a 2D scale of
// 0 or below) are never placed; the searches along a line always advance by at least one unit;
// every index into the mask stays inside it whatever the screen rectangle says.
#ifndef RENDER_CPOIDATA_H
#define RENDER_CPOIDATA_H

#include <stdint.h>

#include <atomic>

#include "CBaseLayerData.h"
#include "CMapStatus.h"
#include "CVArray.h"
#include "CVMap.h"
#include "CVRect.h"
#include "CVString.h"
#include "tagMapDisStyle.h"

class CZVDBEntiy;
class CZVDBEntiySet;
struct tagImageTextrueRes;

// Side of the icon on which a point label's text stands.
enum EPOIPOS : uint8_t {
    POIPOS_BOTTOM = 0,
    POIPOS_RIGHT = 1,
    POIPOS_TOP = 2,
    POIPOS_LEFT = 3,
    POIPOS_CENTER = 4,  // over the icon; icon and text are tested together
    POIPOS_AUTO = 5     // the first free of below, above, right, left
};

// The fade-in state the GL thread advances while the loader may read it.
struct tagLabelFade {
    std::atomic<float> fAlpha{0.0f};
    std::atomic<uint32_t> nStart{0};
    void CopyFrom(const tagLabelFade& o)
    {
        fAlpha.store(o.fAlpha.load(std::memory_order_relaxed), std::memory_order_relaxed);
        nStart.store(o.nStart.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    // One frame at tick now: 0 starts the fade 200 ms back, full after 500 ms; the new alpha.
    float Update(uint32_t now);
};

// A placed point label.
struct sPOIMark {
    CVString strIconKey;  // empty without icon
    CVString strTextKey;  // empty without text
    CVString strName;
    uint32_t nStyle = 0;
    int32_t nLevel = 0;
    uint32_t nUidA = 0;  // both 0: not clickable
    uint32_t nUidB = 0;
    _VPoint3 pt = {0, 0, 0};  // Mercator metres
    uint8_t ePos = POIPOS_BOTTOM;
    tagLabelFade fade;
};

// A placed road shield (icon key set, no glyphs) or road name along its line.
struct sArcMark {
    CVString strIconKey;
    CVString strTextKey;
    CVString strName;
    uint32_t nStyle = 0;
    uint32_t nFontSize = 0;
    float fLevel = 0.0f;  // the exact level at placement
    _VPoint3 ptOrigin = {0, 0, 0};  // start of the text path, or the shield's anchor
    tagLabelFade fade;
    CVArray<_VPointF3, _VPointF3&> arrPos;  // per glyph, relative to the origin, map units
    CVArray<float, float&> arrAngle;        // per glyph, degrees counter-clockwise from +x
};

class CPOIData : public CBaseLayerData {
public:
    CPOIData();
    ~CPOIData() override;

    void Release() override;

    // Fills this emptied buffer; prev is the shown one (may be null). status is not changed.
    void SetData(CPOIData* prev, CZVDBEntiySet* set, CMapStatus& status, EMAPSTYLE mapStyle, int labelKind);
    void CalculatePOI(CPOIData* prev, CZVDBEntiy* entity, CMapStatus& status, EMAPSTYLE mapStyle);
    int POIMask(CVPoint& point, EPOIPOS& pos, tagImageTextrueRes* icon, tagImageTextrueRes* text,
                CMapStatus& status);
    int Mask(_VPoint* points, unsigned int count, CMapStatus& status);

    void CalculateArc(CPOIData* prev, CZVDBEntiy* entity, CMapStatus& status, EMAPSTYLE mapStyle);
    int CalculateArcMask(sArcMark* mark, tagImageTextrueRes* text, _VPoint* points, unsigned int count,
                         CMapStatus& status);
    int CalculateMask(sArcMark* mark, float textLength, _VPoint* points, unsigned int count, CMapStatus& status);
    int ArcCoorTextrue(sArcMark* mark, _VDPoint3* path, unsigned int count, int chars, float span);
    int ArcMask(sArcMark* mark, CMapStatus& status);
    int CalculateArcPOIMask(sArcMark* mark, tagImageTextrueRes* icon, _VPoint* points, unsigned int count,
                            CMapStatus& status);

    // "%d_%d_" x, y, "%d" style, name / "%d_%d_%d" style, level, map style, name.
    static CVString PointKey(int32_t x, int32_t y, uint32_t style, const CVString& name);
    static CVString TextKey(uint32_t style, int level, int mapStyle, const CVString& name);
    static int RoundLevel(float level);
    // The search step along a line: one glyph in map units, at least 1.
    static int Step(float level, uint32_t fontSize);
    // f(mark) for every mark of one of the two maps, in the map's order.
    template <class T, class F>
    static void ForEach(CVMapStringToPtr& marks, F f)
    {
        void* pos = marks.GetStartPosition();
        while (pos) {
            CVString key;
            void* value = nullptr;
            marks.GetNextAssoc(pos, key, value);
            f((T*)value);
        }
    }
    // The style record of the global map resources; null without them or without a record.
    static tagMapDisStyle* Style(uint32_t id, int level, EMAPDISSTYLE kind, int mapStyle);
    // Frees the class-wide mask (tests and shutdown).
    static void FreeMask();

    struct tagLoaderMask {
        unsigned char* pBits;
        int32_t nWidth;
        int32_t nHeight;
    };
    static tagLoaderMask m_LoaderMask;

    int32_t m_nLevel;
    // Set by the layer before SetData when the label data lacked tiles of the view: its roads
    // were cut where those tiles are, so a line label's place is only provisional.
    bool m_bPartial;
    CVMapStringToPtr m_arcMarks;  // text key -> sArcMark*
    CVMapStringToPtr m_poiMarks;  // point key -> sPOIMark*

private:
    // True when the rectangle (plain, half-open) touches a taken byte.
    static bool Taken(const CVRect& r);
    static void Fill(const CVRect& r);
    void DropRef(const CVString& key);
    // Same kind, origin and glyphs: a line label laid out again where it was.
    static bool SamePlace(const sArcMark& a, const sArcMark& b);
    // CalculateArc for one clipped line of style S: 1 unless the mark could not be allocated.
    int PlaceArc(CPOIData* prev, uint32_t S, int L, CVString& name, _VPoint* points, unsigned int n,
                 CMapStatus& status, EMAPSTYLE mapStyle);
};

#endif
