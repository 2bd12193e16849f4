// What this process holds right now, read from /proc/self: its threads by name and its open
// descriptors, for the checks that a shut-down or a closed connection leaves nothing behind. The
// kernel may list a joined thread or a closed descriptor for a moment longer, so a test compares
// these again until they settle (with a generous bound), never once right after the call.
// Header-only: every test executable has tests/common on its include path.
#ifndef TESTS_COMMON_PROCESSCOUNTS_H
#define TESTS_COMMON_PROCESSCOUNTS_H

#include <dirent.h>

#include <fstream>
#include <map>
#include <string>

// The threads of the process by name (their "comm", at most 15 bytes), without a JVM's compiler
// threads ("C1 CompilerThre", "C2 CompilerThre"): the JVM starts and stops them as it compiles,
// whatever the engine does.
inline std::map<std::string, int> ThreadsByName()
{
    std::map<std::string, int> names;
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return names;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.compare(0, 3, "C1 ") == 0 || name.compare(0, 3, "C2 ") == 0)
            continue;
        ++names[name];
    }
    closedir(d);
    return names;
}

// How many threads of the process are named name.
inline int ThreadsNamed(const std::string& name)
{
    std::map<std::string, int> names = ThreadsByName();
    auto it = names.find(name);
    return it == names.end() ? 0 : it->second;
}

// The number of descriptors this process has open (without the one this count opens itself).
inline int OpenDescriptorCount()
{
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d)
        return -1;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    closedir(d);
    return n - 1;
}

#endif
