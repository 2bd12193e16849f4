/*
 * Makes the test data by running Python scripts in a shell and packs it into the store's binary
 * layouts. The other city helpers go through SampleCityDir(), whose first call generates the city,
 * so any of them may come first. The folder path and the satellite result are kept in function
 * statics without a lock of their own around the later steps.
 */
#include "TileFixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <zlib.h>

#include <memory>

#include "CVString.h"
#include "CommandOutput.h"
#include "NarrowText.h"
#include "NetPeer.h"
#include "VBytes.h"

namespace {

std::string Put32(uint32_t v)
{
    unsigned char b[4];
    VPutLE32(b, v);
    return std::string((const char*)b, 4);
}

}  // namespace

std::string RunMapgen(const std::string& args, int* status)
{
    return RunMapgenScript("mapgen.py", args, status);
}

std::string RunMapgenScript(const std::string& script, const std::string& args, int* status)
{
    std::string cmd = "python3 '" + SourceDir() + "/tools/mapgen/" + script + "' " + args + " 2>/dev/null";
    int st = -1;
    std::string out = CommandOutput(cmd, &st);
    // A script ended by a signal reports -1, which no exit code can equal.
    if (status)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

const std::string& SampleCityDir()
{
    static std::unique_ptr<TempDir> dir;
    static std::string path;
    // Tests dir, not path, so a failed generation leaves path empty and is not tried again.
    if (!dir) {
        dir.reset(new TempDir);
        int st = 0;
        RunMapgen("gen --seed 1 --out '" + dir->Path() + "/city'", &st);
        path = st == 0 ? dir->Path() + "/city" : std::string();
    }
    return path;
}

bool SampleCityLive()
{
    static int st = -1;
    // Any exit code from 0 up is final; -1 lets a later call run the script again.
    if (st < 0 && !SampleCityDir().empty())
        RunMapgen("sat --out '" + SampleCityDir() + "'", &st);
    return st == 0;
}

uint32_t SampleCityVersion()
{
    std::string doc = ReadFileBytes(SampleCityDir() + "/city.json");
    size_t at = doc.find("\"version\":");
    // The search text is 10 characters long, so at + 10 is the first one after the colon.
    return at == std::string::npos ? 0 : (uint32_t)strtoul(doc.c_str() + at + 10, nullptr, 10);
}

void SampleCityCentre(int& x, int& y)
{
    std::string doc = ReadFileBytes(SampleCityDir() + "/city.json");
    size_t at = doc.find("\"centre\":[");
    x = y = 0;
    if (at != std::string::npos) {
        char* end = nullptr;
        x = (int)strtol(doc.c_str() + at + 10, &end, 10);
        // For [120,-45] the first strtol stops at the comma, and end + 1 starts at -45.
        y = (int)strtol(end + 1, nullptr, 10);
    }
}

std::string TileEntity(const std::string& cid)
{
    return ReadFileBytes(SampleCityDir() + "/tiles/" + cid + ".bin");
}

std::string TileRecord(const std::string& entity, uint32_t version, bool packed)
{
    std::string body = entity;
    uint32_t packedLength = 0;
    if (packed) {
        // n goes in as the buffer's capacity and comes back as the compressed size, hence the
        // resize.
        uLongf n = compressBound(entity.size());
        std::string z(n, '\0');
        compress2((Bytef*)&z[0], &n, (const Bytef*)entity.data(), entity.size(), 9);
        z.resize(n);
        body = z;
        packedLength = (uint32_t)n;
    }
    return Put32(version) + Put32(1000) + Put32((uint32_t)entity.size()) + Put32(packedLength) + body;
}

std::string TilePackage(const std::vector<PackageItem>& items, int32_t countOverride)
{
    // -100 means the real item count; another value puts a false count in the header.
    std::string head = Put32((uint32_t)(countOverride == -100 ? (int32_t)items.size() : countOverride));
    std::string bodies;
    for (const PackageItem& it : items) {
        if (it.code != 0) {
            head += Put32((uint32_t)it.code) + Put32(0);
        } else {
            // All length pairs precede all bodies: a 20-byte record and a code -1 give 4 + 2 * 8 +
            // 20 = 40 bytes.
            head += Put32((uint32_t)it.record.size()) + Put32(0);
            bodies += it.record;
        }
    }
    return head + bodies;
}

tagQuadrangle ViewQuad(int cx, int cy, int width, int height)
{
    tagQuadrangle q;
    // Halves are cut to whole units, so a width of 101 spans 100.
    int l = cx - width / 2, r = cx + width / 2, b = cy - height / 2, t = cy + height / 2;
    q.pt[0] = {l, b};
    q.pt[1] = {l, t};
    q.pt[2] = {r, t};
    q.pt[3] = {r, b};
    return q;
}

std::string CidOf(const CZVDBID& id)
{
    CVString s;
    id.GetMapCID(s);
    return Narrow(s);
}

std::string RidOf(const CZVDBID& id)
{
    CVString s;
    id.GetMapRID(s);
    return Narrow(s);
}
