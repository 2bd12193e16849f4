// The style manager: the generated styles answer every lookup of the generator's list; section,
// level-table and record-block rules on hand-made files; damaged files build nothing; overlay
// styles and the image table from the pack; icons padded to powers of two and drawn by real GL;
// the start-up settlement of a pending pack update.
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <string.h>

#include <string>
#include <vector>

#include "../vi/CodePageEnv.h"
#include "CMapResMan.h"
#include "CVMem.h"
#include "GLBench.h"
#include "StyleFixtures.h"
#include "Textrue.h"
#include "cJSON.h"

using namespace stylefix;

namespace {

// The body of an icon record: a type byte, the name and a zero. The vector starts out zeroed,
// which supplies the terminator.
Bytes IconBody(unsigned char type, const std::string& name)
{
    Bytes b(name.size() + 2, 0);
    b[0] = type;
    memcpy(b.data() + 1, name.data(), name.size());
    return b;
}

// The body of a line record: border colour, fill colour, five single bytes, then two texture names
// of ten bytes, each followed by one more byte. The second width is always the first plus 2, so a
// reader that mixes the two up is caught.
Bytes LineBody(uint32_t border, uint32_t fill, unsigned char width, const std::string& tex = "")
{
    Bytes b;
    PutLE32(b, border);
    PutLE32(b, fill);
    b.insert(b.end(), {1, width, (unsigned char)(width + 2), 3, 4});
    Bytes name(10, 0);
    // At most 9 of the 10 bytes are filled, so the name keeps its terminator however long the
    // argument is.
    memcpy(name.data(), tex.data(), tex.size() < 9 ? tex.size() : 9);
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    b.insert(b.end(), 10, 0);
    b.push_back(0);
    return b;
}

Bytes SurfaceBody(uint32_t fill)
{
    Bytes b;
    PutLE32(b, fill);
    return b;
}

// An icon body padded to 25 bytes with a 32-bit word after it. The name may have at most 23
// characters; a longer one would lose its terminator in the resize.
Bytes TextureBody(const std::string& name, uint32_t extra)
{
    Bytes b = IconBody(0, name);
    b.resize(25, 0);
    PutLE32(b, extra);
    return b;
}

// Each test gets its own folder and style manager. Members are destroyed in reverse order, so the
// manager goes before the folder it read from.
class MapResTest : public ::testing::Test {
protected:
    CodePageEnv env;
    TempDir dir;
    CMapResMan res;

    int Load(const Bytes& file, unsigned density = 0, EMAPSTYLE style = MAPSTYLE_VECTOR)
    {
        return res.LoadMapStyle(style, file.data(), (uint32_t)file.size(), density);
    }
};

// Colours such as 0xFF00FF00 do not fit a signed int, so the value is taken from the double, which
// holds any 32-bit number exactly. A missing key gives a marker value that makes the comparison
// fail visibly.
uint32_t Word(cJSON* o, const char* name)
{
    cJSON* i = cJSON_GetObjectItem(o, name);
    return i ? (uint32_t)(int64_t)i->valuedouble : 0xDEADBEEF;
}

// A missing name must not look like an empty one, because empty texture names are valid.
std::string Name(cJSON* o, const char* name)
{
    cJSON* i = cJSON_GetObjectItem(o, name);
    return i && i->valuestring ? i->valuestring : "<none>";
}

// The record the engine gave compared field by field with the generator's view of it.
void ExpectRecord(const tagMapDisStyle* got, int kind, cJSON* want)
{
    ASSERT_NE(got, nullptr);
    // The kind is checked before the switch casts the record; with the wrong kind the casts below
    // would read fields of another struct. The fatal checks leave this helper only, not the
    // calling test.
    ASSERT_EQ((int)got->nKind, kind);
    switch (kind) {
    case MAPDIS_POINT:
    case MAPDIS_ROADTEXTURE: {
        const tagMapDisIconStyle* r = static_cast<const tagMapDisIconStyle*>(got);
        EXPECT_EQ(Narrow(r->strName), Name(want, "name"));
        EXPECT_EQ(r->nExtra, Word(want, "extra"));
        break;
    }
    case MAPDIS_LINE: {
        const tagMapDisLineStyle* r = static_cast<const tagMapDisLineStyle*>(got);
        EXPECT_EQ(r->nFillClr, Word(want, "fill"));
        EXPECT_EQ(r->nBorderClr, Word(want, "border"));
        EXPECT_EQ(r->nFlags, Word(want, "flags"));
        EXPECT_EQ(r->nWidth, Word(want, "width"));
        EXPECT_EQ(r->nWidth2, Word(want, "width2"));
        EXPECT_EQ(r->nOption1, Word(want, "opt1"));
        EXPECT_EQ(r->nOption2, Word(want, "opt2"));
        EXPECT_EQ(Narrow(r->strTexture1), Name(want, "tex1"));
        EXPECT_EQ(Narrow(r->strTexture2), Name(want, "tex2"));
        break;
    }
    case MAPDIS_SURFACE:
        EXPECT_EQ(static_cast<const tagMapDisSurfaceStyle*>(got)->nFillClr, Word(want, "fill"));
        break;
    case MAPDIS_HOUSE: {
        const tagMapDisHouseStyle* r = static_cast<const tagMapDisHouseStyle*>(got);
        EXPECT_EQ(r->nHeight, Word(want, "height"));
        // The generator lists the scale in hundredths, so 100 stands for 1.0.
        EXPECT_FLOAT_EQ(r->fScale, Word(want, "scale") / 100.0f);
        EXPECT_EQ(r->nOption1, Word(want, "opt1"));
        EXPECT_EQ(r->nOption2, Word(want, "opt2"));
        EXPECT_EQ(r->nClr1, Word(want, "c1"));
        EXPECT_EQ(r->nClr2, Word(want, "c2"));
        EXPECT_EQ(r->nClr3, Word(want, "c3"));
        break;
    }
    // Kinds not named above are compared as text records.
    default: {
        const tagMapDisTextStyle* r = static_cast<const tagMapDisTextStyle*>(got);
        EXPECT_EQ(r->nClr1, Word(want, "c1"));
        EXPECT_EQ(r->nClr2, Word(want, "c2"));
        EXPECT_EQ(r->nClr3, Word(want, "c3"));
        EXPECT_EQ(r->nFontSize, Word(want, "font"));
        EXPECT_EQ(r->nOption1, Word(want, "opt1"));
        EXPECT_EQ(r->nSize2, Word(want, "size2"));
        EXPECT_EQ(r->nOption3, Word(want, "opt3"));
        break;
    }
    }
}

TEST_F(MapResTest, EveryGeneratedLookupAnswersTheGeneratorsRecord)
{
    ASSERT_TRUE(GenerateStyles(dir.Path()));
    Bytes list = ReadFile(dir + "styles_lookup.json");
    // cJSON_Parse expects a C string, and the file's bytes have no terminator of their own.
    list.push_back(0);
    cJSON* root = cJSON_Parse((const char*)list.data());
    ASSERT_NE(root, nullptr);
    int sections = cJSON_GetObjectItem(root, "sections")->valueint;
    ASSERT_GE(sections, 2);
    cJSON* lookups = cJSON_GetObjectItem(root, "lookups");
    int checked = 0;
    for (int section = 0; section < sections; ++section) {
        // The section number is passed as the density, which picks the section of that index. This
        // way the lookups of each section are checked against the manager loaded for it.
        ASSERT_EQ(res.LoadMapRes(Text(dir.Path()), (unsigned)section, 96), 1);
        EXPECT_EQ(res.GetStyleCount(), 3u);
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(res.GetLevelCount((EMAPSTYLE)s), 20);
            cJSON* bk = cJSON_GetObjectItem(cJSON_GetObjectItem(root, "backgrounds"), std::to_string(s).c_str());
            // The list has colour parts from 0 to 255, the manager gives them as floats from 0 to
            // 1.
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(res.GetBackGroundDefaultClr((EMAPSTYLE)s)[c],
                                cJSON_GetArrayItem(bk, c)->valueint / 255.0f);
        }
        // Walking the child list directly avoids cJSON_GetArrayItem, which searches from the start
        // of the array on each call.
        for (cJSON* e = lookups->child; e; e = e->next) {
            if (Word(e, "section") != (uint32_t)section)
                continue;
            SCOPED_TRACE(std::to_string(Word(e, "style")) + "/" + std::to_string(Word(e, "level")) + "/" +
                         std::to_string(Word(e, "type")) + "/" + std::to_string(Word(e, "kind")));
            tagMapDisStyle* got = res.GetResParam(Word(e, "type"), Word(e, "level"), (EMAPDISSTYLE)Word(e, "kind"),
                                                  (EMAPSTYLE)Word(e, "style"));
            ExpectRecord(got, (int)Word(e, "kind"), cJSON_GetObjectItem(e, "record"));
            ++checked;
        }
    }
    // Without a lower bound a short or empty list would let the loops pass having compared almost
    // nothing.
    EXPECT_GT(checked, 1000);
    // A big density takes the first section.
    ASSERT_EQ(res.LoadMapRes(Text(dir.Path()), 160, 96), 1);
    // The style files' bytes 64..71: the format word and the kind of the last file (satellite, 102).
    EXPECT_EQ(res.GetStyleHead()[4], 102);
    cJSON_Delete(root);
    // After the release lookups must answer null and the style count must be 0, so stale records
    // cannot be reached through the manager.
    res.ReleaseMapRes();
    EXPECT_EQ(res.GetResParam(101, 18, MAPDIS_LINE, MAPSTYLE_VECTOR), nullptr);
    EXPECT_EQ(res.GetStyleCount(), 0u);
}

// The density is used as a section index when it is below the section count; otherwise section 0
// is taken. With three sections, density 2 gives section 2 and density 3 falls back to 0.
TEST_F(MapResTest, SectionChoice)
{
    std::vector<StyleSection> sections(3);
    // The first background byte is 10, 20 or 30 by section, which lets the colour read back tell
    // which section was loaded.
    for (int s = 0; s < 3; ++s)
        sections[s].background[0] = (unsigned char)(10 * (s + 1));
    struct Case {
        unsigned count, density, section;
    } cases[] = {{2, 160, 0}, {3, 2, 2}, {3, 3, 0}, {2, 1, 1}, {1, 0, 0}};
    for (const Case& c : cases) {
        std::vector<StyleSection> used(sections.begin(), sections.begin() + c.count);
        ASSERT_EQ(Load(BuildStyleFile(used), c.density), 1);
        EXPECT_FLOAT_EQ(res.GetBackGroundDefaultClr(MAPSTYLE_VECTOR)[0], 10.0f * (c.section + 1) / 255.0f)
            << c.count << " sections, density " << c.density;
    }
    // Style numbers outside the three known ones, negative included, must give null and not index
    // past the table.
    EXPECT_EQ(res.GetBackGroundDefaultClr((EMAPSTYLE)3), nullptr);
    EXPECT_EQ(res.GetBackGroundDefaultClr((EMAPSTYLE)-1), nullptr);
}

// A lookup goes from level to type to a list of ids and takes the id that has a record of the
// wanted kind. One list can therefore serve several kinds: type 5 at level 2 lists 7 and 9, a line
// and a road texture.
TEST_F(MapResTest, LevelTablesRecordKindsAndIdLists)
{
    StyleSection sec;
    sec.kinds = 8;  // kinds 6 and 7 are in the file and not read
    sec.levels.resize(3);
    // Level 1: an empty table (G = 0). Level 2: type 5 with ids [7, 9], type 6 with [1], type 8 twice.
    sec.levels[1].entries = {{5, {7, 9}}, {6, {1}}, {8, {1}}, {8, {2, 3}}};
    // Level 3 lists only id 9 for type 5, so the line that level 2 finds must be missing here. Id
    // 60 belongs to a record of kind 6, which is not read.
    sec.levels[2].entries = {{5, {9}}, {70, {60}}};
    sec.records = {
        {1, LineBody(0x11223344, 0x55667788, 3, "tex"), 7},
        {5, TextureBody("arrow", 0x80FFFFFF), 9},
        {2, SurfaceBody(0xFF00FF00), 1},
        {2, SurfaceBody(0xFF0000FF), 3},
        {0, IconBody(0, "first"), 2},
        {0, IconBody(7, "second"), 2},  // same id: replaces the first
        {6, Bytes(6, 1), 60},
        {7, Bytes(6, 1), 61},
    };
    ASSERT_EQ(Load(BuildStyleFile({sec}), 0, MAPSTYLE_TRAFFIC), 1);
    // The vector style is given no data, so the null check at the end of the test tests a style
    // that failed to load.
    res.LoadMapStyle(MAPSTYLE_VECTOR, nullptr, 0, 0);
    // Type 8 has two entries at level 2 and the later one wins, giving surface 3 and not 1. Levels
    // count from 1, so 0 and 4 lie outside the three tables. 0x10005 would be taken for type 5 if
    // it were cut to 16 bits.
    struct Case {
        uint32_t type, level;
        EMAPDISSTYLE kind;
        int id;  // record expected by its colour/name; -1 null
    } cases[] = {
        {5, 1, MAPDIS_LINE, -1}, {5, 2, MAPDIS_LINE, 7}, {5, 2, MAPDIS_ROADTEXTURE, 9}, {5, 2, MAPDIS_SURFACE, -1},
        {6, 2, MAPDIS_SURFACE, 1}, {8, 2, MAPDIS_SURFACE, 3}, {8, 2, MAPDIS_POINT, 2}, {5, 3, MAPDIS_ROADTEXTURE, 9},
        {5, 3, MAPDIS_LINE, -1}, {70, 3, MAPDIS_POINT, -1}, {5, 0, MAPDIS_LINE, -1}, {5, 4, MAPDIS_LINE, -1},
        {0x10005, 2, MAPDIS_LINE, -1}, {99, 2, MAPDIS_LINE, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.level) + " kind " + std::to_string(c.kind));
        tagMapDisStyle* r = res.GetResParam(c.type, c.level, c.kind, MAPSTYLE_TRAFFIC);
        if (c.id < 0) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->nKind, (uint32_t)c.kind);
        // The id in the case tells which record is expected; its colours and names are those given
        // in the record list above.
        if (c.id == 7) {
            const tagMapDisLineStyle* l = static_cast<const tagMapDisLineStyle*>(r);
            EXPECT_EQ(l->nBorderClr, 0x11223344u);
            EXPECT_EQ(l->nFillClr, 0x55667788u);
            EXPECT_EQ(l->nWidth, 3);
            EXPECT_EQ(l->nWidth2, 5);
            EXPECT_EQ(l->nOption2, 4);
            // The stored name gets the style's folder and an extension, while the empty second
            // name stays empty and does not become a bare folder path.
            EXPECT_EQ(Narrow(l->strTexture1), "TrafficRes/tex.png");
            EXPECT_EQ(Narrow(l->strTexture2), "");
        } else if (c.id == 9) {
            EXPECT_EQ(Narrow(static_cast<const tagMapDisIconStyle*>(r)->strName), "TrafficRes/arrow.png");
            EXPECT_EQ(static_cast<const tagMapDisIconStyle*>(r)->nExtra, 0x80FFFFFFu);
        } else if (c.id == 2) {
            // Type 7 adds no extension. The name also shows that the second record with id 2
            // replaced the first.
            EXPECT_EQ(Narrow(static_cast<const tagMapDisIconStyle*>(r)->strName), "TrafficRes/second");
        } else {
            EXPECT_EQ(static_cast<const tagMapDisSurfaceStyle*>(r)->nFillClr, c.id == 1 ? 0xFF00FF00u : 0xFF0000FFu);
        }
    }
    // The other styles did not load: null, not a crash.
    EXPECT_EQ(res.GetResParam(5, 2, MAPDIS_LINE, MAPSTYLE_VECTOR), nullptr);
    EXPECT_EQ(res.GetResParam(5, 2, MAPDIS_LINE, MAPSTYLE_SATELLITE), nullptr);
    EXPECT_EQ(res.GetResParam(5, 2, MAPDIS_LINE, (EMAPSTYLE)7), nullptr);
}

// The folder comes from the style and the extension from the type: 0 adds .png, 1 adds .gif and 7
// adds nothing. An empty name stays empty, so loading its image is refused and no folder is looked
// up.
TEST_F(MapResTest, ImageNamesTakeTheStyleFolderAndType)
{
    struct Case {
        EMAPSTYLE style;
        const char* name;
        unsigned type;
        const char* want;
    } cases[] = {
        {MAPSTYLE_TRAFFIC, "jam", 0, "TrafficRes/jam.png"}, {MAPSTYLE_TRAFFIC, "jam", 7, "TrafficRes/jam"},
        {MAPSTYLE_VECTOR, "bank", 1, "MapRes/bank.gif"},    {MAPSTYLE_SATELLITE, "x", 0, "SatelliteRes/x.png"},
        {MAPSTYLE_TRAFFIC, "", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(CMapResMan::MakeImageName(c.style, c.name, c.type)), c.want);
    // The same through a loaded file: an empty icon name stays empty.
    StyleSection sec;
    sec.levels.resize(1);
    sec.levels[0].entries = {{1, {1}}, {2, {2}}};
    sec.records = {{0, IconBody(0, "jam"), 1}, {0, IconBody(0, ""), 2}};
    ASSERT_EQ(Load(BuildStyleFile({sec}), 0, MAPSTYLE_TRAFFIC), 1);
    auto* a = static_cast<tagMapDisIconStyle*>(res.GetResParam(1, 1, MAPDIS_POINT, MAPSTYLE_TRAFFIC));
    auto* b = static_cast<tagMapDisIconStyle*>(res.GetResParam(2, 1, MAPDIS_POINT, MAPSTYLE_TRAFFIC));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Narrow(a->strName), "TrafficRes/jam.png");
    EXPECT_TRUE(b->strName.IsEmpty());
    EXPECT_EQ(res.LoadIconImage(b), 0);
}

// Each case breaks one count, offset, size or terminator of a good file. The load must fail as a
// whole and leave no levels or records from either the damaged file or the one loaded before it.
TEST_F(MapResTest, DamagedStyleFilesBuildNothing)
{
    StyleSection sec;
    sec.levels.resize(2);
    sec.levels[0].entries = {{1, {1}}, {2, {2, 3}}};
    sec.levels[1].entries = {{1, {1}}};
    sec.records = {{1, LineBody(1, 2, 3), 1}, {0, IconBody(0, "icon"), 2}, {2, SurfaceBody(5), 3}};
    const Bytes good = BuildStyleFile({sec});
    ASSERT_EQ(Load(good), 1);
    ASSERT_NE(res.GetResParam(1, 1, MAPDIS_LINE, MAPSTYLE_VECTOR), nullptr);

    // Overwrites bytes in a copy of the good file; the length stays the same, so only the patched
    // field is wrong.
    auto patch = [&](size_t at, std::initializer_list<unsigned char> bytes) {
        Bytes b = good;
        size_t i = at;
        for (unsigned char c : bytes)
            b[i++] = c;
        return b;
    };
    // The section count is the byte at 72 and is followed by one 4-byte offset per section. With a
    // single section its data begins at 77.
    const size_t section = 73 + 4;
    // A section starts with 4 background bytes and the number of level tables. The offset of the
    // record block follows at 5 and the first level table at 9.
    const size_t blockWord = section + 5;
    // Reads the offset from its three low bytes, least significant first, which is enough for a
    // file this small.
    uint32_t block = good[blockWord] | good[blockWord + 1] << 8 | good[blockWord + 2] << 16;
    // The record block opens with the number of kinds, then has 3 bytes per kind: a 16-bit record
    // count and the record size. Kind 1 is therefore described at block + 4, with its size byte at
    // block + 6.
    std::vector<std::pair<const char*, Bytes>> cases = {
        {"72 bytes", Bytes(good.begin(), good.begin() + 72)},
        {"no sections", patch(72, {0})},
        {"section table past the end", patch(72, {255})},
        {"section outside the file", patch(73, {0xF0, 0xFF, 0xFF, 0x00})},
        {"record block outside the file", patch(blockWord, {0xF0, 0xFF, 0xFF, 0x00})},
        {"too many level tables", patch(section + 4, {200})},
        {"group count past the end", patch(section + 9 + 1, {0xFF, 0x7F})},
        {"too many kinds for the block", patch(block, {255})},
        {"record count past the end", patch(block + 1 + 3, {0xFF, 0x00})},  // kind 1
        {"line record shorter than its fields", patch(block + 1 + 3 + 2, {20})},
        {"icon record of 3 bytes", patch(block + 1 + 2, {3})},
        {"cut in the records", Bytes(good.begin(), good.end() - 3)},
    };
    // An unterminated icon name: fill the name bytes up to the record's end.
    {
        Bytes b = good;
        // Six kinds take 18 bytes after the kind count. A record begins with a 2-byte id, and an
        // icon's type byte comes next, so its name starts at 3.
        size_t icon = block + 1 + 18;  // kind 0 records come first
        for (size_t i = icon + 3; i < icon + 40; ++i)
            b[i] = 'x';
        cases.push_back({"unterminated icon name", b});
    }
    {
        Bytes b = good;
        // The single icon record is 40 bytes long and the line record follows it. Its first
        // texture name starts at 15: 2 bytes of id, 8 of colours and 5 single bytes. All ten bytes
        // of the name are filled, which leaves no zero in the field.
        size_t line = block + 1 + 18 + 40;
        for (size_t i = line + 15; i < line + 25; ++i)
            b[i] = 'x';
        cases.push_back({"unterminated texture name", b});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // The good file is loaded again before each damaged one; otherwise a load that fails
        // without clearing the old style would go unnoticed.
        ASSERT_EQ(Load(good), 1);
        EXPECT_EQ(Load(c.second), 0);
        EXPECT_EQ(res.GetLevelCount(MAPSTYLE_VECTOR), 0);
        EXPECT_EQ(res.GetResParam(1, 1, MAPDIS_LINE, MAPSTYLE_VECTOR), nullptr);
        EXPECT_EQ(res.GetResParam(2, 1, MAPDIS_POINT, MAPSTYLE_VECTOR), nullptr);
    }
    // A missing file ends LoadMapRes; styles loaded before stay.
    ASSERT_TRUE(WriteFile(dir + "mapstyle.sty", good));
    EXPECT_EQ(res.LoadMapRes(Text(dir.Path()), 0, 96), 0);
    EXPECT_NE(res.GetResParam(1, 1, MAPDIS_LINE, MAPSTYLE_VECTOR), nullptr);
    EXPECT_EQ(res.GetResParam(1, 1, MAPDIS_LINE, MAPSTYLE_TRAFFIC), nullptr);
}

class ResPackStyles : public MapResTest {
protected:
    // Writes the files into a new pack and opens it. A second call in the same test replaces the
    // pack on disk and opens it again.
    void Pack(const std::vector<std::pair<std::string, std::string>>& files)
    {
        ASSERT_TRUE(WriteFile(dir + "ResPack.rs", MakePackOf(files, 0, 1)));
        ASSERT_EQ(res.InitResPackFile(Text(dir.Path())), 1);
    }
};

TEST_F(ResPackStyles, OverlayStylesFromTheGeneratedPack)
{
    ASSERT_TRUE(GenerateResPack(dir.Path()));
    ASSERT_EQ(res.InitResPackFile(Text(dir.Path())), 1);
    ASSERT_EQ(res.LoadExtensionRes(), 1);
    // The ids on both sides of the generated ranges are tried: 0 and 41 for points, 59 and 81 for
    // lines. These must give null and not a neighbouring record.
    EXPECT_EQ(res.GetPointDrawParam(0), nullptr);
    EXPECT_EQ(res.GetLineDrawParam(59), nullptr);
    tagMapDisIconStyle* marker = res.GetPointDrawParam(1);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(Narrow(marker->strName), "MapRes/overlay/marker_1.png");
    ASSERT_NE(res.GetPointDrawParam(26), nullptr);
    EXPECT_EQ(Narrow(res.GetPointDrawParam(26)->strName), "MapRes/overlay/loc_normal.png");
    EXPECT_EQ(res.GetPointStyle(1)->nWidth, 25);
    EXPECT_EQ(res.GetPointStyle(1)->nHeight, 37);
    EXPECT_EQ(res.GetPointDrawParam(41), nullptr);
    tagLineStyle* bus = res.GetLineDrawParam(61);
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->nId, 61u);
    // Red is in the lowest byte and alpha in the highest. An opacity of 0.9 gives 229.5, which is
    // cut to 229 and not rounded up.
    EXPECT_EQ(bus->nColor, 0x2Fu | 0x6Fu << 8 | 0xD8u << 16 | 229u << 24);  // opacity 0.9
    EXPECT_EQ(bus->nWeight, 6u);
    EXPECT_EQ(res.GetLineDrawParam(81), nullptr);
    // Every overlay image and every icon the style files name decodes.
    for (int id = 1; id <= 40; ++id) {
        EXPECT_EQ(res.LoadIconImage(res.GetPointDrawParam(id)), 1) << id;
    }
    ASSERT_TRUE(GenerateStyles(dir.Path()));
    ASSERT_EQ(res.LoadMapRes(Text(dir.Path()), 160, 96), 1);
    for (uint32_t type : {410u, 411u, 412u, 413u, 414u, 415u, 416u, 417u, 418u, 650u, 652u})
        for (int s = 0; s < 3; ++s) {
            auto* icon = static_cast<tagMapDisIconStyle*>(res.GetResParam(type, 18, MAPDIS_POINT, (EMAPSTYLE)s));
            // Not every style has an icon for each of these types, so a null lookup is skipped;
            // only the icons that are named must decode.
            if (!icon)
                continue;
            EXPECT_EQ(res.LoadIconImage(icon), 1) << Narrow(icon->strName);
        }
    auto* arrow = static_cast<tagMapDisIconStyle*>(res.GetResParam(101, 17, MAPDIS_ROADTEXTURE, MAPSTYLE_VECTOR));
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(res.LoadIconImage(arrow), 1);
    // These names have no folder in front, so LoadIconImage must take a name as it stands and add
    // nothing to it.
    for (const char* name : {"road.png", "roadhat.png", "roadhalo.png", "roadhalohat.png", "background_grid.png"}) {
        tagMapDisIconStyle t;
        t.strName = name;
        ASSERT_EQ(res.LoadIconImage(&t), 1) << name;
        EXPECT_EQ(t.nHeight, 2 * t.nWidth) << name;  // mipmap levels stacked under each other
    }
}

// An object that lacks a key takes the value of the object before it. The second point thus has
// size 10 by 12, and the third has id 2. An image without a source is the exception: it stays
// empty.
TEST_F(ResPackStyles, MissingKeysCarryOverAndImageNames)
{
    Pack({{"point.sty", "[{\"id\":1,\"srcID\":5,\"width\":10,\"height\":12},{\"id\":2,\"srcID\":6},{\"srcID\":9}]"},
          {"line.sty",
           "[{\"id\":60,\"r\":300,\"g\":2,\"b\":3,\"weight\":4,\"opacity\":0.5,\"dashstyle\":257},{\"id\":61,\"g\":9},"
           "{\"id\":62,\"opacity\":7.5}]"},
          {"imgres.cfg", "[{\"id\":5,\"src\":\"/MapRes/a.png\"},{\"id\":6,\"src\":\"x\"},{\"src\":\"/b.png\"},"
                         "{\"id\":7}]"}});
    ASSERT_EQ(res.LoadExtensionRes(), 1);
    EXPECT_EQ(res.GetPointStyle(2)->nWidth, 10);
    EXPECT_EQ(res.GetPointStyle(2)->nHeight, 12);
    // The argument is the place in the list counted from 1, not the id: place 3 holds the object
    // whose carried-over id is 2.
    EXPECT_EQ(res.GetPointStyle(3)->nId, 2u);
    EXPECT_EQ(res.GetPointStyle(3)->nSrcId, 9u);
    tagLineStyle* a = res.GetLineDrawParam(60);
    tagLineStyle* b = res.GetLineDrawParam(61);
    ASSERT_TRUE(a && b);
    // 300 is 0x12C and its low byte is 44. An opacity of 0.5 gives 127.5, cut to 127. The dash
    // style 257 is cut to 1 in the same way.
    EXPECT_EQ(a->nColor, 44u | 2u << 8 | 3u << 16 | 127u << 24);  // r cut to its low byte
    EXPECT_EQ(a->nDashStyle, 1);
    EXPECT_EQ(b->nColor, 44u | 9u << 8 | 3u << 16 | 127u << 24);
    EXPECT_EQ(b->nWeight, 4u);
    EXPECT_EQ(MapClrA(res.GetLineDrawParam(62)->nColor), 255);  // an opacity beyond 1 is held at 255
    // "src" loses its first character; the object without "id" replaced id 6; the one without "src" is empty.
    ASSERT_NE(res.GetImageRes(5), nullptr);
    EXPECT_EQ(Narrow(res.GetImageRes(5)->strName), "MapRes/a.png");
    EXPECT_EQ(Narrow(res.GetImageRes(6)->strName), "b.png");
    EXPECT_TRUE(res.GetImageRes(7)->strName.IsEmpty());
    // The draw parameter is the image record itself, found through srcID, so pixels loaded through
    // one pointer are seen through the other.
    EXPECT_EQ(res.GetPointDrawParam(1), res.GetImageRes(5));
    EXPECT_EQ(res.GetPointDrawParam(3), nullptr);  // image 9 is unknown

    // One file missing: 0, and what was read before stays.
    Pack({{"point.sty", "[{\"id\":1,\"srcID\":5}]"}, {"imgres.cfg", "[]"}});
    EXPECT_EQ(res.LoadExtensionRes(), 0);
    EXPECT_NE(res.GetPointStyle(1), nullptr);
    EXPECT_EQ(res.GetLineDrawParam(60), nullptr);
}

// Each side is raised to the next power of two, and the picture sits in the first rows and columns
// of the larger buffer. 20 by 9 becomes 32 by 16, and 32 by 16 stays as it is.
TEST_F(ResPackStyles, IconsArePaddedToPowersOfTwo)
{
    Bytes rgba = GeneratorPng(20, 9, 32), square = GeneratorPng(32, 16, 32), rgb = GeneratorPng(5, 3, 24);
    ASSERT_FALSE(rgba.empty() || square.empty() || rgb.empty());
    Pack({{"MapRes/i.png", std::string(rgba.begin(), rgba.end())},
          {"MapRes/s.png", std::string(square.begin(), square.end())},
          {"MapRes/c.png", std::string(rgb.begin(), rgb.end())},
          {"MapRes/bad.png", "not a png"}});
    struct Case {
        const char* name;
        unsigned w, h, tw, th, bits;
    } cases[] = {{"MapRes/i.png", 20, 9, 32, 16, 32}, {"MapRes/s.png", 32, 16, 32, 16, 32}, {"MapRes/c.png", 5, 3, 8, 4, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tagMapDisIconStyle icon;
        icon.strName = c.name;
        ASSERT_EQ(res.LoadIconImage(&icon), 1);
        EXPECT_EQ(icon.nWidth, c.w);
        EXPECT_EQ(icon.nHeight, c.h);
        EXPECT_EQ(icon.nTexWidth, c.tw);
        EXPECT_EQ(icon.nTexHeight, c.th);
        EXPECT_EQ(icon.nBits, c.bits);
        // Rows are as long as the padded width, not the picture's: the 5-pixel wide 24-bit image
        // has rows of 8 * 3 = 24 bytes.
        const size_t px = c.bits / 8, stride = c.tw * px;
        for (unsigned y = 0; y < c.th; ++y)
            for (unsigned x = 0; x < c.tw; ++x) {
                // Pixels right of and below the picture must be zero in all their bytes.
                unsigned char want[4] = {0, 0, 0, 0};
                if (x < c.w && y < c.h)
                    PatternPixel((int)x, (int)y, want);
                ASSERT_EQ(0, memcmp(icon.pPixels + y * stride + x * px, want, px)) << x << "," << y;
            }
        // A second load must keep the same buffer. Freeing drops the pixels only; the sizes stay,
        // so a caller can still work out texture coordinates afterwards.
        unsigned char* pixels = icon.pPixels;
        EXPECT_EQ(res.LoadIconImage(&icon), 1);  // already there: kept
        EXPECT_EQ(icon.pPixels, pixels);
        res.FreeIconImage(&icon);
        EXPECT_EQ(icon.pPixels, nullptr);
        EXPECT_EQ(icon.nTexWidth, c.tw);
    }
    tagMapDisIconStyle bad, missing;
    bad.strName = "MapRes/bad.png";
    missing.strName = "MapRes/none.png";
    EXPECT_EQ(res.LoadIconImage(&bad), 0);
    EXPECT_EQ(res.LoadIconImage(&missing), 0);
    EXPECT_EQ(bad.pPixels, nullptr);
    EXPECT_EQ(res.LoadIconImage(nullptr), 0);

    // Powers of two map to themselves, other values go up to the next one, and 0 stays 0.
    struct Pow {
        unsigned v, want;
    } pows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {9, 16}, {20, 32}, {1024, 1024}, {1025, 2048}};
    for (const Pow& p : pows)
        EXPECT_EQ(CMapResMan::Next2Pow(p.v), p.want) << p.v;
    unsigned tw = 0, th = 0;
    CMapResMan::GetTextureSize(20, 9, &tw, &th);
    EXPECT_EQ(tw, 32u);
    EXPECT_EQ(th, 16u);
}

TEST_F(ResPackStyles, PaddedIconDrawsAsATexture)
{
    Bytes png = GeneratorPng(20, 9, 32);
    Pack({{"MapRes/i.png", std::string(png.begin(), png.end())}});
    tagMapDisIconStyle icon;
    icon.strName = "MapRes/i.png";
    ASSERT_EQ(res.LoadIconImage(&icon), 1);
    // 32 * 16 pixels of 4 bytes: the texture is made from the padded buffer, not from the 20 by 9
    // picture.
    ASSERT_EQ(icon.nTexWidth * icon.nTexHeight * 4, 2048u);

    glbench::GLBench bench;
    std::string why;
    // The GL calls below need a current context, so the bench is opened first and a failure ends
    // the test.
    ASSERT_TRUE(bench.Open(20, 9, &why)) << why;
    glViewport(0, 0, 20, 9);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel and y runs downwards, so the first row of the image is drawn at the
    // top and can be compared without flipping.
    glOrthof(0, 20, 9, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned int texture = 0;
    ASSERT_NE(CreateTextrue(texture, icon.nTexWidth, icon.nTexHeight, icon.nBits, (char*)icon.pPixels), 0u);
    res.FreeIconImage(&icon);  // the texture has its own copy
    // The picture fills only 0.625 by 0.5625 of the texture. Coordinates up to 1 would draw the
    // padding too and shrink the picture.
    float u = 20.0f / 32, v = 9.0f / 16;
    // The corners here and the coordinates below must be in the same order, or the image is drawn
    // turned or mirrored.
    _VPointF3 quad[4] = {{0, 0, 0}, {0, 9, 0}, {20, 9, 0}, {20, 0, 0}};
    _VPointF2 uv[4] = {{0, 0}, {0, v}, {u, v}, {u, 0}};
    DrawTextrue(texture, quad, uv, 4, 1.0f);
    glbench::Image img = bench.Read();
    int wrong = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 20; ++x) {
            unsigned char want[4];
            PatternPixel(x, y, want);
            // A difference of up to 2 per colour part is allowed for rounding in the GL pipeline;
            // alpha is not compared.
            for (int c = 0; c < 3; ++c)
                wrong += abs((int)img.Pixel(x, y)[c] - want[c]) > 2;
        }
    EXPECT_EQ(wrong, 0);
    ReleaseTextrue(texture);
}

// Opening the pack first settles what an earlier update left beside it. A merge result on its own
// becomes the pack. When the update itself is still there, the result is removed and the installed
// pack goes on serving until the merge runs again.
TEST_F(MapResTest, StartUpSettlesAPendingUpdate)
{
    const Bytes installed = MakePackOf({{"f", "installed"}}, 0, 1);
    const Bytes merged = MakePackOf({{"f", "merged"}}, 0, 2);
    const Bytes update = MakePackOf({{"f", "update"}}, 1, 2);
    struct Case {
        const char* what;
        bool svc, nw;
        const char* serves;
        bool newStays;
    } cases[] = {
        {"update and merge result: the result is dropped, the update waits", true, true, "installed", false},
        {"merge result only: it replaces the pack", false, true, "merged", false},
        {"nothing pending", false, false, "installed", false},
        {"update only", true, false, "installed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, so files left by one case cannot change the start-up of the
        // next.
        TempDir d;
        ASSERT_TRUE(WriteFile(d + "ResPack.rs", installed));
        if (c.svc) {
            ASSERT_TRUE(WriteFile(d + "ResPack.rs_svc", update));
        }
        if (c.nw) {
            ASSERT_TRUE(WriteFile(d + "ResPack.rs_new", merged));
        }
        CMapResMan m;
        ASSERT_EQ(m.InitResPackFile(Text(d.Path())), 1);
        // The zeroed buffer is one byte longer than the read limit of 15, so the content is always
        // terminated for the comparison.
        char buf[16] = {0};
        ASSERT_EQ(m.GetResPackFile().ReadFileContent(Text("f"), (unsigned char*)buf, 15), 1);
        EXPECT_STREQ(buf, c.serves);
        EXPECT_EQ(Exists(d + "ResPack.rs_new"), c.newStays);
        EXPECT_EQ(Exists(d + "ResPack.rs_svc"), c.svc);
        if (c.svc) {
            // The merge step the resource update runs next.
            EXPECT_EQ(m.Merger2RsFiles(), 1);
            EXPECT_TRUE(Exists(d + "ResPack.rs_new"));
            EXPECT_FALSE(Exists(d + "ResPack.rs_svc"));
        }
    }
    // A manager that has opened no pack has nothing to merge, and opening a folder without a pack
    // fails. A length query must then give -1, which cannot be mistaken for an empty file.
    CMapResMan none;
    EXPECT_EQ(none.Merger2RsFiles(), 0);
    EXPECT_EQ(none.InitResPackFile(Text(dir.Path())), 0);
    EXPECT_EQ(none.GetResPackFile().GetFileLength(Text("f")), -1);
}

}  // namespace
