/*
 * Lets tests exchange user files with a Python script through the shell, and builds place records
 * in the engine's own byte form. Write and the reading functions start the script once per call,
 * and paths and texts go into single quotes on the command line, so they must not contain that
 * character themselves.
 */
#include "UserFilesPeer.h"

#include <stdio.h>
#include <sys/stat.h>

#include "CommandOutput.h"
#include "NetPeer.h"
#include "ResultRecords.h"

namespace userfiles {
namespace {

std::string Script() { return SourceDir() + "/tests/userdata/userfiles.py"; }

}  // namespace

bool Write(const std::string& kind, const std::string& path, const std::string& json)
{
    std::string desc = path + ".json";
    if (!WriteFile(desc, json))
        return false;
    // The description goes in on standard input from a file beside the target, which spares the
    // JSON any shell quoting. It is removed whether or not the script succeeded.
    std::string cmd = "python3 '" + Script() + "' write " + kind + " '" + path + "' < '" + desc + "'";
    bool ok = system(cmd.c_str()) == 0;
    remove(desc.c_str());
    return ok;
}

std::string Read(const std::string& kind, const std::string& path)
{
    return CommandOutput("python3 '" + Script() + "' read " + kind + " '" + path + "'");
}

cJSON* ReadTree(const std::string& kind, const std::string& path) { return cJSON_Parse(Read(kind, path).c_str()); }

std::string Key(const std::string& text) { return CommandOutput("python3 '" + Script() + "' key '" + text + "'"); }

CVString Folder(const std::string& dir) { return CVString((dir + "/").c_str()); }

CVString Text(const char* ascii) { return CVString(ascii); }

long long FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// An empty file has size 0 and so counts as existing; only a failed stat gives -1.
bool Exists(const std::string& path) { return FileSize(path) >= 0; }

std::string PlaceBytes(const char* name, int classes, int lines, bool pairs)
{
    tag_PoiInfo poi;
    _VPoint pt = {1234500, 678900};
    poi.geo = CComplexPt(pt);
    snprintf(poi.name, sizeof poi.name, "%s", name);
    snprintf(poi.uid, sizeof poi.uid, "%s", "u-1");
    for (int i = 0; i < classes; ++i) {
        tag_PoiClaInfo c;
        // Codes count up from 7, so three classes get 7, 8 and 9 and a test can tell their order.
        c.code = i + 7;
        poi.classes.Add(c);
    }
    for (int i = 0; i < lines; ++i) {
        tag_BusLineInfo l;
        snprintf(l.name, sizeof l.name, "%s", "line");
        poi.passLines.Add(l);
    }
    if (pairs) {
        poi.extMap.SetAt(CVString("k"), CVString("v v"));
        poi.extMap.SetAt(CVString("price"), CVString("12"));
    }
    // The buffer is sized only after all lists and pairs are filled, since GetSize has to cover
    // them.
    std::string out((size_t)poi.GetSize(), '\0');
    poi.Write(&out[0], (int)out.size());
    return out;
}

}  // namespace userfiles
