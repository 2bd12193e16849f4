// CExtensionData: one buffer of an extension layer's double buffer: a copy of the elements a
// control handed in, their 3D form with lines and areas simplified for the level, and the ribbons
// of every line element in shared arrays with one colour key per line.
//
// Threads: filled and released by the loader thread under the owner layer's data lock; drawn by
// the GL thread while it is the front buffer. The GL thread rebuilds the ribbons of the front
// buffer after a change of the rounded level only while it holds the data lock (the layer tries it
// once), so a rebuild never overlaps a hit test or SetFocus reading the same elements.
//
// What it keeps safe:
// - Ribbon vertices are measured from an integer origin per chunk (the first point of the chunk),
//   so that a route far from the map origin keeps whole-unit precision in its floats instead of
//   being shifted by the float rounding of its absolute coordinates.
// - Indices are 16-bit: when the next ribbon would pass 65,536 vertices a new chunk begins, and a
//   line too long for the rest of a chunk is cut at a point that both pieces share. A key's
//   nBase is the first vertex of its chunk; the pieces of a line that continue in later chunks
//   are kept as extra keys whose nStyleId is the line's ordinal, so there stays one key per line.
// - Every texture name a point took from SetData is given back once by Release; a rebuild keeps
//   the names, so references balance.
// - A level change must not stall the GL thread: SetData (loader thread) ranks every point of the
//   lines and areas once for the simplification of all levels, so the rebuild picks each level's
//   points in one pass instead of simplifying the route again; the points are the same ones.
#ifndef RENDER_CEXTENSIONDATA_H
#define RENDER_CEXTENSIONDATA_H

#include <stdint.h>

#include "CBaseLayerData.h"
#include "CGeoElement.h"
#include "CVArray.h"
#include "CVRect.h"
#include "GridDrawObj.h"
#include "ZGLRibbon.h"

class CExtensionData : public CBaseLayerData {
public:
    // The first vertex of a chunk and the integer map point its vertices are measured from.
    struct tagChunk {
        int32_t nBase;
        int32_t x;
        int32_t y;
    };

    CExtensionData();
    ~CExtensionData() override;

    void Release() override;
    void SetData(tagDataset& data, CMapStatus& status);
    virtual void CalculateLine(CMapStatus& status);
    CDataset3D& GetData() { return m_data3D; }
    // The chunk whose first vertex is base; null when there is none.
    const tagChunk* FindChunk(int32_t base) const;

    CVRect m_rcBound;
    CVArray<CGeoElement, CGeoElement&> m_arrElements;
    CDataset3D m_data3D;
    int32_t m_nLevel;  // rounded level of the ribbons; 0 when empty
    CVArray<_VPointF3, _VPointF3&> m_arrVertices;
    CVArray<unsigned short, unsigned short> m_arrIndices;
    CVArray<tagDrawKey, tagDrawKey&> m_arrDrawKeys;    // one per line element, in order
    CVArray<tagDrawKey, tagDrawKey&> m_arrSpillKeys;   // later pieces; nStyleId = line ordinal
    CVArray<float, float> m_arrTexCoords;
    CVArray<tagChunk, const tagChunk&> m_arrChunks;
    // The simplification rank of every point of the line and area elements, part after part in
    // element order (dp_ranks); empty when they could not be made, and the rebuild simplifies anew.
    CVArray<double, double> m_arrRanks;

protected:
    // Builds the flat ribbons of one data object chunk by chunk: a chunk is filled in scratch
    // arrays (the ribbon builder measures from their first vertex and indexes from 0) and appended
    // when full. Each line ends with its key appended to the draw keys.
    class Builder {
    public:
        explicit Builder(CExtensionData& d);
        ~Builder() { m_rel.SetSize(0); }
        void BeginLine(int ordinal, uint32_t colour, float width);
        void AddPart(const CVPoint3Array& pts);
        void EndLine() { EndPiece(); }
        void Finish() { Flush(); }

    private:
        void BeginPiece();
        void EndPiece();
        void CutChunk();
        void Flush();

        CExtensionData& m_d;
        VRibbonVertices m_v;
        VRibbonTexCoords m_t;
        VRibbonIndices m_i;
        CVArray<_VPoint3, _VPoint3&> m_rel;
        int32_t m_ox = 0;
        int32_t m_oy = 0;
        int m_ordinal = 0;
        uint32_t m_colour = 0;
        float m_width = 0;
        bool m_firstPiece = true;
        int32_t m_pieceStart = 0;
        int32_t m_pieceBase = 0;
    };

    // Fills the 3D elements from the elements for the rounded level of the status, lines and
    // areas simplified, and empties the ribbons; the level.
    int32_t FillElements(CMapStatus& status);
    // Ranks the points of the line and area elements into m_arrRanks.
    void RankElements();
    void EmptyRibbons();
};

// The status level rounded half away from zero.
int32_t ExtRoundLevel(float level);

#endif
