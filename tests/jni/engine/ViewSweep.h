// The view sweep of the shipped library: the demo city (tools/mapgen, seed 1) on the local map
// service, the engine started once in the harness's JVM and drawn on a 480 x 800 pbuffer, and one
// level's views of every tilt and rotation sent the way the application sends them (the map
// control's keys: 'D' turns by 5 degrees, 'S' tilts by 5; the pinch for the level, message 4102
// for the centre). Each view is set once while the map layer holds no tile (a GL context reset
// empties it, as on the phone, and the tile answers are slowed) and once after its level has
// loaded. Every view must settle with no pixel of its ground showing the clear colour or the
// missing-tile pattern, and the service must have been asked for every city tile under its ground.
//
// The ground is worked out from the projection the host hands over (near 100, far 5000, mid 400):
// a screen row shows ground where its ray meets the map plane in front of the eye no farther than
// the far plane; rows above that are sky. A steep view whose ground would need more tiles than one
// query holds ends its ground nearer, with more sky: the sky may come down as a clean band of
// whole rows of clear colour, as long as the ground still reaches kMinFar. The tiles under the
// ground are found from the city's tile bounds.
#ifndef TESTS_JNI_ENGINE_VIEWSWEEP_H
#define TESTS_JNI_ENGINE_VIEWSWEEP_H

#include <math.h>
#include <png.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "EngineFixture.h"
#include "MapgenData.h"

namespace bridgejava {

class ViewSweep : public EngineFixture {
protected:
    static constexpr int kWidth = 480, kHeight = 800, kNear = 100, kFar = 5000, kMid = 400;
    static constexpr double kMinFar = kFar * 0.4;

    struct Tile {
        std::string cid;
        int row;
        double left, top, right, bottom;
    };

    static void SetUpTestSuite()
    {
        EngineFixture::SetUpTestSuite();
        const std::string city = dir + "/city";
        const std::string styles = dir + "/styles";
        ASSERT_TRUE(GenerateSampleCity(city));
        ASSERT_TRUE(GenerateStylesAndPack(styles));
        for (const char* density : {"l", "h"})
            ASSERT_EQ(system(("mkdir -p " + dir + "/cfg/" + density + " && cp " + styles + "/mapstyle.sty " + styles +
                              "/trafficstyle.sty " + styles + "/satellitestyle.sty " + styles + "/ResPack.rs " + dir +
                              "/cfg/" + density + "/")
                                 .c_str()),
                      0);
        // The city's centre and its tiles (cache key, row, bound) from its description.
        const std::string list = dir + "/tiles.txt";
        ASSERT_EQ(system(("python3 -c \"import json; d = json.load(open('" + city +
                          "/city.json')); print(*d['centre']); [print(t['cid'], t['row'], *t['bound']) for t in "
                          "d['tiles']]\" > " + list)
                             .c_str()),
                  0);
        std::ifstream in(list);
        in >> centreX >> centreY;
        Tile t;
        while (in >> t.cid >> t.row >> t.left >> t.top >> t.right >> t.bottom) {
            tiles.push_back(t);
            if (t.row == 0) {
                cityLeft = std::min(cityLeft, t.left);
                cityRight = std::max(cityRight, t.right);
                cityTop = std::max(cityTop, t.top);
                cityBottom = std::min(cityBottom, t.bottom);
            }
        }
        ASSERT_GT(tiles.size(), 200u);
        std::string answer;
        ASSERT_TRUE(service->Get("/_tiles/load?dir=" + city, &answer));
    }

    // The map row of a level (as the city's tile grid has them).
    static int RowOf(int level) { return level >= 16 ? 0 : level >= 13 ? 1 : 2; }

    // Ground of a screen row: its ray meets the map plane in front of the eye, within the far plane
    // (kFar, or a nearer cut).
    static bool GroundRow(double py, float overlook, double* depth = nullptr, double far = kFar)
    {
        const double ey = kHeight / 2.0 - py;
        const double denominator = kNear + ey * tan(overlook * M_PI / 180.0);
        if (!(denominator > 0))
            return false;
        const double d = kMid * (double)kNear / denominator;
        if (depth)
            *depth = d;
        return d <= far;
    }

    // The top row of drawn ground: the first row from the top that is mostly not clear colour
    // (what the screen draws over the sky, a compass or a label, does not make it ground).
    static int Horizon(const glbench::Image& image)
    {
        for (int y = 0; y < image.height; ++y) {
            int clear = 0;
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* p = image.Pixel(x, y);
                clear += abs(p[0] - 222) <= 1 && abs(p[1] - 214) <= 1 && abs(p[2] - 214) <= 1;
            }
            if (clear * 2 < image.width)
                return y;
        }
        return image.height;
    }

    // The map point under a pixel (the row must be ground).
    static void GroundPoint(double px, double py, int level, float overlook, float rotation, double& x, double& y)
    {
        const double scale = pow(2.0, level - 18.0) * kMid / kNear;
        const double tilt = overlook * M_PI / 180.0, turn = rotation * M_PI / 180.0;
        const double ex = px - kWidth / 2.0, ey = kHeight / 2.0 - py;
        const double t = kMid / (kNear + ey * tan(tilt));
        const double x1 = t * ex / scale, y1 = t * ey / (scale * cos(tilt));
        x = centreX + x1 * cos(turn) + y1 * sin(turn);
        y = centreY - x1 * sin(turn) + y1 * cos(turn);
    }

    // Pixels of the ground that show the clear colour or the missing-tile pattern (its lines, or
    // the lines blended into its base by the filtering of a far, small tile).
    struct Bad {
        int clear = 0, pattern = 0, firstX = -1, firstY = -1;
        int horizon = 0;  // the top row of drawn ground
        bool shortGround = false;  // the sky comes lower than the ground at kMinFar
        int Total() const { return clear + pattern + (shortGround ? 1 : 0); }
    };
    // Ground beyond the city has no tiles to draw and shows the pattern rightly: the pattern is
    // looked for only where the ground around the pixel (3 pixels each way) lies in the city.
    static bool OverCity(int x, int y, int level, float overlook, float rotation)
    {
        for (int dy : {-3, 3})
            for (int dx : {-3, 3}) {
                if (!GroundRow(y + dy + 0.5, overlook))
                    return false;
                double mx, my;
                GroundPoint(x + dx + 0.5, y + dy + 0.5, level, overlook, rotation, mx, my);
                if (mx < cityLeft || mx >= cityRight || my <= cityBottom || my > cityTop)
                    return false;
            }
        return true;
    }

    static Bad BadGround(const glbench::Image& image, int level, float overlook, float rotation)
    {
        Bad bad;
        bad.horizon = Horizon(image);
        for (int y = 0; y < bad.horizon && !bad.shortGround; ++y)
            bad.shortGround = GroundRow(y + 0.5, overlook, nullptr, kMinFar);
        for (int y = bad.horizon; y < image.height; ++y) {
            if (!GroundRow(y + 0.5, overlook))
                continue;
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* p = image.Pixel(x, y);
                const int r = p[0], g = p[1], b = p[2];
                const bool clear = abs(r - 222) <= 1 && abs(g - 214) <= 1 && abs(b - 214) <= 1;
                // The pattern is an opaque texture drawn without blending: a translucent pixel was
                // written by a blended overlay (the anti-aliased edge of a label or icon), whose
                // blend with the plain ground can take the pattern's colours.
                const bool pattern = p[3] == 255 && r >= 224 && r <= 240 && r - g >= 2 && r - g <= 4 &&
                                     g - b >= 6 && g - b <= 8;
                if (!clear && !(pattern && OverCity(x, y, level, overlook, rotation)))
                    continue;
                ++(clear ? bad.clear : bad.pattern);
                if (bad.firstX < 0) {
                    bad.firstX = x;
                    bad.firstY = y;
                }
            }
        }
        return bad;
    }

    // Cache keys of every tile the service has been asked for so far.
    static std::set<std::string> AskedTiles()
    {
        std::string state;
        service->Get("/_tiles/state", &state);
        std::set<std::string> asked;
        static const std::regex rid("\"(\\d)(\\d\\d)(\\d{10,})\"");
        for (std::sregex_iterator it(state.begin(), state.end(), rid), end; it != end; ++it) {
            const int level = std::stoi((*it)[2]);
            char row[3];
            snprintf(row, sizeof row, "%02d", RowOf(level));
            asked.insert((*it)[1].str() + row + (*it)[3].str());
        }
        return asked;
    }

    // The city tiles of the view's row under its ground.
    static std::set<std::string> ViewTiles(int level, float overlook, float rotation, int horizon)
    {
        std::set<std::string> found;
        const int row = RowOf(level);
        for (int py = 0; py <= kHeight; py += 8) {
            if (py < horizon || !GroundRow(py, overlook))
                continue;
            for (int px = 0; px <= kWidth; px += 8) {
                double x, y;
                GroundPoint(px, py, level, overlook, rotation, x, y);
                for (const Tile& t : tiles)
                    if (t.row == row && x >= t.left && x < t.right && y <= t.top && y > t.bottom)
                        found.insert(t.cid);
            }
        }
        return found;
    }

    static void WritePng(const glbench::Image& image, const std::string& path)
    {
        png_image png;
        memset(&png, 0, sizeof png);
        png.version = PNG_IMAGE_VERSION;
        png.width = (png_uint_32)image.width;
        png.height = (png_uint_32)image.height;
        png.format = PNG_FORMAT_RGBA;
        png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr);
    }

    // The engine started the way the application starts it (240 dpi), the map on the pbuffer.
    void Start(PbufferMap& gl)
    {
        jobject bundle = NewBundle();
        ASSERT_EQ(CallInt(map, "initClass", "(Landroid/os/Bundle;I)I", bundle, 0), 1);
        E()->DeleteLocalRef(bundle);
        CallVoid(map, "RecDeviceDpi", "(III)V", 240, 240, 240);
        ASSERT_EQ(CallInt(map, "InitMapEngine", "(II)I", kWidth, kHeight), 1);
        ASSERT_NE(AwaitUi("33/", 10000), "");
        std::string why;
        ASSERT_TRUE(gl.Open(&why)) << why;
    }

    // Level by the pinch (from the lowest level, so that the pinch's base is known), the centre by
    // message 4102, rotation and tilt by the map keys, from where the last view left them.
    void SendView(int level, float overlook, float rotation)
    {
        MapProc(5, 0, 0);  // a touch up: the pinch starts from the present level
        MapProc(8193, 3, -200000);
        MapProc(5, 0, 0);
        MapProc(8193, 3, (level - 3) * 10000);
        MapProc(5, 0, 0);
        MapProc(4102, (int)centreX, (int)centreY);
        int turn = (int)lround(rotation - lastRotation);
        turn = ((turn % 360) + 360) % 360;
        const bool right = turn <= 180;
        for (int i = 0; i < (right ? turn : 360 - turn) / 5; ++i)
            MapProc(1, right ? 'D' : 'A', 0);
        const int tilt = (int)lround(overlook - lastOverlook);
        for (int i = 0; i < abs(tilt) / 5; ++i)
            MapProc(1, tilt < 0 ? 'S' : 'W', 0);
        lastRotation = rotation;
        lastOverlook = overlook;
    }

    // Draws until the picture has held still for five reads in a row with no bad ground pixel;
    // false (with the last picture and its count) when that does not happen in time.
    bool Settle(PbufferMap& gl, int level, float overlook, float rotation, glbench::Image& image, Bad& bad)
    {
        glbench::Image last;
        int still = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            gl.Frames(1, 40);
            image = gl.gl.Read();
            bad = BadGround(image, level, overlook, rotation);
            still = (!last.rgba.empty() && image.rgba == last.rgba) ? still + 1 : 0;
            last = image;
            if (still >= 5 && bad.Total() == 0)
                return true;
        }
        return false;
    }

    // The engine is started once a process, by its first case, and shut down after the last.
    static void TearDownTestSuite()
    {
        if (pbuffer) {
            pbuffer->Close();
            MapProc(6, 0, 0);
            AwaitUi("6/", 10000);
            delete pbuffer;
            pbuffer = nullptr;
        }
        EngineFixture::TearDownTestSuite();
    }

    // One row of the level's views, every rotation at one tilt, each checked, set either before
    // the first tiles arrive or after the level has loaded (two executables a level, so that the
    // halves run side by side); the pictures go to the build folder.
    void SweepRow(int level, bool before, float overlook)
    {
        if (!pbuffer) {
            auto* opened = new PbufferMap;
            Start(*opened);
            if (HasFatalFailure()) {
                delete opened;
                return;
            }
            pbuffer = opened;
            // The process's first view is the level flat and north up over the city, drawn with its
            // tiles, as the first of the whole sweep in one process was. A turn or tilt key stops
            // the flight to a new centre where it is; from the start view, far from the city, a
            // tilted first view would stay over empty land.
            SendView(level, 0, 0);
            glbench::Image flat;
            Bad ignored;
            Settle(*pbuffer, level, 0, 0, flat, ignored);
        }
        const std::string pictures = std::string(getenv("ME_BINARY_DIR")) + "/tests/jni/engine/view_sweep";
        (void)!system(("mkdir -p " + pictures).c_str());
        const float rotations[] = {0, 45, 90, 180, 270};
        const char* when = before ? "before" : "after";
        for (float rotation : rotations) {
            const auto started = std::chrono::steady_clock::now();
            if (before) {
                // The map layer loses every tile (a GL context reset) and the tile answers
                // take a while: the view changes before any tile of it is there.
                std::string answer;
                service->Get("/_tiles/fault?times=4&kind=apply=slow:300", &answer);
                MapProc(4111, 0, 0);
            } else if (rotation == rotations[0]) {
                // The level loaded flat and north up first; from here on every view of the
                // row changes a loaded one.
                SendView(level, 0, 0);
                glbench::Image flat;
                Bad ignored;
                Settle(*pbuffer, level, 0, 0, flat, ignored);
            }
            SendView(level, overlook, rotation);
            glbench::Image image;
            Bad bad;
            const bool settled = Settle(*pbuffer, level, overlook, rotation, image, bad);
            std::ostringstream name;
            name << "level " << level << " overlook " << overlook << " rotation " << rotation << " " << when;
            char file[128];
            snprintf(file, sizeof file, "/l%d_o%d_r%d_%s.png", level, (int)-overlook, (int)rotation, when);
            WritePng(image, pictures + file);
            EXPECT_TRUE(settled) << name.str() << ": " << bad.clear << " clear and " << bad.pattern
                                 << " missing-tile pixels of ground, first at " << bad.firstX << ","
                                 << bad.firstY << "; ground from row " << bad.horizon
                                 << (bad.shortGround ? ", nearer than the least far cut" : "") << " ("
                                 << pictures + file << ")";
            const std::set<std::string> asked = AskedTiles();
            int missing = 0;
            std::string first;
            const std::set<std::string> view = ViewTiles(level, overlook, rotation, bad.horizon);
            for (const std::string& cid : view)
                if (!asked.count(cid) && missing++ == 0)
                    first = cid;
            EXPECT_EQ(missing, 0) << name.str() << ": " << missing << " of its " << view.size()
                                  << " city tiles never asked for, " << first;
            printf("%s: %s in %lld ms, %zu city tiles\n", name.str().c_str(), settled ? "settled" : "NOT settled",
                   (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - started)
                       .count(),
                   view.size());
            fflush(stdout);
        }
    }

    static inline PbufferMap* pbuffer = nullptr;
    static inline double centreX = 0, centreY = 0;
    static inline std::vector<Tile> tiles;
    static inline double cityLeft = 1e18, cityRight = -1e18, cityTop = -1e18, cityBottom = 1e18;
    // Where the last view left the map (the engine lives as long as the process).
    static inline float lastRotation = 0, lastOverlook = 0;
};

// A sweep's case: one tilt (its parameter) over every rotation, so that the tilts of a sweep run
// side by side (the executables are sharded).
class ViewSweepRow : public ViewSweep, public ::testing::WithParamInterface<float> {
public:
    static constexpr float kOverlooks[] = {0, -10, -20, -30, -45};

    static std::string TiltName(const ::testing::TestParamInfo<float>& info)
    {
        return "overlook" + std::to_string((int)-info.param);
    }
};

}  // namespace bridgejava

#endif
