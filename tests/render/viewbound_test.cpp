// Screen-to-map and the view bound of tilted and turned views, held against the eye's own geometry:
// here a pixel's ray is worked out from the frustum (the near plane's half extents are half the
// screen, the map plane lies at the mid distance, tilted by the overlook, turned by the rotation),
// not from the matrices the conversions use. A ray that meets the map plane behind the eye or not
// at all must be refused; the bound must hold every pixel's ground point up to the far distance,
// with its top corners up the screen from the centre and no farther from the eye than the far plane.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>

#include <sstream>
#include <vector>

#include "CMapCore.h"
#include "CVZGL.h"
#include "ZVIDGrids.h"
#include "GLThreadCheck.h"
#include "RenderPeer.h"

namespace {

const int kNear = 100, kFar = 5000, kMid = 400;
const float kLevel = 16;
const _VPoint3 kCentre = {12958000, 4825000, 0};
const double kPi = 3.14159265358979;

struct View {
    int width, height;
    float overlook, rotation;
};

std::string Name(const View& v)
{
    std::ostringstream s;
    s << v.width << "x" << v.height << " overlook " << v.overlook << " rotation " << v.rotation;
    return s.str();
}

// Where a ground point (offset from the centre, map units) lies in the eye's frame: x to the
// screen's right, y up the screen along the ground, and its depth in front of the eye.
struct Eye {
    double x, y, depth;
};

class Geometry {
public:
    explicit Geometry(const View& v) : m_view(v)
    {
        m_scale = pow(2.0, (double)kLevel - 18.0) * kMid / kNear;  // eye units a map unit
        m_tilt = v.overlook * kPi / 180.0;
        m_turn = v.rotation * kPi / 180.0;
    }

    // The ground point under a pixel; false when its ray meets the plane behind the eye or never.
    bool Ground(double px, double py, double& mapX, double& mapY, double& depth) const
    {
        const double ex = px - m_view.width / 2.0, ey = m_view.height / 2.0 - py;  // on the near plane
        const double denominator = kNear + ey * tan(m_tilt);
        if (!(denominator > 0))
            return false;
        const double t = kMid / denominator;
        depth = t * kNear;
        const double x1 = t * ex / m_scale, y1 = t * ey / (m_scale * cos(m_tilt));
        mapX = x1 * cos(m_turn) + y1 * sin(m_turn);
        mapY = -x1 * sin(m_turn) + y1 * cos(m_turn);
        return true;
    }

    Eye Of(double mapX, double mapY) const
    {
        const double x1 = mapX * cos(m_turn) - mapY * sin(m_turn);
        const double y1 = mapX * sin(m_turn) + mapY * cos(m_turn);
        return Eye{x1, y1, kMid - m_scale * y1 * sin(m_tilt)};
    }

private:
    View m_view;
    double m_scale, m_tilt, m_turn;
};

// Inside the quadrangle's convex hull, or within tolerance map units of it.
bool Inside(const tagQuadrangle& q, double x, double y, double tolerance)
{
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const _VPoint& a = q.pt[i];
        const _VPoint& b = q.pt[(i + 1) % 4];
        const double ex = (double)b.x - a.x, ey = (double)b.y - a.y;
        const double length = sqrt(ex * ex + ey * ey);
        if (length == 0)
            continue;
        const double cross = (ex * (y - a.y) - ey * (x - a.x)) / length;
        if (fabs(cross) <= tolerance)
            continue;
        const int s = cross > 0 ? 1 : -1;
        if (sign != 0 && s != sign)
            return false;
        sign = s;
    }
    return true;
}

class ViewBoundTest : public ::testing::Test {
protected:
    void SetUp() override { glcheck::SetStub(true); }
    void TearDown() override { glcheck::SetStub(false); }

    // The view set the way the map view sets it: projection, status, then the screen rectangle,
    // which runs the bound update.
    tagQuadrangle Bound(CMapCore& core, const View& v)
    {
        CVZGL::ResetViewState();
        CVZGL::VZGLResize(v.width, v.height, kNear, kFar, kMid);
        CMapCore::SetLevel(kLevel);
        CMapCore::SetRotate(v.rotation);
        CMapCore::SetOverlook(v.overlook);
        core.MoveTo(_VPoint{kCentre.x, kCentre.y});
        CVRect screen(0, 0, v.width, v.height);
        core.SetScreenSize(screen);
        return CMapCore::GetMapBound();
    }

    renderpeer::RenderEnv env;
};

std::vector<View> Views()
{
    std::vector<View> views;
    for (const auto& size : {std::make_pair(480, 800), std::make_pair(1080, 1920)})
        for (float overlook : {0.0f, -10.0f, -20.0f, -30.0f, -45.0f})
            for (float rotation : {0.0f, 45.0f, 90.0f, 180.0f, 270.0f})
                views.push_back(View{size.first, size.second, overlook, rotation});
    return views;
}

std::string Corners(const tagQuadrangle& q)
{
    std::ostringstream s;
    for (int i = 0; i < 4; ++i)
        s << " (" << q.pt[i].x - kCentre.x << "," << q.pt[i].y - kCentre.y << ")";
    return s.str();
}

TEST_F(ViewBoundTest, ScreenToMapRefusesRaysThatMissTheGroundInFront)
{
    CMapCore core;
    for (const View& v : Views()) {
        Bound(core, v);
        const Geometry g(v);
        const double far = CVZGL::GetViewState().m_fFarCut;
        int refused = 0, checked = 0;
        for (int py = 0; py <= v.height; py += v.height / 20) {
            for (int px = 0; px <= v.width; px += v.width / 8) {
                double x = 0, y = 0, depth = 0;
                const bool ground = g.Ground(px, py, x, y, depth);
                const _VPoint in = {px, py};
                _VPoint3 out = {7, 7, 7};
                const int ok = CVZGL::Screen2WorldEx(&out, &in, 1, kCentre);
                int32_t sx = 7, sy = 7;
                const int single = CVZGL::Screen2World(px, py, sx, sy);
                if (!ground) {
                    ++refused;
                    EXPECT_EQ(ok, 0) << Name(v) << " pixel " << px << "," << py << " gave " << out.x - kCentre.x
                                     << "," << out.y - kCentre.y;
                    EXPECT_EQ(single, 0) << Name(v) << " pixel " << px << "," << py;
                    continue;
                }
                ASSERT_EQ(ok, 1) << Name(v) << " pixel " << px << "," << py;
                ASSERT_EQ(single, 1) << Name(v) << " pixel " << px << "," << py;
                if (depth > far)
                    continue;  // not drawn; single precision spreads far from the eye
                ++checked;
                const double tolerance = 2 + 1e-4 * depth * 4;
                EXPECT_NEAR(out.x - kCentre.x, x, tolerance) << Name(v) << " pixel " << px << "," << py;
                EXPECT_NEAR(out.y - kCentre.y, y, tolerance) << Name(v) << " pixel " << px << "," << py;
                // Drawn, not clipped: the point lies inside the depth range GL keeps (the bottom
                // rows of a steep tilt lie nearer than the host's near distance) and comes back
                // to its pixel where a whole map unit is small on the screen.
                int32_t bx = -1, by = -1;
                EXPECT_EQ(CVZGL::World2Screen(out.x - kCentre.x, out.y - kCentre.y, 0, bx, by), 1)
                    << Name(v) << " pixel " << px << "," << py << " at depth " << depth;
                if (depth > kMid / 2 && depth < 2000) {
                    EXPECT_NEAR(bx, px, 3) << Name(v) << " pixel " << px << "," << py;
                    EXPECT_NEAR(by, py, 3) << Name(v) << " pixel " << px << "," << py;
                }
            }
        }
        EXPECT_GT(checked, 0) << Name(v);
        if (v.overlook <= -20) {
            EXPECT_GT(refused, 0) << Name(v) << ": rays above the horizon";
        }
    }
}

TEST_F(ViewBoundTest, TheBoundIsTheGroundInViewUpToTheFarDistance)
{
    CMapCore core;
    for (const View& v : Views()) {
        const tagQuadrangle q = Bound(core, v);
        const Geometry g(v);
        const std::string name = Name(v) + ", corners" + Corners(q);
        // The far cut: the host's far distance, or nearer where the ground up to it needs more
        // tiles than one query holds; then the ground up to the cut fits the query.
        const double far = CVZGL::GetViewState().m_fFarCut;
        CVRect rect(q.pt[0].x, q.pt[0].y, q.pt[0].x, q.pt[0].y);
        for (int i = 1; i < 4; ++i) {
            rect.left = std::min(rect.left, q.pt[i].x);
            rect.right = std::max(rect.right, q.pt[i].x);
            rect.bottom = std::min(rect.bottom, q.pt[i].y);
            rect.top = std::max(rect.top, q.pt[i].y);
        }
        CZVDBIDArray keys;
        CZVMDID_Query((unsigned short)kLevel, &rect, keys, 0);
        EXPECT_LE(keys.GetSize(), 100) << name << ": the tiles up to the cut at " << far;
        EXPECT_LE(far, kFar * 1.0001) << name;
        EXPECT_GE(far, kMid) << name;
        if (v.width == 480 && v.overlook == -20) {
            EXPECT_LT(far, kFar) << name << ": some 160 tiles up to the host's far distance";
        }
        if (v.width == 480 && v.overlook > -20) {
            EXPECT_EQ(far, kFar) << name << ": the ground never reaches the far distance";
        }
        Eye eye[4];
        for (int i = 0; i < 4; ++i) {
            eye[i] = g.Of(q.pt[i].x - kCentre.x, q.pt[i].y - kCentre.y);
            EXPECT_GT(eye[i].depth, 0) << name << " corner " << i << " behind the eye";
            EXPECT_LE(eye[i].depth, far * 1.001) << name << " corner " << i << " beyond the far plane";
        }
        // (left, bottom), (left, top), (right, top), (right, bottom): not mirrored, and the top on
        // the far side of the centre.
        EXPECT_LT(eye[0].x, 0) << name;
        EXPECT_LT(eye[1].x, 0) << name;
        EXPECT_GT(eye[2].x, 0) << name;
        EXPECT_GT(eye[3].x, 0) << name;
        EXPECT_GT(eye[1].y, 0) << name;
        EXPECT_GT(eye[2].y, 0) << name;
        EXPECT_LT(eye[0].y, 0) << name;
        EXPECT_LT(eye[3].y, 0) << name;

        // The bottom corners are the ground under the screen's bottom corners; the top ones too
        // while that ground lies within the far distance, else the far distance cuts the screen's
        // sides there.
        const int px[4] = {0, 0, v.width, v.width};
        const int py[4] = {v.height, 0, 0, v.height};
        for (int i = 0; i < 4; ++i) {
            double x = 0, y = 0, depth = 0;
            const bool ground = g.Ground(px[i], py[i], x, y, depth);
            if (ground && depth <= far) {
                const double tolerance = 2 + 1e-4 * depth * 4;
                EXPECT_NEAR(q.pt[i].x - kCentre.x, x, tolerance) << name << " corner " << i;
                EXPECT_NEAR(q.pt[i].y - kCentre.y, y, tolerance) << name << " corner " << i;
            } else {
                EXPECT_NEAR(eye[i].depth, far, far * 0.001) << name << " corner " << i << " is not at the far cut";
            }
        }

        // Every pixel's ground point within the far distance lies in the bound.
        int outside = 0;
        for (int y = 0; y <= v.height; y += v.height / 40) {
            for (int x = 0; x <= v.width; x += v.width / 20) {
                double mx = 0, my = 0, depth = 0;
                if (!g.Ground(x, y, mx, my, depth) || depth > far)
                    continue;
                if (!Inside(q, kCentre.x + mx, kCentre.y + my, 2 + 1e-4 * depth * 4) && outside++ < 3)
                    ADD_FAILURE() << name << ": the ground under " << x << "," << y << " (" << mx << "," << my
                                  << ") lies outside";
            }
        }
    }
}

}  // namespace

namespace {

// Before the GL surface has a projection the view already has a screen, a level, a rotation and
// a centre: the layers get the ground under the screen as if looking straight down, and the bound
// is redone with the projection as soon as it comes, although the status did not change.
TEST_F(ViewBoundTest, AViewWithoutProjectionIsBoundedFromItsStatusUntilOneComes)
{
    CMapCore core;
    for (float overlook : {0.0f, -30.0f}) {
        const View v = {480, 800, overlook, 90};
        CVZGL::ResetViewState();
        CMapCore::SetLevel(kLevel);
        CMapCore::SetRotate(v.rotation);
        CMapCore::SetOverlook(v.overlook);
        core.MoveTo(_VPoint{kCentre.x, kCentre.y});
        CVRect screen(0, 0, v.width, v.height);
        core.SetScreenSize(screen);
        // At level 16 a pixel is 4 map units; turned by 90 degrees the screen's bottom is west.
        const tagQuadrangle flat = CMapCore::GetMapBound();
        EXPECT_EQ(Corners(flat), " (-1600,960) (1600,960) (1600,-960) (-1600,-960)") << overlook;
        EXPECT_TRUE(CMapCore::GetRenderStatus().SameView(CMapCore::GetMapStatus()));

        CVZGL::VZGLResize(v.width, v.height, kNear, kFar, kMid);
        core.UpdataMapBound();
        const tagQuadrangle q = CMapCore::GetMapBound();
        const tagQuadrangle expected = Bound(core, v);
        EXPECT_EQ(Corners(q), Corners(expected)) << overlook;
        if (overlook == 0) {
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(q.pt[i].x, flat.pt[i].x, 1) << i;
                EXPECT_NEAR(q.pt[i].y, flat.pt[i].y, 1) << i;
            }
        }
    }
}

}  // namespace
