/*
 * Draws the route's keys, either in their own traffic style or, for the focused element, in the
 * focus style. Both passes go through ForEachKey, so a piece cut across chunks is drawn whole, and
 * both send keys with an image through DrawTextured, which creates the texture on first use. The
 * key ordinal ties the passes to CITSRouteData, whose m_arrKeyElement leads from a key to its
 * element.
 */
#include "CITSRouteLayer.h"

#include <GLES/gl.h>

#include "CMapCore.h"
#include "CMapResMan.h"
#include "CVMainGlobalMan.h"

int CITSRouteLayer::FocusPosition(CVArray<CGeoElement3D, CGeoElement3D&>& elements, unsigned long id)
{
    if (id >= (unsigned long)elements.GetSize())
        return -1;
    for (int i = 0; i < elements.GetSize(); ++i)
        if ((unsigned long)(uint32_t)elements[i].m_attr.m_nIndex == id)
            return i;
    return 0;
}

template <class F>
void CITSRouteLayer::ForEachKey(CITSRouteData* data, F f)
{
    // Draw keys come first with their own position as ordinal, then spill keys with the ordinal of
    // the key they continue.
    for (int k = 0; k < data->m_arrDrawKeys.GetSize(); ++k)
        f(data->m_arrDrawKeys[k], k);
    for (int k = 0; k < data->m_arrSpillKeys.GetSize(); ++k)
        f(data->m_arrSpillKeys[k], data->m_arrSpillKeys[k].nStyleId);
}

bool CITSRouteLayer::BindRepeating(CVString& name)
{
    tagImageTextrueRes* rec = GetImageFromGroup(name);
    if (!rec)
        return false;
    if (rec->nTextrueID == 0) {
        // Loaded by name from the icon resources; the temporary record frees its pixels.
        tagMapDisIconStyle byName(MAPDIS_POINT);
        byName.strName = name;
        if (!AttachTextrueToGroup(name, &byName, nullptr) || rec->nTextrueID == 0)
            return false;
    }
    glBindTexture(GL_TEXTURE_2D, rec->nTextrueID);
    // Wrapping belongs to the bound texture, so it is set after the bind. T grows past 1 along the
    // route and would otherwise not repeat.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return true;
}

void CITSRouteLayer::DrawTextured(CITSRouteData* data, const tagDrawKey& key, CVString& name, CMapStatus& status)
{
    if (key.nCount <= 0 || !BindRepeating(name))
        return;
    // White leaves the image's colours unchanged by whatever colour the key before had set.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    DrawKeyRange(data, key, status);
    // A flat key sets only a colour, so the route image must not stay bound for the next one.
    glBindTexture(GL_TEXTURE_2D, CMapCore::m_iRoadHaloHatMipmapDefaultTextrue.load());
}

void CITSRouteLayer::DrawLineGeoElement(CITSRouteData* data, CMapStatus& status)
{
    // The buffer returned here replaces the argument, and its size is tested only after the
    // rebuild.
    data = RebuildForLevel(data, status);
    if (data->m_arrVertices.GetSize() < 2)
        return;
    BeginKeys();
    ForEachKey(data, [&](tagDrawKey& key, int) {
        if (key.strTextrue.IsEmpty()) {
            glColor4f(key.fRed, key.fGreen, key.fBlue, key.fAlpha);
            DrawKeyRange(data, key, status);
        } else {
            DrawTextured(data, key, key.strTextrue, status);
        }
    });
    EndKeys();
}

void CITSRouteLayer::DrawFocusLineGeoElement(CGeoElement3D& focus, CITSRouteData* data, CMapStatus& status)
{
    const int ordinal = focus.m_attr.m_nIndex;
    CVArray<CGeoElement3D, CGeoElement3D&>& elements = data->GetData().arrElements;
    if (ordinal < 0 || ordinal >= data->m_arrDrawKeys.GetSize() || ordinal >= data->m_arrKeyElement.GetSize() ||
        data->m_arrVertices.GetSize() < 2)
        return;
    CVMainGlobalMan* global = GetGlobalMan();
    CMapResMan* res = global ? global->m_pMapResMan : nullptr;
    tagLineStyle* style = res ? res->GetLineDrawParam(focus.m_attr.m_nSecondIconStyle) : nullptr;
    if (!style)
        return;
    // The ordinal leads to one element, and that element's attribute index then selects the keys.
    // Pieces sharing the index are thus drawn together, spill keys included.
    const int32_t focused = data->m_arrKeyElement[ordinal];
    if (focused < 0 || focused >= elements.GetSize())
        return;
    const int32_t index = elements[focused].m_attr.m_nIndex;
    tagDrawKey colour;
    colour.SetColour(style->nColor);
    BeginKeys();
    ForEachKey(data, [&](tagDrawKey& key, int k) {
        if (k < 0 || k >= data->m_arrKeyElement.GetSize())
            return;
        const int32_t e = data->m_arrKeyElement[k];
        if (e < 0 || e >= elements.GetSize() || elements[e].m_attr.m_nIndex != index)
            return;
        if (key.strFocusTextrue.IsEmpty()) {
            glColor4f(colour.fRed, colour.fGreen, colour.fBlue, colour.fAlpha);
            DrawKeyRange(data, key, status);
        } else {
            DrawTextured(data, key, key.strFocusTextrue, status);
        }
    });
    EndKeys();
}
