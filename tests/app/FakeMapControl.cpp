/*
 * Imitates a map control with a small view state and writes a line of text for each command into
 * calls, which Take hands over and empties. Tests can compare those lines word for word, so a
 * changed format changes what they see. The setters and MoveToView update the view; the other
 * moves leave just a line, and the two screen conversions leave none.
 */
#include "FakeMapControl.h"

#include <stdarg.h>
#include <stdio.h>

void FakeMapControl::Note(const char* format, ...)
{
    // A line longer than 255 characters is cut, and vsnprintf still terminates it.
    char buf[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    calls.push_back(buf);
}

std::vector<std::string> FakeMapControl::Take()
{
    std::vector<std::string> out;
    out.swap(calls);
    return out;
}

void FakeMapControl::SetLevel(float level)
{
    view.fLevel = level;
    // %g drops trailing zeros, so 12.0 is recorded as "SetLevel 12" and 12.5 as "SetLevel 12.5".
    Note("SetLevel %g", level);
}

void FakeMapControl::SetRotate(float rotation)
{
    view.fRotation = rotation;
    Note("SetRotate %g", rotation);
}

void FakeMapControl::SetOverlook(float overlook)
{
    view.fOverlook = overlook;
    Note("SetOverlook %g", overlook);
}

void FakeMapControl::MoveToView(tagViewState& target, unsigned long ms)
{
    Note("MoveToView %g %g %g %d %d %lu", target.fLevel, target.fRotation, target.fOverlook, target.x, target.y, ms);
    // The view jumps to the target at once whatever ms says, and animating stays as the test set
    // it.
    view = target;
}

void FakeMapControl::MoveTo(CVPoint from, CVPoint to, unsigned long time)
{
    Note("Drag %d,%d %d,%d %lu", (int)from.x, (int)from.y, (int)to.x, (int)to.y, time);
}

void FakeMapControl::MoveTo(_VPoint point)
{
    Note("Jump %d,%d", (int)point.x, (int)point.y);
}

void FakeMapControl::MoveTo(const CComplexPt& shape, int last)
{
    _VPoint first = shape.GetPartPt(0, 0);
    Note("MoveToShape %d %d,%d %d", shape.GetType(), first.x, first.y, last);
}

float FakeMapControl::GetZoomToBound(CVRect rect)
{
    Note("GetZoomToBound %d %d %d %d", (int)rect.left, (int)rect.top, (int)rect.right, (int)rect.bottom);
    return 15.0f;
}

void FakeMapControl::MoveToScrPt(CVPoint point)
{
    Note("MoveToScrPt %d,%d", (int)point.x, (int)point.y);
}

int FakeMapControl::ScreenToWorld(CVPoint screen, _VPoint& world)
{
    if (!screenToWorldOk)
        return 0;
    // Measured from the centre with y turned round, because screen y grows downward: (3, 4) gives
    // (30, -40). On failure world is left untouched.
    world.x = screen.x * 10;
    world.y = -screen.y * 10;
    return 1;
}

int FakeMapControl::ScrPtToGeoPoint(CVPoint screen, _VPoint& geo)
{
    if (!screenToWorldOk)
        return 0;
    // The same scale added to the view's position: with the view at (1000, 2000), (3, 4) gives
    // (1030, 1960).
    geo.x = view.x + screen.x * 10;
    geo.y = view.y - screen.y * 10;
    return 1;
}

void FakeMapControl::ShowLayers(int type, int show)
{
    if (show)
        shown.insert(type);
    else
        shown.erase(type);
    Note("Show %d %d", type, show);
}

void FakeMapControl::UpdataLayers(int type) { Note("Reload %d", type); }
void FakeMapControl::ClearLayer(int type) { Note("Clear %d", type); }
void FakeMapControl::ClearUserLayer() { Note("ClearUserLayer"); }

int FakeMapControl::ClickOverVector(CVPoint point)
{
    Note("ClickOver %d,%d", (int)point.x, (int)point.y);
    return 0;
}

int FakeMapControl::ClickOnVector(CVPoint point)
{
    Note("ClickOn %d,%d", (int)point.x, (int)point.y);
    return clickOnVectorResult;
}

int FakeMapControl::ClickOnCompass(CVPoint point)
{
    Note("ClickCompass %d,%d", (int)point.x, (int)point.y);
    return clickOnCompassResult;
}

int FakeMapControl::DistanceCommand(int command, _VPoint* point)
{
    if (point)
        Note("Distance %d %d,%d", command, (int)point->x, (int)point->y);
    else
        Note("Distance %d", command);
    // Commands 5 and 6 have answers of their own, so a test can tell from the result which one was
    // asked.
    return command == 5 ? 55 : command == 6 ? 66 : 1;
}

int FakeMapControl::SetMapMode(int newMode, int animate)
{
    Note("SetMapMode %d %d", newMode, animate);
    // A mode outside 0 to 2 is recorded but not taken, and the mode in force is returned: asking
    // for 7 while in 1 gives 1.
    if (newMode >= 0 && newMode <= 2)
        mode = newMode;
    return mode;
}

void FakeMapControl::SetMapTo2D() { Note("SetMapTo2D"); }
void FakeMapControl::ResetOpenGLRes() { Note("ResetOpenGLRes"); }
void FakeMapControl::SetRenderStatus(int status) { Note("RenderStatus %d", status); }
void FakeMapControl::DelMapSatelliteCache(int force) { Note("DelSatelliteCache %d", force); }

// Reports success without writing a file, and the path does not appear in the recorded line.
int FakeMapControl::SaveScreenBitmap(CVString&)
{
    Note("SaveScreen");
    return 1;
}
