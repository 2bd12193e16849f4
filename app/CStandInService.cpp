/*
 * Turns service calls into journal lines: Init, UnInit, MsgProc and the derived classes all go
 * through Note, which adds the class name.
 */
#include "CStandInService.h"

#include <stdarg.h>
#include <stdio.h>

#include "AppCallJournal.h"

int CStandInService::Init()
{
    Note("Init");
    return 1;
}

int CStandInService::UnInit()
{
    Note("UnInit");
    return 1;
}

int CStandInService::MsgProc(unsigned int message, unsigned int wParam, int32_t lParam)
{
    Note("MsgProc", "%u %u %d", message, wParam, lParam);
    return 0;
}

void CStandInService::Note(const char* call, const char* format, ...)
{
    // Starts empty so that a call without a format takes the short form; longer text is cut to 199
    // characters.
    char rest[200] = "";
    if (format) {
        va_list args;
        va_start(args, format);
        vsnprintf(rest, sizeof(rest), format, args);
        va_end(args);
    }
    if (rest[0])
        JournalCall("%s::%s %s", m_pName, call, rest);
    else
        JournalCall("%s::%s", m_pName, call);
}
