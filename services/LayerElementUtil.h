// Helpers shared by the overlay data builders of the search control: appending one element with
// its attribute fields, GBK text fields as texts, and the bound of line shapes. Plain functions on
// values; no state, no locks (the builders run on the loader thread on their own copies).
#ifndef SERVICES_LAYERELEMENTUTIL_H
#define SERVICES_LAYERELEMENTUTIL_H

#include <stdint.h>

#include "CComplexPt.h"
#include "CGeoElement.h"
#include "CVRect.h"
#include "CVString.h"

// Appends one element: id, index, draw style, kind (1 point, 2 line), the two icon styles, text,
// geometry and marker kind. Fields not given keep the attribute's defaults (0, second index -1).
CGeoElement& AddLayerElement(tagDataset& data, const char* uid, int index, int style, int kind, int icon,
                             int secondIcon, const CVString& name, const CComplexPt& geo, int marker = 0);

// A zero-terminated GBK field as a text; an empty field gives the empty text.
CVString LayerText(const char* text);

// A point (x x 100, y x 100) truncated toward zero from whole map units.
CComplexPt LayerPoint(double x, double y);

// The bound of line shapes: each shape's rectangle is taken in whole hundreds (integer division)
// and counts only when none of its four values is 0, so a shape that lies within 100 units of an
// axis (an empty or broken path) never stretches the bound to the origin.
class CLineBound {
public:
    CLineBound() : m_set(false) {}
    void Add(const CComplexPt& geo);
    bool IsSet() const { return m_set; }
    // The bound back in map units; (0, 0, 0, 0) when no shape counted.
    CVRect Rect() const;
    // The union of two bounds (either may be empty), in map units.
    static CVRect Union(const CLineBound& a, const CLineBound& b);

private:
    void Merge(const CVRect& r);
    bool m_set;
    CVRect m_rc;  // in hundreds
};

// Inserts the last point of prev's last part at the front of next's first part, so that two
// lines drawn one after the other join, unless next already begins there or either has no point.
void JoinLine(const CComplexPt& prev, CComplexPt& next);

#endif
