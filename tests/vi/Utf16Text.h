// Text beyond ASCII between the tests and the engine's strings: a UTF-16 literal as the engine's
// units, and an engine string as UTF-16, so that a comparison shows the text itself when it fails.
#ifndef TESTS_VI_UTF16TEXT_H
#define TESTS_VI_UTF16TEXT_H

#include <string>

#include "CVString.h"

// A UTF-16 literal as the engine's units.
inline const unsigned short* W(const char16_t* s)
{
    return reinterpret_cast<const unsigned short*>(s);
}

// The string's units; empty for a string that holds no buffer.
inline std::u16string Text(const CVString& s)
{
    const unsigned short* p = s;
    return p ? std::u16string(reinterpret_cast<const char16_t*>(p), (size_t)s.GetLength()) : std::u16string();
}

#endif
