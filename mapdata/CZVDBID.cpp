/*
 * Fills, copies, compares and prints tile keys. The default constructor and Init take the empty
 * values from Release, and the copy constructor goes through the assignment. Full equality and the
 * three request comparisons read different sets of fields, and the cache and request texts
 * likewise. A new field must be added to the assignment, Release and operator==, or copies lose it
 * and comparisons miss it.
 */
#include "CZVDBID.h"

#include "CVString.h"

CZVDBID::CZVDBID() { Init(); }

CZVDBID::CZVDBID(const CZVDBID& other) : CZVDBBase() { *this = other; }

CZVDBID::~CZVDBID() { Release(); }

CZVDBID& CZVDBID::operator=(const CZVDBID& other)
{
    if (this == &other)
        return *this;
    m_ulVersion = other.m_ulVersion;
    m_ulTrafficA = other.m_ulTrafficA;
    m_ulTrafficB = other.m_ulTrafficB;
    m_ulType = other.m_ulType;
    m_ucRecType = other.m_ucRecType;
    m_cClass = other.m_cClass;
    m_cRow = other.m_cRow;
    m_cRowLow = other.m_cRowLow;
    m_cDataLevel = other.m_cDataLevel;
    m_cReqLevel = other.m_cReqLevel;
    m_cViewLevel = other.m_cViewLevel;
    m_nBlockSet = other.m_nBlockSet;
    m_nBlock = other.m_nBlock;
    m_nParcel = other.m_nParcel;
    m_nEntity = other.m_nEntity;
    m_nColumn = other.m_nColumn;
    m_nLine = other.m_nLine;
    m_rcBound = other.m_rcBound;
    return *this;
}

int CZVDBID::Init()
{
    Release();
    return 1;
}

void CZVDBID::Release()
{
    m_ulVersion = m_ulTrafficA = m_ulTrafficB = m_ulType = 0;
    m_ucRecType = 0;
    m_cClass = 0;
    m_cRow = -1;
    m_cRowLow = 0;
    m_cDataLevel = 0;
    m_cReqLevel = 0;
    m_cViewLevel = -1;
    m_nBlockSet = m_nBlock = m_nParcel = m_nEntity = m_nColumn = m_nLine = 0;
    m_rcBound.SetRectEmpty();
}

int CZVDBID::operator==(const CZVDBID& o) const
{
    if (this == &o)
        return 1;
    return m_ulVersion == o.m_ulVersion && m_ulTrafficA == o.m_ulTrafficA && m_ulTrafficB == o.m_ulTrafficB &&
           m_ulType == o.m_ulType && m_ucRecType == o.m_ucRecType && m_cClass == o.m_cClass &&
           m_cRow == o.m_cRow && m_cRowLow == o.m_cRowLow && m_cDataLevel == o.m_cDataLevel &&
           m_cReqLevel == o.m_cReqLevel && m_nBlockSet == o.m_nBlockSet && m_nBlock == o.m_nBlock &&
           m_nParcel == o.m_nParcel && m_nEntity == o.m_nEntity && m_nColumn == o.m_nColumn &&
           m_nLine == o.m_nLine && m_rcBound == o.m_rcBound;
}

int CZVDBID::IsEMapRID(const CZVDBID* o) const
{
    if (o == this)
        return 1;
    if (!o)
        return 0;
    // The row is left out: keys of two rows that ask for the same level match here, though
    // operator== tells them apart.
    return m_ulVersion == o->m_ulVersion && m_cClass == o->m_cClass && m_cReqLevel == o->m_cReqLevel &&
           m_nBlockSet == o->m_nBlockSet && m_nBlock == o->m_nBlock && m_nParcel == o->m_nParcel &&
           m_nEntity == o->m_nEntity;
}

int CZVDBID::IsEDOMRID(const CZVDBID* o) const
{
    if (o == this)
        return 1;
    if (!o)
        return 0;
    return m_ulVersion == o->m_ulVersion && m_cReqLevel == o->m_cReqLevel && m_nColumn == o->m_nColumn &&
           m_nLine == o->m_nLine;
}

int CZVDBID::IsEITSRID(const CZVDBID* o) const
{
    if (o == this)
        return 1;
    if (!o)
        return 0;
    return m_ulVersion == o->m_ulVersion && m_ulTrafficB == o->m_ulTrafficB && m_ulTrafficA == o->m_ulTrafficA &&
           m_cReqLevel == o->m_cReqLevel && m_nColumn == o->m_nColumn && m_nLine == o->m_nLine;
}

int CZVDBID::GetVer(CVString& out) const
{
    CVString format("%d");
    out.Format((const unsigned short*)format, (int)m_ulVersion);
    return 1;
}

static void FormatMapKey(CVString& out, int second, const CZVDBID& k)
{
    // The widths give each number a fixed place, and the padding blanks become zeros below. Class
    // 1, second 5, block set 12, block 3, parcel 4 and entity 7 give "1 5  12 3 4 7", then
    // "1050012030407". Widths are minimums, so the 13-character layout holds only while each value
    // fits its own.
    CVString format("%1d%2d%4d%2d%2d%2d");
    out.Format((const unsigned short*)format, (int)k.m_cClass, second, (int)k.m_nBlockSet, (int)k.m_nBlock,
               (int)k.m_nParcel, (int)k.m_nEntity);
    out.Replace((unsigned short)' ', (unsigned short)'0');
}

int CZVDBID::GetMapCID(CVString& out) const
{
    FormatMapKey(out, m_cRow, *this);
    return 1;
}

int CZVDBID::GetMapRID(CVString& out) const
{
    // Rows that share a request level share this text; GetMapCID, which prints the row, keeps them
    // apart.
    FormatMapKey(out, m_cReqLevel, *this);
    return 1;
}

int CZVDBID::GetDOMCID(CVString& out) const
{
    CVString format("%d_%d_%d");
    out.Format((const unsigned short*)format, (int)m_cReqLevel, (int)m_nColumn, (int)m_nLine);
    return 1;
}

int CZVDBID::GetDOMRID(CVString& out) const
{
    CVString format("%d_%d");
    out.Format((const unsigned short*)format, (int)m_nColumn, (int)m_nLine);
    return 1;
}

int CZVDBID::GetITSCID(CVString& out) const
{
    // Neither traffic word enters the cache text, so keys that differ only in them share it.
    return GetDOMCID(out);
}

int CZVDBID::GetITSRID(CVString& out) const
{
    CVString format("%d_%d_%d,%d,%d");
    out.Format((const unsigned short*)format, (int)m_nColumn, (int)m_nLine, (int)m_cReqLevel, (int)m_ulTrafficB,
               (int)m_ulTrafficA);
    return 1;
}
