/*
 * Checks the base64 routines and the decoder of the geometry text against fixed vectors, a
 * reference peer and texts built here. Small writers produce absolute points and deltas in the
 * format's digits, and the tests feed these to the single-group decoders, then to the body
 * decoder, then to the parser of whole texts. Results are compared as nested vectors of points,
 * one inner vector per part. The random tests use fixed seeds, so a failing round or index comes
 * back on the next run.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "Base64.h"
#include "GeoPeer.h"
#include "HexText.h"

namespace {

// The position of a character is its digit value; both the geometry writers and the character
// class test rely on this order.
const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writers of the service's geometry text, the inverse of the decoder, for round trips.
std::string Digits(uint32_t v, int n)
{
    // The least significant digit comes first, unlike in base64 proper: Digits(64, 2) gives "AB",
    // 0 and then 1 times 64. Bits beyond n digits are dropped.
    std::string s;
    for (int i = 0; i < n; ++i, v >>= 6)
        s += kDigits[v & 63];
    return s;
}
// Six digits carry 36 bits, so a 32-bit coordinate fits whole and negative values travel as their
// unsigned bit pattern. A group is 13 characters long with its "=".
std::string Absolute(int32_t x, int32_t y)
{
    return "=" + Digits((uint32_t)x, 6) + Digits((uint32_t)y, 6);
}
// Sign and magnitude in 24 bits, not two's complement: bit 23 marks a negative value and the lower
// bits hold its size. So -1 becomes 8388609, written "BAAg". The magnitude must stay at or below
// 8388607 to fit the four digits Delta writes.
uint32_t DeltaCode(int32_t d)
{
    return d >= 0 ? (uint32_t)d : (uint32_t)(8388608 - d);
}
std::string Delta(int32_t dx, int32_t dy)
{
    return Digits(DeltaCode(dx), 4) + Digits(DeltaCode(dy), 4);
}

// Room for four characters per started group of three bytes plus the terminator: one byte needs 4
// + 1. The fill is not zero, so the text ends only where the encoder writes its own terminator.
// The input goes in as a C string, hence bytes after a NUL are not encoded.
std::string Encode(const std::string& bytes)
{
    std::vector<char> out(4 * ((bytes.size() + 2) / 3) + 1, '#');
    encode(out.data(), bytes.c_str());
    return std::string(out.data());
}

// Three bytes for each full group of four characters, and two more for a rest: "Zm9" has no full
// group and still yields two bytes. The length comes from the return value, so decoded bytes may
// include NUL. Negative codes turn into a text no case expects.
std::string Decode(const std::string& text)
{
    std::vector<char> out(3 * (text.size() / 4) + 2);
    int n = decode(out.data(), text.c_str());
    return n < 0 ? "<error>" : std::string(out.data(), (size_t)n);
}

// An empty part stays as an empty inner vector, so a comparison tells "no parts" from "one part
// without points".
std::vector<std::vector<_VPoint>> Parts(const CComplexPt& s)
{
    std::vector<std::vector<_VPoint>> v(s.GetPartSize());
    for (int i = 0; i < s.GetPartSize(); ++i)
        for (int j = 0; j < s.GetPartContentSize(i); ++j)
            v[i].push_back(s.GetPartPt(i, j));
    return v;
}

}  // namespace

TEST(Base64, DigitsAndCharacterClass)
{
    for (int c = 0; c < 256; ++c) {
        // strchr would find the terminator for 0 and report it as digit 64, so 0 is kept out of
        // the search.
        const char* at = c ? strchr(kDigits, c) : nullptr;
        int expect = at ? (int)(at - kDigits) : -1;
        EXPECT_EQ(expect, _char2num_((char)c)) << c;
        EXPECT_EQ(expect >= 0 ? 1 : 0, is_base64_char((unsigned char)c)) << c;
    }
}

TEST(Base64, RfcVectors)
{
    struct { const char* plain; const char* coded; } rfc[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (auto& v : rfc) {
        EXPECT_EQ(v.coded, Encode(v.plain));
        EXPECT_EQ(v.plain, Decode(v.coded));
    }
    // With a null on either side the encoder must leave the output alone, which the "x" shows. The
    // decoder tells the two apart: -1 for a null output, -2 for a null input.
    char out[8] = "x";
    encode(nullptr, "f");
    encode(out, nullptr);
    EXPECT_STREQ("x", out);
    EXPECT_EQ(-1, decode(nullptr, "Zg=="));
    EXPECT_EQ(-2, decode(out, nullptr));
}

TEST(Base64, DecodeStopsAndRests)
{
    struct { const char* text; const char* bytes; } cases[] = {
        {"Zm9v", "foo"},
        {"Zm", "f"},            // a rest of two characters gives one byte
        {"Zm9", "fo"},          // three give two
        {"Zm9vY", "foo"},       // one gives nothing
        {"Zm9v YmFy", "foo"},   // stops at a space
        {"Zm9v\nYmFy", "foo"},  // and at a line end
        {"Zg==Zm9v", "f"},      // and at the first "="
        {"Zm9v-_", "foo"},      // the URL-safe digits are not part of the alphabet
        {"", ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.bytes, Decode(c.text)) << c.text;
}

TEST(Base64, MatchesPythonOnRandomBytes)
{
    std::mt19937 rng(20261221);
    std::vector<std::string> samples;
    std::vector<std::string> commands;
    for (int i = 0; i < 300; ++i) {
        std::string s;
        int len = 1 + (int)(rng() % 97);
        for (int k = 0; k < len; ++k)
            s += (char)(1 + rng() % 255);  // NUL ends the encoder's input
        samples.push_back(s);
        // The bytes go over as hex, since a raw line end or space inside a sample would break up
        // the command.
        commands.push_back("b64enc " + Hex(s));
    }
    std::vector<std::string> answers = RunGeoPeer(commands);
    // This has to be an ASSERT: the loop below indexes the answers by sample number and would read
    // past the end of a shorter list.
    ASSERT_EQ(samples.size(), answers.size()) << "reference peer did not run";
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(answers[i], Encode(samples[i])) << i;
        EXPECT_EQ(samples[i], Decode(answers[i])) << i;
    }
}

TEST(GeoDiff, AbsoluteDigits)
{
    // Start values that differ from the expected ones, so a decoder that returns 0 without storing
    // anything is noticed.
    _VPoint p{99, 99};
    ASSERT_EQ(0, _decode_6byte_("=BAAAAACAAAAA", p));
    EXPECT_EQ((_VPoint{1, 2}), p);  // least significant digit first

    // A 36-bit digit sum keeps its low 32 bits.
    ASSERT_EQ(0, _decode_6byte_("=/////////////", p));
    // Six "/" digits make 2^36 - 1, whose low 32 bits are all ones, read as -1.
    EXPECT_EQ(-1, p.x);
    EXPECT_EQ(-1, p.y);
    ASSERT_EQ(0, _decode_6byte_("=AAAAA8AAAAAE", p));  // 60 << 30 and 4 << 30
    EXPECT_EQ(0, p.x);
    EXPECT_EQ(0, p.y);

    // Besides -1 for a text that is too short, the code tells where the bad digit is: -10 minus
    // its index within x, or -20 minus its index within y. In "=B#AAAACAAAAA" the "#" is digit 1
    // of x, which gives -11. The point must keep its old value in every case, even when x was read
    // completely and only y fails.
    struct { const char* text; int result; } bad[] = {
        {"=BAAAAACAAAA", -1},  {"", -1},
        {"=B#AAAACAAAAA", -11}, {"=BAAAA-CAAAAA", -15},
        {"=BAAAAA AAAAA", -20}, {"=BAAAAACAAAA=", -25},
    };
    for (auto& b : bad) {
        _VPoint q{5, 6};
        EXPECT_EQ(b.result, _decode_6byte_(b.text, q)) << b.text;
        EXPECT_EQ((_VPoint{5, 6}), q) << b.text;
    }
}

TEST(GeoDiff, DeltaDigits)
{
    struct { const char* text; int32_t dx, dy; } deltas[] = {
        {"AAAAAAAA", 0, 0},
        {"BAAAAAAA", 1, 0},
        {"BAAgAAAA", -1, 0},        // one above 2^23
        {"AAAgAAAA", 8388608, 0},   // 2^23 itself stands for itself
        {"////AAAA", -8388607, 0},  // the largest value
        {"AAAABAAg", 0, -1},
    };
    // Starting away from zero proves that the decoder adds to the point instead of replacing it.
    for (auto& d : deltas) {
        _VPoint p{1000, -1000};
        ASSERT_EQ(0, _decode_4byte_(d.text, p)) << d.text;
        EXPECT_EQ(1000 + d.dx, p.x) << d.text;
        EXPECT_EQ(-1000 + d.dy, p.y) << d.text;
    }
    _VPoint edge{INT32_MAX, INT32_MIN};  // wraps in 32 bits without undefined behaviour
    ASSERT_EQ(0, _decode_4byte_("BAAABAAg", edge));
    EXPECT_EQ(INT32_MIN, edge.x);
    EXPECT_EQ(INT32_MAX, edge.y);

    // The same scheme of codes with four digits per coordinate: "." is digit 2 of x, so -12, and
    // ";" is digit 3 of y, so -23.
    struct { const char* text; int result; } bad[] = {
        {"AAAAAAA", -1}, {"AA.AAAAA", -12}, {"AAAAAAA;", -23},
    };
    for (auto& b : bad) {
        _VPoint q{5, 6};
        EXPECT_EQ(b.result, _decode_4byte_(b.text, q)) << b.text;
        EXPECT_EQ((_VPoint{5, 6}), q);
    }
}

TEST(GeoDiff, BodiesIntoParts)
{
    typedef std::vector<std::vector<_VPoint>> P;
    // A body opens with a mark for its kind, "-" for a line, "*" for an area and "." for a point.
    // Groups follow, and each ";" ends a part.
    const std::string abs12 = Absolute(1, 2);
    struct Case {
        int type;  // the type byte; any value from 3 up takes the area mark
        std::string body;
        int result;
        P parts;
    } cases[] = {
        // The second part's delta continues from the first part's point.
        {VECTOR_TYPE_LINE, "-" + abs12 + ";" + Delta(1, 0) + ";", 1, {{{1, 2}}, {{2, 2}}}},
        // Without the final part end only the first part is added.
        {VECTOR_TYPE_LINE, "-" + abs12 + ";" + Delta(1, 0), 1, {{{1, 2}}}},
        {VECTOR_TYPE_AREA, "*" + abs12 + Delta(-3, 4) + Delta(0, -9) + ";", 1, {{{1, 2}, {-2, 6}, {-2, -3}}}},
        {5, "*" + abs12 + ";", 1, {{{1, 2}}}},
        {VECTOR_TYPE_POINT, "." + abs12 + ";", 1, {{{1, 2}}}},
        {VECTOR_TYPE_LINE, "-;;", 1, {{}, {}}},
        // Wrong kind: nothing added.
        {VECTOR_TYPE_LINE, "*" + abs12 + ";", 0, {}},
        {VECTOR_TYPE_AREA, "-" + abs12 + ";", 0, {}},
        {VECTOR_TYPE_NONE, "." + abs12 + ";", 0, {}},
        // A bad group keeps the parts added before it.
        {VECTOR_TYPE_LINE, "-" + abs12 + ";" + "=BAAA", 0, {{{1, 2}}}},
        {VECTOR_TYPE_LINE, "-" + abs12 + ";" + Delta(1, 1).substr(0, 7), 0, {{{1, 2}}}},
        {VECTOR_TYPE_LINE, "-" + abs12 + ";" + "AAAA#AAA;", 0, {{{1, 2}}}},
        {VECTOR_TYPE_LINE, "-", -1, {}},
        {VECTOR_TYPE_LINE, "", -1, {}},
    };
    for (const Case& c : cases) {
        CComplexPt s;
        // The type must be set before the call, because the decoder checks the body's mark against
        // it and does not set it from the mark.
        s.m_type = (unsigned char)c.type;
        EXPECT_EQ(c.result, decode_geo_diff(c.body.c_str(), &s)) << c.body;
        EXPECT_EQ(c.parts, Parts(s)) << c.body;
    }
    EXPECT_EQ(-1, decode_geo_diff("-AAAAAAAA;", nullptr));
}

TEST(GeoDiff, GeometryTexts)
{
    const std::string lo = "." + Absolute(-500, -600) + ";";   // 15 characters
    const std::string hi = "." + Absolute(700, 800) + ";";
    // The delta leads from (-500, 800) to (700, -600), so the line joins two opposite corners of
    // the box given by lo and hi.
    const std::string body = "-" + Absolute(-500, 800) + Delta(1200, -1400) + ";";

    CComplexPt s;
    std::string full = lo + "|" + hi + "|" + body;
    // The parser takes a writable char pointer, so each text is handed over as a string of its own
    // and not as a literal.
    ASSERT_EQ(1, s.JsonToComplexPt(&full[0], VECTOR_TYPE_LINE));
    EXPECT_EQ(VECTOR_TYPE_LINE, s.GetType());
    tagMBR m = s.GetMBR();
    EXPECT_EQ(-500, m.xmin);
    EXPECT_EQ(-600, m.ymin);
    EXPECT_EQ(700, m.xmax);
    EXPECT_EQ(800, m.ymax);
    EXPECT_EQ((std::vector<std::vector<_VPoint>>{{{-500, 800}, {700, -600}}}), Parts(s));

    // Corners are taken in the order read, not reordered.
    std::string swapped = hi + "|" + lo + "|" + body;
    ASSERT_EQ(1, s.JsonToComplexPt(&swapped[0], VECTOR_TYPE_LINE));
    EXPECT_EQ(700, s.GetMBR().xmin);
    EXPECT_EQ(-600, s.GetMBR().ymax);

    // The cases around the corners differ by single characters: one corner may lack its ";", but
    // not both, and a corner cut to 13 characters fails even beside a complete one.
    struct Case {
        std::string text;
        EVECTORTYPE type;
        int result;
        int parts;
    } cases[] = {
        {"." + Absolute(1, 2) + ";", VECTOR_TYPE_POINT, 1, 1},
        {"." + Absolute(1, 2), VECTOR_TYPE_POINT, 1, 1},                 // 14: the part end is not read
        {"." + Absolute(1, 2).substr(0, 12), VECTOR_TYPE_POINT, 0, 0},   // too short
        {"." + Absolute(1, 2) + ";", VECTOR_TYPE_LINE, 0, 0},            // the point form is for points
        {lo.substr(0, 14) + "|" + hi + "|" + body, VECTOR_TYPE_LINE, 1, 1},
        {lo + "|" + hi.substr(0, 14) + "|" + body, VECTOR_TYPE_LINE, 1, 1},
        {lo.substr(0, 14) + "|" + hi.substr(0, 14) + "|" + body, VECTOR_TYPE_LINE, 0, 0},
        {lo + "|" + hi.substr(0, 13) + "|" + body, VECTOR_TYPE_LINE, 0, 0},  // a corner must hold 13 after its first
        {lo + "|" + hi, VECTOR_TYPE_LINE, 0, 0},                              // two fields
        {lo + "|" + hi + "|" + body + "|", VECTOR_TYPE_LINE, 0, 0},           // four fields
        {lo + "|" + hi + "|" + body, VECTOR_TYPE_AREA, 0, 0},                 // kind mismatch
        {lo + "|" + hi + "|-", VECTOR_TYPE_LINE, -1, 0},
    };
    for (Case& c : cases) {
        // The object starts with one point of its own. A count of 0 after a failure therefore
        // shows that the old content was cleared, and a count of 1 after success that the new part
        // did not join it.
        CComplexPt t(_VPoint{42, 42});
        EXPECT_EQ(c.result, t.JsonToComplexPt(&c.text[0], c.type)) << c.text;
        EXPECT_EQ(c.parts, t.GetPartSize()) << c.text;
        EXPECT_EQ(c.type, t.GetType()) << c.text;  // set before any failure
    }

    CComplexPt kept(_VPoint{42, 42});
    EXPECT_EQ(0, kept.JsonToComplexPt(nullptr, VECTOR_TYPE_POINT));
    EXPECT_EQ(1, kept.GetPartSize());  // a null text changes nothing
    EXPECT_EQ(VECTOR_TYPE_POINT, kept.GetType());
}

TEST(GeoDiff, RandomPolylinesRoundTrip)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::vector<_VPoint>> parts(1 + rng() % 4);
        std::string body = "*";
        int32_t x = 0, y = 0;
        // A delta needs a point to start from, so the first point of a body must be absolute. The
        // flag is not reset between parts, because the current point carries over a part end.
        bool haveCurrent = false;
        for (auto& part : parts) {
            int n = (int)(rng() % 30);
            for (int k = 0; k < n; ++k) {
                if (!haveCurrent || rng() % 10 == 0) {
                    x = (int32_t)rng();
                    y = (int32_t)rng();
                    body += Absolute(x, y);
                    haveCurrent = true;
                } else {
                    // The range is -8388607 to 8388607, the magnitudes DeltaCode can write. Adding
                    // to a random 32-bit coordinate can overflow, so the expected value is
                    // computed with the wrapping add.
                    int32_t dx = (int32_t)(rng() % 16777215u) - 8388607;
                    int32_t dy = (int32_t)(rng() % 16777215u) - 8388607;
                    body += Delta(dx, dy);
                    x = VWrapAdd(x, dx);
                    y = VWrapAdd(y, dy);
                }
                part.push_back(_VPoint{x, y});
            }
            // Written even when the part got no points, which puts empty parts into the round trip
            // too.
            body += ";";
        }
        CComplexPt s;
        s.m_type = VECTOR_TYPE_AREA;
        ASSERT_EQ(1, decode_geo_diff(body.c_str(), &s));
        ASSERT_EQ(parts, Parts(s)) << round;
    }
}

TEST(GeoDiff, HostileTextsFailCleanly)
{
    // Random texts over the format's own characters, and every cut of a valid full text: the
    // reader stays inside the text and only ever answers with its result codes.
    const std::string valid = "." + Absolute(1, 2) + ";|." + Absolute(9, 9) + ";|-" + Absolute(1, 2) +
                              Delta(3, -4) + ";" + Delta(-1, 1) + ";";
    std::vector<std::string> texts;
    for (size_t cut = 0; cut <= valid.size(); ++cut)
        texts.push_back(valid.substr(0, cut));
    std::mt19937 rng(3);
    const char alphabet[] = "AB/+9gz=;|.-* \x80";
    for (int i = 0; i < 3000; ++i) {
        std::string t;
        int n = (int)(rng() % 60);
        // The modulus leaves out the array's terminating NUL, which would otherwise cut the text
        // short.
        for (int k = 0; k < n; ++k)
            t += alphabet[rng() % (sizeof alphabet - 1)];
        texts.push_back(t);
    }
    for (std::string& t : texts) {
        for (EVECTORTYPE type : {VECTOR_TYPE_POINT, VECTOR_TYPE_LINE, VECTOR_TYPE_AREA}) {
            std::vector<char> heap(t.begin(), t.end());  // exactly sized, so ASan sees any overrun
            heap.push_back('\0');
            CComplexPt s;
            int r = s.JsonToComplexPt(heap.data(), type);
            EXPECT_TRUE(r == -1 || r == 0 || r == 1) << t;
            EXPECT_EQ(type, s.GetType());
            _VPoint p{0, 0};
            _decode_6byte_(heap.data(), p);
            _decode_4byte_(heap.data(), p);
            std::vector<char> out(3 * (t.size() / 4) + 2);
            // The capacity is the same as in Decode above, worked out from the full text length;
            // decoding may stop earlier and then fills less.
            EXPECT_LE(decode(out.data(), heap.data()), (int)out.size());
        }
    }
    std::string full = valid;
    CComplexPt s;
    EXPECT_EQ(1, s.JsonToComplexPt(&full[0], VECTOR_TYPE_LINE));
    // From (1, 2) the delta (3, -4) gives (4, -2); the second part goes on from there with (-1, 1)
    // to (3, -1).
    EXPECT_EQ((std::vector<std::vector<_VPoint>>{{{1, 2}, {4, -2}}, {{3, -1}}}), Parts(s));
}
