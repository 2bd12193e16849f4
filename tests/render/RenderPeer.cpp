/*
 * Puts time, posted messages and the global window under a test's control, and provides a
 * double-buffered layer that shows one coloured square. The clock and the sink hook themselves in
 * and keep their state at file level, so one of each should live at a time. For the layer,
 * SetSquare stores a source and asks for a reload, Req copies the source into the back buffer and
 * swaps, and Draw and the hit test work from the front buffer.
 */
#include "RenderPeer.h"

#include "CVMutex.h"

#include <GLES/gl.h>
#include <math.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "VTime.h"

namespace renderpeer {
namespace {

// Atomic, because layers may read the tick on one thread while a test moves it on another.
std::atomic<uint32_t> g_tick{0};
uint32_t FakeTick() { return g_tick.load(); }

std::mutex g_sinkLock;
std::vector<Posted> g_posted;

void Sink(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam)
{
    if (type != EMSGTYPE_UI)
        return;
    std::lock_guard<std::mutex> hold(g_sinkLock);
    // Also notes the tick and whether the posting thread held a CVMutex, so a test can tell a post
    // made under a lock.
    g_posted.push_back({message, wParam, lParam, V_GetTickCount(), CVMutex::HeldByThisThread()});
}

int g_windowHandle = 0;
CVWnd* g_wnd = nullptr;

// The window is a static object, so the release hook must not delete it.
void KeepWnd(CVWnd*) {}

}  // namespace

FakeClock::FakeClock(uint32_t start)
{
    // Set before the source is installed, so the first tick read is already the start value.
    g_tick = start;
    V_SetTickSource(FakeTick);
}

FakeClock::~FakeClock() { V_SetTickSource(nullptr); }
// The tick wraps like a 32-bit counter: 0xFFFFFFF0 plus 0x20 becomes 0x10.
void FakeClock::Advance(uint32_t ms) { g_tick += ms; }
void FakeClock::Set(uint32_t tick) { g_tick = tick; }
uint32_t FakeClock::Now() { return g_tick; }

MessageSink::MessageSink()
{
    // The list outlives each sink, so messages left by an earlier one are dropped before posts
    // arrive.
    Clear();
    CVWnd::SetPostSink(Sink);
}

MessageSink::~MessageSink() { CVWnd::SetPostSink(nullptr); }

std::vector<Posted> MessageSink::Messages()
{
    std::lock_guard<std::mutex> hold(g_sinkLock);
    return g_posted;
}

std::vector<Posted> MessageSink::Of(unsigned int message)
{
    std::vector<Posted> out;
    for (const Posted& p : Messages())
        if (p.message == message)
            out.push_back(p);
    return out;
}

void MessageSink::Clear()
{
    std::lock_guard<std::mutex> hold(g_sinkLock);
    g_posted.clear();
}

bool MessageSink::WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    // Counts its own sleeps and reads no clock, so a stopped fake clock cannot hang it. A timeout
    // of 25 tests at 0, 10 and 20, then once more at the end; a timeout of 0 tests once.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

RenderEnv::RenderEnv()
{
    InitGlobalData();
    static CVWnd wnd;
    g_wnd = &wnd;
    g_wnd->m_hWnd = &g_windowHandle;
    GetGlobalMan()->m_pVWnd = g_wnd;
    GetGlobalMan()->m_pfnReleaseWnd = KeepWnd;
}

RenderEnv::~RenderEnv()
{
    UnInitGlobalData();
}

void SquareData::Release()
{
    // Gives the texture back only while the buffer is filled and names one; the lines below reset
    // both, so a second call does nothing.
    if (has && !textrue.IsEmpty() && m_pOwner)
        m_pOwner->ReleaseTextrueFromGroup(textrue);
    has = false;
    textrue.Empty();
}

SquareLayer::SquareLayer(ELAYERTYPE type, uint32_t rgba) : m_rgba(rgba)
{
    SetLayerType(type, LAYER_ALIGN_CENTER);
    m_bClickable = 1;
    // Release returns textures through the owner, so it must be set before either buffer is
    // filled.
    m_data[0].m_pOwner = this;
    m_data[1].m_pOwner = this;
    m_control.InitDataControl(&m_data[0], &m_data[1]);
    memset(m_pixels, 0xFF, sizeof m_pixels);
    m_image = {4, 4, 4, 4, 32, (char*)m_pixels};
}

SquareLayer::~SquareLayer()
{
    // Done here because the base layer, which keeps the texture group, is still whole at this
    // point.
    m_data[0].Release();
    m_data[1].Release();
}

void SquareLayer::SetSquare(const Square& square)
{
    {
        std::lock_guard<std::mutex> hold(m_sourceLock);
        m_source = square;
    }
    // Raised after the source is stored, so a load started by it finds the new square.
    m_nReloadReason = UPDATA_FORCE;
}

void SquareLayer::SetHooks(std::function<void(const CMapStatus&)> onReq,
                           std::function<void(const CMapStatus&)> onDraw)
{
    std::lock_guard<std::mutex> hold(m_hookLock);
    m_onReq = onReq;
    m_onDraw = onDraw;
}

void SquareLayer::Hook(bool draw, const CMapStatus& status)
{
    // The hook runs with the lock held, so it must not call SetHooks, which takes the same
    // non-recursive mutex.
    std::lock_guard<std::mutex> hold(m_hookLock);
    const auto& hook = draw ? m_onDraw : m_onReq;
    if (hook)
        hook(status);
}

int SquareLayer::Req(CMapStatus& status)
{
    // Called on each request, even one that then loads nothing.
    Hook(false, status);
    if (!IsNeedLoad(status))
        return 0;
    // Cleared before the source is copied: a SetSquare that comes in between raises it again and
    // causes another load instead of being lost.
    m_nReloadReason = 0;
    CVMutexHold hold(m_control.m_mutex);
    SquareData* back = (SquareData*)m_control.GetBufferData(DATA_CONTROL_BACK);
    // The back buffer still holds an older load, whose texture must be given back before its name
    // is overwritten.
    back->Release();
    m_control.CancelSwap();
    {
        std::lock_guard<std::mutex> source(m_sourceLock);
        back->square = m_source;
    }
    back->has = true;
    if (back->square.textured) {
        back->textrue = "square";
        AddImageToGroup(back->textrue, &m_image);
    }
    m_control.SwapBuffers();
    ++loads;
    lastLoadTick = V_GetTickCount();
    return 1;
}

int SquareLayer::Draw(CMapStatus& status)
{
    Hook(true, status);
    if (!m_bShow)
        return 0;
    int pending = 0;
    SquareData* front = (SquareData*)m_control.GetShowData(status, pending);
    if (!front || !front->has)
        return pending;
    drawnGeneration = front->square.generation;
    if (!front->textrue.IsEmpty()) {
        tagImageTextrueRes* record = GetImageFromGroup(front->textrue);
        // Texture name 0 means the image has not reached GL yet; the upload waits for Draw, where
        // the context is current.
        if (record && record->nTextrueID == 0)
            AttachImageToGroup(front->textrue, &m_image);
    }
    const float scale = 1.0f / (float)pow(2.0, (double)(18.0f - status.fLevel));
    const Square& q = front->square;
    // The centre is subtracted before the cast, so the float carries a small offset and not a
    // large map coordinate that it would round.
    const float x0 = (float)(q.x - q.half - status.ptCenter.x), x1 = (float)(q.x + q.half - status.ptCenter.x);
    const float y0 = (float)(q.y - q.half - status.ptCenter.y), y1 = (float)(q.y + q.half - status.ptCenter.y);
    const GLfloat v[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    glScalef(scale, scale, scale);
    // Texturing is off even for a textured square, which therefore still shows its plain colour.
    glDisable(GL_TEXTURE_2D);
    glColor4f((m_rgba & 0xFF) / 255.0f, ((m_rgba >> 8) & 0xFF) / 255.0f, ((m_rgba >> 16) & 0xFF) / 255.0f,
              ((m_rgba >> 24) & 0xFF) / 255.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, v);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    return pending;
}

int SquareLayer::GetNearlyObjID(CLayerObjID& result, CVPoint& point, unsigned long radius)
{
    if (!m_bShow || !m_bClickable)
        return 0;
    CVMutexHold hold(m_control.m_mutex);
    SquareData* front = (SquareData*)m_control.GetBufferData(DATA_CONTROL_FRONT);
    if (!front->has)
        return 0;
    const double dx = (double)point.x - front->square.x, dy = (double)point.y - front->square.y;
    const uint32_t d = (uint32_t)sqrt(dx * dx + dy * dy);
    // The hit area is a circle around the centre, with the distance rounded down: with half 10 and
    // radius 5, an offset of 9, 12 gives 15 and hits, while 12, 12 gives 16 and misses.
    if (d > radius + (uint32_t)front->square.half)
        return 0;
    result.m_nLayerType = m_nType;
    result.m_nObjID = (uint32_t)front->square.generation;
    // A nonzero hitDistance replaces the reported distance only; whether the square is hit was
    // decided above.
    result.m_nDistance = hitDistance ? hitDistance : d;
    result.m_nAlignment = m_nAlignment;
    result.m_element.m_attr.m_ptAnchor = CVPoint(front->square.x, front->square.y);
    return 1;
}

int SquareLayer::GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>& results, CVPoint& point, unsigned long radius)
{
    CLayerObjID hit;
    if (!GetNearlyObjID(hit, point, radius))
        return 0;
    results.Add(hit);
    return 1;
}

void SquareLayer::ClearLayer()
{
    CVMutexHold hold(m_control.m_mutex);
    m_data[0].Release();
    m_data[1].Release();
}

unsigned int SquareLayer::TextrueName()
{
    CVString name("square");
    tagImageTextrueRes* record = GetImageFromGroup(name);
    // The answer is 0 both when the group has no such image and when it is not uploaded yet.
    return record ? record->nTextrueID : 0;
}

}  // namespace renderpeer
