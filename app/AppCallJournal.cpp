/*
 * Formats lines into a shared list and hands that list over, leaving it empty.
 */
#include "AppCallJournal.h"

#include <stdarg.h>
#include <stdio.h>

#include <mutex>

namespace {
std::mutex& JournalLock()
{
    // Never freed, so calls made during static destruction at exit still find a live mutex.
    static std::mutex* m = new std::mutex;
    return *m;
}
std::vector<std::string>& Lines()
{
    static std::vector<std::string>* lines = new std::vector<std::string>;
    return *lines;
}
}

void JournalCall(const char* format, ...)
{
    char buf[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    // Taken after the formatting, which touches only local data.
    std::lock_guard<std::mutex> hold(JournalLock());
    Lines().push_back(buf);
}

std::vector<std::string> TakeJournal()
{
    std::lock_guard<std::mutex> hold(JournalLock());
    std::vector<std::string> out;
    out.swap(Lines());
    return out;
}
