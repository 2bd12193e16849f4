// An engine string of ASCII text as 8-bit text, each unit's low byte, for comparing it with a
// literal and for a failure's message (text beyond ASCII comes out mangled: compare it as
// UTF-16 instead).
// Utf8 gives any engine string (units below U+10000) as UTF-8, for names in messages and keys.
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

inline std::string Utf8(const CVString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) {
        const unsigned c = (unsigned short)s[i];
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

#endif
