// Small text helpers of the bridge's calls into the application core: a GBK field of a record
// (zero-terminated, or filled to its end) as a CVString, and a number as its decimal text.
#ifndef JNI_APPCORE_APPCORETEXT_H
#define JNI_APPCORE_APPCORETEXT_H

#include <stdio.h>
#include <string.h>

#include <vector>

#include "CVCMMap.h"
#include "CVString.h"

inline CVString AppCoreGbk(const char* text, int bytes)
{
    int n = (int)strnlen(text, (size_t)bytes);
    if (n == 0)
        return CVString();
    std::vector<unsigned short> units((size_t)n + 1, 0);
    int got = VUtil_MultiByteToWideChar(0, text, n, units.data(), n);
    units[(size_t)(got < 0 ? 0 : got)] = 0;
    return CVString(units.data());
}

inline CVString AppCoreNumber(long long v)
{
    char buf[24];
    snprintf(buf, sizeof buf, "%lld", v);
    return CVString(buf);
}

#endif
