// Shared helpers of the grid layer's tests: map styles built field by field into a real CMapResMan
// (installed as the global map resources), tiles made of real geo objects read from their record
// bytes, and FakeTileQuery, a scripted data engine behind the tile query seam (view ids, fallback
// ids, tiles that are held, still downloading or known empty), counting what it is asked. The
// script is set while no loader runs; the loader thread only reads it and counts.
#ifndef TESTS_RENDER_GRIDPEER_H
#define TESTS_RENDER_GRIDPEER_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CMapResMan.h"
#include "CMapStatus.h"
#include "CTileQuery.h"
#include "CZVDBEntiy.h"
#include "CZVDBGeoBArc.h"
#include "CZVDBGeoBRegion2D.h"
#include "CZVDBGeoImage.h"

namespace gridpeer {

struct LineRec {
    uint32_t fill = 0;
    uint32_t border = 0;
    unsigned char flags = 0;
    unsigned char width = 0;
    unsigned char width2 = 0;
    unsigned char opt1 = 0;
    unsigned char opt2 = 0;
    std::string tex1;
};

struct HouseRec {
    uint16_t height = 0;
    uint32_t clr1 = 0, clr2 = 0, clr3 = 0;
};

// The records of one map style; every feature type gets its records at every level 1 to 20.
class StyleBook {
public:
    void Line(uint16_t type, const LineRec& r);
    void Surface(uint16_t type, uint32_t fill);
    void House(uint16_t type, const HouseRec& r);
    // A road texture record (the pattern) whose image is name; extra is its drawing colour.
    void Pattern(uint16_t type, const std::string& name, uint32_t extra);
    // A point icon record whose image is name.
    void Icon(uint16_t type, const std::string& name);
    // A text record of the font size and colour.
    void Text(uint16_t type, unsigned char fontSize, uint32_t colour);
    unsigned char background[4] = {0, 0, 0, 0};

    // The style file image.
    std::vector<unsigned char> File() const;

private:
    struct Rec {
        unsigned kind;
        uint16_t type;
        std::vector<unsigned char> body;
    };
    std::vector<Rec> m_recs;
};

// A CMapResMan holding the given vector and satellite styles, installed in the global record
// (which must exist) while it lives.
class StyleEnv {
public:
    StyleEnv(const StyleBook& vector, const StyleBook& satellite);
    ~StyleEnv();
    CMapResMan res;
    // Gives the pattern record of type/level/style decoded pixels (w x h RGBA of one colour), as
    // if its image had been read from the resource pack.
    void FillPattern(uint16_t type, unsigned level, EMAPSTYLE style, uint32_t w, uint32_t h, uint32_t rgba);
    // The same for the point icon record of type.
    void FillIcon(uint16_t type, unsigned level, EMAPSTYLE style, uint32_t w, uint32_t h, uint32_t rgba);

private:
    void Fill(uint16_t type, unsigned level, EMAPDISSTYLE kind, EMAPSTYLE style, uint32_t w, uint32_t h,
              uint32_t rgba);
    CMapResMan* m_saved;
};

// Gives the style record of type/level/kind/style decoded pixels (w x h RGBA of one colour), as if
// its image had been read from the resource pack; nothing when there is no such record.
void FillImage(CMapResMan& res, uint16_t type, unsigned level, EMAPDISSTYLE kind, EMAPSTYLE style, uint32_t w,
               uint32_t h, uint32_t rgba);

// Keys: vector map (kind 1) or satellite (kind 256) tiles of 1024 units at data level 18, one map
// unit a metre, the tile (col, row) having its south-west corner at (col * 1024, row * 1024).
CZVDBID MapKey(int col, int row, int reqLevel = 18, int dataLevel = 18, uint32_t kind = 1);

std::unique_ptr<CZVDBGeoBArc> Arc(const std::vector<std::pair<int, int>>& points);
std::unique_ptr<CZVDBGeoBRegion2D> Area(const std::vector<std::pair<int, int>>& points);
std::unique_ptr<CZVDBGeoBRegion3D> Building(const std::vector<std::pair<int, int>>& points, uint16_t height);
// An image of w x h pixels, bits 24 or 32; pixel (x, y) (top row first) is fill(x, y).
std::unique_ptr<CZVDBGeoImage> Image(uint32_t w, uint32_t h, uint32_t bits, uint16_t x = 0, uint16_t y = 0);

// A tile entity: layers in order, each of one kind with sets (style, objects).
class TileMaker {
public:
    explicit TileMaker(const CZVDBID& key);
    // Starts a new layer of the kind.
    TileMaker& Layer(EZVDBGeoLayerType kind);
    // Adds a copy of obj to the current layer's set of that style.
    TileMaker& Add(uint32_t style, const CZVDBGeoObj& obj);
    TileMaker& Empty();  // a known empty tile (sea)
    std::unique_ptr<CZVDBEntiy> Make() const;

private:
    CZVDBID m_key;
    std::vector<CZVDBGeoLayer> m_layers;
    bool m_empty = false;
};

// The scripted data engine.
class FakeTileQuery : public ITileQuerySource {
public:
    FakeTileQuery();
    ~FakeTileQuery() override;

    int GetIDSet(int type, unsigned short level, tagQuadrangle* quad, CZVDBIDList& ids, int request) override;
    int GetIDTab(int type, unsigned short level, tagQuadrangle* quad, CZVDBIDList& missing,
                 CZVDBIDList& fallback) override;
    CZVDBEntiySet* GetBacks(int type, CZVDBID* ids, int count) override;
    // The labels entity at the asked level (its set widened by the quadrangle's bound), or null.
    CZVDBEntiySet* GetLable(int type, unsigned short level, tagQuadrangle* quad, int kind) override;

    // A tile that GetBacks answers (until then it is still downloading).
    void Hold(std::unique_ptr<CZVDBEntiy> entity);
    void Forget(const CZVDBID& key);

    std::vector<CZVDBID> view;       // what GetIDSet answers
    std::vector<CZVDBID> fallbacks;  // what GetIDTab answers while any id is missing
    bool failIdSet = false;
    // As the data engine does for 257: fallbacks only while a satellite id (kind 256) is missing.
    bool fallbacksForSatelliteOnly = false;

    // Counters the loader thread writes while a test may read them.
    std::atomic<int> idSetCalls{0};
    std::atomic<int> idTabCalls{0};
    std::atomic<int> backsCalls{0};  // GetBacks calls
    std::atomic<int> decoded{0};     // GetBacks calls that answered a set
    std::vector<int> requests;  // the request flag of every GetIDSet
    std::vector<int> types;     // the type of every query
    unsigned short lastLevel = 0;
    // What GetLable answers; set while no loader runs.
    std::unique_ptr<CZVDBEntiy> labels;
    std::atomic<int> lableCalls{0};
    std::atomic<int> lastLableType{0};
    std::atomic<int> lastLableKind{0};

private:
    CZVDBEntiySet m_labelSet;
    std::vector<std::unique_ptr<CZVDBEntiy>> m_held;
    CZVDBEntiySet m_set;
    ITileQuerySource* m_saved;
};

// A status at level with the centre and a quadrangle of a 480 x 800 screen around it (untilted).
CMapStatus StatusAt(float level, int32_t cx, int32_t cy, float rotation = 0, float overlook = 0);

}  // namespace gridpeer

#endif
