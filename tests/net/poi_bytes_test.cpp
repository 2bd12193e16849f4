// The byte form of a place: compared with records built by tests/net/poi_record.py (Python's struct
// module and GBK codec), read back, and read from truncated, inflated and packed buffers. Every read
// gets a heap block of exactly the size it is told, so the sanitizer build catches any read past it.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "CommandOutput.h"
#include "PlaceTestUtil.h"
#include "ResultRecords.h"
#include "VBytes.h"
#include "cJSON.h"
#include "TestTempDir.h"

// Builds places from a small table of cases, turns each into bytes and checks those bytes both
// ways: against an independent builder, and by reading them back into a fresh place. The usual
// path is Cases, Build, Written, then ReadExact and a field-by-field comparison. The offsets used
// throughout follow one size rule: 356 bytes, plus 24 for each class and 232 for each line, then
// the optional place-info text. The second half checks the reader of that text against a reference
// built on a cJSON tree, which also predicts how many bytes the text takes up behind a record.
// Each test builds its own places, so the tests can run in any order.
PLACETEST_CODE_PAGES();

using placetest::FromGbk;
using placetest::SetField;
using placetest::Utf8;
using placetest::Wide;

namespace {

// One place in plain types, from which both the tag_PoiInfo (Build) and the Python description
// (Describe) are made. A member added here has to be handled in both functions, or the two records
// stop matching.
struct PoiCase {
    const char* label;
    bool hasGeo;
    int x, y;  // hundredths
    std::string name;
    int poiType, mappedType, spareType;
    std::string uid;
    std::vector<std::pair<int, std::string>> classes;
    std::string addr, tel, zip;
    int detail;
    // Build and Describe index the elements 0 to 2 without a check, so each inner list needs three
    // texts.
    std::vector<std::vector<std::string>> lines;  // addr, name, uid
    int distance;
    // Build inserts these in the order given, but the map may hand them out in another order, so
    // no check relies on this list's order.
    std::vector<std::pair<std::string, std::string>> ext;
};

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A new list is made on each call, so a test may change its copy. Tests pick cases by index and
// hard-code what they hold: index 1 has to keep two classes, one line and some extensions, and
// index 0 and 2 no extensions. New cases belong at the end.
std::vector<PoiCase> Cases()
{
    // The long texts fill their fields to the last usable byte: 49 two-byte GBK characters plus
    // one ASCII letter are 99 bytes, which with the closing zero make the 100 bytes of the name.
    return {
        {"empty place", false, 0, 0, "", 0, 0, 0, "", {}, "", "", "", 0, {}, -1, {}},
        {"university with classes, a line and extensions", true, 250, 199, "北京大学", 2, 2, 7, "a1b2c3d4e5",
         {{12, "教育"}, {34, "大学"}}, "海淀区颐和园路5号", "010-62752114", "100871", 1,
         {{"中关村站", "地铁4号线(安河桥北-公益西桥)", "line0001"}}, 1234,
         {{"src_name", "dianping"}, {"price", "人均 50元a"}, {"tag", "美食;川菜"}}},
        {"negative position, full-length texts", true, -250, 5, Repeat("长", 49) + "a", 4, 4, 0,
         std::string(31, 'u'), {}, Repeat("路", 49) + "b", std::string(79, '9'), "1234567", 0, {}, 0, {}},
        {"stop with three lines, one extension", true, 1296000000, 483000000, "西直门", 1, 1, 0, "stop42", {},
         "西城区;西城区;西直门外大街", "", "", 0,
         {{"西直门", "2号线", "l2"}, {"西直门", "4号线", "l4"}, {"西直门", "13号线", "l13"}}, 88,
         {{"overall_rating", "4.5"}}},
    };
}

tag_PoiInfo Build(const PoiCase& c)
{
    tag_PoiInfo poi;
    // Without a position the geometry stays as constructed, with no part in it. That is a
    // different input from a point at 0,0, though both are stored as zeros.
    if (c.hasGeo) {
        _VPoint pt{c.x, c.y};
        poi.geo = CComplexPt(pt);
    }
    SetField(poi.name, c.name);
    poi.poiType = c.poiType;
    poi.mappedType = c.mappedType;
    poi.spareType = c.spareType;
    SetField(poi.uid, c.uid);
    for (const auto& cl : c.classes) {
        tag_PoiClaInfo cla;
        cla.code = cl.first;
        SetField(cla.text, cl.second);
        poi.classes.Add(cla);
    }
    SetField(poi.addr, c.addr);
    SetField(poi.tel, c.tel);
    SetField(poi.zip, c.zip);
    poi.detailFlag = c.detail;
    for (const auto& l : c.lines) {
        tag_BusLineInfo line;
        SetField(line.addr, l[0]);
        SetField(line.name, l[1]);
        SetField(line.uid, l[2]);
        poi.passLines.Add(line);
    }
    poi.distance = c.distance;
    // A repeated key would leave one entry in the map, since SetAt replaces the value.
    for (const auto& e : c.ext)
        poi.extMap.SetAt(Wide(e.first), Wide(e.second));
    return poi;
}

// Makes a JSON string by escaping only the quote and the backslash. UTF-8 bytes pass through as
// they are, and control characters are not escaped, so the case texts must not contain them.
std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (char ch : s) {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + "\"";
}

// The description for the Python builder; the extension entries in the map's own order.
std::string Describe(const PoiCase& c, const tag_PoiInfo& poi)
{
    std::string d = "{";
    // The keys x and y are left out for a case without a position, so the builder has to supply
    // its own default there.
    if (c.hasGeo)
        d += "\"x\":" + std::to_string(c.x) + ",\"y\":" + std::to_string(c.y) + ",";
    d += "\"name\":" + Quote(c.name) + ",\"uid\":" + Quote(c.uid) + ",\"addr\":" + Quote(c.addr) +
         ",\"tel\":" + Quote(c.tel) + ",\"zip\":" + Quote(c.zip);
    d += ",\"poiType\":" + std::to_string(c.poiType) + ",\"mappedType\":" + std::to_string(c.mappedType) +
         ",\"spareType\":" + std::to_string(c.spareType) + ",\"detail\":" + std::to_string(c.detail) +
         ",\"distance\":" + std::to_string(c.distance);
    d += ",\"classes\":[";
    for (size_t i = 0; i < c.classes.size(); ++i)
        d += (i ? "," : "") + std::string("[") + std::to_string(c.classes[i].first) + "," + Quote(c.classes[i].second) + "]";
    d += "],\"lines\":[";
    for (size_t i = 0; i < c.lines.size(); ++i)
        d += (i ? "," : "") + std::string("[") + Quote(c.lines[i][0]) + "," + Quote(c.lines[i][1]) + "," +
             Quote(c.lines[i][2]) + "]";
    d += "],\"ext\":[";
    // The entries are taken from the built map, not from the case, because the order of the
    // entries decides the order of the text's members and the records are compared byte for byte.
    void* pos = poi.extMap.GetStartPosition();
    bool first = true;
    while (pos) {
        CVString k, v;
        poi.extMap.GetNextAssoc(pos, k, v);
        d += (first ? "" : ",") + std::string("[") + Quote(Utf8(k)) + "," + Quote(Utf8(v)) + "]";
        first = false;
    }
    return d + "]}";
}

// Runs the Python builder with the description on its standard input and decodes the hex digits it
// prints. Failures are recorded with EXPECT and do not stop the caller, which then sees an empty
// or partial record and fails at its size check.
std::vector<unsigned char> PythonRecord(const std::string& description)
{
    std::string pathPath = TestTempDir::Template("poi_record_");
    // mkstemp writes the final file name into this buffer, so path points into pathPath and is
    // valid only while that string lives unchanged.
    char* path = &pathPath[0];
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return {};
    // The description goes through a file because it contains quotes and arbitrary text, which
    // would need shell quoting on the command line.
    EXPECT_EQ(write(fd, description.data(), description.size()), (ssize_t)description.size());
    close(fd);
    // Without ME_SOURCE_DIR the script is looked up relative to the current directory, so the test
    // then has to be started from the source root.
    const char* src = getenv("ME_SOURCE_DIR");
    std::string cmd = "python3 '" + std::string(src ? src : ".") + "/tests/net/poi_record.py' < " + path;
    int rc = -1;
    std::string hex = CommandOutput(cmd, &rc);
    unlink(path);
    EXPECT_EQ(rc, 0) << description;
    std::vector<unsigned char> out;
    // Two digits make one byte, so "7b00" gives 0x7B, 0x00. Decoding ends at the first newline,
    // and a single digit left at the end is dropped.
    for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
        out.push_back((unsigned char)strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

// Sizes the buffer by GetSize and expects Write to fill exactly that much, so each use also checks
// that the two agree.
std::vector<unsigned char> Written(tag_PoiInfo& poi)
{
    std::vector<unsigned char> out(poi.GetSize());
    EXPECT_EQ(poi.Write((char*)out.data(), (int)out.size()), (int)out.size());
    return out;
}

// Read from a heap block of exactly size bytes.
int ReadExact(tag_PoiInfo& poi, const unsigned char* bytes, int size)
{
    // One byte is allocated for size 0 because malloc(0) may return null, and Read should be
    // tested with a real pointer and a size of 0.
    char* block = (char*)malloc(size > 0 ? size : 1);
    if (size > 0)
        memcpy(block, bytes, size);
    int r = poi.Read(block, size);
    free(block);
    return r;
}

// Sorting makes two maps with the same entries compare equal whatever their internal order.
// Sequence, further down, keeps the order for the tests where it matters.
std::vector<std::pair<std::string, std::string>> Entries(const tag_PoiInfo& poi)
{
    std::vector<std::pair<std::string, std::string>> out;
    void* pos = poi.extMap.GetStartPosition();
    while (pos) {
        CVString k, v;
        poi.extMap.GetNextAssoc(pos, k, v);
        out.push_back({Utf8(k), Utf8(v)});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Field by field; the position as the form keeps it (whole units, negatives as 0, times 100).
void ExpectSamePlace(const tag_PoiInfo& a, const tag_PoiInfo& b)
{
    // The whole arrays are compared, so bytes behind the closing zero must match too, not just the
    // visible text.
    EXPECT_EQ(memcmp(a.name, b.name, sizeof(a.name)), 0);
    EXPECT_EQ(a.poiType, b.poiType);
    EXPECT_EQ(a.mappedType, b.mappedType);
    EXPECT_EQ(a.spareType, b.spareType);
    EXPECT_EQ(memcmp(a.uid, b.uid, sizeof(a.uid)), 0);
    // ASSERT protects the indexing below when the counts differ. It leaves only this helper, so
    // the calling test goes on with its next statement.
    ASSERT_EQ(a.classes.GetSize(), b.classes.GetSize());
    for (int i = 0; i < a.classes.GetSize(); ++i) {
        EXPECT_EQ(a.classes[i].code, b.classes[i].code);
        EXPECT_STREQ(a.classes[i].text, b.classes[i].text);
    }
    EXPECT_EQ(memcmp(a.addr, b.addr, sizeof(a.addr)), 0);
    EXPECT_EQ(memcmp(a.tel, b.tel, sizeof(a.tel)), 0);
    EXPECT_EQ(memcmp(a.zip, b.zip, sizeof(a.zip)), 0);
    EXPECT_EQ(a.detailFlag, b.detailFlag);
    ASSERT_EQ(a.passLines.GetSize(), b.passLines.GetSize());
    for (int i = 0; i < a.passLines.GetSize(); ++i) {
        EXPECT_EQ(memcmp(&a.passLines[i], &b.passLines[i], sizeof(tag_BusLineInfo)), 0);
    }
    EXPECT_EQ(a.distance, b.distance);
    EXPECT_EQ(Entries(a), Entries(b));
}

// Tells whether a place still looks newly constructed, which is how the tests see that a refused
// record changed nothing. It samples members from the start, the middle and the end of the record;
// the distance of a new place is -1, not 0.
bool IsUntouched(const tag_PoiInfo& poi)
{
    // Has to be at least as long as the name field, since memcmp reads that many bytes from it.
    static const char zeros[100] = {};
    return poi.geo.GetPartSize() == 0 && memcmp(poi.name, zeros, sizeof(poi.name)) == 0 && poi.poiType == 0 &&
           poi.classes.GetSize() == 0 && poi.passLines.GetSize() == 0 && poi.distance == -1 && poi.extMap.IsEmpty();
}

}  // namespace

TEST(PoiBytes, WriteMatchesThePythonBuilderAndReadsBack)
{
    for (const PoiCase& c : Cases()) {
        SCOPED_TRACE(c.label);
        tag_PoiInfo poi = Build(c);
        std::vector<unsigned char> mine = Written(poi);
        std::vector<unsigned char> ref = PythonRecord(Describe(c, poi));
        ASSERT_EQ(mine.size(), ref.size());
        EXPECT_EQ(mine, ref);
        EXPECT_EQ(poi.GetSize(), (int)mine.size());

        // One byte short: nothing written.
        std::vector<unsigned char> shortBuf(mine.size() - 1, 0xEE);
        // The 0xEE filling would show even a partial write, so the size must be checked before the
        // first byte is stored.
        EXPECT_EQ(poi.Write((char*)shortBuf.data(), (int)shortBuf.size()), 0);
        EXPECT_EQ(shortBuf, std::vector<unsigned char>(mine.size() - 1, 0xEE));

        tag_PoiInfo back;
        EXPECT_EQ(ReadExact(back, mine.data(), (int)mine.size()), (int)mine.size());
        ExpectSamePlace(poi, back);
        _VPoint at = back.geo.GetPartPt(0, 0);
        // Integer division drops the hundredths: 250 comes back as 200 and 199 as 100, while -250
        // comes back as 0.
        int wantX = c.hasGeo && c.x > 0 ? c.x / 100 * 100 : 0;
        int wantY = c.hasGeo && c.y > 0 ? c.y / 100 * 100 : 0;
        // A place written without a position still comes back with one part, the point 0,0.
        EXPECT_EQ(back.geo.GetPartSize(), 1);
        EXPECT_EQ(at.x, wantX);
        EXPECT_EQ(at.y, wantY);
        // Written again: the same fixed part; the text may list the entries in another order
        // (the map's order depends on the order of insertion inside a bucket).
        std::vector<unsigned char> again = Written(back);
        ASSERT_EQ(again.size(), mine.size());
        // For the case with two classes and one line this is 356 + 48 + 232 = 636. The position
        // may be included in the comparison because its lost hundredths were already gone from the
        // first record.
        size_t fixed = 356 + 24 * c.classes.size() + 232 * c.lines.size();
        EXPECT_TRUE(std::equal(mine.begin(), mine.begin() + fixed, again.begin()));
    }
}

TEST(PoiBytes, SizesAndPositions)
{
    tag_PoiInfo empty;
    EXPECT_EQ(empty.GetSize(), 356);
    std::vector<char> buf(356);
    EXPECT_EQ(empty.Write(buf.data(), 355), 0);
    EXPECT_EQ(empty.Write(buf.data(), 356), 356);

    // Positions in hundredths become whole units on the way out and hundredths again on the way in.
    struct {
        int x, y;
        uint32_t storedX, storedY;
    } table[] = {{250, 199, 2, 1}, {-250, 5, 0, 0}, {99, -1, 0, 0}, {2147483647, 100, 21474836, 1}};
    for (const auto& t : table) {
        tag_PoiInfo poi;
        _VPoint pt{t.x, t.y};
        poi.geo = CComplexPt(pt);
        std::vector<unsigned char> b = Written(poi);
        // Stored numbers have their low byte first. The cast on the top byte keeps the shift by 24
        // out of the sign bit of int.
        uint32_t sx = b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
        uint32_t sy = b[4] | b[5] << 8 | b[6] << 16 | (uint32_t)b[7] << 24;
        EXPECT_EQ(sx, t.storedX) << t.x;
        EXPECT_EQ(sy, t.storedY) << t.y;
        tag_PoiInfo back;
        ASSERT_EQ(ReadExact(back, b.data(), (int)b.size()), 356);
        EXPECT_EQ(back.geo.GetPartPt(0, 0).x, (int)t.storedX * 100);
        EXPECT_EQ(back.geo.GetPartPt(0, 0).y, (int)t.storedY * 100);
    }

    // A stored position beyond what hundredths can hold is clamped, not wrapped.
    std::vector<unsigned char> b = Written(empty);
    // Sets only the stored x to 4294967295. A hundred times that does not fit an int, so the
    // largest int is expected.
    memset(b.data(), 0xFF, 4);
    tag_PoiInfo big;
    ASSERT_EQ(ReadExact(big, b.data(), (int)b.size()), 356);
    EXPECT_EQ(big.geo.GetPartPt(0, 0).x, 2147483647);
}

TEST(PoiBytes, TruncatedRecordsFailOrStopBeforeTheText)
{
    PoiCase c = Cases()[1];
    tag_PoiInfo poi = Build(c);
    std::vector<unsigned char> rec = Written(poi);
    // The end of the fixed part for this case, 636 bytes. Below it a cut loses needed fields,
    // while from there on it only damages the optional text.
    const int used = 356 + 24 * 2 + 232 * 1;
    ASSERT_GT((int)rec.size(), used);
    for (int size = 0; size < (int)rec.size(); ++size) {
        tag_PoiInfo back;
        int r = ReadExact(back, rec.data(), size);
        if (size < used) {
            // A failed read has to leave the place alone, so the sizes must be checked before any
            // member is filled.
            ASSERT_EQ(r, 0) << size;
            ASSERT_TRUE(IsUntouched(back)) << size;
        } else {
            // The place-info text has lost its closing brace: the fixed part stands alone.
            ASSERT_EQ(r, used) << size;
            ASSERT_TRUE(back.extMap.IsEmpty()) << size;
            ASSERT_EQ(back.passLines.GetSize(), 1);
        }
    }
}

TEST(PoiBytes, HostileCountsAndFieldsAreRefused)
{
    PoiCase c = Cases()[1];
    tag_PoiInfo poi = Build(c);
    std::vector<unsigned char> rec = Written(poi);
    // Offset of the line count: the class records start at 156, two of them take 48 bytes, and 192
    // bytes of other fields follow, which gives 396.
    const int mAt = 156 + 24 * 2 + 192;
    // The wrapping counts are chosen so that a 32-bit product looks small: 0x0AAAAAAB * 24 is 2^32
    // + 8, and 0x011A7B97 * 232 is 2^32 + 216. A reader that multiplies in 32 bits would accept
    // them. The class count computed from rec.size() is the first one whose classes no longer fit
    // beside the one line record.
    struct {
        const char* label;
        int offset;
        uint32_t value;
    } table[] = {
        {"negative class count", 152, 0xFFFFFFFFu},
        {"huge class count", 152, 0x7FFFFFFFu},
        {"class count whose bytes wrap in 32 bits", 152, 0x0AAAAAABu},
        {"one class more than the buffer holds", 152, (uint32_t)(rec.size() - 356 - 232) / 24 + 1},
        {"negative line count", mAt, 0x80000000u},
        {"line count whose bytes wrap in 32 bits", mAt, 0x011A7B97u},
        {"one line too many for the buffer", mAt, 4},
    };
    for (const auto& t : table) {
        std::vector<unsigned char> bad = rec;
        // Puts the count in low byte first, so 0x0AAAAAAB becomes AB AA AA 0A.
        for (int i = 0; i < 4; ++i)
            bad[t.offset + i] = (unsigned char)(t.value >> (8 * i));
        tag_PoiInfo back;
        EXPECT_EQ(ReadExact(back, bad.data(), (int)bad.size()), 0) << t.label;
        EXPECT_TRUE(IsUntouched(back)) << t.label;
    }

    // Text fields without their zero keep a zero in their last byte after reading.
    std::vector<unsigned char> full = rec;
    // Fills the name (bytes 8 to 107) and the uid (120 to 151) completely and leaves the numbers
    // between them intact. The record stays acceptable, and the reader has to end the texts itself
    // at 99 and 31 characters.
    memset(full.data() + 8, 'N', 100);
    memset(full.data() + 120, 'U', 32);
    tag_PoiInfo back;
    ASSERT_EQ(ReadExact(back, full.data(), (int)full.size()), (int)full.size());
    EXPECT_EQ(strlen(back.name), 99u);
    EXPECT_EQ(strlen(back.uid), 31u);
}

TEST(PoiBytes, PackedRecordsReadOneAfterAnother)
{
    std::vector<PoiCase> cases = Cases();
    // B has no place-info text and is followed by C, whose first byte is an opening brace.
    cases[2].x = 12300;
    std::vector<tag_PoiInfo> pois;
    // This order puts the largest record first and the one without text directly before the brace.
    for (int i : {1, 0, 2, 3})
        pois.push_back(Build(cases[i]));
    std::vector<unsigned char> file;
    std::vector<int> lengths;
    for (auto& p : pois) {
        std::vector<unsigned char> r = Written(p);
        lengths.push_back((int)r.size());
        file.insert(file.end(), r.begin(), r.end());
    }
    ASSERT_EQ(file[lengths[0] + lengths[1]], '{');
    size_t at = 0;
    for (size_t i = 0; i < pois.size(); ++i) {
        SCOPED_TRACE(i);
        tag_PoiInfo back;
        // The size given is all that is left of the file, so the returned length is the only way
        // to find the next record. One wrong length would shift all later reads.
        int r = ReadExact(back, file.data() + at, (int)(file.size() - at));
        ASSERT_EQ(r, lengths[i]);
        ExpectSamePlace(pois[i], back);
        at += r;
    }
    EXPECT_EQ(at, file.size());

    // One place filled again and again, each record handed over exactly: the record's own size
    // counts, not the size of what the place held before (the larger first one).
    tag_PoiInfo reused;
    at = 0;
    for (size_t i = 0; i < pois.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(ReadExact(reused, file.data() + at, lengths[i]), lengths[i]);
        EXPECT_EQ(memcmp(reused.name, pois[i].name, sizeof reused.name), 0);
        EXPECT_EQ(reused.classes.GetSize(), pois[i].classes.GetSize());
        EXPECT_EQ(reused.passLines.GetSize(), pois[i].passLines.GetSize());
        at += lengths[i];
    }
    // Shorter than any record still fails and leaves the place as it was.
    EXPECT_EQ(ReadExact(reused, file.data(), 355), 0);
    EXPECT_EQ(memcmp(reused.name, pois.back().name, sizeof reused.name), 0);

    // Exactly the fixed part: the text that follows is not looked at.
    tag_PoiInfo first;
    // 636 bytes end exactly where the first record's text begins, and with the text left out the
    // read still succeeds.
    EXPECT_EQ(ReadExact(first, file.data(), 356 + 48 + 232), 356 + 48 + 232);
    EXPECT_TRUE(first.extMap.IsEmpty());
}

TEST(PoiBytes, PlaceInfoText)
{
    tag_PoiInfo poi;
    CVString out("kept");
    // An empty map gives 0 and leaves the output string alone. With entries the result is 1 and
    // the old content is replaced.
    EXPECT_EQ(poi.SerialisePlaceInfo(out), 0);
    EXPECT_EQ(Utf8(out), "kept");

    poi.extMap.SetAt(Wide("src_name"), Wide("dianping"));
    poi.extMap.SetAt(Wide("price"), Wide("人均 50元"));
    ASSERT_EQ(poi.SerialisePlaceInfo(out), 1);
    std::string text = Utf8(out);
    EXPECT_NE(text.find("\"src_name\":\"dianping\""), std::string::npos) << text;
    // Values are percent-encoded from their UTF-8 bytes, and a space becomes %20 instead of a
    // plus. Digits stay as they are.
    EXPECT_NE(text.find("\"price\":\"%E4%BA%BA%E5%9D%87%2050%E5%85%83\""), std::string::npos) << text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');
    EXPECT_EQ(text.find(' '), std::string::npos);

    // Members that are not strings are skipped without failing the text, so the first row still
    // gives 1. In the escape row %2B gives a real plus, while a bare plus gives a space.
    struct {
        const char* label;
        const char* text;  // GBK (ASCII here)
        int result;
        std::vector<std::pair<std::string, std::string>> entries;
    } table[] = {
        {"only string members", "{\"a\":\"1\",\"b\":2,\"c\":null}", 1, {{"a", "1"}}},
        {"percent and plus decoding", "{\"v\":\"%E4%BD%a0+x%2B\"}", 1, {{"v", "你 x+"}}},
        {"broken escapes stay", "{\"v\":\"%zz%4\"}", 1, {{"v", "%zz%4"}}},
        {"later member replaces", "{\"k\":\"1\",\"k\":\"2\"}", 1, {{"k", "2"}}},
        {"empty value", "{\"e\":\"\"}", 1, {{"e", ""}}},
        {"array", "[\"a\"]", 0, {}},
        {"broken", "{\"a\":\"1\"", 0, {}},
        {"number", "5", 0, {}},
    };
    for (const auto& t : table) {
        tag_PoiInfo p;
        // The function takes a non-const char pointer, so it gets a writable copy, closing zero
        // included.
        std::vector<char> copy(t.text, t.text + strlen(t.text) + 1);
        EXPECT_EQ(p.DeserialisePalceInfo(copy.data()), t.result) << t.label;
        auto want = t.entries;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Entries(p), want) << t.label;
    }
    tag_PoiInfo p;
    EXPECT_EQ(p.DeserialisePalceInfo(nullptr), 0);
}

namespace {

// What the place-info text meant when it was read through the tree reader: every string member of
// the object, in order, its key's GBK as units and its value's units taken to UTF-8,
// percent-decoded and read back as UTF-8. The reader of the byte form must give the same map.
CVString ReferenceValue(const CVString& value)
{
    const unsigned short* units = (const unsigned short*)value;
    int n = value.GetLength();
    // The first call only asks for the room needed, and the second one converts. 65001 is the code
    // page number of UTF-8.
    int room = VUtil_WideCharToMultiByte(65001, units, n, nullptr, 0, nullptr, nullptr);
    if (room <= 0)
        return CVString();
    std::vector<unsigned char> b(room + 1);
    int written = VUtil_WideCharToMultiByte(65001, units, n, (char*)b.data(), room, nullptr, nullptr);
    // The returned count is taken to include one closing byte, so one is subtracted to get the
    // length of the text.
    int len = std::min(written > 0 ? written - 1 : 0, room);
    std::string decoded;
    for (int i = 0; i < len; ++i) {
        // Both digits have to lie inside the text, so the %4 at the end of "%zz%4" stays as
        // written. %41 gives 4 * 16 + 1 = 65, the letter A. Decoded bytes are not looked at again,
        // so %2B is not turned into a space.
        if (b[i] == '%' && i + 2 < len && VHexDigitValue(b[i + 1]) >= 0 && VHexDigitValue(b[i + 2]) >= 0) {
            decoded += (char)(VHexDigitValue(b[i + 1]) * 16 + VHexDigitValue(b[i + 2]));
            i += 2;
        } else {
            decoded += b[i] == '+' ? ' ' : (char)b[i];
        }
    }
    if (decoded.empty())
        return CVString();
    // UTF-8 never yields more units than it has bytes, so this size is enough, with one extra unit
    // for the closing zero.
    std::vector<unsigned short> wide(decoded.size() + 1, 0);
    int w = VUtil_MultiByteToWideChar(65001, decoded.data(), (int)decoded.size(), wide.data(), (int)decoded.size());
    if (w <= 0)
        return CVString();
    wide[w] = 0;
    // Only a pointer is passed, so the value ends at its first zero unit: "%00after" becomes an
    // empty text.
    return CVString(wide.data());
}

// Returns 1 only for an object. Text that does not parse, or another kind of value, returns 0 with
// the map unchanged, because the first SetAt comes after both checks.
int ReferenceRead(const char* text, CVMapStringToString& map)
{
    cJSON* root = cJSON_Parse(text);
    if (!root)
        return 0;
    int ok = root->type == cJSON_Object;
    for (cJSON* item = ok ? root->child : nullptr; item; item = item->next) {
        if (item->type != cJSON_String)
            continue;
        CVString value(item->valuestring);
        // A repeated key goes through SetAt again, so the later value wins. An empty value is
        // stored too and does not remove the entry.
        map.SetAt(CVString(item->string), value.IsEmpty() ? value : ReferenceValue(value));
    }
    cJSON_Delete(root);
    return ok;
}

// The map's entries in its own order, units exactly.
std::vector<std::pair<std::u16string, std::u16string>> Sequence(const CVMapStringToString& map)
{
    auto text = [](const CVString& s) {
        std::u16string out;
        for (int i = 0; i < s.GetLength(); ++i)
            out += (char16_t)s[i];
        return out;
    };
    std::vector<std::pair<std::u16string, std::u16string>> out;
    void* pos = map.GetStartPosition();
    while (pos) {
        CVString k, v;
        map.GetNextAssoc(pos, k, v);
        out.push_back({text(k), text(v)});
    }
    return out;
}

// Reads text both ways, as a terminated text into a map that already holds an entry, and from
// behind a byte form into a new place; both must match the tree reader's result.
void ExpectSameAsTreeReader(const std::string& text, const std::string& label)
{
    SCOPED_TRACE(label);
    CVMapStringToString want;
    // The earlier entry shows that a good text adds to the map and a bad one leaves it as it was.
    want.SetAt(CVString("kept"), CVString("1"));
    int wantResult = ReferenceRead(text.c_str(), want);

    tag_PoiInfo got;
    got.extMap.SetAt(CVString("kept"), CVString("1"));
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back(0);
    EXPECT_EQ(got.DeserialisePalceInfo(copy.data()), wantResult);
    // Order is compared as well, so the reader has to insert the members in the same sequence as
    // the reference.
    EXPECT_EQ(Sequence(got.extMap), Sequence(want));

    // Behind the fixed part the text has no terminator; the reader takes the object's extent
    // (the tree reader saw exactly that, terminated).
    tag_PoiInfo empty;
    std::vector<unsigned char> rec = Written(empty);
    rec.insert(rec.end(), text.begin(), text.end());
    tag_PoiInfo fromBytes;
    int r = ReadExact(fromBytes, rec.data(), (int)rec.size());
    size_t zero = text.find('\0');
    // A zero byte ends the text for both readers. With none in it, find returns npos and substr
    // gives the whole text.
    std::string visible = text.substr(0, zero);
    CVMapStringToString wantBytes;
    int extent = 0;
    // The text has to begin with the brace itself. After a leading blank nothing is taken, and the
    // read returns 356.
    if (!visible.empty() && visible[0] == '{') {
        // The extent as the byte form defines it: the object's end, strings skipped.
        int depth = 0;
        bool inString = false;
        for (size_t i = 0; i < visible.size() && !extent; ++i) {
            unsigned char c = (unsigned char)visible[i];
            if (inString) {
                // A high byte inside a string takes the next byte with it, because the second byte
                // of a GBK pair can have the code of a backslash.
                if (c == '\\' || c >= 0x80)
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if ((c == '{' || c == '[') ) {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                extent = (int)i + 1;
            }
        }
    }
    // An object that ends properly but does not parse counts as no text at all: the extent goes
    // back to 0 and the fixed part is still read.
    if (extent && !ReferenceRead(visible.substr(0, extent).c_str(), wantBytes))
        extent = 0;
    EXPECT_EQ(r, 356 + extent);
    EXPECT_EQ(Sequence(fromBytes.extMap), Sequence(wantBytes));
}

}  // namespace

TEST(PoiBytes, PlaceInfoTextMeansWhatTheTreeReaderRead)
{
    const std::string gbkKey = placetest::Gbk("价格"), gbkValue = placetest::Gbk("人均 50元");
    // 511 arrays inside the outer object make 512 levels. The row past the limit adds one more
    // array, which makes 513.
    std::string deep;
    for (int i = 0; i < 511; ++i)
        deep += "[";
    std::string deepEnd(511, ']');
    // The expected results are not listed, since each row is judged by what the tree reader makes
    // of it. Rows with a zero byte need an explicit length or an insert, because a std::string
    // made from a plain literal would stop at the zero.
    struct {
        const char* label;
        std::string text;
    } table[] = {
        {"the engine's own form", "{\"price\":\"%E4%BA%BA%E5%9D%87%2050\",\"src_name\":\"dianping\",\"tag\":\"a+b\"}"},
        {"members in another order, blanks around", " \t{ \"b\" : \"2\" ,\n\"a\":\"1\" } trailing"},
        {"repeated keys: the later value, the first place", "{\"k\":\"1\",\"x\":\"y\",\"k\":\"2\",\"k\":\"\"}"},
        {"empty key and empty values", "{\"\":\"v\",\"e\":\"\",\"\":\"\"}"},
        {"escapes in keys and values",
         "{\"q\\\"k\":\"a\\\\b\\/c\",\"n\":\"\\b\\f\\n\\r\\t\\x\",\"u\":\"\\u0041\\u00e9\\u4e2d\\ud83d\\ude00\"}"},
        {"short and odd unicode escapes",
         "{\"a\":\"\\u41z\",\"b\":\"\\u\",\"c\":\"\\ud83dx\",\"d\":\"\\ude00\\ud800\\u0041\"}"},
        {"an escaped zero cuts the text", "{\"cut\\u0000here\":\"v\\u0000w\",\"z\":\"%00after\"}"},
        {"percent forms",
         "{\"a\":\"%zz%4\",\"b\":\"%\",\"c\":\"%4g%41\",\"d\":\"%ff%fe\",\"e\":\"%E4%B8\",\"f\":\"++%2b\"}"},
        {"GBK key and value", "{\"" + gbkKey + "\":\"" + gbkValue + "\",\"x\":\"" + gbkValue + "%41\"}"},
        {"a lead byte takes a quote or backslash with it", "{\"a\xB1\"\":\"\xB1\\\",\"b\":\"1\"}"},
        {"bytes the code page drops", "{\"k\xFF\":\"\xFF\x80v\"}"},
        {"high bytes separate tokens", "\x80{\xA0\"a\"\xFF:\x81\"1\"}"},
        {"members that are not strings", "{\"n\":12.5e-3,\"m\":-,\"z\":0123,\"t\":true,\"f\":false,\"u\":null,"
                                          "\"o\":{\"in\":\"x\"},\"l\":[1,\"s\",[]],\"s\":\"kept\"}"},
        {"words matched by their letters", "{\"a\":nullx,\"b\":\"1\"}"},
        {"nesting at the limit", "{\"a\":" + deep + deepEnd + ",\"b\":\"1\"}"},
        {"nesting past the limit", "{\"a\":[" + deep + deepEnd + "],\"b\":\"1\"}"},
        {"not an object", "[\"a\",\"b\"]"},
        {"a string", "\"text\""},
        {"empty", ""},
        {"empty object", "{}"},
        {"missing colon", "{\"a\" \"1\"}"},
        {"missing value", "{\"a\":}"},
        {"trailing comma", "{\"a\":\"1\",}"},
        {"bad number start", "{\"a\":.5}"},
        {"bad word", "{\"a\":nul}"},
        {"an unquoted key", "{a:\"1\"}"},
        {"a zero byte inside", std::string("{\"a\":\"1\"}", 9).insert(6, 1, '\0')},
        {"a zero byte after", std::string("{\"a\":\"1\"}\0{\"b\":\"2\"}", 18)},
    };
    for (const auto& t : table)
        ExpectSameAsTreeReader(t.text, t.label);

    // Every cut of a text with all kinds of members: most cuts fail and must change nothing.
    const std::string full = "{\"a\":\"%E4%BD%a0+x\",\"q\\\"\":\"\\u4e2d\\n\",\"" + gbkKey + "\":\"" + gbkValue +
                             "\",\"o\":{\"k\":[1,2.5,true]},\"z\":\"\"}";
    // Starts with the empty text and ends with the full one. On the way the cuts fall inside
    // escapes, percent codes, GBK pairs and nested values.
    for (size_t n = 0; n <= full.size(); ++n)
        ExpectSameAsTreeReader(full.substr(0, n), "cut at " + std::to_string(n));
}
