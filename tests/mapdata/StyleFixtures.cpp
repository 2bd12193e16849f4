/*
 * Supplies the style and resource-pack tests with bytes from two sources: Python generators run
 * through the shell, and packs or style files assembled here in memory. The generator helpers all
 * go through Run, which hands back text only when the command exits with status 0. The builders
 * append little-endian fields to one byte vector and go back to fill in offsets that are known
 * only later. BuildStyleFile stamps its checksum last, so a test that edits a finished file past
 * byte 63 must call StampStyle again to keep the two in step.
 */
#include "StyleFixtures.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <map>

#include "CommandOutput.h"
#include "MD5.h"
#include "MapgenPeer.h"
#include "TestTempDir.h"

namespace stylefix {

TempDir::TempDir()
{
    // mkdtemp overwrites the template in place, so it needs a writable buffer that lives until the
    // path has been copied.
    std::string tmplPath = TestTempDir::Template("mds");
    char* tmpl = &tmplPath[0];
    const char* p = mkdtemp(tmpl);
    m_path = std::string(p ? p : TestTempDir::Base().c_str()) + "/";
}

TempDir::~TempDir()
{
    if (m_path.size() > 8)
        Run("rm -rf '" + m_path + "'");
}

bool WriteFile(const std::string& path, const Bytes& data)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first in the test so the file is closed after a short write too; a failed final
    // flush also counts as failure.
    return fclose(f) == 0 && ok;
}

bool WriteFile(const std::string& path, const std::string& data)
{
    return WriteFile(path, Bytes(data.begin(), data.end()));
}

Bytes ReadFile(const std::string& path)
{
    return ReadFileVector(path);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

CVString Text(const std::string& s)
{
    return CVString(s.c_str());
}

std::string Run(const std::string& command, bool* ok)
{
    // Starts as a failure: the command counts as successful only once a status of 0 has been
    // stored.
    int status = -1;
    std::string out = CommandOutput(command, &status);
    if (ok)
        *ok = status == 0;
    return status == 0 ? out : std::string();
}

std::string MapgenDir()
{
    // Without ME_SOURCE_DIR the path is relative, so the tests must then be started in the source
    // root.
    const char* src = getenv("ME_SOURCE_DIR");
    return std::string(src ? src : ".") + "/tools/mapgen/";
}

bool GenerateStyles(const std::string& dir)
{
    bool ok = false;
    Run("python3 '" + MapgenDir() + "styles.py' '" + dir + "'", &ok);
    return ok;
}

bool GenerateResPack(const std::string& dir)
{
    bool ok = false;
    Run("python3 '" + MapgenDir() + "respack.py' build '" + dir + "'", &ok);
    return ok;
}

std::string ReadPackWithGenerator(const std::string& path)
{
    return Run("python3 '" + MapgenDir() + "respack.py' read '" + path + "' 2>/dev/null");
}

std::string GeneratorPackMd5(const std::string& path)
{
    std::string s = Run("python3 '" + MapgenDir() + "respack.py' md5 '" + path + "'");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

Bytes GeneratorPng(int w, int h, int bits)
{
    TempDir d;
    // The cd lets Python import respack. The lambda repeats the formula of PatternPixel; change
    // both together.
    std::string cmd = "cd '" + MapgenDir() + "' && python3 -c \"import respack, sys; sys.stdout.buffer.write(respack.png(" +
                      std::to_string(w) + ", " + std::to_string(h) +
                      ", lambda x, y: (7 * x, 15 * y, 5 * (x + y), 255), " + std::to_string(bits) + "))\" > '" +
                      d.Path() + "p.png'";
    bool ok = false;
    Run(cmd, &ok);
    return ok ? ReadFile(d + "p.png") : Bytes();
}

void PatternPixel(int x, int y, unsigned char rgba[4])
{
    // The casts wrap at 256: x = 36 gives 252 but x = 37 gives 3, so sizes must stay small.
    rgba[0] = (unsigned char)(7 * x);
    rgba[1] = (unsigned char)(15 * y);
    rgba[2] = (unsigned char)(5 * (x + y));
    rgba[3] = 255;
}

void PutLE16(Bytes& b, uint16_t v)
{
    b.push_back((unsigned char)(v & 0xFF));
    b.push_back((unsigned char)(v >> 8));
}

void PutLE32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((unsigned char)((v >> (8 * i)) & 0xFF));
}

Bytes MakePack(const std::string& table, const Bytes& data, uint32_t version, uint32_t compat)
{
    Bytes b = {'R', 'S'};
    PutLE32(b, version);
    PutLE32(b, compat);
    PutLE32(b, (uint32_t)table.size());
    // The letters and three words take 14 bytes; growing to 46 adds the 32 digest bytes, so the
    // table starts at 46.
    b.resize(46, 0);
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes MakePackOf(const std::vector<std::pair<std::string, std::string>>& files, uint32_t ua, uint32_t version,
                 uint32_t compat)
{
    std::string table = "{\"ua\":" + std::to_string(ua) + ",\"files\":[";
    Bytes data;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i)
            table += ",";
        // The offset is taken before the data grows: files of 3 and 5 bytes get "p" 0 and 3. Names
        // are not escaped.
        table += "{\"p\":" + std::to_string(data.size()) + ",\"l\":" + std::to_string(files[i].second.size()) +
                 ",\"n\":\"" + files[i].first + "\"}";
        data.insert(data.end(), files[i].second.begin(), files[i].second.end());
    }
    table += "]}";
    return MakePack(table, data, version, compat);
}

Bytes BuildStyleFile(const std::vector<StyleSection>& sections, uint32_t kind)
{
    Bytes file(64, 0);
    PutLE32(file, 1);
    PutLE32(file, kind);
    file.push_back((unsigned char)sections.size());
    size_t offsetsAt = file.size();
    file.resize(file.size() + 4 * sections.size(), 0);
    for (size_t s = 0; s < sections.size(); ++s) {
        const StyleSection& sec = sections[s];
        uint32_t at = (uint32_t)file.size();
        // Absolute offset, patched into the slot reserved above. With one section the slot is at
        // 73 and the section starts at 77.
        for (int i = 0; i < 4; ++i)
            file[offsetsAt + 4 * s + i] = (unsigned char)((at >> (8 * i)) & 0xFF);
        file.insert(file.end(), sec.background, sec.background + 4);
        file.push_back((unsigned char)sec.levels.size());
        size_t blockWordAt = file.size();
        PutLE32(file, 0);
        for (const StyleLevel& level : sec.levels) {
            // Entries are bucketed by id count: counts 1, 1 and 3 give g = 3 and bucket sizes 2,
            // 0, 1. An entry without ids lands in bucket 0, which is not written.
            std::map<size_t, std::vector<std::pair<uint16_t, std::vector<uint16_t>>>> groups;
            size_t g = 0;
            for (const auto& e : level.entries) {
                groups[e.second.size()].push_back(e);
                if (e.second.size() > g)
                    g = e.second.size();
            }
            file.push_back((unsigned char)g);
            for (size_t j = 1; j <= g; ++j)
                PutLE16(file, (uint16_t)groups[j].size());
            for (size_t j = 1; j <= g; ++j)
                for (const auto& e : groups[j]) {
                    PutLE16(file, e.first);
                    for (uint16_t id : e.second)
                        PutLE16(file, id);
                }
        }
        uint32_t blockAt = (uint32_t)file.size();
        for (int i = 0; i < 4; ++i)
            file[blockWordAt + i] = (unsigned char)((blockAt >> (8 * i)) & 0xFF);
        file.push_back((unsigned char)sec.kinds);
        for (unsigned k = 0; k < sec.kinds; ++k) {
            uint16_t count = 0;
            for (const StyleRecord& r : sec.records)
                count += r.kind == k;
            PutLE16(file, count);
            file.push_back((unsigned char)sec.recordSize[k < 8 ? k : 7]);
        }
        // Records go out by ascending kind, in the order of the counts above; one whose kind is
        // not below sec.kinds is left out of both.
        for (unsigned k = 0; k < sec.kinds; ++k)
            for (const StyleRecord& r : sec.records) {
                if (r.kind != k)
                    continue;
                Bytes rec;
                PutLE16(rec, r.id);
                rec.insert(rec.end(), r.body.begin(), r.body.end());
                // Pads or cuts to the declared size, which includes the id: kind 2 with size 6
                // keeps 4 body bytes.
                rec.resize(sec.recordSize[k < 8 ? k : 7], 0);
                file.insert(file.end(), rec.begin(), rec.end());
            }
    }
    StampStyle(file);
    return file;
}

void StampStyle(Bytes& file)
{
    if (file.size() <= 64)
        return;
    // Room for 32 hex digits and a terminator; only the digits are copied, leaving byte 32 alone.
    unsigned char text[33];
    MD5::MD5Check(text, file.data() + 64, (unsigned int)(file.size() - 64));
    memcpy(file.data(), text, 32);
}

}  // namespace stylefix
