// Overlay elements and hit results: what the controls hand to the overlay layers (a tagDataset of
// CGeoElement, each an Attribute and a shape), what the layers keep of them (a CDataset3D of
// CGeoElement3D) and what a hit test on the map returns (CLayerObjID). Plain values with deep
// copies; no locking (each lives under the lock of the layer or control that holds it).
//
// Copies of an Attribute keep the target's middle name: that name belongs to the layer data that
// holds the element, not to the element handed over.
#ifndef RENDER_CGEOELEMENT_H
#define RENDER_CGEOELEMENT_H

#include <stdint.h>

#include "CComplexPt.h"
#include "CVArray.h"
#include "CVRect.h"
#include "CVString.h"

class Attribute {
public:
    enum { ID_SIZE = 32 };

    Attribute();
    Attribute(const Attribute& other);
    Attribute& operator=(const Attribute& other);
    virtual ~Attribute();

    // Stores at most ID_SIZE - 1 bytes of a zero-terminated id and a terminating zero; null
    // gives an empty id.
    void SetID(const char* id);

    char m_szID[ID_SIZE];
    int32_t m_nIndex;
    int32_t m_nSecondIndex;  // -1 for none
    uint8_t m_nDrawStyle;
    uint8_t m_nKind;         // 1 marks a point element
    int16_t m_nIconStyle;
    int16_t m_nSecondIconStyle;
    CVString m_strName;
    CVString m_strMiddleName;  // not carried by copies
    CVString m_strThirdName;
    CVPoint m_ptAnchor;
    uint8_t m_nMarker;

private:
    void CopyFrom(const Attribute& other);
};

class CGeoElement {
public:
    CGeoElement() {}
    CGeoElement(const CGeoElement& other) : m_attr(other.m_attr), m_geo(other.m_geo) {}
    CGeoElement& operator=(const CGeoElement& other);
    virtual ~CGeoElement() { m_geo.Clean(); }

    Attribute m_attr;
    CComplexPt m_geo;
};

struct tagDataset {
    tagDataset() : rcBound(0, 0, 0, 0) {}
    CVRect rcBound;  // Mercator metres; one point p gives (p.x, p.y, p.x, p.y)
    CVArray<CGeoElement, CGeoElement&> arrElements;
};

class CGeoElement3D {
public:
    CGeoElement3D() {}
    CGeoElement3D(const CGeoElement3D& other);
    CGeoElement3D& operator=(const CGeoElement3D& other);
    // The attribute and the shape (made 3D); the texture names stay as they are.
    CGeoElement3D& operator=(const CGeoElement& other);
    virtual ~CGeoElement3D() { m_geo.Clean(); }

    Attribute m_attr;
    CVString m_strTextrue;       // normal icon of a point
    CVString m_strFocusTextrue;  // focus icon of a point
    CComplexPt3D m_geo;
};

class CDataset3D {
public:
    CDataset3D() : rcBound(0, 0, 0, 0) {}
    virtual ~CDataset3D() {}

    CVRect rcBound;
    CVArray<CGeoElement3D, CGeoElement3D&> arrElements;
};

class CLayerObjID {
public:
    CLayerObjID() : m_nLayerType(0), m_nObjID(0), m_nDistance(0), m_nIconHeight(0), m_nAlignment(0) {}
    CLayerObjID(const CLayerObjID& other) = default;
    CLayerObjID& operator=(const CLayerObjID& other) = default;
    ~CLayerObjID() {}

    uint8_t m_nLayerType;  // ELAYERTYPE
    uint32_t m_nObjID;     // the layer's data id word
    uint32_t m_nDistance;  // metres; the smallest wins
    CGeoElement3D m_element;
    uint32_t m_nIconHeight;
    uint8_t m_nAlignment;  // ELAYEROBJALIGNMENT
};

#endif
