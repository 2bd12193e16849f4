// Test support for the style and resource-pack tests: a temporary folder, file helpers, the
// generators of tools/mapgen (run as the demo build runs them), and small builders of hand-made
// packs and style files for the cases the generators never write.
#ifndef TESTS_MAPDATA_STYLEFIXTURES_H
#define TESTS_MAPDATA_STYLEFIXTURES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "CVString.h"
#include "NarrowText.h"

namespace stylefix {

typedef std::vector<unsigned char> Bytes;

// A fresh folder under /tmp (short, so every path stays within the engine's 127-byte limit),
// removed with everything in it at destruction. Path() ends with '/'.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string operator+(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

bool WriteFile(const std::string& path, const Bytes& data);
bool WriteFile(const std::string& path, const std::string& data);
Bytes ReadFile(const std::string& path);
bool Exists(const std::string& path);
CVString Text(const std::string& s);
// The units of an ASCII string as 8-bit text.
using ::Narrow;

// Runs a shell command; its standard output (nothing on failure, with ok false).
std::string Run(const std::string& command, bool* ok = nullptr);
// The source tree's tools/mapgen folder.
std::string MapgenDir();
// styles.py OUTDIR: the three .sty files and styles_lookup.json. False when the generator failed.
bool GenerateStyles(const std::string& dir);
// respack.py build OUTDIR: ResPack.rs, updates/ and damaged/.
bool GenerateResPack(const std::string& dir);
// respack.py read: the JSON description of a pack (files as hex), or "" when it does not read.
std::string ReadPackWithGenerator(const std::string& path);
// respack.py md5: the MD5 text the generator gives a pack image file.
std::string GeneratorPackMd5(const std::string& path);

// A PNG of w x h pixels (bits 24 or 32) written by the generator's PNG writer, with the colours of
// PatternPixel.
Bytes GeneratorPng(int w, int h, int bits);
// R, G, B, A of the pattern at (x, y): (7x, 15y, 5(x + y), 255) (each below 256 for the sizes used).
void PatternPixel(int x, int y, unsigned char rgba[4]);

// A pack image: "RS", version, compatibility id, J, 32 MD5 bytes (zeros), table, data.
Bytes MakePack(const std::string& table, const Bytes& data, uint32_t version = 1, uint32_t compat = 1);
// A pack whose table lists the given files in order ("ua" as given) at consecutive offsets.
Bytes MakePackOf(const std::vector<std::pair<std::string, std::string>>& files, uint32_t ua, uint32_t version,
                 uint32_t compat = 1);

void PutLE16(Bytes& b, uint16_t v);
void PutLE32(Bytes& b, uint32_t v);

// A style file built field by field: sections of level tables and record blocks.
struct StyleRecord {
    unsigned kind;
    Bytes body;  // everything after the u16 id, padded to the kind's size by the builder
    uint16_t id;
};
struct StyleLevel {
    // entries: feature type and its ids (the builder groups them by id count)
    std::vector<std::pair<uint16_t, std::vector<uint16_t>>> entries;
};
struct StyleSection {
    unsigned char background[4] = {0, 0, 0, 255};
    std::vector<StyleLevel> levels;
    std::vector<StyleRecord> records;
    unsigned kinds = 6;       // K written in the record block
    unsigned recordSize[8] = {40, 37, 6, 20, 18, 31, 8, 8};
};
Bytes BuildStyleFile(const std::vector<StyleSection>& sections, uint32_t kind = 102);
// Writes the MD5 text of bytes 64.. into bytes 0..31.
void StampStyle(Bytes& file);

}  // namespace stylefix

#endif
