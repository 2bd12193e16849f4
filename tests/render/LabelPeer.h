// Shared helpers of the label tests: a deterministic text rasteriser (glyph i is a box of its own
// colour from x = i*f to (i+1)*f, f high, so glyph i's right edge is (i+1)*f), a scripted label
// query (point labels and road names as the data engine would hand them), and a fixture base that
// opens a GL pbuffer, sets the view matrices of a status and installs styles with icons and texts.
// The script is set while no loader runs; the loader only reads it.
#ifndef TESTS_RENDER_LABELPEER_H
#define TESTS_RENDER_LABELPEER_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CMapStatus.h"
#include "CTextRasteriser.h"
#include "CTileQuery.h"
#include "CVString.h"
#include "CZVDBEntiy.h"

namespace labelpeer {

// The colour of glyph i (RGB), one of eight, distinct from black and from each other.
void GlyphColour(int i, unsigned char rgb[3]);

class FakeTextRasteriser : public CTextRasteriser {
public:
    FakeTextRasteriser();
    ~FakeTextRasteriser() override;
    unsigned int CreateFontTextrue(unsigned int& texture, unsigned short* text, unsigned int fontSize,
                                   unsigned int style, unsigned int& width, unsigned int& height,
                                   unsigned int& texWidth, unsigned int& texHeight, uint32_t value1, uint32_t value2,
                                   uint32_t value3, unsigned int value4) override;
    int GetFontTextrueSize(unsigned short* text, unsigned int fontSize, unsigned short* widths) override;

    std::atomic<int> created{0};

private:
    CTextRasteriser* m_saved;
};

// A text of 16-bit units from UTF-8 (ASCII and the basic plane).
CVString U16(const std::string& utf8);

struct Poi {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t style = 0;
    std::string name;
    uint8_t cls = 5;  // text side from the tile data
    uint32_t uidA = 1;
    uint32_t uidB = 1;
};

struct Road {
    uint32_t style = 0;
    std::string name;
    std::vector<std::pair<int32_t, int32_t>> points;  // map points
};

// The scripted data engine's label answers: one entity of point labels (in the order given, as
// ranked data would come) and one of merged road names.
class LabelQuery : public ITileQuerySource {
public:
    LabelQuery();
    ~LabelQuery() override;
    int GetIDSet(int, unsigned short, tagQuadrangle*, CZVDBIDList&, int) override { return 0; }
    int GetIDTab(int, unsigned short, tagQuadrangle*, CZVDBIDList&, CZVDBIDList&) override { return 0; }
    CZVDBEntiySet* GetBacks(int, CZVDBID*, int) override { return nullptr; }
    CZVDBEntiySet* GetLable(int type, unsigned short level, tagQuadrangle* quad, int kind) override;

    // missing: the tiles of the view the answer tells as not stored yet.
    void Set(const std::vector<Poi>& pois, const std::vector<Road>& roads, int missing = 0);
    // The set itself, for calling SetData directly.
    CZVDBEntiySet* Labels();

    std::atomic<int> calls{0};
    std::atomic<int> lastType{0};
    std::atomic<int> lastKind{-1};
    std::atomic<int> lastLevel{0};

private:
    std::vector<std::unique_ptr<CZVDBEntiy>> m_entities;
    CZVDBEntiySet* m_set;
    ITileQuerySource* m_saved;
};

// A status at level around the centre on a w x h screen, corners from the GL view of that status.
CMapStatus LabelStatus(float level, int32_t cx, int32_t cy, int w, int h, float overlook = 0, float rotation = 0);
// Stores the view matrices of the status (as the loader does before its layers load).
void ApplyView(const CMapStatus& status);
// Asks the data engine (EngineEnv) for the vector tiles under quad at level until the label query
// finds every one of them stored: an idle tile client alone does not say so, since an answer that
// broke off or was left unread leaves its tiles to be asked again. False after ms.
bool FetchView(unsigned short level, tagQuadrangle& quad, int ms = 60000);

}  // namespace labelpeer

#endif
