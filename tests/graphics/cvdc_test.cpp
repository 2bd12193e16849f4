/*
 * Checks the wrapper classes CVPen, CVBrush, CVFont, CVBitmap, CVDC and CVWnd against the raster's
 * plain GDI handles, mostly by return values and by reading pixels back. A wrapper either owns the
 * handle it created or borrows one given through Attach, and the tests pin down which calls free,
 * keep or forget it in each case. Selecting an object into a context hands back the one it
 * displaces, which the tests then delete themselves. Contexts and objects may be destroyed in
 * either order, and a window holds a context that starts without a raster handle.
 */
#include <gtest/gtest.h>

#include <string>

#include "CVDC.h"
#include "CVMem.h"
#include "CVString.h"
#include "CVWnd.h"
#include "GDIRaster.h"
#include "RasterPeer.h"

namespace {

class Wrappers : public ::testing::Test {
protected:
    // The raster needs the global record, so it is set up before each test creates any handle.
    void SetUp() override { rasterpeer::EnsureGlobal(); }
};

TEST_F(Wrappers, AttachDetachAndDeleteRules) {
    // Made outside any wrapper, so the test itself owns it and deletes it after the wrappers'
    // scope has closed.
    tagGDIPen* raw = GDICreatePen(1, 0xFF00FF00u, 0);
    {
        // The inner scope makes both destructors run before the final GDIDeletePen(raw), which
        // would not return 1 if a wrapper had already freed the pen.
        CVPen own, borrowed;
        ASSERT_EQ(own.CreatePen(0, 2, 0xFF112233u), 1);
        void* made = own.GetHandle();
        EXPECT_EQ(own.Attach(raw), 0);          // already holds one
        EXPECT_EQ(own.GetHandle(), made);
        EXPECT_EQ(own.Detach(), nullptr);       // owned: kept
        EXPECT_EQ(own.GetHandle(), made);
        // A refused null leaves the wrapper empty, so the Attach after it still succeeds.
        EXPECT_EQ(borrowed.Attach(nullptr), 0);
        ASSERT_EQ(borrowed.Attach(raw), 1);
        EXPECT_EQ(borrowed.m_bOwner, 0);
        EXPECT_EQ(borrowed.DeletePen(), 0);     // borrowed: kept
        EXPECT_EQ(borrowed.GetHandle(), raw);
        EXPECT_EQ(borrowed.Detach(), raw);
        EXPECT_EQ(borrowed.GetHandle(), nullptr);
        // Letting go of a borrowed handle also resets the owner flag, so the emptied wrapper is in
        // the same state as one that never borrowed.
        EXPECT_EQ(borrowed.m_bOwner, 1);
        EXPECT_EQ(borrowed.Detach(), nullptr);  // empty
        ASSERT_EQ(borrowed.Attach(raw), 1);
        _VPen param;
        EXPECT_EQ(borrowed.GetPenParam(&param), 1);
        EXPECT_EQ(param.colour, 0xFF00FF00u);
        EXPECT_EQ(param.width, 1u);
        // Creating over a borrowed pen lets it go (alive) and holds, and owns, the new one.
        ASSERT_EQ(borrowed.CreatePen(2, 3, 0xFF445566u), 1);
        EXPECT_NE(borrowed.GetHandle(), raw);
        EXPECT_EQ(borrowed.m_bOwner, 1);
        EXPECT_EQ(own.DeletePen(), 1);
        // The first delete emptied the wrapper, so a repeated one finds nothing and returns 0.
        EXPECT_EQ(own.DeletePen(), 0);
    }
    EXPECT_EQ(GDIDeletePen(raw), 1);  // still alive after both wrappers are gone

    CVBrush brush;
    ASSERT_EQ(brush.CreateNullBrush(), 1);
    EXPECT_EQ(static_cast<tagGDIBrush*>(brush.GetHandle())->style, V_BS_HOLLOW);
    ASSERT_EQ(brush.CreateSolidBrush(0xFF0000FFu), 1);  // replaces and deletes the owned one
    EXPECT_EQ(static_cast<tagGDIBrush*>(brush.GetHandle())->colour, 0xFF0000FFu);
    CVPen nullPen;
    ASSERT_EQ(nullPen.CreateNullPen(), 1);
    EXPECT_EQ(static_cast<tagGDIPen*>(nullPen.GetHandle())->style, V_PS_NULL);
    EXPECT_EQ(nullPen.CreatePenIndirect(nullptr), 0);
    // Fields in order: style, width, colour.
    _VPen p = {V_PS_DOT, 4, 0xFF010203u};
    ASSERT_EQ(nullPen.CreatePenIndirect(&p), 1);
    EXPECT_EQ(static_cast<tagGDIPen*>(nullPen.GetHandle())->width, 4);
}

TEST_F(Wrappers, FontsAndDeviceContexts) {
    const unsigned short face[] = {'F', 0};
    CVFont font;
    ASSERT_EQ(font.CreateFont(12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, face), 1);
    void* first = font.GetHandle();
    // Unlike CVPen::CreatePen, CreateFont does not replace a font already held: it returns 0 and
    // the old handle stays.
    EXPECT_EQ(font.CreateFont(14, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, face), 0);
    EXPECT_EQ(font.GetHandle(), first);
    _VFont rec = {};
    rec.height = 20;
    rec.width = 10;
    rec.faceName[0] = 'G';
    // The record form does replace the held font, as the height of 20 in place of 12 shows.
    ASSERT_EQ(font.CreateFontIndirect(&rec), 1);
    EXPECT_EQ(static_cast<tagGDIFont*>(font.GetHandle())->height, 20);

    CVDC empty;
    // Deleting an empty context counts as success, whereas the borrowed one below returns 0.
    EXPECT_EQ(empty.DeleteDC(), 1);
    EXPECT_EQ(empty.IsValid(), 0);
    void* raw = GDICreateDC();
    CVDC borrowed;
    ASSERT_EQ(borrowed.Attach(raw), 1);
    // A context that already holds a handle, even a borrowed one, refuses to create another.
    EXPECT_EQ(borrowed.CreateDC(), 0);
    EXPECT_EQ(borrowed.DeleteDC(), 0);  // forgotten, not freed
    EXPECT_EQ(borrowed.GetHandle(), nullptr);
    EXPECT_EQ(GDIDeleteDC(raw), 1);
    CVDC dc;
    ASSERT_EQ(dc.CreateDC(), 1);
    EXPECT_EQ(dc.IsValid(), 1);
    // The setter returns the previous mode, 2 in a fresh context; the getter then reports the new
    // one, 1.
    EXPECT_EQ(dc.SetBkMode(EVBK_TRANSPARENT), 2);
    EXPECT_EQ(dc.GetBkMode(), 1);
    EXPECT_EQ(dc.SetSmoothMode(EVSMOOTH_NONE), 1);
    // Returns the former text colour, opaque black in a fresh context.
    EXPECT_EQ(dc.SetTextColor(0xFF0000FFu), 0xFF000000u);
    // The cast picks the pen overload, since a bare nullptr would fit several.
    EXPECT_EQ(dc.SelectObject(static_cast<CVPen*>(nullptr)), nullptr);
}

// Objects made by wrappers and selected into a wrapped context are freed once whichever goes
// first (the sanitizer build fails on a double free or a leak).
TEST_F(Wrappers, SelectedObjectsFreedOnceInEitherOrder) {
    // Pass 0 deletes the objects before the context, pass 1 the context before the objects.
    for (int contextFirst = 0; contextFirst < 2; ++contextFirst) {
        CVDC* dc = VNew<CVDC>();
        CVPen* pen = VNew<CVPen>();
        CVBrush* brush = VNew<CVBrush>();
        CVBitmap* bitmap = VNew<CVBitmap>();
        ASSERT_EQ(dc->CreateDC(), 1);
        ASSERT_EQ(pen->CreatePen(0, 3, 0xFFFF0000u), 1);
        ASSERT_EQ(brush->CreateSolidBrush(0xFF00FF00u), 1);
        CVSize size(8, 8);
        ASSERT_EQ(bitmap->CreateCompatibleBitmap(size), 1);
        // The context's own initial objects come back: the caller's to delete.
        EXPECT_EQ(GDIDeletePen(static_cast<tagGDIPen*>(dc->SelectObject(pen))), 1);
        EXPECT_EQ(GDIDeleteBrush(static_cast<tagGDIBrush*>(dc->SelectObject(brush))), 1);
        EXPECT_EQ(GDIDeleteBitmap(dc->SelectObject(bitmap)), 1);
        // Draws with all three objects selected, so they have been in real use before the
        // teardown.
        EXPECT_EQ(dc->Rectangle(1, 1, 5, 5, 255), 1);
        if (contextFirst) {
            VDelete(dc);
            VDelete(pen);
            VDelete(brush);
            VDelete(bitmap);
        } else {
            EXPECT_EQ(bitmap->DeleteBitmap(), 0);  // still selected: forgotten, freed by the context
            // The pen and brush wrappers go while their handles are still selected in the live
            // context.
            VDelete(pen);
            VDelete(brush);
            VDelete(bitmap);
            VDelete(dc);
        }
    }
}

TEST_F(Wrappers, DrawingForwardsToTheRaster) {
    // Declared before the bitmap, pen and brush, so it is destroyed after them, while they are
    // still selected: the objects-first order of the previous test.
    CVDC dc;
    ASSERT_EQ(dc.CreateDC(), 1);
    CVBitmap target;
    CVSize size(30, 30);
    ASSERT_EQ(target.CreateCompatibleBitmap(size), 1);
    GDIDeleteBitmap(dc.SelectObject(&target));
    CVRect all(0, 0, 30, 30);
    EXPECT_EQ(dc.EraseBackgrond(all, 0xFF000000u), 1);
    EXPECT_EQ(dc.GetBkColor(), 0xFFFFFFFFu);  // restored
    CVPen pen;
    CVBrush brush;
    pen.CreatePen(0, 1, 0xFFFF0000u);
    brush.CreateSolidBrush(0xFF0000FFu);
    GDIDeletePen(static_cast<tagGDIPen*>(dc.SelectObject(&pen)));
    GDIDeleteBrush(static_cast<tagGDIBrush*>(dc.SelectObject(&brush)));
    // Rectangle(10, 20, 5, 5): the polygon (10, 20), (15, 20), (15, 25), (10, 25), filled and outlined.
    ASSERT_EQ(dc.Rectangle(10, 20, 5, 5, 255), 1);
    // Reads the target's memory directly, not through the context. A row is 30 pixels x 4 bytes =
    // 120 bytes, so (12, 22) starts at 22 x 120 + 48 = 2688.
    auto at = [&](int x, int y) {
        uint32_t v;
        memcpy(&v, static_cast<unsigned char*>(target.GetBits()) + y * 120 + 4 * x, 4);
        return v;
    };
    // Inside, the brush's blue; the next two lie on the top edge y = 20 and the right edge x = 15
    // and show the pen's red; the last two are one pixel outside the bottom and left edges and
    // keep the background.
    EXPECT_EQ(at(12, 22), 0xFF0000FFu);
    EXPECT_EQ(at(12, 20), 0xFFFF0000u);
    EXPECT_EQ(at(15, 23), 0xFFFF0000u);
    EXPECT_EQ(at(12, 26), 0xFF000000u);
    EXPECT_EQ(at(9, 22), 0xFF000000u);
    // No text: nothing drawn, an empty extent.
    _VRect r = {0, 0, 30, 30};
    const unsigned short text[] = {'a', 'b', 0};
    EXPECT_EQ(dc.DrawText(text, 2, &r, 0), 0);
    EXPECT_EQ(dc.DrawTextFat(CVString(text), &r, 0), 0);
    EXPECT_EQ(dc.GetTextExtent(CVString(text)).cx, 0);
    EXPECT_EQ(dc.GetTextExtent(text, 2, 1).cy, 0);
    EXPECT_EQ(at(0, 0), 0xFF000000u);
    // Moves and lines.
    EXPECT_EQ(dc.MoveTo(2, 2).x, 0);
    // Runs from the position set by MoveTo, (2, 2), to (6, 2) with the selected red pen; (4, 2) is
    // its middle.
    EXPECT_EQ(dc.LineTo(6, 2, 0), 1);
    EXPECT_EQ(at(4, 2), 0xFFFF0000u);
    // An ellipse one pixel wide is refused.
    EXPECT_EQ(dc.Ellipse(0, 0, 1, 9, 255), 0);
    EXPECT_EQ(dc.BitBlt(0, 0, 2, 2, static_cast<CVDC*>(nullptr), 0, 0, EVORASTER_SRCCOPY), 0);
    EXPECT_EQ(dc.StretchBlt(0, 0, 2, 2, static_cast<CVDC*>(nullptr), 0, 0, 1, 1, V_SRCCOPY), 0);
    // Another context's bitmap copied in.
    CVDC src;
    ASSERT_EQ(src.CreateDC(), 1);
    CVBitmap pix;
    uint32_t green[4] = {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
    ASSERT_EQ(pix.CreateBitmap(2, 2, 1, 32, green), 1);
    GDIDeleteBitmap(src.SelectObject(&pix));
    // Covers x and y 27 to 28, so (28, 28) is the last pixel copied.
    EXPECT_EQ(dc.BitBlt(27, 27, 2, 2, &src, 0, 0, EVORASTER_SRCCOPY), 1);
    EXPECT_EQ(at(28, 28), 0xFF00FF00u);
    // Doubles the 2 x 2 source onto x 0 to 3 and y 26 to 29; (3, 29) is the far corner, on the
    // target's last row.
    EXPECT_EQ(dc.StretchBlt(0, 26, 4, 4, &src, 0, 0, 2, 2, V_SRCCOPY), 1);
    EXPECT_EQ(at(3, 29), 0xFF00FF00u);
    // Attached pixels: the caller's buffer is the bitmap.
    uint32_t mine[4] = {0, 0, 0, 0};
    CVBitmap attached;
    ASSERT_EQ(attached.CreateAttachBitmap(2, 2, 1, 32, mine), 1);
    uint32_t other[4] = {0, 0, 0, 0};
    ASSERT_EQ(attached.CreateAttachBitmap(2, 2, 1, 32, other), 1);  // the first header is released
    // The same address comes back, so the pixels were not copied.
    EXPECT_EQ(attached.GetBits(), other);
    EXPECT_EQ(attached.CreateAttachBitmap(2, 2, 1, 32, nullptr), 0);
    // The refused null call left the earlier bitmap in place, so its size can still be read.
    EXPECT_EQ(attached.GetBitmapSize().cx, 2);
}

TEST_F(Wrappers, EngineWindowHoldsAndReleasesItsContext) {
    {
        CVWnd wnd;
        ASSERT_EQ(VAttachWindowDC(&wnd), 1);
        CVDC* dc = wnd.GetVDC();
        ASSERT_NE(dc, nullptr);
        // Attaching gives the window a context object without a raster handle; CreateDC has to
        // follow before it is valid.
        EXPECT_EQ(dc->IsValid(), 0);  // constructed empty
        ASSERT_EQ(dc->CreateDC(), 1);
        ASSERT_EQ(VAttachWindowDC(&wnd), 1);  // a second one releases the first
        EXPECT_NE(wnd.GetVDC(), nullptr);
        // An invalid context here shows that the window holds a fresh one and not the one given a
        // handle above.
        EXPECT_EQ(wnd.GetVDC()->IsValid(), 0);
        // Gives the window's destructor a real raster handle to release.
        ASSERT_EQ(wnd.GetVDC()->CreateDC(), 1);
    }  // the window's destructor releases the context and its raster handle
    CVWnd wnd;
    ASSERT_EQ(VAttachWindowDC(&wnd), 1);
    wnd.ReleaseVDC(wnd.GetVDC());
    // Releasing also clears the window's pointer, so no stale context can be fetched from it.
    EXPECT_EQ(wnd.GetVDC(), nullptr);
    EXPECT_EQ(VAttachWindowDC(nullptr), 0);
}

}  // namespace
