/*
 * Runs the Python map tools through the shell and gives tests the helpers they need around them:
 * temporary folders, file access and a JSON comparison. Commands are built from SourceDir() and
 * run by Output(); larger results come back through files in folders made by TempFolder(), which
 * are recorded in one list and removed at normal process exit. A failed command or an unreadable
 * file shows up as an empty result, so callers have to test for that.
 */
#include "MapgenPeer.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "CommandOutput.h"

namespace {

std::string SourceDir()
{
    // The environment variable wins over the compiled-in default; the current directory is the
    // last resort.
    if (const char* s = getenv("ME_SOURCE_DIR"))
        return s;
#if defined(ME_SOURCE_DIR_DEFAULT)
    return ME_SOURCE_DIR_DEFAULT;
#else
    return ".";
#endif
}

std::vector<std::string>& Folders()
{
    static std::vector<std::string> folders;
    return folders;
}

void RemoveFolders()
{
    for (const std::string& f : Folders()) {
        std::string cmd = "rm -rf '" + f + "'";
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", f.c_str());
    }
}

}  // namespace

namespace {

std::string Output(const std::string& cmd)
{
    // Starting at -1 makes the command count as failed unless CommandOutput reports 0. Whatever a
    // failing command printed is dropped.
    int status = -1;
    std::string out = CommandOutput(cmd, &status);
    return status == 0 ? out : "";
}

}  // namespace

std::string Mapgen(const std::string& args) { return Output("python3 '" + SourceDir() + "/tools/mapgen/mapgen.py' " + args); }

// The script receives the mapgen folder as its first argument, ahead of args. Since args goes to
// the shell unquoted, callers quote their own paths and may add redirections.
std::string RunPython(const std::string& script, const std::string& args)
{
    return Output("python3 '" + script + "' '" + SourceDir() + "/tools/mapgen' " + args);
}

std::string MapgenTraffic(const std::string& mode, const std::string& desc)
{
    // The folder is created on the first call and shared by later ones; the counter keeps their
    // files apart.
    static std::string dir = TempFolder("traffic_peer");
    static int n = 0;
    // in is initialised before out, so both use the incremented number: desc1.json goes with out1.
    std::string in = dir + "/desc" + std::to_string(++n) + ".json", out = dir + "/out" + std::to_string(n);
    WriteFileText(in, desc);
    RunPython(SourceDir() + "/tests/mapdata/traffic_peer.py", mode + " '" + in + "' '" + out + "'");
    std::vector<unsigned char> bytes = ReadFileVector(out);
    return std::string(bytes.begin(), bytes.end());
}

std::string TempFolder(const char* tag)
{
    const char* base = getenv("TMPDIR");
    std::string templ = std::string(base ? base : "/tmp") + "/" + tag + "XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable, zero-terminated
    // copy.
    std::vector<char> path(templ.begin(), templ.end());
    path.push_back(0);
    if (!mkdtemp(path.data()))
        return "";
    // Registers the cleanup once, for the first folder. Calling Folders() first also matters: the
    // list is constructed before the handler is registered, so at exit the handler runs before the
    // list is destroyed.
    if (Folders().empty())
        atexit(RemoveFolders);
    Folders().push_back(path.data());
    return path.data();
}

const std::string& CityDir()
{
    static std::string dir;
    static std::once_flag once;
    std::call_once(once, [] {
        std::string d = TempFolder("mapdata_city");
        Mapgen("--seed 1 --out '" + d + "' > /dev/null");
        // Success is judged by a non-empty city.json. Otherwise dir stays empty for the rest of
        // the process, as call_once does not run the generator again.
        if (!ReadFileVector(d + "/city.json").empty())
            dir = d;
    });
    return dir;
}

std::vector<std::string> TileFiles(const std::string& cityDir)
{
    std::vector<std::string> files;
    std::string tiles = cityDir + "/tiles";
    if (DIR* d = opendir(tiles.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // The length test rejects a file named just ".bin" and keeps the subtraction from
            // wrapping.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0)
                files.push_back(tiles + "/" + name);
        }
        closedir(d);
    }
    // readdir gives no fixed order; sorting makes the list repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<unsigned char> ReadFileVector(const std::string& path)
{
    std::vector<unsigned char> out;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        unsigned char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            out.insert(out.end(), buf, buf + n);
        fclose(f);
    }
    return out;
}

void WriteFileBytes(const std::string& path, const void* data, size_t size)
{
    if (FILE* f = fopen(path.c_str(), "wb")) {
        // With size 0 the file is still created or truncated, and data is not touched.
        if (size)
            fwrite(data, 1, size, f);
        fclose(f);
    }
}

void WriteFileText(const std::string& path, const std::string& text) { WriteFileBytes(path, text.data(), text.size()); }

JsonPtr ParseJson(const std::string& text) { return JsonPtr(text.empty() ? nullptr : cJSON_Parse(text.c_str())); }

// Returns an empty string when the trees match, otherwise the path to the first difference found:
// {"a":[1,2]} against {"a":[1,3]} gives .a[1](2.000000 vs 3.000000). Names in ignore are skipped
// at every depth.
std::string JsonDiff(const cJSON* a, const cJSON* b, const std::vector<std::string>& ignore)
{
    if (!a || !b)
        return a == b ? "" : "(missing)";
    if (a->type != b->type)
        return "(type)";
    switch (a->type) {
    case cJSON_Number:
        // The comparison is exact, but the message shows six decimals, so two nearly equal numbers
        // can look the same in it.
        return std::fabs(a->valuedouble - b->valuedouble) == 0 ? "" :
               "(" + std::to_string(a->valuedouble) + " vs " + std::to_string(b->valuedouble) + ")";
    case cJSON_String:
        return strcmp(a->valuestring, b->valuestring) == 0 ? "" :
               std::string("(\"") + a->valuestring + "\" vs \"" + b->valuestring + "\")";
    case cJSON_Array: {
        const cJSON* x = a->child;
        const cJSON* y = b->child;
        // Runs until both lists end, so lengths 2 and 3 with equal starts give [2](length).
        for (int i = 0; x || y; ++i, x = x ? x->next : x, y = y ? y->next : y) {
            if (!x || !y)
                return "[" + std::to_string(i) + "](length)";
            std::string d = JsonDiff(x, y, ignore);
            if (!d.empty())
                return "[" + std::to_string(i) + "]" + d;
        }
        return "";
    }
    case cJSON_Object: {
        auto ignored = [&](const char* name) {
            return std::find(ignore.begin(), ignore.end(), name) != ignore.end();
        };
        int na = 0, nb = 0;
        for (const cJSON* x = a->child; x; x = x->next) {
            if (ignored(x->string))
                continue;
            ++na;
            const cJSON* y = b->child;
            // Members are looked up by name, so their order does not matter.
            while (y && strcmp(y->string, x->string) != 0)
                y = y->next;
            if (!y)
                return std::string(".") + x->string + "(only left)";
            std::string d = JsonDiff(x, y, ignore);
            if (!d.empty())
                return std::string(".") + x->string + d;
        }
        // The first pass walks only the left side; an extra member on the right is noticed through
        // this count.
        for (const cJSON* y = b->child; y; y = y->next)
            nb += !ignored(y->string);
        return na == nb ? "" : "(members)";
    }
    default:
        return a->valueint == b->valueint ? "" : "(value)";
    }
}
