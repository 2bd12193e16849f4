// A shell command run to its end for its standard output: the tests' peers (the Python readers
// and writers of the engine's files, the map generators, nm and readelf, a JPEG decoder) answer
// this way. The whole output is read before the command is waited for, so a command that writes
// more than a pipe holds cannot block on a reader that waits for it to end.
// Header-only: every test executable has tests/common on its include path.
#ifndef TESTS_COMMON_COMMANDOUTPUT_H
#define TESTS_COMMON_COMMANDOUTPUT_H

#include <stdio.h>

#include <string>

// Everything the command wrote on its standard output ("" when it could not be started). status,
// when given, gets the command's wait status as pclose gives it, -1 when it could not be started.
inline std::string CommandOutput(const std::string& cmd, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = pclose(p);
    if (status)
        *status = st;
    return out;
}

#endif
