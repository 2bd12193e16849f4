/*
 * Copies overlay elements by value: each element assignment hands the attribute to
 * Attribute::operator=, which goes through CopyFrom, and leaves the shape to its own operator.
 * CopyFrom decides which attribute fields travel, so a new field has to be added there as well as
 * to the default constructor.
 */
#include "CGeoElement.h"

#include <string.h>

Attribute::Attribute()
    : m_nIndex(0), m_nSecondIndex(-1), m_nDrawStyle(0), m_nKind(0), m_nIconStyle(0), m_nSecondIconStyle(0),
      m_nMarker(0)
{
    memset(m_szID, 0, sizeof m_szID);
}

// Delegating to the default constructor gives the field that CopyFrom skips a defined start.
Attribute::Attribute(const Attribute& other) : Attribute()
{
    CopyFrom(other);
}

Attribute& Attribute::operator=(const Attribute& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

Attribute::~Attribute() {}

void Attribute::SetID(const char* id)
{
    // Clearing first keeps the last byte zero after strncpy: a 40-byte id keeps its first 31
    // bytes. The id must not point into this field.
    memset(m_szID, 0, sizeof m_szID);
    if (id)
        strncpy(m_szID, id, ID_SIZE - 1);
}

void Attribute::CopyFrom(const Attribute& o)
{
    // Bounded: an id that arrives without its zero still ends inside the field.
    memcpy(m_szID, o.m_szID, ID_SIZE - 1);
    m_szID[ID_SIZE - 1] = 0;
    m_nIndex = o.m_nIndex;
    m_nSecondIndex = o.m_nSecondIndex;
    m_nDrawStyle = o.m_nDrawStyle;
    m_nKind = o.m_nKind;
    m_nIconStyle = o.m_nIconStyle;
    m_nSecondIconStyle = o.m_nSecondIconStyle;
    m_strName = o.m_strName;
    m_strThirdName = o.m_strThirdName;
    m_ptAnchor = o.m_ptAnchor;
    m_nMarker = o.m_nMarker;
}

CGeoElement& CGeoElement::operator=(const CGeoElement& other)
{
    if (this != &other) {
        m_attr = other.m_attr;
        m_geo = other.m_geo;
    }
    return *this;
}

CGeoElement3D::CGeoElement3D(const CGeoElement3D& other)
    : m_attr(other.m_attr), m_strTextrue(other.m_strTextrue), m_strFocusTextrue(other.m_strFocusTextrue),
      m_geo(other.m_geo)
{
}

CGeoElement3D& CGeoElement3D::operator=(const CGeoElement3D& other)
{
    if (this != &other) {
        m_attr = other.m_attr;
        m_strTextrue = other.m_strTextrue;
        m_strFocusTextrue = other.m_strFocusTextrue;
        m_geo = other.m_geo;
    }
    return *this;
}

CGeoElement3D& CGeoElement3D::operator=(const CGeoElement& other)
{
    // No self-assignment check is needed, since the source is of another class.
    m_attr = other.m_attr;
    m_geo = other.m_geo;
    return *this;
}
