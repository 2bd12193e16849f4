/*
 * Forwards engine commands through a function pointer read at each call, so one installed later
 * takes effect.
 */
#include "CUiSysManager.h"

#include "AppUiPeers.h"

int CUiSysManager::OffCommand(int command, void* in, void** out)
{
    int (*run)(int, void*, void**) = AppUiPeers().pfnOffCommand;
    return run ? run(command, in, out) : -1;
}
