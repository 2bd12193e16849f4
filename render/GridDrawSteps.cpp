/*
 * Places tiles on the GL matrix stack and draws their ribbon ranges. The bound texture, current
 * colour and blend states carry over from one step to the next, so the order of calls matters.
 */
#include "GridDrawSteps.h"

#include <math.h>

#include "StyleRecords.h"
#include "Textrue.h"

namespace griddraw {

void Place(const CZVDBID& key, const CMapStatus& status, bool scaleStep, float zScale)
{
    // The matrix stays pushed on return, so the caller must pop it after drawing the tile.
    glPushMatrix();
    // At level 16 s is 0.25, so a corner 400 units east of the centre moves by 100. Subtracting in
    // double keeps digits that a float would lose on large coordinates.
    const double s = 1.0 / pow(2.0, 18.0 - (double)status.fLevel);
    glTranslatef((float)(((double)key.m_rcBound.left - status.ptCenter.x) * s),
                 (float)(((double)key.m_rcBound.bottom - status.ptCenter.y) * s), 0.0f);
    if (scaleStep) {
        const float k = (float)pow(2.0, (double)status.fLevel - (double)key.m_cDataLevel);
        glScalef(k, k, k * zScale);
    }
}

void Colour(const tagDrawKey& key)
{
    glColor4f(key.fRed, key.fGreen, key.fBlue, key.fAlpha);
}

void BindRepeat(GLuint texture)
{
    // The wrap mode is stored in the bound texture, so the bind must come first.
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

void RibbonStates(bool on)
{
    TexturedBlendStates(on);
    if (!on)
        glFlush();
}

void DrawNamedRibbonKeys(CBaseLayer& layer, GridDrawObj* obj, GridDrawKeys& keys, GLuint plain)
{
    BindRepeat(plain);
    const _VPointF3* ribbon = obj->m_arRibbon.GetData();
    const float* coords = obj->m_arRibbonCoord.GetData();
    const unsigned short* indices = obj->m_arRibbonIndex.GetData();
    for (int i = 0; i < keys.GetSize(); ++i) {
        tagDrawKey& key = keys[i];
        if (key.strTextrue.IsEmpty()) {
            DrawIndexed(keys, i, i + 1, GL_TRIANGLES, GL_FLOAT, ribbon, coords, indices, true);
            continue;
        }
        tagImageTextrueRes* entry = layer.GetImageFromGroup(key.strTextrue);
        if (!entry)
            continue;
        if (entry->nTextrueID == 0) {
            tagMapDisIconStyle icon(MAPDIS_POINT);
            icon.strName = key.strTextrue;
            entry = layer.AttachTextrueToGroup(key.strTextrue, &icon, nullptr);
            RenderFreeIconImage(&icon);
            if (!entry || entry->nTextrueID == 0)
                continue;
        }
        BindRepeat(entry->nTextrueID);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        DrawIndexed(keys, i, i + 1, GL_TRIANGLES, GL_FLOAT, ribbon, coords, indices, false);
        // Colour keys rely on plain being bound; the skips above leave before any rebinding.
        BindRepeat(plain);
    }
}

}  // namespace griddraw
