// Runs the third-party reference script (geo_reference.py) on a batch of commands and returns its
// answer lines, one per command. Used by the Base64, geometry and map coordinate tests.
#ifndef TESTS_VI_GEOPEER_H
#define TESTS_VI_GEOPEER_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>
#include "TestTempDir.h"

inline std::string GeoPeerPython()
{
    // Debian's interpreter carries the distribution's shapely and geographiclib.
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Empty result when the peer cannot be run; callers assert on the line count.
inline std::vector<std::string> RunGeoPeer(const std::vector<std::string>& commands)
{
    std::vector<std::string> lines;
    const char* src = getenv("ME_SOURCE_DIR");
    std::string script = std::string(src ? src : ".") + "/tests/vi/geo_reference.py";
    std::string pathPath = TestTempDir::Template("geopeer_");
    char* path = &pathPath[0];
    int fd = mkstemp(path);
    if (fd < 0)
        return lines;
    close(fd);
    {
        std::ofstream in(path);
        for (const std::string& c : commands)
            in << c << '\n';
    }
    std::string cmd = GeoPeerPython() + " '" + script + "' < '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (p) {
        std::string cur;
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
            for (size_t i = 0; i < n; ++i) {
                if (buf[i] == '\n') {
                    lines.push_back(cur);
                    cur.clear();
                } else {
                    cur += buf[i];
                }
            }
        }
        pclose(p);
    }
    unlink(path);
    return lines;
}

#endif
