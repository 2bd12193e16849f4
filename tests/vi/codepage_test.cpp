// GBK and UTF-8 conversion: the generated tables against the C library's codecs over every code,
// the table format and its section search on small hand-made images, counting calls, output
// bounds and cut-short input.

#include <gtest/gtest.h>
#include <iconv.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CVCMMap.h"
#include "CVFile.h"
#include "CVMem.h"
#include "CodePageEnv.h"
#include "TestTempDir.h"

namespace {

typedef std::vector<unsigned short> Units;
typedef std::string Bytes;

// A table image: header {0, 0, N, 0}, directory, values.
std::vector<unsigned char> Image(const std::vector<std::pair<unsigned, std::vector<unsigned>>>& sections)
{
    std::vector<unsigned char> b;
    auto put = [&b](unsigned v) {
        b.push_back((unsigned char)(v & 0xFF));
        b.push_back((unsigned char)(v >> 8));
    };
    put(7);
    put(8);
    put((unsigned)sections.size());
    put(9);
    for (auto& s : sections) {
        put(s.first);
        put((unsigned)s.second.size());
    }
    for (auto& s : sections)
        for (unsigned v : s.second)
            put(v);
    return b;
}

Units ToUnits(unsigned cp, const Bytes& in)
{
    int n = VUtil_MultiByteToWideChar(cp, in.data(), (int)in.size(), nullptr, 0);
    Units out((size_t)n + 1, 0xEEEE);
    int m = VUtil_MultiByteToWideChar(cp, in.data(), (int)in.size(), out.data(), n);
    EXPECT_LE(m, n) << "a counting call promised less room than the conversion used";
    EXPECT_EQ(out[(size_t)n], 0xEEEE) << "wrote past the given size";
    out.resize((size_t)(m < 0 ? 0 : m));
    return out;
}

Bytes ToBytes(unsigned cp, const Units& in)
{
    int n = VUtil_WideCharToMultiByte(cp, in.data(), (int)in.size(), nullptr, 0, nullptr, nullptr);
    std::string out((size_t)n + 1, '\x5A');
    int m = VUtil_WideCharToMultiByte(cp, in.data(), (int)in.size(), &out[0], n, nullptr, nullptr);
    EXPECT_EQ(m, n);
    EXPECT_EQ(out[(size_t)n], '\x5A') << "wrote past the given size";
    if (cp != 0 && m > 0)
        --m;  // UTF-8 results count the terminator's room
    out.resize((size_t)m);
    return out;
}

// Reference conversion with iconv; false when iconv refuses the input.
bool Reference(iconv_t cd, const void* in, size_t inLen, std::string& out)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buf[16];
    char* ip = (char*)in;
    char* op = buf;
    size_t il = inLen, ol = sizeof buf;
    if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 || il != 0)
        return false;
    out.assign(buf, sizeof buf - ol);
    return true;
}

class CodePageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(env.Loaded()) << "tables missing in " << CodePageFolder(); }
    CodePageEnv env;
};

}  // namespace

TEST_F(CodePageTest, EveryTwoByteCodeMatchesTheReferenceBothWays)
{
    iconv_t toUnicode = iconv_open("UTF-16LE", "GBK");
    ASSERT_NE(toUnicode, (iconv_t)-1);
    int mapped = 0, mismatches = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const char in[2] = {(char)lead, (char)trail};
            std::string ref;
            Units got = ToUnits(0, Bytes(in, 2));
            if (!Reference(toUnicode, in, 2, ref) || ref.size() != 2) {
                if (!got.empty() && ++mismatches < 10)
                    ADD_FAILURE() << std::hex << "code " << lead * 256 + trail << " has no reference value but gave "
                                  << got[0];
                continue;
            }
            ++mapped;
            unsigned unit = (unsigned char)ref[0] | ((unsigned char)ref[1] << 8);
            if ((got.size() != 1 || got[0] != unit) && ++mismatches < 10)
                ADD_FAILURE() << std::hex << "code " << lead * 256 + trail << " expected unit " << unit;
            Bytes back = ToBytes(0, Units(1, (unsigned short)unit));
            if (back != Bytes(in, 2) && ++mismatches < 10)
                ADD_FAILURE() << std::hex << "unit " << unit << " did not come back as " << lead * 256 + trail;
        }
    }
    iconv_close(toUnicode);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(mapped, 21791);
}

TEST_F(CodePageTest, EveryBmpUnitMatchesTheReferenceInGbkAndUtf8)
{
    iconv_t toGbk = iconv_open("GBK", "UTF-16LE");
    iconv_t toUtf8 = iconv_open("UTF-8", "UTF-16LE");
    ASSERT_NE(toGbk, (iconv_t)-1);
    ASSERT_NE(toUtf8, (iconv_t)-1);
    int mismatches = 0;
    for (unsigned u = 1; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u < 0xE000)
            continue;
        const unsigned char in[2] = {(unsigned char)(u & 0xFF), (unsigned char)(u >> 8)};
        Units unit(1, (unsigned short)u);

        std::string ref;
        ASSERT_TRUE(Reference(toUtf8, in, 2, ref));
        Bytes utf8 = ToBytes(65001, unit);
        if (utf8 != ref && ++mismatches < 10)
            ADD_FAILURE() << std::hex << "UTF-8 of " << u;
        Units back = ToUnits(65001, utf8);
        if ((back.size() != 1 || back[0] != u) && ++mismatches < 10)
            ADD_FAILURE() << std::hex << "UTF-8 of " << u << " did not read back";

        // GBK: the reference's two-byte answers, and nothing where it has none. Its one single-byte
        // answer above ASCII (the euro sign as 0x80) cannot be a table value, so it is dropped.
        Bytes gbk = ToBytes(0, unit);
        bool refOk = Reference(toGbk, in, 2, ref);
        Bytes expected = u < 0x80 ? Bytes(1, (char)u) : (refOk && ref.size() == 2 ? ref : Bytes());
        if (gbk != expected && ++mismatches < 10)
            ADD_FAILURE() << std::hex << "GBK of " << u;
    }
    iconv_close(toGbk);
    iconv_close(toUtf8);
    EXPECT_EQ(mismatches, 0);
}

// The same on one long mixed text with room to spare, the way whole answers and files convert.
TEST_F(CodePageTest, LongMixedTextMatchesTheReference)
{
    iconv_t toUnicode = iconv_open("UTF-16LE", "GBK");
    iconv_t toUtf8 = iconv_open("UTF-8", "UTF-16LE");
    Bytes gbk;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const char in[2] = {(char)lead, (char)trail};
            std::string ref;
            if (Reference(toUnicode, in, 2, ref)) {
                gbk.append(in, 2);
                if (trail % 7 == 0)
                    gbk += "ab ";
                if (trail % 11 == 0)
                    gbk += "\x7F";
            }
        }
    auto convert = [](iconv_t cd, const void* in, size_t len) {
        std::string out(len * 4 + 16, '\0');
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* ip = (char*)in;
        char* op = &out[0];
        size_t il = len, ol = out.size();
        EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), (size_t)-1);
        out.resize(out.size() - ol);
        return out;
    };
    std::string ref16 = convert(toUnicode, gbk.data(), gbk.size());

    Units units(gbk.size() + 1);
    int n = VUtil_MultiByteToWideChar(0, gbk.data(), (int)gbk.size(), units.data(), (int)units.size());
    ASSERT_EQ((size_t)n * 2, ref16.size());
    EXPECT_EQ(memcmp(units.data(), ref16.data(), ref16.size()), 0);

    std::string back(units.size() * 3, '\0');
    int m = VUtil_WideCharToMultiByte(0, units.data(), n, &back[0], (int)back.size(), nullptr, nullptr);
    EXPECT_EQ(back.substr(0, (size_t)m), gbk);

    std::string ref8 = convert(toUtf8, units.data(), (size_t)n * 2);
    std::string utf8(units.size() * 3, '\0');
    m = VUtil_WideCharToMultiByte(65001, units.data(), n, &utf8[0], (int)utf8.size(), nullptr, nullptr);
    ASSERT_EQ((size_t)m, ref8.size() + 1);
    EXPECT_EQ(utf8.substr(0, ref8.size()), ref8);
    Units again(ref8.size() + 1);
    int k = VUtil_MultiByteToWideChar(65001, ref8.data(), (int)ref8.size(), again.data(), (int)again.size());
    ASSERT_EQ(k, n);
    EXPECT_EQ(memcmp(again.data(), units.data(), (size_t)n * 2), 0);
    iconv_close(toUnicode);
    iconv_close(toUtf8);
}

TEST_F(CodePageTest, WorkedExamples)
{
    const unsigned short beijing[] = {0x5317, 0x4EAC};
    EXPECT_EQ(ToBytes(0, Units(beijing, beijing + 2)), Bytes("\xB1\xB1\xBE\xA9"));
    EXPECT_EQ(ToUnits(0, "\xB1\xB1\xBE\xA9"), Units(beijing, beijing + 2));
    EXPECT_EQ(ToUnits(65001, "\xE4\xB8\xAD"), Units(1, 0x4E2D));
    EXPECT_EQ(ToBytes(65001, Units(1, 0x4E2D)), Bytes("\xE4\xB8\xAD"));

    struct Case {
        const char* name;
        unsigned cp;
        Bytes in;
        Units out;
    } cases[] = {
        {"euro byte", 0, Bytes("a\x80" "b"), {'a', 0x20AC, 'b'}},
        {"0xFF disappears", 0, Bytes("a\xFF" "b"), {'a', 'b'}},
        {"unmapped pair disappears", 0, Bytes("a\xA2\xE3" "b"), {'a', 'b'}},
        {"lead byte cut by the length", 0, Bytes("ab\xB1"), {'a', 'b'}},
        {"stray continuation byte", 65001, Bytes("\x80" "A"), {0x80, 'A'}},
        {"two-byte form", 65001, Bytes("\xC3\xA9"), {0xE9}},
        {"four-byte form becomes a pair", 65001, Bytes("\xF0\x9F\x98\x80"), {0xD83D, 0xDE00}},
        {"sequence cut by the length", 65001, Bytes("a\xE4\xB8"), {'a'}},
        {"five-byte form keeps the low 16 bits", 65001, Bytes("\xF8\x80\x80\x81\x81"), {'A'}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUnits(c.cp, c.in), c.out) << c.name;

    // A zero byte ends the text even inside a sequence; nothing past it is read.
    const char cut[] = {'a', (char)0xE4, 0, (char)0xAD, 'b'};
    unsigned short out[8] = {0};
    EXPECT_EQ(VUtil_MultiByteToWideChar(65001, cut, 5, out, 8), 1);
    const char cutGbk[] = {'a', (char)0xB1, 0, 'b'};
    EXPECT_EQ(VUtil_MultiByteToWideChar(0, cutGbk, 4, out, 8), 1);

    // UTF-16 to UTF-8 counts room for a terminator; to GBK it does not.
    const unsigned short e9[] = {0xE9, 0};
    EXPECT_EQ(VUtil_WideCharToMultiByte(65001, e9, -1, nullptr, 0, nullptr, nullptr), 3);
    EXPECT_EQ(VUtil_WideCharToMultiByte(65001, e9, 0, nullptr, 0, nullptr, nullptr), 0);
    const unsigned short ab[] = {'a', 'b', 0};
    EXPECT_EQ(VUtil_WideCharToMultiByte(0, ab, -1, nullptr, 0, nullptr, nullptr), 2);
    EXPECT_EQ(VUtil_WideCharToMultiByte(0, ab, 2, nullptr, 0, nullptr, nullptr), 2);

    // A pair becomes one four-byte sequence; a lone surrogate has no UTF-8 form and is dropped.
    EXPECT_EQ(ToBytes(65001, {0xD83D, 0xDE00}), Bytes("\xF0\x9F\x98\x80"));
    EXPECT_EQ(ToBytes(65001, {'a', 0xD83D, 'b', 0xDE00, 'c'}), Bytes("abc"));
    EXPECT_EQ(ToBytes(65001, {'a', 0xD83D}), Bytes("a"));
    // GBK has no surrogates either.
    EXPECT_EQ(ToBytes(0, {'a', 0xD83D, 0xDE00}), Bytes("a"));
}

// A text taken from a fixed, zero-filled field (as records hold names) with length -1 or the
// field's size: the output is the text and one terminating zero; the faster parts' whole-unit and
// whole-block stores leave no stray byte behind it (a byte there is the caller's own or zero).
TEST_F(CodePageTest, FieldTextsEndAtTheirTerminator)
{
    auto field = [](std::initializer_list<unsigned short> text, size_t size) {
        Units f(size, 0);
        std::copy(text.begin(), text.end(), f.begin());
        return f;
    };
    Units longAscii(64, 0);
    for (int i = 0; i < 40; ++i)
        longAscii[(size_t)i] = (unsigned short)('a' + i % 26);
    Units mixed(64, 0);
    for (int i = 0; i < 20; ++i)
        mixed[(size_t)i] = 0x5317;
    mixed[20] = 'a', mixed[21] = 'b';
    Units loneEnd(64, 0);
    for (int i = 0; i < 30; ++i)
        loneEnd[(size_t)i] = (unsigned short)('a' + i % 26);
    loneEnd[30] = 0xD800;
    const Bytes ascii40 = "abcdefghijklmnopqrstuvwxyzabcdefghijklmn";
    Bytes bei20;
    for (int i = 0; i < 20; ++i)
        bei20 += "\xE5\x8C\x97";
    struct Case {
        const char* name;
        unsigned cp;
        Units units;
        Bytes text;
    } cases[] = {
        {"ascii", 65001, field({'r', 'g', 'c'}, 22), "rgc"},
        {"ascii", 0, field({'r', 'g', 'c'}, 22), "rgc"},
        {"two characters", 65001, field({0x5317, 0x4EAC}, 22), "\xE5\x8C\x97\xE4\xBA\xAC"},
        {"two characters", 0, field({0x5317, 0x4EAC}, 22), "\xB1\xB1\xBE\xA9"},
        {"dropped last unit", 0, field({'a', 0xD800}, 22), "a"},
        {"dropped last unit", 65001, field({'a', 0xD800}, 22), "a"},
        {"blocks", 65001, longAscii, ascii40},
        {"blocks", 0, longAscii, ascii40},
        {"blocks then single units", 65001, mixed, bei20 + "ab"},
        {"blocks then a lone surrogate", 65001, loneEnd, ascii40.substr(0, 26) + "abcd"},
    };
    for (const Case& c : cases) {
        for (int length : {-1, (int)c.units.size()}) {
            SCOPED_TRACE(std::string(c.name) + (c.cp ? " utf-8" : " gbk") + " length " + std::to_string(length));
            const int size = 200;
            std::string out((size_t)size + 1, 'Z');
            int n = VUtil_WideCharToMultiByte(c.cp, c.units.data(), length, &out[0], size, nullptr, nullptr);
            EXPECT_EQ(n, (int)c.text.size() + (c.cp ? 1 : 0));
            EXPECT_EQ(out.substr(0, c.text.size()), c.text);
            EXPECT_EQ(out[c.text.size()], '\0');
            for (size_t i = c.text.size() + 1; i < (size_t)size; ++i)
                ASSERT_TRUE(out[i] == 'Z' || out[i] == '\0') << "stray byte at " << i;
            EXPECT_EQ(out[(size_t)size], 'Z');
            // Exactly the text and its terminator when that is the room given.
            std::string exact(c.text.size() + 2, 'Z');
            EXPECT_EQ(VUtil_WideCharToMultiByte(c.cp, c.units.data(), length, &exact[0], (int)c.text.size() + 1,
                                                nullptr, nullptr),
                      n);
            EXPECT_EQ(exact, c.text + std::string(1, '\0') + "Z");
        }
    }
}

TEST_F(CodePageTest, ConversionsStopAtTheOutputSize)
{
    // The buffer is exactly the size given; the sanitizer build catches any write past it.
    const Bytes gbk = "\xB1\xB1" "a" "\xBE\xA9";
    const Bytes utf8 = "a\xF0\x9F\x98\x80" "b";
    const unsigned short wide[] = {0x5317, 'a', 0xD83D, 0xDE00, 0x4EAC};
    for (int size = 0; size <= 6; ++size) {
        std::vector<unsigned short> u((size_t)size + 1, 0xEEEE);
        int n = VUtil_MultiByteToWideChar(0, gbk.data(), (int)gbk.size(), size ? u.data() : nullptr, size);
        if (size) {
            EXPECT_EQ(n, size < 3 ? size : 3) << size;
        }
        EXPECT_EQ(u[(size_t)size], 0xEEEE);
        n = VUtil_MultiByteToWideChar(65001, utf8.data(), (int)utf8.size(), u.data(), size);
        // The pair is written whole or not at all.
        int expectUnits[] = {0, 1, 1, 3, 4, 4, 4};
        EXPECT_EQ(n, expectUnits[size]) << size;
        EXPECT_EQ(u[(size_t)size], 0xEEEE);

        std::vector<char> b((size_t)size + 1, 'Z');
        n = VUtil_WideCharToMultiByte(0, wide, 5, b.data(), size, nullptr, nullptr);
        int expectGbk[] = {0, 0, 2, 3, 3, 5, 5};
        EXPECT_EQ(n, expectGbk[size]) << size;
        EXPECT_EQ(b[(size_t)size], 'Z');
        n = VUtil_WideCharToMultiByte(65001, wide, 5, b.data(), size, nullptr, nullptr);
        int expectUtf8[] = {0, 0, 0, 4, 5, 5, 5};  // bytes written + 1
        EXPECT_EQ(n, expectUtf8[size]) << size;
        EXPECT_EQ(b[(size_t)size], 'Z');
    }
}

namespace {

// GBK read byte by byte as the rules state it, through the map's own look-up, stopping where the
// next unit would pass outSize.
Units GbkByTheRules(const Bytes& in, int outSize)
{
    const CVCMMap* map = CodePageEnv::Map();
    Units out;
    size_t i = 0;
    while (i < in.size()) {
        unsigned b = (unsigned char)in[i];
        unsigned unit;
        if (b == 0)
            break;
        if (b <= 0x80) {
            unit = b == 0x80 ? 0x20AC : b;
            ++i;
        } else if (b == 0xFF) {
            ++i;
            continue;
        } else {
            if (i + 1 >= in.size() || in[i + 1] == 0)
                break;
            unit = map->Lookup((unsigned short)(b << 8 | (unsigned char)in[i + 1]), VCONV_GBK_TO_UNICODE);
            i += 2;
            if (unit == CVCMMap::NO_VALUE)
                continue;
        }
        if ((int)out.size() == outSize)
            break;
        out.push_back((unsigned short)unit);
    }
    return out;
}

}  // namespace

// Long texts go through the conversion's block part: random texts heavy in the bytes that decide
// where characters start (lead-range bytes in runs of both parities, 0x80, 0xFF, trails below
// 0x81, unmapped pairs, an occasional zero) against the byte-by-byte reading, with the exact
// room, less room and room to spare; also with a small table that maps a code whose first byte
// is ASCII (which must still read as two ASCII characters).
TEST_F(CodePageTest, LongGbkTextsMatchAByteByByteReading)
{
    const unsigned char alphabet[] = {0x81, 0xFE, 0xB0, 0xB1, 0xD6, 0xA1, 0x40, 0x7E, 0x7F, 0x80,
                                      0xFF, 'a', ' ', 0x41, 0x3A};
    std::mt19937 rng(2027);
    CVCMMap* map = CodePageEnv::Map();
    for (int table = 0; table < 2; ++table) {
        if (table == 1) {
            auto mb = Image({{0x4141, {0x1111}}, {0x8140, {0x4E00, 0xFFFF, 0x4E01}}, {0xB0A1, {0x554A, 0x963F}}});
            map->InitializeMapData(mb.data(), (uint32_t)mb.size(), VCONV_GBK_TO_UNICODE);
        }
        for (int round = 0; round < 3000; ++round) {
            Bytes in(rng() % 400, '\0');
            bool ascii = round % 4 == 0;  // blocks of up to 64 characters
            for (char& c : in)
                c = (char)(ascii ? (rng() % 16 ? 'a' + rng() % 26 : 0xB0)
                                 : rng() % 4 == 0 ? rng() : alphabet[rng() % sizeof alphabet]);
            if (rng() % 8 == 0 && !in.empty())
                in[rng() % in.size()] = 0;
            int need = VUtil_MultiByteToWideChar(0, in.data(), (int)in.size(), nullptr, 0);
            const int sizes[] = {need, need - 1 - (int)(rng() % 70), (int)in.size() + 64};
            for (int size : sizes) {
                if (size <= 0)
                    continue;
                Units out((size_t)size + 1, 0xEEEE);
                int n = VUtil_MultiByteToWideChar(0, in.data(), (int)in.size(), out.data(), size);
                Units expected = GbkByTheRules(in, size);
                ASSERT_EQ(n, (int)expected.size()) << "table " << table << " round " << round << " size " << size;
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()))
                    << "table " << table << " round " << round << " size " << size;
                ASSERT_EQ(out[(size_t)size], 0xEEEE) << "wrote past the given size";
            }
        }
    }
    ASSERT_EQ(map->InitVCMMap(CodePageFolderText()), 1);
}

namespace {

// UTF-16 -> GBK unit by unit as the rules state it: ASCII as itself, a value of 0x100 or more as
// its two bytes (low byte first), anything else dropped, stopping at the zero unit or where the
// next character would pass outSize.
Bytes UnitsToGbkByTheRules(const Units& in, int outSize)
{
    const CVCMMap* map = CodePageEnv::Map();
    Bytes out;
    for (unsigned short u : in) {
        if (u == 0)
            break;
        if (u < 0x80) {
            if ((int)out.size() + 1 > outSize)
                break;
            out.push_back((char)u);
            continue;
        }
        unsigned v = map->Lookup(u, VCONV_UNICODE_TO_GBK);
        if (v == CVCMMap::NO_VALUE || v < 0x100)
            continue;
        if ((int)out.size() + 2 > outSize)
            break;
        out.push_back((char)(v & 0xFF));
        out.push_back((char)(v >> 8));
    }
    return out;
}

}  // namespace

// Long unit texts through the one-look-up bulk part: random mixes of ASCII, mapped and unmapped
// units, surrogates and an occasional zero unit against the unit-by-unit reading, with the exact
// room, less room and room to spare; also with a small table holding values below 0x100 and a
// value whose first byte is zero.
TEST_F(CodePageTest, LongUnitTextsToGbkMatchAUnitByUnitReading)
{
    const unsigned short alphabet[] = {'a', ' ', 0x7F, 0x80, 0xFF, 0x4E00, 0x554A, 0x963F, 0x20AC,
                                       0xD800, 0xDC00, 0xFFFF, 0x1234, 0x3000, 0x0101};
    std::mt19937 rng(2028);
    CVCMMap* map = CodePageEnv::Map();
    for (int table = 0; table < 2; ++table) {
        if (table == 1) {
            auto wb = Image({{0x0080, {0x0041, 0xB0A1}}, {0x1234, {0x4100, 0xFFFF, 0xD6D0}}, {0x4E00, {0x00FF}}});
            map->InitializeMapData(wb.data(), (uint32_t)wb.size(), VCONV_UNICODE_TO_GBK);
        }
        for (int round = 0; round < 3000; ++round) {
            Units in(rng() % 400, 'a');
            for (unsigned short& u : in)
                u = rng() % 4 == 0 ? (unsigned short)rng() : alphabet[rng() % (sizeof alphabet / sizeof alphabet[0])];
            if (rng() % 8 == 0 && !in.empty())
                in[rng() % in.size()] = 0;
            int length = in.empty() || rng() % 8 ? (int)in.size() : -1;
            if (length < 0 && in.back() != 0)
                in.push_back(0);  // a text up to its zero unit
            int need = VUtil_WideCharToMultiByte(0, in.data(), length, nullptr, 0, nullptr, nullptr);
            const int sizes[] = {need, need - 1 - (int)(rng() % 70), 2 * (int)in.size() + 64};
            for (int size : sizes) {
                if (size <= 0)
                    continue;
                Bytes out((size_t)size + 1, 'Z');
                int n = VUtil_WideCharToMultiByte(0, in.data(), length, &out[0], size, nullptr, nullptr);
                Bytes expected = UnitsToGbkByTheRules(in, size);
                ASSERT_EQ(n, (int)expected.size()) << "table " << table << " round " << round << " size " << size;
                ASSERT_EQ(out.substr(0, (size_t)n), expected) << "table " << table << " round " << round;
                ASSERT_EQ(out[(size_t)size], 'Z') << "wrote past the given size";
            }
        }
    }
    ASSERT_EQ(map->InitVCMMap(CodePageFolderText()), 1);
}

namespace {

// UTF-8 read character by character as the rules state it: the lead byte gives the length (a
// stray continuation byte is a character of its own), the text ends at a zero byte or where a
// sequence is cut short, a four-byte form of U+10000..U+10FFFF becomes a pair, longer or other
// forms keep their low 16 bits, and nothing is written that would pass outSize.
Units Utf8ByTheRules(const Bytes& in, int outSize)
{
    Units out;
    const unsigned char* p = (const unsigned char*)in.data();
    size_t i = 0;
    while (i < in.size() && p[i]) {
        unsigned b = p[i];
        size_t take = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : b < 0xFC ? 5 : 6;
        if (take > in.size() - i || std::find(p + i, p + i + take, 0) != p + i + take)
            break;
        uint32_t v = take == 1 ? b : b & (0x7Fu >> take);
        if (take > 4)
            v = 0;  // the lead's bits fall outside the low 16 anyway
        for (size_t k = 1; k < take; ++k)
            v = (v << 6) | (p[i + k] & 0x3Fu);
        if (take == 4 && v >= 0x10000 && v <= 0x10FFFF) {
            if ((int)out.size() + 2 > outSize)
                break;
            out.push_back((unsigned short)(0xD800 | ((v - 0x10000) >> 10)));
            out.push_back((unsigned short)(0xDC00 | ((v - 0x10000) & 0x3FF)));
        } else {
            if ((int)out.size() + 1 > outSize)
                break;
            out.push_back((unsigned short)v);
        }
        i += take;
    }
    return out;
}

// UTF-16 -> UTF-8 unit by unit: up to the zero unit, a pair as one four-byte sequence, a lone
// surrogate dropped, stopping where the next character would pass outSize.
Bytes UnitsToUtf8ByTheRules(const Units& in, int outSize)
{
    Bytes out;
    for (size_t i = 0; i < in.size() && in[i]; ++i) {
        uint32_t u = in[i];
        Bytes c;
        if (u < 0x80) {
            c += (char)u;
        } else if (u < 0x800) {
            c += (char)(0xC0 | (u >> 6));
            c += (char)(0x80 | (u & 0x3F));
        } else if (u < 0xD800 || u >= 0xE000) {
            c += (char)(0xE0 | (u >> 12));
            c += (char)(0x80 | ((u >> 6) & 0x3F));
            c += (char)(0x80 | (u & 0x3F));
        } else if (u < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
            uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (in[++i] - 0xDC00u);
            c += (char)(0xF0 | (cp >> 18));
            c += (char)(0x80 | ((cp >> 12) & 0x3F));
            c += (char)(0x80 | ((cp >> 6) & 0x3F));
            c += (char)(0x80 | (cp & 0x3F));
        }
        if ((int)(out.size() + c.size()) > outSize)
            break;
        out += c;
    }
    return out;
}

// A random UTF-8 text: mostly runs of well-formed one-, two- and three-byte characters (long
// enough for the block part), with now and then a four-byte form, a stray or missing
// continuation, a five-byte form, a zero byte or a random byte.
Bytes RandomUtf8(std::mt19937& rng)
{
    Bytes in;
    size_t size = rng() % 700;
    int oddity = (int)(rng() % 5);  // 0: clean text
    while (in.size() < size) {
        unsigned r = rng() % 100;
        uint32_t u = r < 45 ? 0x4E00 + rng() % 0x5000 : r < 85 ? 1 + rng() % 0x7F : r < 95 ? 0x80 + rng() % 0x780
                                                                                          : 0x800 + rng() % 0xF7FF;
        in += UnitsToUtf8ByTheRules(Units(1, (unsigned short)u), INT_MAX);
        if (oddity && rng() % 40 == 0) {
            const char* odd[] = {"\xF0\x9F\x98\x80", "\x80", "\xE4\xB8", "\xC3", "\xF8\x80\x80\x81\x81", "\xBF\xBF",
                                 "\xED\xA0\x80", "\xC0\x80", "\xF4\x90\x80\x80"};
            in += odd[rng() % (sizeof odd / sizeof odd[0])];
            if (rng() % 6 == 0)
                in += (char)rng();
            if (rng() % 12 == 0)
                in += '\0';
        }
    }
    return in;
}

}  // namespace

// Long UTF-8 texts through the block part, against the character-by-character reading, with the
// exact room, less room and room to spare; the input is passed in a buffer of exactly its length.
TEST_F(CodePageTest, LongUtf8TextsMatchACharacterByCharacterReading)
{
    std::mt19937 rng(2029);
    for (int round = 0; round < 4000; ++round) {
        Bytes text = RandomUtf8(rng);
        std::vector<char> in(text.begin(), text.end());
        int length = (int)in.size();
        if (length == 0)
            continue;
        int need = VUtil_MultiByteToWideChar(65001, in.data(), length, nullptr, 0);
        ASSERT_EQ(need, (int)Utf8ByTheRules(text, INT_MAX).size()) << "round " << round;
        const int sizes[] = {need, need - 1 - (int)(rng() % 70), length + 64};
        for (int size : sizes) {
            if (size <= 0)
                continue;
            Units out((size_t)size + 1, 0xEEEE);
            int n = VUtil_MultiByteToWideChar(65001, in.data(), length, out.data(), size);
            Units expected = Utf8ByTheRules(text, size);
            ASSERT_EQ(n, (int)expected.size()) << "round " << round << " size " << size;
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << "round " << round;
            ASSERT_EQ(out[(size_t)size], 0xEEEE) << "wrote past the given size";
        }
    }
}

// Long unit texts to UTF-8 the same way, also zero-terminated (length -1) in a buffer that ends
// at the zero unit, so that the sanitizer build sees any read past it.
TEST_F(CodePageTest, LongUnitTextsToUtf8MatchAUnitByUnitReading)
{
    const unsigned short alphabet[] = {'a', ' ', 0x7F, 0x80, 0x7FF, 0x800, 0x4E2D, 0xFFFF, 0xD83D, 0xDE00, 0xDBFF,
                                       0xDFFF, 0xE000};
    std::mt19937 rng(2030);
    for (int round = 0; round < 4000; ++round) {
        Units in(rng() % 400, 'a');
        bool clean = round % 3 == 0;  // no surrogates or zero units: the block part all the way
        for (unsigned short& u : in) {
            unsigned r = rng() % 16;
            u = r < 6 ? (unsigned short)(0x4E00 + rng() % 0x5000) : r < 12 ? (unsigned short)(1 + rng() % 0x7F)
                : clean ? (unsigned short)(0x80 + rng() % 0x7780)
                : r < 14 ? alphabet[rng() % (sizeof alphabet / sizeof alphabet[0])] : (unsigned short)rng();
        }
        if (!clean && rng() % 8 == 0 && !in.empty())
            in[rng() % in.size()] = 0;
        int length = in.empty() || rng() % 4 ? (int)in.size() : -1;
        if (length < 0) {
            auto zero = std::find(in.begin(), in.end(), 0);
            in.erase(zero, in.end());
            in.push_back(0);
        }
        int need = VUtil_WideCharToMultiByte(65001, in.data(), length, nullptr, 0, nullptr, nullptr);
        Bytes all = UnitsToUtf8ByTheRules(in, INT_MAX);
        ASSERT_EQ(need, all.empty() ? 0 : (int)all.size() + 1) << "round " << round;
        const int sizes[] = {need, need - 2 - (int)(rng() % 70), 3 * (int)in.size() + 64};
        for (int size : sizes) {
            if (size <= 0)
                continue;
            Bytes out((size_t)size + 1, 'Z');
            int n = VUtil_WideCharToMultiByte(65001, in.data(), length, &out[0], size, nullptr, nullptr);
            Bytes expected = UnitsToUtf8ByTheRules(in, size);
            ASSERT_EQ(n, expected.empty() ? 0 : (int)expected.size() + 1) << "round " << round << " size " << size;
            ASSERT_EQ(out.substr(0, expected.size()), expected) << "round " << round << " size " << size;
            ASSERT_EQ(out[(size_t)size], 'Z') << "wrote past the given size";
        }
    }
}

TEST_F(CodePageTest, Utf8ToAnsicGivesACountedGbkText)
{
    const char* text = "\xE5\x8C\x97\xE4\xBA\xAC-x\xF0\x9F\x98\x80";  // the emoji has no GBK form
    int size = 0;
    char* gbk = Utf8ToAnsic(text, (int)strlen(text), size);
    ASSERT_NE(gbk, nullptr);
    EXPECT_STREQ(gbk, "\xB1\xB1\xBE\xA9-x");
    EXPECT_EQ(size, 7);
    EXPECT_EQ(VCountOf(gbk), 7u);
    VFreeCounted(gbk);

    unsigned int usize = 0;
    gbk = Utf8ToAnsic(text, 3u, usize);
    ASSERT_NE(gbk, nullptr);
    EXPECT_STREQ(gbk, "\xB1\xB1");
    EXPECT_EQ(usize, 3u);
    VFreeCounted(gbk);

    EXPECT_EQ(Utf8ToAnsic(nullptr, 5, size), nullptr);
    EXPECT_EQ(Utf8ToAnsic(text, 0, size), nullptr);
}

TEST(CodePageTable, SectionSearch)
{
    CVCMMap map;
    auto one = Image({{0xB0A1, {0x554A, 0x963F}}});
    ASSERT_EQ(map.InitializeMapData(one.data(), (uint32_t)one.size(), VCONV_GBK_TO_UNICODE), 1);
    EXPECT_EQ(map.GetHeader(VCONV_GBK_TO_UNICODE)[0], 7);
    EXPECT_EQ(map.GetHeader(VCONV_GBK_TO_UNICODE)[3], 9);
    struct {
        unsigned code;
        int section;
        unsigned value;
    } single[] = {{0xB0A1, 0, 0x554A}, {0xB0A2, 0, 0x963F}, {0xB0A0, -1, 0xFFFF}, {0xB0A3, -1, 0xFFFF}};
    for (auto& c : single) {
        EXPECT_EQ(map.FindSectionIndex((unsigned short)c.code, VCONV_GBK_TO_UNICODE), c.section) << std::hex << c.code;
        EXPECT_EQ(map.Lookup((unsigned short)c.code, VCONV_GBK_TO_UNICODE), c.value) << std::hex << c.code;
    }
    EXPECT_EQ(map.FindSectionIndex(0xB0A1, VCONV_UNICODE_TO_GBK), -1) << "the other table is not loaded";
    EXPECT_EQ(map.FindSectionIndex(0xB0A1, 3), -1);

    std::vector<std::pair<unsigned, std::vector<unsigned>>> five;
    const unsigned firsts[] = {0x8140, 0x8160, 0x8200, 0x8300, 0x8400};
    for (unsigned f : firsts)
        five.push_back({f, std::vector<unsigned>(f == 0x8140 ? 10 : 5, f)});
    five[2].second.clear();  // a section of count 0 takes no room
    auto image = Image(five);
    map.InitializeMapData(image.data(), (uint32_t)image.size(), VCONV_UNICODE_TO_GBK);
    struct {
        unsigned code;
        int section;
    } many[] = {{0x8140, 0}, {0x8149, 0}, {0x814A, -1}, {0x8160, 1}, {0x8164, 1}, {0x8165, -1},
                {0x8200, -1}, {0x8300, 3}, {0x8304, 3}, {0x8305, -1}, {0x8404, 4}, {0x8405, -1},
                {0x8000, -1}, {0xFFFF, -1}};
    for (auto& c : many)
        EXPECT_EQ(map.FindSectionIndex((unsigned short)c.code, VCONV_UNICODE_TO_GBK), c.section) << std::hex << c.code;
    EXPECT_EQ(map.Lookup(0x8304, VCONV_UNICODE_TO_GBK), 0x8300) << "values follow the empty section directly";

    // Another type changes nothing; a new image replaces the old table.
    EXPECT_EQ(map.InitializeMapData(image.data(), (uint32_t)image.size(), 0), 1);
    EXPECT_EQ(map.FindSectionIndex(0xB0A1, VCONV_GBK_TO_UNICODE), 0);
    map.ReleaseData(VCONV_GBK_TO_UNICODE);
    EXPECT_EQ(map.GetSections(VCONV_GBK_TO_UNICODE), nullptr);
    EXPECT_EQ(map.FindSectionIndex(0xB0A1, VCONV_GBK_TO_UNICODE), -1);
}

TEST(CodePageTable, ShortImagesBuildAnEmptyTable)
{
    auto image = Image({{0x8140, {1, 2, 3}}, {0x8240, {4, 5}}});
    for (size_t cut = 0; cut < image.size(); ++cut) {
        CVCMMap map;
        std::vector<unsigned char> part(image.begin(), image.begin() + (long)cut);
        EXPECT_EQ(map.InitializeMapData(part.data(), (uint32_t)cut, VCONV_GBK_TO_UNICODE), 1);
        EXPECT_EQ(map.FindSectionIndex(0x8140, VCONV_GBK_TO_UNICODE), -1) << cut;
    }
    CVCMMap map;
    map.InitializeMapData(image.data(), (uint32_t)image.size(), VCONV_GBK_TO_UNICODE);
    EXPECT_EQ(map.Lookup(0x8241, VCONV_GBK_TO_UNICODE), 5);
}

// The conversions read the global record's map: a hand-made table shows the "none" values.
TEST_F(CodePageTest, NoneValuesAreDropped)
{
    CVCMMap* map = CodePageEnv::Map();
    auto mb = Image({{0x8140, {0x4E00, 0xFFFF}}});
    auto wb = Image({{0x00A4, {0x00A4}}, {0x4E00, {0x4081, 0xFFFF, 0x0041}}});
    map->InitializeMapData(mb.data(), (uint32_t)mb.size(), VCONV_GBK_TO_UNICODE);
    map->InitializeMapData(wb.data(), (uint32_t)wb.size(), VCONV_UNICODE_TO_GBK);
    EXPECT_EQ(ToUnits(0, "\x81\x40\x81\x41z"), Units({0x4E00, 'z'}));
    EXPECT_EQ(ToBytes(0, {0x00A4, 0x4E00, 0x4E01, 0x4E02, 'z'}), Bytes("\x81\x40z"));
    // Back to the generated tables for the other tests of this program.
    ASSERT_EQ(map->InitVCMMap(CodePageFolderText()), 1);
}

TEST(CodePageFiles, InitVCMMapLoadsWhatItFinds)
{
    std::string dirPath = TestTempDir::Template("vi_codepage_");
    char* dir = &dirPath[0];
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string folder = std::string(dir) + "/";
    auto wb = Image({{0x4E2D, {0xD0D6}}});
    FILE* f = fopen((folder + "WP.dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(wb.data(), 1, wb.size(), f);
    fclose(f);

    CVCMMap map;
    EXPECT_EQ(map.InitVCMMap(CVString(folder.c_str())), 0) << "MP.dat is missing";
    EXPECT_EQ(map.GetSections(VCONV_GBK_TO_UNICODE), nullptr);
    EXPECT_EQ(map.Lookup(0x4E2D, VCONV_UNICODE_TO_GBK), 0xD0D6) << "WP.dat is still loaded";

    CVCMMap full;
    EXPECT_EQ(full.InitVCMMap(CodePageFolderText()), 1);
    EXPECT_EQ(full.Lookup(0xB1B1, VCONV_GBK_TO_UNICODE), 0x5317);
    EXPECT_EQ(full.Lookup(0x4EAC, VCONV_UNICODE_TO_GBK), 0xA9BE);  // lead byte low
    remove((folder + "WP.dat").c_str());
    rmdir(dir);
}
