/*
 * One node of a tree of places: it fills itself and its children from JSON, copies and frees the
 * whole subtree, and searches it recursively. A node owns its children through raw pointers, so
 * copying is deep and Release deletes them. Find hands out copies, whereas GetAt, Query and Port
 * hand out pointers into the tree, which last only as long as the node they point to.
 */
#include "CZVDCDirectoryRecord.h"

#include "CVMem.h"
#include "CZVDCCfgFile.h"

CZVDCDirectoryRecord::CZVDCDirectoryRecord()
{
    Release();
}

CZVDCDirectoryRecord::CZVDCDirectoryRecord(const CZVDCDirectoryRecord& other)
{
    Release();
    CopyFrom(other);
}

CZVDCDirectoryRecord& CZVDCDirectoryRecord::operator=(const CZVDCDirectoryRecord& other)
{
    // Without this check, Release would wipe the source before it is copied.
    if (this != &other) {
        Release();
        CopyFrom(other);
    }
    return *this;
}

CZVDCDirectoryRecord::~CZVDCDirectoryRecord()
{
    Release();
}

// Expects a freshly released record, because children are appended to those already there. Each
// child is built with the copy constructor, which comes back here and so copies every level below.
// A child that cannot be allocated is left out.
void CZVDCDirectoryRecord::CopyFrom(const CZVDCDirectoryRecord& o)
{
    m_nId = o.m_nId;
    m_strName = o.m_strName;
    m_strPinyin = o.m_strPinyin;
    m_strShort = o.m_strShort;
    m_nCityLevel = o.m_nCityLevel;
    m_nX = o.m_nX;
    m_nY = o.m_nY;
    m_nVersion = o.m_nVersion;
    m_nSize = o.m_nSize;
    m_rcBound = o.m_rcBound;
    m_nITS = o.m_nITS;
    m_nDOM = o.m_nDOM;
    m_nClass = o.m_nClass;
    for (int i = 0; i < o.m_aChildren.GetSize(); ++i) {
        CZVDCDirectoryRecord* child = VNew<CZVDCDirectoryRecord>(*o.m_aChildren[i]);
        if (child)
            m_aChildren.Add(child);
    }
}

void CZVDCDirectoryRecord::Release()
{
    for (int i = 0; i < m_aChildren.GetSize(); ++i)
        VDelete(m_aChildren[i]);
    m_aChildren.SetSize(0, 4);
    m_nId = 0;
    m_strName.Empty();
    m_strPinyin.Empty();
    m_strShort.Empty();
    m_nCityLevel = m_nX = m_nY = m_nVersion = 0;
    // -1 as size and class marks values not yet read. Query looks for class 0 or 2, so a record in
    // this state is never a hit itself.
    m_nSize = -1;
    m_rcBound = CVRect();
    m_nITS = m_nDOM = 0;
    m_nClass = -1;
}

// Accepts 1 to PINYIN_MAX_UNITS ASCII letters, digits, underscores and hyphens. Spaces, dots,
// slashes and non-ASCII units are refused, and Init then rejects the whole record.
int CZVDCDirectoryRecord::IsUsablePinyin(const CVString& pinyin)
{
    int n = pinyin.GetLength();
    if (n < 1 || n > PINYIN_MAX_UNITS)
        return 0;
    for (int i = 0; i < n; ++i) {
        unsigned short c = pinyin[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return 0;
    }
    return 1;
}

int CZVDCDirectoryRecord::Init(cJSON* item, int depth)
{
    Release();
    if (!item || item->type != cJSON_Object)
        return 0;
    // The chain stops at the first member that is missing or has the wrong type. Members read
    // before that keep their values, so a record whose Init returned 0 must be thrown away.
    int ok = CZVDCCfgFile::GetNumber(item, "i", m_nId) && CZVDCCfgFile::GetText(item, "n", m_strName) &&
             CZVDCCfgFile::GetText(item, "p", m_strPinyin) && CZVDCCfgFile::GetText(item, "h", m_strShort) &&
             CZVDCCfgFile::GetNumber(item, "l", m_nCityLevel) && CZVDCCfgFile::GetNumber(item, "x", m_nX) &&
             CZVDCCfgFile::GetNumber(item, "y", m_nY) && CZVDCCfgFile::GetNumber(item, "v", m_nVersion) &&
             CZVDCCfgFile::GetNumber(item, "s", m_nSize) && CZVDCCfgFile::GetNumber(item, "bl", m_rcBound.left) &&
             CZVDCCfgFile::GetNumber(item, "bt", m_rcBound.top) &&
             CZVDCCfgFile::GetNumber(item, "br", m_rcBound.right) &&
             CZVDCCfgFile::GetNumber(item, "bb", m_rcBound.bottom) && CZVDCCfgFile::GetNumber(item, "its", m_nITS) &&
             CZVDCCfgFile::GetNumber(item, "dom", m_nDOM) && CZVDCCfgFile::GetNumber(item, "cl", m_nClass);
    if (!ok || !IsUsablePinyin(m_strPinyin))
        return 0;
    cJSON* c = cJSON_GetObjectItem(item, "c");
    // The depth limit bounds the recursion on nested input: at the limit the record is still
    // accepted, but its children are ignored. A child that fails is deleted and its siblings are
    // still read.
    if (c && c->type == cJSON_Array && depth < CHILD_DEPTH_LIMIT) {
        for (cJSON* e = c->child; e; e = e->next) {
            CZVDCDirectoryRecord* child = VNew<CZVDCDirectoryRecord>();
            if (!child)
                break;
            if (child->Init(e, depth + 1))
                m_aChildren.Add(child);
            else
                VDelete(child);
        }
    }
    return 1;
}

CZVDCDirectoryRecord* CZVDCDirectoryRecord::GetAt(int id)
{
    // The node itself is tested before its children, depth first, so with duplicate ids the first
    // one in that order wins.
    if (m_nId == id)
        return this;
    for (int i = 0; i < m_aChildren.GetSize(); ++i)
        if (CZVDCDirectoryRecord* r = m_aChildren[i]->GetAt(id))
            return r;
    return nullptr;
}

CZVDCDirectoryRecord* CZVDCDirectoryRecord::GetAt(const CVString& pinyin)
{
    if (m_strPinyin.Compare((const unsigned short*)pinyin) == 0)
        return this;
    for (int i = 0; i < m_aChildren.GetSize(); ++i)
        if (CZVDCDirectoryRecord* r = m_aChildren[i]->GetAt(pinyin))
            return r;
    return nullptr;
}

void CZVDCDirectoryRecord::Find(const CVString& text, CZVDCDirectoryRecordArray* result) const
{
    if (!result)
        return;
    const unsigned short* t = text;
    int n = text.GetLength();
    // The text may stand anywhere in the name or the short form, but must begin the pinyin: "jing"
    // does not match "beijing" there, "bei" does.
    bool match = m_strName.Find(t) >= 0 || m_strShort.Find(t) >= 0 ||
                 (m_strPinyin.GetLength() >= n && m_strPinyin.Left(n).Compare(t) == 0);
    if (match) {
        // The copy brings its whole subtree along, so the search stops here; going on would list
        // matching children a second time.
        CZVDCDirectoryRecord copy(*this);
        result->Add(copy);
        return;
    }
    for (int i = 0; i < m_aChildren.GetSize(); ++i)
        m_aChildren[i]->Find(text, result);
}

int CZVDCDirectoryRecord::Query(int type, unsigned short level, const CVRect* rect,
                                CZVDCDirectoryRecordPtrArray& result)
{
    if (type == -1 || !rect)
        return 0;
    int threshold;
    switch (type) {
    case 1:
        threshold = 10;
        break;
    case 16:
        threshold = 9;
        break;
    case 256:
        threshold = 13;
        break;
    default:
        return 0;
    }
    // The level decides which class of record answers. For type 1 the threshold is 10: level 10
    // asks for class 0, level 11 for class 2. Type 16 has threshold 9, so from level 10 on it
    // always asks for class 2.
    int expected = level > threshold ? 2 : 0;
    if (m_nClass != expected) {
        for (int i = 0; i < m_aChildren.GetSize(); ++i)
            m_aChildren[i]->Query(type, level, rect, result);
        // Returned whether or not a child was added, so 1 is no sign of a hit; callers look at
        // result.
        return 1;
    }
    // Top is the larger y value. The comparisons are strict, so rectangles that only share an edge
    // do not overlap: a right bound of 100 misses a rect whose left is 100. Children of a record
    // of the expected class are not visited.
    if (m_rcBound.right > rect->left && m_rcBound.left < rect->right && m_rcBound.top > rect->bottom &&
        m_rcBound.bottom < rect->top) {
        result.Add(this);
        return 1;
    }
    return 0;
}

// Collects the leaves below this node, in order; a node without children yields itself. The
// pointers stay owned by the tree, so the caller must not delete them.
int CZVDCDirectoryRecord::Port(CZVDCDirectoryRecordPtrArray* result)
{
    if (!result)
        return 0;
    if (m_aChildren.GetSize() == 0) {
        result->Add(this);
        return 1;
    }
    for (int i = 0; i < m_aChildren.GetSize(); ++i)
        m_aChildren[i]->Port(result);
    return 1;
}
