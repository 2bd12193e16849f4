// The level and mode notices that the map control posts after every frame, drawn for real by a
// GL thread that owns a pbuffer context (as the phone's GL thread owns its surface): 505 (level,
// 3) each frame, the range notices once on entering a range, and 513 once per mode change.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "CVZGL.h"
#include "GLBench.h"
#include "MapControlPeer.h"

using namespace mapctlpeer;
using renderpeer::Posted;

namespace renderpeer {
// Message, wParam and lParam; the tick is left out.
static bool operator==(const Posted& a, const Posted& b)
{
    return a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam;
}
}  // namespace renderpeer

namespace {

// A GL thread that draws the map control's frames on request.
class GLThread {
public:
    explicit GLThread(CMapControl& map) : m_map(map), m_thread([this] { Run(); })
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_cv.wait(hold, [this] { return m_ready; });
    }
    ~GLThread()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    bool ok() const { return m_ok; }
    // Draws n frames and waits for them.
    void Frames(int n)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_wanted += n;
        m_cv.notify_all();
        m_cv.wait(hold, [this] { return m_drawn == m_wanted; });
    }

private:
    void Run()
    {
        glbench::GLBench bench;
        m_ok = bench.Open(W, H);
        if (m_ok)
            CVZGL::VZGLResize(W, H, 100, 5000, 400);
        std::unique_lock<std::mutex> hold(m_lock);
        m_ready = true;
        m_cv.notify_all();
        while (!m_stop) {
            if (m_drawn < m_wanted) {
                hold.unlock();
                m_map.Draw();
                hold.lock();
                ++m_drawn;
                m_cv.notify_all();
                continue;
            }
            m_cv.wait(hold);
        }
    }

    CMapControl& m_map;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_ready = false, m_stop = false, m_ok = false;
    int m_wanted = 0, m_drawn = 0;
    std::thread m_thread;
};

TEST(MapNotices, LevelEveryFrameRangeOnceModeOncePerChange)
{
    MapControlEnv e(12, false);
    GLThread gl(e.map);
    ASSERT_TRUE(gl.ok());
    gl.Frames(2);
    // The first frame leaves the unknown range (a (0, 0) notice) and tells the first mode.
    EXPECT_EQ(e.Ui(505), (std::vector<Posted>{{505, 12, 3, 0}, {505, 0, 0, 0}, {505, 12, 3, 0}}));
    EXPECT_EQ(e.Ui(513), (std::vector<Posted>{{513, 0, 0, 0}}));
    e.sink.Clear();

    e.map.SetLevel(19);
    gl.Frames(3);
    EXPECT_EQ(e.Ui(505),
              (std::vector<Posted>{{505, 19, 3, 0}, {505, 1, 1, 0}, {505, 19, 3, 0}, {505, 19, 3, 0}}));
    e.map.SetLevel(3);
    gl.Frames(1);
    e.map.SetLevel(10);
    gl.Frames(1);
    EXPECT_EQ(e.Ui(505), (std::vector<Posted>{{505, 19, 3, 0}, {505, 1, 1, 0}, {505, 19, 3, 0},
                                                     {505, 19, 3, 0}, {505, 3, 3, 0}, {505, 2, 2, 0},
                                                     {505, 10, 3, 0}, {505, 0, 0, 0}}));

    e.SetFix(CX, CY);
    ASSERT_EQ(e.map.SetMapMode(1, 0), 1);
    gl.Frames(2);
    ASSERT_EQ(e.map.SetMapMode(2, 0), 2);
    ASSERT_EQ(e.map.SetMapMode(0, 0), 0);
    gl.Frames(2);
    EXPECT_EQ(e.Ui(513), (std::vector<Posted>{{513, 1, 0, 0}, {513, 0, 0, 0}}));
}

}  // namespace
