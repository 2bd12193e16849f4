/*
 * Decides when a layer must reload, and keeps the counted texture records that its loaded data
 * refers to. The loader names a texture first: an Add call creates a record with one reference, or
 * raises the count of one already there. The GL thread makes the texture for that record later, in
 * an Attach call, and ReleaseGLRes deletes the records whose count has fallen to 0. m_groupLock
 * guards the map and its records, and icons are decoded before it is taken.
 */
#include "CBaseLayer.h"

#include "CVMem.h"
#include "Textrue.h"
#include "VTime.h"

namespace {

// Both kinds are read through tagMapDisIconStyle, so a kind may be added here only if its record
// has that layout.
bool IsIcon(const tagMapDisStyle* style)
{
    return style->nKind == MAPDIS_POINT || style->nKind == MAPDIS_ROADTEXTURE;
}

}  // namespace

CBaseLayer::CBaseLayer()
    : m_nType(0), m_nDrawType(0), m_nAlignment(LAYER_ALIGN_BOTTOM), m_nUpdataFlags(0), m_textrueGroup(10),
      m_bShow(1), m_nReloadReason(0), m_bClickable(0), m_nInterval(0), m_nReloadTime(0)
{
    m_groupLock.Create();
}

CBaseLayer::~CBaseLayer()
{
    // The GL context may be gone by now: free the records, never their textures.
    ForEachRecord([](const CVString&, tagImageTextrueRes* record) { VDelete(record); });
    m_textrueGroup.RemoveAll();
}

// GetNextAssoc has moved pos on before f runs, so f may free the record it is given, but it must
// not add or remove map entries.
template <class F>
void CBaseLayer::ForEachRecord(F f)
{
    void* pos = m_textrueGroup.GetStartPosition();
    while (pos) {
        CVString key;
        void* value = nullptr;
        m_textrueGroup.GetNextAssoc(pos, key, value);
        f(key, (tagImageTextrueRes*)value);
    }
}

void CBaseLayer::SetLayerType(ELAYERTYPE type, ELAYEROBJALIGNMENT alignment)
{
    m_nType = (uint8_t)type;
    m_nAlignment = (uint8_t)alignment;
}

void CBaseLayer::SetDataUpdataType(EEXTENSIONUPDATATYPE flags, unsigned long interval)
{
    m_nUpdataFlags = (uint8_t)flags;
    m_nInterval = (uint32_t)interval;
}

// The first check that applies decides: hidden, pending, changed, settled, interval. A reason
// found here is stored in m_nReloadReason and returned again by later calls while the layer is
// shown, until it is reset to 0, which this function never does.
int CBaseLayer::IsNeedLoad(CMapStatus& s)
{
    if (!m_bShow)
        return 0;  // a pending reason waits until the layer is shown
    const uint32_t now = V_GetTickCount();
    const int32_t pending = m_nReloadReason;
    if (pending != 0) {
        if (pending == UPDATA_FORCE)
            m_nReloadTime = now;
        m_lastStatus = s;
        return pending;
    }
    const bool changed = !s.SameView(m_lastStatus);
    if ((m_nUpdataFlags & UPDATA_CHANGED) && changed) {
        m_nReloadReason = UPDATA_CHANGED;
        // With both bits set, a change loads at once and also starts the settle clock, so another
        // load can follow when the view has come to rest.
        if (m_nUpdataFlags & UPDATA_SETTLED)
            m_nReloadTime = now;
        m_lastStatus = s;
        return UPDATA_CHANGED;
    }
    // Each change restarts the clock. With an interval of 300 and the last change at tick 1000,
    // tick 1300 does not load yet and tick 1301 does. Setting m_nReloadTime to 0 then keeps this
    // branch quiet until the clock is started again.
    if (m_nUpdataFlags & UPDATA_SETTLED) {
        if (changed) {
            m_nReloadTime = now;
            m_lastStatus = s;
        } else if (m_nReloadTime != 0 && now - m_nReloadTime > m_nInterval) {
            m_nReloadReason = UPDATA_SETTLED;
            m_nReloadTime = 0;
            m_lastStatus = s;
            return UPDATA_SETTLED;
        }
    }
    // Unsigned subtraction stays right when the tick wraps: from 4294967196 to 100 it gives 200.
    if ((m_nUpdataFlags & UPDATA_INTERVAL) && now - m_nReloadTime > m_nInterval) {
        m_nReloadReason = UPDATA_INTERVAL;
        m_nReloadTime = now;
        return UPDATA_INTERVAL;
    }
    return 0;
}

// Takes every character as a square of side f. With f = 20, "abc" gives 60 x 20. For ab\cdef the
// longest line has 4 characters and there are 2 lines, so with half a character of margin the
// result is 90 x 50.
void CBaseLayer::EstimateTextSize(const CVString& text, uint32_t f, uint32_t& width, uint32_t& height)
{
    const int length = text.GetLength();
    int slash = text.Find('\\');
    if (slash < 0) {
        width = f * (uint32_t)length;
        height = f;
        return;
    }
    uint32_t lines = 2;
    int longest = slash;
    for (;;) {
        const int next = text.Find('\\', slash + 1);
        if (next < 0)
            break;
        ++lines;
        if (next - slash > longest)
            longest = next - slash;
        slash = next;
    }
    if (length - slash - 1 > longest)
        longest = length - slash - 1;
    width = f * (uint32_t)longest + f / 2;
    height = f * lines + f / 2;
}

tagImageTextrueRes* CBaseLayer::FindLocked(CVString& name)
{
    void* value = nullptr;
    return m_textrueGroup.Lookup(name, value) ? (tagImageTextrueRes*)value : nullptr;
}

tagImageTextrueRes* CBaseLayer::AddTextrueToGroup(CVString& name, tagMapDisStyle* style, CVString* text)
{
    if (name.IsEmpty())
        return nullptr;
    {
        // A name already present only gains a reference, so a repeated load neither measures text
        // nor decodes an icon, and style may be null. The lock is dropped before that work, so
        // ReferenceOrAdd must look the name up again.
        CVMutexHold hold(m_groupLock);
        if (tagImageTextrueRes* record = FindLocked(name)) {
            ++record->nRef;
            return record;
        }
    }
    if (!style)
        return nullptr;
    uint32_t w = 0, h = 0, tw = 0, th = 0;
    if (style->nKind == MAPDIS_TEXT) {
        const tagMapDisTextStyle* ts = (const tagMapDisTextStyle*)style;
        EstimateTextSize(text ? *text : name, ts->nFontSize, w, h);
        // Labels are placed with this size and drawn with the texture's: the estimate knows
        // neither the font's line height nor its halo, so placed labels would overlap once drawn,
        // and a label would be placed differently before and after its texture exists. The text
        // side measures the text as it will draw it; the estimate stays only where it cannot.
        CVString shown(text ? *text : name);
        MeasureFontTextrue(shown.GetBuffer(), ts->nFontSize, ts->nSize2, w, h, tw, th, ts->nClr1, ts->nClr2,
                           ts->nClr3, ts->nOption3);
    } else if (IsIcon(style)) {
        tagMapDisIconStyle* icon = (tagMapDisIconStyle*)style;
        if (!RenderLoadIconImage(icon))
            return nullptr;
        w = icon->nWidth;
        h = icon->nHeight;
        tw = icon->nTexWidth;
        th = icon->nTexHeight;
    } else {
        return nullptr;
    }
    return ReferenceOrAdd(name, w, h, tw, th);
}

tagImageTextrueRes* CBaseLayer::AddImageToGroup(CVString& name, tagImageRes* image)
{
    if (name.IsEmpty() || !image)
        return nullptr;
    // Only the sizes are recorded; the pixels are first needed when AttachImageToGroup makes the
    // texture.
    return ReferenceOrAdd(name, image->nWidth, image->nHeight, image->nTexWidth, image->nTexHeight);
}

tagImageTextrueRes* CBaseLayer::ReferenceOrAdd(CVString& name, uint32_t width, uint32_t height, uint32_t texWidth,
                                               uint32_t texHeight)
{
    CVMutexHold hold(m_groupLock);
    if (tagImageTextrueRes* record = FindLocked(name)) {
        ++record->nRef;
        return record;
    }
    tagImageTextrueRes* record = VNewArray<tagImageTextrueRes>(1);
    if (!record)
        return nullptr;
    record->nRef = 1;
    record->nWidth = width;
    record->nHeight = height;
    record->nTexWidth = texWidth;
    record->nTexHeight = texHeight;
    m_textrueGroup.SetAt(name, record);
    return record;
}

// A count of 0 deletes nothing yet: the record and its texture stay until ReleaseGLRes, so adding
// the same name before then reuses them.
void CBaseLayer::ReleaseTextrueFromGroup(CVString& name)
{
    CVMutexHold hold(m_groupLock);
    if (tagImageTextrueRes* record = FindLocked(name))
        --record->nRef;
}

uint32_t CBaseLayer::GetTextrueHeight(tagImageTextrueRes* record)
{
    CVMutexHold hold(m_groupLock);
    return record ? record->nHeight : 0;
}

tagImageTextrueRes* CBaseLayer::GetImageFromGroup(CVString& name)
{
    if (name.IsEmpty())
        return nullptr;
    CVMutexHold hold(m_groupLock);
    return FindLocked(name);
}

tagImageTextrueRes* CBaseLayer::AttachTextrueToGroup(CVString& name, tagMapDisStyle* style, CVString* text)
{
    if (name.IsEmpty() || !style)
        return nullptr;
    tagMapDisIconStyle* icon = nullptr;
    if (IsIcon(style)) {
        // Decoded before the group lock is tried: the lock stays short for the loader.
        icon = (tagMapDisIconStyle*)style;
        if (!RenderLoadIconImage(icon))
            icon = nullptr;
    }
    // Lock(0) does not wait, so null can simply mean that the loader was busy and a later frame
    // should try again.
    if (!m_groupLock.Lock(0))
        return nullptr;
    tagImageTextrueRes* record = FindLocked(name);
    if (record) {
        if (style->nKind == MAPDIS_TEXT) {
            const tagMapDisTextStyle* ts = (const tagMapDisTextStyle*)style;
            CVString shown(text ? *text : name);
            CreateFontTextrue(record->nTextrueID, shown.GetBuffer(), ts->nFontSize, ts->nSize2, record->nWidth,
                              record->nHeight, record->nTexWidth, record->nTexHeight, ts->nClr1, ts->nClr2,
                              ts->nClr3, ts->nOption3);
            // Only the return value is cleared. The record stays in the group, so a later call can
            // try to create the texture again.
            if (record->nTextrueID == 0)
                record = nullptr;
        } else if (IsIcon(style) && icon) {
            record->nWidth = icon->nWidth;
            record->nHeight = icon->nHeight;
            record->nTexWidth = icon->nTexWidth;
            record->nTexHeight = icon->nTexHeight;
            CreateTextrue(record->nTextrueID, icon->nTexWidth, icon->nTexHeight, icon->nBits, (char*)icon->pPixels);
            if (record->nTextrueID == 0)
                record = nullptr;
        }
    }
    m_groupLock.Unlock();
    return record;
}

tagImageTextrueRes* CBaseLayer::AttachImageToGroup(CVString& name, tagImageRes* image)
{
    if (name.IsEmpty() || !image || !image->pBits)
        return nullptr;
    if (!m_groupLock.Lock(0))
        return nullptr;
    tagImageTextrueRes* record = FindLocked(name);
    if (record) {
        record->nWidth = image->nWidth;
        record->nHeight = image->nHeight;
        record->nTexWidth = image->nTexWidth;
        record->nTexHeight = image->nTexHeight;
        CreateTextrue(record->nTextrueID, image->nTexWidth, image->nTexHeight, image->nBits, image->pBits);
        if (record->nTextrueID == 0)
            record = nullptr;
    }
    m_groupLock.Unlock();
    return record;
}

void CBaseLayer::ReleaseGLRes()
{
    // Between freeing a record and removing its name, the map holds a dangling pointer, so the
    // lock must span both loops.
    CVMutexHold hold(m_groupLock);
    CVArray<CVString, CVString&> dead;
    // Every record, the last one included; names are removed after the walk.
    ForEachRecord([&dead](const CVString& key, tagImageTextrueRes* record) {
        if (record->nRef == 0) {
            ReleaseTextrue(record->nTextrueID);
            VDelete(record);
            CVString name(key);
            dead.Add(name);
        }
    });
    for (int i = 0; i < dead.GetSize(); ++i)
        m_textrueGroup.RemoveKey(dead[i]);
}

// Records and counts survive because loaded data still refers to them; with the name at 0, a later
// Attach call can make a new texture.
void CBaseLayer::ResetGLRes()
{
    CVMutexHold hold(m_groupLock);
    ForEachRecord([](const CVString&, tagImageTextrueRes* record) {
        record->nTextrueID = 0;
        record->arrCharRight.SetSize(0);
    });
}
