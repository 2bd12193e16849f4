/*
 * Builds an icon's quad in pixels around its map point, undoes the map's rotation and tilt, and
 * draws it.
 */
#include "UprightIcon.h"

#include <GLES/gl.h>
#include <math.h>

#include "Textrue.h"

bool DrawUprightIcon(const tagImageTextrueRes& rec, int32_t dx, int32_t dy, const CMapStatus& status, bool centred,
                     float turn, bool statesSet)
{
    if (rec.nTexWidth == 0 || rec.nTexHeight == 0)
        return false;
    const float w = (float)rec.nWidth, h = (float)rec.nHeight;
    // An image 48 wide in a texture 64 wide gives tw 0.75, which leaves out the padding.
    const float tw = w / (float)rec.nTexWidth, th = h / (float)rec.nTexHeight;
    const float x0 = -w / 2;
    const float y0 = centred ? -h / 2 : 0.0f;
    _VPointF3 quad[4] = {{x0, y0, 0}, {x0, y0 + h, 0}, {x0 + w, y0 + h, 0}, {x0 + w, y0, 0}};
    _VPointF2 uv[4] = {{0, th}, {0, 0}, {tw, 0}, {tw, th}};
    // Pixels a map unit spans at the view level.
    const float scale = (float)pow(2.0, (double)status.fLevel - 18.0);
    glPushMatrix();
    glTranslatef((float)dx * scale, (float)dy * scale, 0.0f);
    // Vertices meet these calls in reverse order: turn, tilt, rotation, then the shift, so each
    // rotation pivots on the map point.
    glRotatef(-status.fRotation, 0.0f, 0.0f, 1.0f);
    glRotatef(-status.fOverlook, 1.0f, 0.0f, 0.0f);
    if (turn != 0.0f)
        glRotatef(turn, 0.0f, 0.0f, 1.0f);
    if (statesSet)
        DrawTextrueFan(rec.nTextrueID, quad, uv, 4);
    else
        DrawTextrue(rec.nTextrueID, quad, uv, 4, 1.0f);
    glPopMatrix();
    return true;
}
