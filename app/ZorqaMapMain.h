// Start-up, shut-down and the render callback of the one engine instance of the process.
//
// Entry points for the JNI bridge:
//  - InitZorqaMap(width, height) (from InitMapEngine, Java thread): builds the instance
//    (InitInstance: global record, code-page tables, UI command router, engine window with its
//    timer thread, application manager, render callback, map view with its loader thread, socket
//    thread), marks it running (g_gpsrun = 1), tells Java 33/1 and imports waiting offline packages.
//    1 on success.
//  - ZorqaMapShutDown() (UI message 6 through UIWndProc, Java thread): clears g_gpsrun, waits for a
//    frame in progress to leave GZLRender, stops and saves the application manager, joins the timer,
//    loader and socket threads, then tells Java 6. The objects stay until the next start.
//  - GZLRender() (GL thread, through the GL wrapper's render callback): one frame of the map
//    control while running, paced to at most one frame every 33 ms (FramePacing.h).
//  - g_pUiFunManager->OnCommand (CUiFunManager.h) for the UI commands.
//
// A start after a shut-down destroys the old application manager, window and router (keeping the
// global record and the GL wrapper) and builds them anew, so no second timer or socket thread runs
// beside the first. Messages that reach the engine while it is not running are the bridge's to
// drop (it tests g_gpsrun).
#ifndef APP_ZORQAMAPMAIN_H
#define APP_ZORQAMAPMAIN_H

#include <stdint.h>

#include <atomic>

// 1 while the engine runs (set last by InitZorqaMap, cleared first by the shut-down).
extern std::atomic<int> g_gpsrun;
// Tick counts at the start and end of the last frame (GL thread only).
extern uint32_t stTime;
extern uint32_t endTime;

int InitInstance(int width, int height);
int InitZorqaMap(int width, int height);
int ZorqaMapShutDown();
void GZLRender();

#endif
