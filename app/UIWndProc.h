// The engine window's UI procedure and the gesture procedure behind it.
//
// UIWndProc handles the UI commands of the application itself (shut-down 6, resize 32, cancel 35,
// traffic and satellite switches, screenshot, caches, logs, settings) and hands every gesture and
// map-view command to MapControllerProc, which turns touches, keys and view commands into map
// control operations. Both reach the application through AppUiPeers() and the UI router's map and
// route systems (g_pUiFunManager); a part they cannot reach is skipped.
//
// Screen points come packed in one 32-bit value: x the low 16 bits, y the high 16 bits, each a
// signed 16-bit number. Levels set here are clamped to 3..19.
//
// Java thread only (the JNI message exports, OSPostWndProc). The gesture state lives in a few
// globals that nothing else touches; ResetGestureState puts them back to their start.
#ifndef APP_UIWNDPROC_H
#define APP_UIWNDPROC_H

#include <stdint.h>

#include "CVRect.h"

int32_t UIWndProc(void* window, unsigned int message, unsigned int wParam, uint32_t lParam);
int32_t MapControllerProc(void* window, unsigned int message, unsigned int wParam, uint32_t lParam);

// The packed point of a message parameter.
CVPoint UnpackScreenPoint(uint32_t value);
void ResetGestureState();

#endif
