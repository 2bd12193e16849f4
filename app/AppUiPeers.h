// The parts of the application that the UI procedures (UIWndProc, MapControllerProc) and the UI
// systems reach: the map control through its face, the services, the settings record, and the two
// application-manager steps that UI messages start (shut-down on 6, the cache files on 12289).
// The application manager fills the record at its start; a test fills it with its own parts.
// Every entry may be null; a procedure skips what it cannot reach.
//
// Written on the Java thread during start-up and shut-down, read there afterwards.
#ifndef APP_APPUIPEERS_H
#define APP_APPUIPEERS_H

#include <stdint.h>

class CMapControlFace;
class CLocationControl;
class CSearchControl;
class CLSControl;
class CVoiceSchControl;
class CVersionUpdate;
class CLogEngine;
class CLogNavEngine;
class CUserFavMan;
class CSysConfigMan;
class CZVDEQuery;

struct tagAppUiPeers {
    CMapControlFace* pMap = nullptr;
    CLocationControl* pLoc = nullptr;
    CSearchControl* pSearch = nullptr;
    CLSControl* pLS = nullptr;
    CVoiceSchControl* pVoice = nullptr;
    CVersionUpdate* pVersion = nullptr;
    CLogEngine* pLog = nullptr;
    CLogNavEngine* pLogNav = nullptr;
    CUserFavMan* pFav = nullptr;
    CSysConfigMan* pConfig = nullptr;
    // The map control's data-engine query (offline-package commands).
    int (*pfnOffCommand)(int command, void* in, void** out) = nullptr;
    // Shut-down (UI 6).
    int (*pfnShutDown)() = nullptr;
    // 1 opens the four cache files, 0 closes them (UI 12289).
    int (*pfnCaches)(int open) = nullptr;
};

tagAppUiPeers& AppUiPeers();

// A UI message to Java through the engine window (nothing before the window exists).
void PostUIMessage(unsigned int message, unsigned int wParam, int32_t lParam);

#endif
