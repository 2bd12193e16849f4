// An engine string of ASCII text as 8-bit text, each unit's low byte, for comparing it with a
// literal and for a failure's message (text beyond ASCII comes out mangled: compare it as
// UTF-16 instead).
// Header-only: every test executable has tests/common on its include path.
#ifndef TESTS_COMMON_NARROWTEXT_H
#define TESTS_COMMON_NARROWTEXT_H

#include <string>

#include "CVString.h"

inline std::string Narrow(const CVString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out += (char)s[i];
    return out;
}

#endif
