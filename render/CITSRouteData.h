// CITSRouteData: one buffer of the route-with-traffic layer: the extension data of a car route
// whose line elements are the route's pieces, each in the line style of its traffic state. A flat
// style gives the piece its own coloured ribbon as on any overlay; a style that names an image
// ("dashstyle") puts the piece into one joined polyline of every textured piece, built as one
// ribbon whose texture repeats along the route, so consecutive pieces join without a seam.
//
// Threads: as CExtensionData (loader thread under the owner's data lock; the GL thread rebuilds
// the front buffer after a level change only while it holds that lock).
//
// What it keeps safe:
// - Every key's range is the range its own triangles occupy: flat ribbons are built as they are
//   met and the joined ribbon at the end, so ranges come from where each piece's triangles were
//   written, not from the order of the keys. A single-point first piece owns no triangles
//   (count 0) and the next piece owns them.
// - The joined ribbon is cut into chunks of 16-bit indices like the flat ones; the pieces of a
//   key in later chunks are spill keys (nStyleId = the key's ordinal), and the texture runs on
//   across a cut.
// - Keys map to their elements explicitly (m_arrKeyElement), so the focus finds its keys whatever
//   mix of points and lines the route holds.
// - Exactly the texture names a build registered are given back, once, at the next build or at
//   Release; names a control handed in are never given back.
#ifndef RENDER_CITSROUTEDATA_H
#define RENDER_CITSROUTEDATA_H

#include "CExtensionData.h"

class CITSRouteData : public CExtensionData {
public:
    CITSRouteData() {}
    ~CITSRouteData() override;

    void Release() override;
    void CalculateLine(CMapStatus& status) override;

    CVArray<int32_t, int32_t> m_arrKeyElement;  // per draw key: the position of its 3D element
    float m_fRepeat = 0;  // map units one texture period covers; 0 when nothing is textured
    float m_fHalfWidth = 0;

private:
    class Joined;
    // Gives back the names the last build registered and forgets them.
    void ReleaseLineNames();
};

#endif
