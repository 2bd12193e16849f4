// The engine window: the one place through which the engine sends messages, at once to one of its
// two message procedures (SendMessage) or out to the Java side (PostMessage), and the owner of the
// engine's repeating timers, driven by a timer thread that wakes every 100 ms.
//
// There is no message queue: PostMessage runs the Java method on the posting thread, and the Java
// side hands engine messages back later on its main thread (through the bridge's MsgMapProc).
// A test may install a message sink (SetPostSink) that takes every posted message in place of the
// Java side; the sink pointer is atomic, and the sink runs on the posting thread.
//
// Timers: SetTimer and KillTimer run on any engine thread under the timer lock, which guards the
// process-wide table; the timer thread collects the due ids under that lock and posts them after
// letting it go, so a Java callback may set or kill timers. KillTimer is final: no message 8 for the
// id is posted after it returns. Each post re-checks under the lock that its firing was not killed,
// and a KillTimer waits (without the timer lock) for a post of its id already under way on another
// thread. That Java call must therefore not wait for a thread that is killing the same timer.
//
// The drawing context of the software raster belongs to the graphics layer; the window holds it
// only through a pointer that the graphics layer attaches at start-up (AttachVDC), together with
// the function that releases it, so that this layer builds and tests without the graphics layer.
#ifndef VI_CVWND_H
#define VI_CVWND_H

#include <stdint.h>

#include <atomic>

#include "CVThread.h"
#include "CVRect.h"

class CVDC;

// 1: engine message (engine procedure; posted through the Java method MapcallBackProc);
// 2: UI message (UI procedure; posted through callBackProc). Both share one numbering.
enum EMSGTYPE {
    EMSGTYPE_ENGINE = 1,
    EMSGTYPE_UI = 2
};

typedef int32_t (*PFN_VWNDPROC)(void* handle, unsigned int message, unsigned int wParam,
                                uint32_t lParam);
typedef void (*PFN_VDCRELEASE)(CVDC* dc);
// Receives what PostMessage would hand to Java (after the dropped messages are filtered out).
typedef void (*PFN_VPOSTSINK)(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam);

// One timer: id, interval in milliseconds, tick of the last firing (V_GetTickCount).
struct tagVTimer {
    uint32_t id;
    uint32_t interval;
    uint32_t last;
};

// The timer table, process-wide and shared by every window and timer thread, guarded by the
// timer lock: the entries lie in a counted block whose count word holds the entries allocated.
extern tagVTimer* pTimerID;
extern int32_t iTimerSize;
extern int32_t iTimerMaxSize;

class CVWnd {
public:
    CVWnd();
    virtual ~CVWnd();

    // Starts the window: empties the timer table, stores the handle and both procedures and
    // starts one more timer thread. Returns 0 (and starts nothing) for a null handle.
    int CreateVWindow(void* handle, PFN_VWNDPROC engineProc, PFN_VWNDPROC uiProc, int argc,
                      char** argv);

    // right = left + cx, bottom = top + cy; 0 when the window does not exist or a side is 0.
    int SetVWindowParam(CVSize& size);
    void GetWindowRect(_VRect* rect);
    void GetOSWindowRect(_VRect* rect);

    void AttachVDC(CVDC* dc, PFN_VDCRELEASE release);
    CVDC* GetVDC();
    void ReleaseVDC(CVDC* dc);
    int SetBitsToDevice();
    int SetBitsToDevice(CVRect& rect);

    // At once, on the caller's thread: type 2 the UI procedure, type 1 the engine procedure.
    int32_t SendMessage(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam);
    // Out to the Java side on the posting thread; 2002 and 8011 are dropped.
    int PostMessage(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam);
    // Process-wide: every window posts to sink instead of Java; null restores the Java side.
    static void SetPostSink(PFN_VPOSTSINK sink);

    // Returns id. An id already in the table keeps its one entry, takes the new interval and
    // starts its period again.
    uint32_t SetTimer(uint32_t id, unsigned int interval);
    // Returns id, or -1 (all bits set) when no timer has the id. After it returns, no message 8
    // for the id is posted (until it is set again).
    uint32_t KillTimer(uint32_t id);

    // The timer thread's body (argument: the window; the thread is named "VTimer"): every 100 ms,
    // engine message 8 for each due timer, until StopTimerThread.
    static uint32_t TimerProcess(void* window);
    // Shut-down: asks this window's timer thread to leave after its current pass and waits for it,
    // so that a later window does not run a second timer thread beside it. 1 when a thread was
    // joined, 0 when none runs (or it is the caller).
    int StopTimerThread();

    void* m_hWnd;
    PFN_VWNDPROC m_pfnEngineProc;
    PFN_VWNDPROC m_pfnUIProc;
    CVRect m_rect;

private:
    CVDC* m_pVDC;
    PFN_VDCRELEASE m_pfnVDCRelease;
    CVThread m_timerThread;
    std::atomic<int> m_bTimerStop;

    CVWnd(const CVWnd&) = delete;
    CVWnd& operator=(const CVWnd&) = delete;
};

// Holds back the posts that the calling thread makes while it lives and makes them, in order, when
// it ends. A thread whose callbacks run under one of its locks (the socket thread's cycle) keeps one
// around the locked part, so that the messages reach Java only after the lock is let go. Scopes on
// one thread nest: the outermost one posts.
class CVPostLater {
public:
    CVPostLater();
    ~CVPostLater();
    CVPostLater(const CVPostLater&) = delete;
    CVPostLater& operator=(const CVPostLater&) = delete;

    // Under a scope of the calling thread: keeps the post for later; true when kept.
    static bool Keep(CVWnd* wnd, EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam);

private:
    bool m_bOuter;
};

// Runs a UI command at once: the window's UI procedure with a null handle (0 before the window
// exists).
int32_t OSPostWndProc(unsigned int message, unsigned int wParam, uint32_t lParam);

#endif
