// CITSRouteLayer: the planned car route coloured by the real-time traffic along it (type 11),
// one of the map view's built-in layers. The twin of the extension layer (CExtensionLayerT) over
// CITSRouteData: the same buffers, load cycle, points, hit tests and clearing; it differs in that
// a focus id names an element's attribute index, every key is drawn (the focused one too), and a
// key that names an image is drawn with that image repeated along the route.
//
// Threads and locks: as the extension layer. The data id word is the change stamp of the traffic
// answer, kept by the callback and reported as the object id of hits.
#ifndef RENDER_CITSROUTELAYER_H
#define RENDER_CITSROUTELAYER_H

#include "CExtensionLayer.h"
#include "CITSRouteData.h"

extern template class CExtensionLayerT<CITSRouteData>;

class CITSRouteLayer : public CExtensionLayerT<CITSRouteData> {
public:
    void DrawLineGeoElement(CITSRouteData* data, CMapStatus& status) override;
    // Draws every key of the focused element's attribute index in the focus style: its focus
    // image when it has one, else the focus line style's colour.
    void DrawFocusLineGeoElement(CGeoElement3D& focus, CITSRouteData* data, CMapStatus& status) override;

protected:
    // The first element whose attribute index is id, else element 0.
    int FocusPosition(CVArray<CGeoElement3D, CGeoElement3D&>& elements, unsigned long id) override;

private:
    // Binds the named texture of the group with T repeating, creating it on first use; false
    // when it cannot be had.
    bool BindRepeating(CVString& name);
    void DrawTextured(CITSRouteData* data, const tagDrawKey& key, CVString& name, CMapStatus& status);
    template <class F>
    void ForEachKey(CITSRouteData* data, F f);
};

#endif
