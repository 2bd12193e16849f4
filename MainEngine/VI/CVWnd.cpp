#include "CVWnd.h"

#include <string.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CVMutex.h"
#include "VJavaCall.h"
#include "VTime.h"

tagVTimer* pTimerID = nullptr;
int32_t iTimerSize = 0;
int32_t iTimerMaxSize = 0;

namespace {

// The timer table's lock. It is made once, on first use, and never destroyed: timer threads run
// until the process ends and may still be inside a pass while static destructors run.
CVMutex& TimerLock()
{
    static CVMutex* lock = [] {
        CVMutex* m = new CVMutex;
        m->Create(nullptr);
        return m;
    }();
    return *lock;
}

class TimerLockHolder {
public:
    TimerLockHolder() { TimerLock().Lock(V_INFINITE); }
    ~TimerLockHolder() { TimerLock().Unlock(); }
};

// The firings that a pass has collected and not yet posted (guarded by the timer lock), and the
// posts under way (guarded by their own mutex, which KillTimer waits on without the timer lock). A
// KillTimer takes its id's firings out of the collected list, and a firing enters the running list
// before the timer lock is let go, so a post either sees the kill or is waited for by it.
struct TimerFiring {
    uint32_t id;
    std::thread::id pass;  // the timer thread that collected it
};
std::vector<TimerFiring>& Collected()
{
    static std::vector<TimerFiring>* list = new std::vector<TimerFiring>;
    return *list;
}

struct TimerPosts {
    std::mutex lock;
    std::condition_variable done;
    std::vector<std::pair<uint32_t, std::thread::id>> running;
};
TimerPosts& Posts()
{
    static TimerPosts* posts = new TimerPosts;
    return *posts;
}

// Under the timer lock: takes the collected firing out; false when a KillTimer took it first.
bool TakeCollected(uint32_t id, std::thread::id pass)
{
    std::vector<TimerFiring>& list = Collected();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id && list[i].pass == pass) {
            list.erase(list.begin() + (long)i);
            return true;
        }
    }
    return false;
}

// Under the timer lock.
void DropCollected(uint32_t id)
{
    std::vector<TimerFiring>& list = Collected();
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].id == id)
            list.erase(list.begin() + (long)i);
}

const unsigned int kMsgNetworkStatus = 2002;
const unsigned int kMsgDropped8011 = 8011;
const unsigned int kMsgTimer = 8;
const unsigned int kTimerPassMicros = 100000;

} // namespace

CVWnd::CVWnd()
    : m_hWnd(nullptr), m_pfnEngineProc(nullptr), m_pfnUIProc(nullptr), m_pVDC(nullptr),
      m_pfnVDCRelease(nullptr), m_bTimerStop(0)
{
    m_rect.left = m_rect.top = m_rect.right = m_rect.bottom = 0;
}

CVWnd::~CVWnd()
{
    // The timer thread reads this window's stop flag; it must be gone before the window is.
    StopTimerThread();
    if (m_pVDC && m_pfnVDCRelease)
        m_pfnVDCRelease(m_pVDC);
    m_pVDC = nullptr;
}

int CVWnd::CreateVWindow(void* handle, PFN_VWNDPROC engineProc, PFN_VWNDPROC uiProc, int, char**)
{
    {
        // Timer threads of an earlier window may be running; they see the empty table at their
        // next pass. The old block is freed rather than dropped.
        TimerLockHolder hold;
        Collected().clear();
        VFreeCounted(pTimerID);
        pTimerID = nullptr;
        iTimerSize = 0;
        iTimerMaxSize = 0;
    }
    if (!handle)
        return 0;
    m_hWnd = handle;
    m_pfnEngineProc = engineProc;
    m_pfnUIProc = uiProc;
    if (!m_timerThread.GetHandle())
        if (m_timerThread.CreateThread(&CVWnd::TimerProcess, this))
            pthread_setname_np(m_timerThread.GetHandle()->hThread, "VTimer");
    return 1;
}

int CVWnd::SetVWindowParam(CVSize& size)
{
    if (!m_hWnd || size.cx == 0 || size.cy == 0)
        return 0;
    m_rect.right = VWrapAdd(m_rect.left, size.cx);
    m_rect.bottom = VWrapAdd(m_rect.top, size.cy);
    return 1;
}

void CVWnd::GetWindowRect(_VRect* rect)
{
    if (rect && m_hWnd) {
        rect->left = m_rect.left;
        rect->top = m_rect.top;
        rect->right = m_rect.right;
        rect->bottom = m_rect.bottom;
    }
}

void CVWnd::GetOSWindowRect(_VRect* rect)
{
    GetWindowRect(rect);
}

void CVWnd::AttachVDC(CVDC* dc, PFN_VDCRELEASE release)
{
    if (m_pVDC && m_pfnVDCRelease && m_pVDC != dc)
        m_pfnVDCRelease(m_pVDC);
    m_pVDC = dc;
    m_pfnVDCRelease = release;
}

CVDC* CVWnd::GetVDC()
{
    return m_pVDC;
}

void CVWnd::ReleaseVDC(CVDC* dc)
{
    if (!dc || !m_pfnVDCRelease)
        return;
    if (dc == m_pVDC)
        m_pVDC = nullptr;
    m_pfnVDCRelease(dc);
}

int CVWnd::SetBitsToDevice()
{
    return m_hWnd ? 1 : 0;
}

int CVWnd::SetBitsToDevice(CVRect&)
{
    return m_hWnd ? 1 : 0;
}

int32_t CVWnd::SendMessage(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam)
{
    if (!m_hWnd)
        return 0;
    PFN_VWNDPROC proc = nullptr;
    if (type == EMSGTYPE_UI)
        proc = m_pfnUIProc;
    else if (type == EMSGTYPE_ENGINE)
        proc = m_pfnEngineProc;
    if (!proc)
        return 0;
    return proc(m_hWnd, message, wParam, (uint32_t)lParam);
}

namespace {
std::atomic<PFN_VPOSTSINK> g_postSink{nullptr};
struct HeldPost {
    CVWnd* wnd;
    EMSGTYPE type;
    unsigned int message;
    unsigned int wParam;
    int32_t lParam;
};
thread_local std::vector<HeldPost>* t_heldPosts = nullptr;
}

CVPostLater::CVPostLater() : m_bOuter(t_heldPosts == nullptr)
{
    if (m_bOuter)
        t_heldPosts = new std::vector<HeldPost>;
}

CVPostLater::~CVPostLater()
{
    if (!m_bOuter)
        return;
    std::vector<HeldPost>* held = t_heldPosts;
    t_heldPosts = nullptr;
    for (const HeldPost& p : *held)
        p.wnd->PostMessage(p.type, p.message, p.wParam, p.lParam);
    delete held;
}

bool CVPostLater::Keep(CVWnd* wnd, EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam)
{
    if (!t_heldPosts)
        return false;
    t_heldPosts->push_back(HeldPost{wnd, type, message, wParam, lParam});
    return true;
}

void CVWnd::SetPostSink(PFN_VPOSTSINK sink)
{
    g_postSink.store(sink);
}

int CVWnd::PostMessage(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam)
{
    if (!m_hWnd || message == kMsgNetworkStatus || message == kMsgDropped8011)
        return 0;
    if (type != EMSGTYPE_UI && type != EMSGTYPE_ENGINE)
        return 0;
    if (CVPostLater::Keep(this, type, message, wParam, lParam))
        return 1;
    if (PFN_VPOSTSINK sink = g_postSink.load()) {
        // The sink stands in for Java, so a post that would deadlock there is reported here too.
        JNI_CheckNoLockHeld((int)message);
        sink(type, message, wParam, lParam);
        return 1;
    }
    if (type == EMSGTYPE_UI) {
        JNI_callBackProc((int)message, (int)wParam, (int)lParam);
        return 1;
    }
    if (type == EMSGTYPE_ENGINE) {
        JNI_MsgcallBackProc(EMSGTYPE_ENGINE, (int)message, (int)wParam, (int)lParam);
        return 1;
    }
    return 0;
}

uint32_t CVWnd::SetTimer(uint32_t id, unsigned int interval)
{
    TimerLockHolder hold;
    uint32_t now = V_GetTickCount();
    for (int32_t i = 0; i < iTimerSize; ++i) {
        if (pTimerID[i].id == id) {
            pTimerID[i].interval = interval;
            pTimerID[i].last = now;
            return id;
        }
    }
    if (iTimerSize >= iTimerMaxSize) {
        // The table grows by exactly two entries at a time.
        int32_t grown = iTimerSize + 2;
        tagVTimer* block = (tagVTimer*)VAllocCounted((uint32_t)grown, sizeof(tagVTimer));
        if (!block)
            return id;
        if (iTimerSize > 0)
            memcpy(block, pTimerID, sizeof(tagVTimer) * (size_t)iTimerSize);
        VFreeCounted(pTimerID);
        pTimerID = block;
        iTimerMaxSize = grown;
    }
    pTimerID[iTimerSize].id = id;
    pTimerID[iTimerSize].interval = interval;
    pTimerID[iTimerSize].last = now;
    ++iTimerSize;
    return id;
}

uint32_t CVWnd::KillTimer(uint32_t id)
{
    uint32_t result = (uint32_t)-1;
    {
        TimerLockHolder hold;
        DropCollected(id);
        for (int32_t i = 0; i < iTimerSize; ++i) {
            if (pTimerID[i].id == id) {
                if (i + 1 < iTimerSize)
                    memmove(pTimerID + i, pTimerID + i + 1,
                            sizeof(tagVTimer) * (size_t)(iTimerSize - i - 1));
                --iTimerSize;
                result = id;
                break;
            }
        }
    }
    // A post of this id that another timer thread began before the id was dropped finishes
    // before we return. The timer lock is not held here, so the Java call behind that post may
    // set or kill other timers. A kill from inside that post's own call does not wait for itself.
    TimerPosts& posts = Posts();
    std::unique_lock<std::mutex> hold(posts.lock);
    std::thread::id self = std::this_thread::get_id();
    posts.done.wait(hold, [&] {
        for (const auto& p : posts.running)
            if (p.first == id && p.second != self)
                return false;
        return true;
    });
    return result;
}

int CVWnd::StopTimerThread()
{
    m_bTimerStop.store(1);
    return m_timerThread.Join();
}

uint32_t CVWnd::TimerProcess(void* window)
{
    CVMemThreadKind timer(VMEM_THREAD_TIMER);
    CVWnd* wnd = (CVWnd*)window;
    std::vector<uint32_t> due;
    TimerPosts& posts = Posts();
    const std::thread::id self = std::this_thread::get_id();
    while (!wnd->m_bTimerStop.load()) {
        due.clear();
        {
            // The due timers are collected under the lock and posted after it: the Java side may
            // call back into the engine (and set or kill timers) from another thread while we post.
            // "now" is read under the lock so that a timer set just before cannot look due at once.
            TimerLockHolder hold;
            uint32_t now = V_GetTickCount();
            for (int32_t i = 0; i < iTimerSize; ++i) {
                tagVTimer& t = pTimerID[i];
                if ((uint32_t)(now - t.last) >= t.interval) {
                    t.last = now;
                    due.push_back(t.id);
                    Collected().push_back({t.id, self});
                }
            }
        }
        for (uint32_t id : due) {
            {
                // Killed since it was collected: not posted. Otherwise it counts as running
                // before the timer lock is let go, so a KillTimer from now on waits for it.
                TimerLockHolder hold;
                if (!TakeCollected(id, self))
                    continue;
                std::lock_guard<std::mutex> mark(posts.lock);
                posts.running.push_back({id, self});
            }
            JNI_MsgcallBackProc(EMSGTYPE_ENGINE, (int)kMsgTimer, (int)id, 0);
            std::lock_guard<std::mutex> mark(posts.lock);
            for (size_t i = 0; i < posts.running.size(); ++i) {
                if (posts.running[i].first == id && posts.running[i].second == self) {
                    posts.running.erase(posts.running.begin() + (long)i);
                    break;
                }
            }
            posts.done.notify_all();
        }
        usleep(kTimerPassMicros);
    }
    return 0;
}

int32_t OSPostWndProc(unsigned int message, unsigned int wParam, uint32_t lParam)
{
    CVMainGlobalMan* g = GetGlobalMan();
    CVWnd* wnd = g ? g->m_pVWnd : nullptr;
    if (!wnd || !wnd->m_pfnUIProc)
        return 0;
    return wnd->m_pfnUIProc(nullptr, message, wParam, lParam);
}
