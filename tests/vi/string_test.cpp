// CVString and the 16-bit text helpers: the edge cases of each operation, GBK in and out, and
// Format against the C library's snprintf.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CVString.h"
#include "CodePageEnv.h"
#include "Utf16Text.h"

namespace {

// Runs CVString and the 16-bit helpers on small inputs and compares the results with literal
// texts, lengths, positions and null pointers; the last test compares Format with snprintf on
// random formats. W passes a char16_t literal as the unsigned short text that the calls take, and
// Text reads a string back for comparison. Each test gets its own CodePageEnv, and the assertion
// in SetUp keeps the body from running when the code page is not loaded. Many tests are tables of
// rows, where the streamed value tells which row failed.
class StringTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(env.Loaded()); }
    CodePageEnv env;
};

}  // namespace

TEST_F(StringTest, ConstructionAndTheLengthLimit)
{
    // The zero at index 65534 makes a text of 65534 units, the longest that is kept. Moving the
    // zero to the last element makes it 65535, and the constructor then keeps nothing at all
    // instead of a cut text.
    std::vector<unsigned short> big(65536, 'x');
    big[65534] = 0;
    CVString kept(big.data());
    EXPECT_EQ(kept.GetLength(), 65534);
    big[65534] = 'x';
    big[65535] = 0;
    CVString dropped(big.data());
    EXPECT_TRUE(dropped.IsEmpty());
    EXPECT_EQ((const unsigned short*)dropped, nullptr);

    // Null and empty texts, wide or narrow, leave the string without a buffer, so the conversion
    // to a pointer yields null.
    EXPECT_EQ((const unsigned short*)CVString((const unsigned short*)nullptr), nullptr);
    EXPECT_EQ((const unsigned short*)CVString(W(u"")), nullptr);
    EXPECT_EQ((const unsigned short*)CVString((const char*)nullptr), nullptr);
    EXPECT_EQ((const unsigned short*)CVString(""), nullptr);

    // The literal is split because a hex escape takes every hex digit that follows, so "ab" would
    // become part of \xA9.
    EXPECT_EQ(Text(CVString("\xB1\xB1\xBE\xA9" "ab")), u"北京ab");
    // A GBK text that converts to nothing keeps a buffer of length 0, which still counts as empty.
    CVString nothing("\xFF");
    EXPECT_NE((const unsigned short*)nothing, nullptr);
    EXPECT_TRUE(nothing.IsEmpty());
    CVString copy(nothing);
    EXPECT_NE((const unsigned short*)copy, nullptr) << "a copy keeps the stored length, even 0";
}

TEST_F(StringTest, CopiesAreDeep)
{
    CVString a(W(u"abc"));
    CVString b(a);
    // Writing through b must not show in a, which proves that the two do not share a buffer.
    b.SetAt(0, 'X');
    EXPECT_EQ(Text(a), u"abc");
    EXPECT_NE((const unsigned short*)a, (const unsigned short*)b);
    CVString c;
    c = a;
    // Self-assignment must not release the buffer before its text has been copied.
    c = c;
    EXPECT_EQ(Text(c), u"abc");
    // GetBuffer(1) points at the second unit of c's own buffer, so the source has to be read
    // before that buffer is freed or overwritten.
    c = c.GetBuffer(1);  // assigning a text from the string's own buffer
    EXPECT_EQ(Text(c), u"bc");
    c = CVString();
    EXPECT_EQ((const unsigned short*)c, nullptr);
    c = "\xD6\xD0";
    EXPECT_EQ(Text(c), u"中");
    // Here the source is the string that grows, so its old text must still be readable while the
    // result is built.
    a += a;
    EXPECT_EQ(Text(a), u"abcabc");
    EXPECT_EQ(Text(W(u"x") + CVString(W(u"y")) + "z" + W(u"w")), u"xyzw");
    EXPECT_EQ(Text("\xD6\xD0" + CVString(W(u"1"))), u"中1");
    CVString e;
    // Appending a null or empty text creates no buffer; the first real text does.
    e += (const char*)nullptr;
    e += W(u"");
    EXPECT_EQ((const unsigned short*)e, nullptr);
    e += "q";
    EXPECT_EQ(Text(e), u"q");
}

TEST_F(StringTest, Access)
{
    CVString s(W(u"abc"));
    CVString none;
    // Reads outside 0 to length - 1 give 0, also on a string that has no buffer.
    EXPECT_EQ(s.GetAt(-1), 0);
    EXPECT_EQ(s.GetAt(3), 0);
    EXPECT_EQ(s.GetAt(2), 'c');
    EXPECT_EQ(none.GetAt(0), 0);
    EXPECT_EQ(none[0], 0);
    // Writes outside the text are ignored. Index 3 is the terminator of "abc", and overwriting it
    // would leave the text without an end.
    s.SetAt(3, 'z');
    s.SetAt(-1, 'z');
    // Only the low 16 bits are stored, so 0x12345 becomes 0x2345.
    s.SetAt(1, 0x12345);
    EXPECT_EQ(Text(s), u"a\x2345" u"c");
    EXPECT_EQ(s.GetBuffer(2)[0], 'c');
    EXPECT_EQ(none.GetLength(), 0);

    // Growing from 3 to 5 units sets the length to 5 at once. The first added unit and the
    // terminator at index 5 are checked to be zero, so the length here counts units past the first
    // zero.
    unsigned short* p = s.GetBufferSetLength(5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(p[5], 0);
    p = s.GetBufferSetLength(1);
    EXPECT_EQ(Text(s), u"a");
    s.GetBufferSetLength(0);
    EXPECT_TRUE(s.IsEmpty());
}

TEST_F(StringTest, FindAndCompare)
{
    CVString ab(W(u"ab"));
    CVString none;
    // A negative start counts as 0. A start equal to the length finds nothing, even for the empty
    // text, which is otherwise found right at the start position: in "ab" it is at 1 for start 1,
    // but gives -1 for start 2.
    struct {
        const char16_t* sub;
        int start;
        int found;
    } finds[] = {{u"", 0, 0}, {u"", 2, -1}, {u"", 1, 1}, {u"b", -5, 1}, {u"ab", 0, 0}, {u"b", 2, -1},
                 {u"b", 3, -1}, {u"abc", 0, -1}};
    for (auto& f : finds)
        EXPECT_EQ(ab.Find(W(f.sub), f.start), f.found) << f.start;
    EXPECT_EQ(ab.Find((const unsigned short*)nullptr, 0), -1);
    // A string without text does not contain even the empty text.
    EXPECT_EQ(none.Find(W(u"")), -1);
    EXPECT_EQ(ab.Find('b', -5), 1);
    EXPECT_EQ(ab.Find('b', 2), -1);
    EXPECT_EQ(ab.Find(0x10062), 1) << "low 16 bits";
    // The narrow empty text gives -1, while the wide one in the table above is found at 0.
    EXPECT_EQ(ab.Find(""), -1);
    EXPECT_EQ(CVString("x\xB1\xB1").Find("\xB1\xB1"), 1);
    EXPECT_EQ(CVString(W(u"abcab")).ReverseFind('a'), 3);
    EXPECT_EQ(none.ReverseFind('a'), -1);
    EXPECT_EQ(CVString(W(u"abc")).FindOneOf(W(u"xc")), 2);
    EXPECT_EQ(CVString(W(u"abc")).FindOneOf(W(u"")), -1);

    // Compare gives exactly -1, 0 or 1. An empty text against a non-empty one gives 1 in either
    // order. Without case, a letter facing a non-letter keeps its own value: 'A' (65) is below '_'
    // (95) and 'a' (97) is above it, so folding every letter to one case first would break one of
    // these rows.
    struct {
        const char16_t* s;
        const char16_t* arg;
        int compare;
        int noCase;  // sign
    } cmps[] = {
        {u"", u"", 0, 0},       {u"a", u"", 1, 1},       {u"", u"a", 1, 1},      {u"ABC", u"abc", -1, 0},
        {u"A", u"_", -1, -1},   {u"a", u"_", 1, 1},      {u"ab", u"abc", -1, -1}, {u"\xFFFF", u"a", 1, 1},
        {u"b", u"A", 1, 1},     {u"北京", u"北", 1, 1},
    };
    for (auto& c : cmps) {
        CVString s(W(c.s));
        EXPECT_EQ(s.Compare(W(c.arg)), c.compare) << (int)c.s[0];
        int nc = s.CompareNoCase(W(c.arg));
        // Reduces the result to -1, 0 or 1, since just the sign of CompareNoCase is checked here.
        EXPECT_EQ((nc > 0) - (nc < 0), c.noCase) << (int)c.s[0];
    }
    EXPECT_EQ(none.Compare((const unsigned short*)nullptr), 0);
    EXPECT_EQ(ab.Compare((const unsigned short*)nullptr), 1);
    EXPECT_EQ(ab.Compare("ab"), 0);
    EXPECT_EQ(CVString("\xB1\xB1").Compare("\xB1\xB1"), 0);
    EXPECT_EQ(ab.CompareNoCase("AB"), 0);
}

TEST_F(StringTest, Substrings)
{
    CVString s(W(u"abcd"));
    // A negative first becomes 0 without shortening the count, so (-2, 2) gives "ab" and not the
    // empty text. A count past the end is cut, and a negative count gives nothing.
    struct {
        int first, count;
        const char16_t* mid;
    } mids[] = {{2, 10, u"cd"}, {4, 1, u""}, {0, 0, u""}, {1, -1, u""}, {-2, 2, u"ab"}, {1, 2, u"bc"}};
    for (auto& m : mids)
        EXPECT_EQ(Text(s.Mid(m.first, m.count)), m.mid) << m.first << "," << m.count;
    EXPECT_EQ(Text(s.Mid(1)), u"bcd");
    EXPECT_EQ(Text(s.Mid(4)), u"");
    EXPECT_EQ(Text(s.Left(2)), u"ab");
    EXPECT_EQ(Text(s.Left(9)), u"abcd");
    EXPECT_EQ(Text(s.Right(10)), u"abcd");
    EXPECT_EQ(Text(s.Right(1)), u"d");
    EXPECT_TRUE(s.Right(-1).IsEmpty());
    EXPECT_TRUE(CVString().Mid(0, 3).IsEmpty());
}

TEST_F(StringTest, Editing)
{
    // The result is the length after the deletion, not the number of units removed. A negative
    // index becomes 0 with the full count: -3 with 2 removes "ab" and returns 4. An index at the
    // end or a count of 0 changes nothing.
    struct {
        const char16_t* s;
        int index, count;
        const char16_t* after;
        int result;
    } deletes[] = {{u"abcdef", -3, 2, u"cdef", 4}, {u"abcdef", 4, 10, u"abcd", 4}, {u"abcdef", 0, 6, u"", 0},
                   {u"abcdef", 6, 1, u"abcdef", 6}, {u"abcdef", 1, 0, u"abcdef", 6}, {u"", 0, 1, u"", 0}};
    for (auto& d : deletes) {
        CVString s(W(d.s));
        EXPECT_EQ(s.Delete(d.index, d.count), d.result) << d.index;
        EXPECT_EQ(Text(s), d.after) << d.index;
    }
    // Deleting the whole text also gives up the buffer, so the pointer is null again.
    CVString gone(W(u"abc"));
    gone.Delete(0, 3);
    EXPECT_EQ((const unsigned short*)gone, nullptr);

    // The scan goes left to right without overlaps: "aaa" has one "aa", which leaves "ba".
    // Inserted text is not searched again, otherwise replacing "ab" by "abab" would never end.
    struct {
        const char16_t *s, *from, *to, *after;
        int count;
    } replaces[] = {{u"aaa", u"aa", u"b", u"ba", 1},       {u"aXa", u"a", u"", u"X", 2},
                    {u"abab", u"ab", u"abab", u"abababab", 2}, {u"abc", u"x", u"y", u"abc", 0},
                    {u"aa", u"a", u"", u"", 2},             {u"北京北", u"北", u"南", u"南京南", 2}};
    for (auto& r : replaces) {
        CVString s(W(r.s));
        EXPECT_EQ(s.Replace(W(r.from), W(r.to)), r.count) << (int)r.s[0];
        EXPECT_EQ(Text(s), r.after);
    }
    CVString s(W(u"abc"));
    EXPECT_EQ(s.Replace(W(u""), W(u"x")), 0);
    EXPECT_EQ(s.Replace((const unsigned short*)nullptr, W(u"x")), 0);
    // Replacing a unit by itself reports 0 although 'b' occurs in the text.
    EXPECT_EQ(s.Replace((unsigned short)'b', (unsigned short)'b'), 0);
    CVString path(W(u"a\\b\\c"));
    EXPECT_EQ(path.Replace((unsigned short)'\\', (unsigned short)'/'), 2);
    EXPECT_EQ(Text(path), u"a/b/c");

    CVString ins(W(u"ab"));
    // An index past the end appends, and a negative one inserts at the front.
    ins.Insert(99, (unsigned short)'x');
    EXPECT_EQ(Text(ins), u"abx");
    ins.Insert(-4, W(u"12"));
    EXPECT_EQ(Text(ins), u"12abx");
    EXPECT_EQ(ins.Insert(1, W(u"")), -1);
    EXPECT_EQ(ins.Insert(1, (const unsigned short*)nullptr), -1);
    CVString empty;
    empty.Insert(0, (unsigned short)'x');
    EXPECT_EQ(Text(empty), u"x");

    // The case changes touch the ASCII letters and leave the Chinese character, the underscore and
    // the digit as they are.
    CVString mixed(W(u"aZ北_9"));
    mixed.MakeUpper();
    EXPECT_EQ(Text(mixed), u"AZ北_9");
    mixed.MakeLower();
    EXPECT_EQ(Text(mixed), u"az北_9");
    mixed.MakeReverse();
    EXPECT_EQ(Text(mixed), u"9_北za");
}

TEST_F(StringTest, Trims)
{
    // Kind 0 removes spaces but stops at a tab. In kind 2 the text is a set, so its units may come
    // in any order: "yx" is trimmed to nothing by "xy".
    struct {
        const char16_t* s;
        int kind;  // 0 spaces, 1 the unit '*', 2 the set "xy"
        const char16_t *left, *right;
    } trims[] = {
        {u"  ab  ", 0, u"ab  ", u"  ab"}, {u"ab \t", 0, u"ab \t", u"ab \t"}, {u"   ", 0, u"", u""},
        {u"\tab", 0, u"\tab", u"\tab"},   {u"**a*", 1, u"a*", u"**a"},       {u"xyaxy", 2, u"axy", u"xya"},
        {u"yx", 2, u"", u""},
    };
    for (auto& t : trims) {
        // Two copies, so that the left and the right trim are each checked on the untouched text.
        CVString l(W(t.s)), r(W(t.s));
        switch (t.kind) {
        case 0: l.TrimLeft(); r.TrimRight(); break;
        case 1: l.TrimLeft((unsigned char)'*'); r.TrimRight((unsigned char)'*'); break;
        default: l.TrimLeft(W(u"xy")); r.TrimRight(W(u"xy")); break;
        }
        EXPECT_EQ(Text(l), t.left) << (int)t.s[0];
        EXPECT_EQ(Text(r), t.right) << (int)t.s[0];
        if (Text(l).empty()) {
            EXPECT_EQ((const unsigned short*)l, nullptr) << "trimmed to nothing frees the buffer";
        }
    }
    CVString s(W(u"xab"));
    // An empty or null set matches no unit, so nothing is trimmed.
    s.TrimLeft(W(u""));
    s.TrimRight((const unsigned short*)nullptr);
    EXPECT_EQ(Text(s), u"xab");
}

TEST_F(StringTest, TextHelpers)
{
    // used receives the number of units read, including a minus sign. It starts at -1, which no
    // call reports, so a missing write would show.
    int used = -1;
    EXPECT_EQ(_wtoi(W(u"-12x")), -12);
    // Unlike the C library's version, a leading space or plus sign is not skipped but ends the
    // number at once.
    EXPECT_EQ(_wtoi(W(u" 5")), 0);
    EXPECT_EQ(_wtoi(W(u"+5")), 0);
    EXPECT_EQ(_wtol(W(u"-"), &used), 0);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(_wtol(W(u"-307;"), &used), -307);
    EXPECT_EQ(used, 4);
    // Reading stops at 'G', after two digits: 1 * 16 + 10 = 26.
    EXPECT_EQ(V_wtol16(W(u"1aG"), &used), 26);
    EXPECT_EQ(used, 2);
    EXPECT_EQ(V_wtol16(W(u"FFfe"), &used), 0xFFFE);
    unsigned short* end = nullptr;
    const unsigned short* num = W(u"7f,");
    EXPECT_EQ(_vcstol(num, &end, 16), 0x7F);
    EXPECT_EQ(end, num + 2);
    end = nullptr;
    // Base 8 is not read at all: '7' is a valid octal digit, yet the result is 0 and end stays
    // null.
    EXPECT_EQ(_vcstol(num, &end, 8), 0);
    EXPECT_EQ(end, nullptr);
    // 99999999999 - 23 * 4294967296 = 1215752191, the value left in the low 32 bits.
    EXPECT_EQ(_wtoi(W(u"99999999999")), (int)(99999999999LL & 0xFFFFFFFF)) << "wraps instead of overflowing";

    // The filler 0x7777 shows which units a call has written.
    unsigned short d[6];
    for (auto& u : d)
        u = 0x7777;
    wcsncpy(d, W(u"abc"), 5);
    // One zero follows the text and the fifth unit keeps its filler, whereas the C library would
    // pad with zeros up to n. The explicit length 5 is needed because the expected text contains a
    // zero.
    EXPECT_EQ(std::u16string((char16_t*)d, 5), std::u16string(u"abc\0\x7777", 5));
    for (auto& u : d)
        u = 0x7777;
    wcsncpy(d, W(u"abc"), 2);
    EXPECT_EQ(d[1], 'b');
    EXPECT_EQ(d[2], 0x7777) << "no zero unit when s is as long as n";

    const unsigned short* s = W(u"abca");
    EXPECT_EQ(wcslen(s), 4);
    EXPECT_EQ(wcschr(s, 'c'), s + 2);
    // Searching for 0 finds the terminator, so the result is the end of the text and not null.
    EXPECT_EQ(wcschr(s, 0), s + 4);
    EXPECT_EQ(wcsrchr(s, 'a'), s + 3);
    EXPECT_EQ(wcsrchr(s, 0), s + 4);
    EXPECT_EQ(wcschr(s, 'z'), nullptr);
    EXPECT_EQ(wcsstr(s, W(u"ca")), s + 2);
    EXPECT_EQ(wcsstr(s, W(u"")), s);
    // The empty sub is found at the start of a text, but not when the text is empty too.
    EXPECT_EQ(wcsstr(W(u""), W(u"")), nullptr);
    EXPECT_EQ(wcsstr(s, W(u"cab")), nullptr);
    EXPECT_EQ(wcspbrk(s, W(u"xc")), s + 2);
    EXPECT_EQ(wcspbrk(s, W(u"")), nullptr);
    EXPECT_EQ(wcscmp(W(u"a"), W(u"\xFFFF")), -1);
    EXPECT_EQ(wcscmp(W(u"ab"), W(u"ab")), 0);
    EXPECT_EQ(wcscmp(W(u"ab"), W(u"a")), 1);
    EXPECT_EQ(V_wcsncmp(W(u"abc"), W(u"abd"), 2), 0);
    // V_wcsncmp returns the difference of the first unequal units, while wcscmp above gives just
    // -1, 0 or 1.
    EXPECT_EQ(V_wcsncmp(W(u"abc"), W(u"abd"), 3), 'c' - 'd');
    EXPECT_EQ(V_wcsncmp(W(u"x"), W(u"y"), 0), 0);

    // The exact difference is checked. When both units are letters, the first takes the case of
    // the second: 'a' against 'B' is 65 - 66 = -1, and 'C' against 'b' is 99 - 98 = 1. Next to a
    // non-letter nothing is folded, so 'A' against '_' is 65 - 95 = -30.
    struct {
        const char16_t *a, *b;
        int result;
    } icmp[] = {{u"ABC", u"abc", 0}, {u"A", u"_", 'A' - '_'}, {u"a", u"_", 'a' - '_'}, {u"a", u"B", ('a' - 32) - 'B'},
                {u"C", u"b", ('C' + 32) - 'b'}, {u"a", u"", 'a'}, {u"", u"b", -'b'}, {u"Ab", u"aB", 0},
                {u"北", u"京", 0x5317 - 0x4EAC}};
    for (auto& c : icmp)
        EXPECT_EQ(_wcsicmp(W(c.a), W(c.b)), c.result) << (int)c.a[0];

    // These helpers edit in place, so they need a writable array, and each line works on the
    // result of the one before.
    unsigned short t[] = {'a', 'B', 0x5317, 'c', 0};
    EXPECT_EQ(std::u16string((char16_t*)_wcsupr(t)), u"AB北C");
    EXPECT_EQ(std::u16string((char16_t*)_wcslwr(t)), u"ab北c");
    EXPECT_EQ(std::u16string((char16_t*)_wcsrev(t)), u"c北ba");
    EXPECT_EQ(iswspace(' '), 1);
    EXPECT_EQ(iswspace('\t'), 0);
    EXPECT_EQ(VIsSpace(0x3000), 0);

    char n8[] = "aB_z";
    EXPECT_STREQ(V_strupr(n8), "AB_Z");
    EXPECT_STREQ(V_strlwr(n8), "ab_z");
    EXPECT_STREQ(V_strrev(n8), "z_ba");
    EXPECT_EQ(V_stricmp("Hello", "hELLO"), 0);
    // Holds only with case folded, since the raw 'a' (97) is greater than 'B' (66).
    EXPECT_LT(V_stricmp("a", "B"), 0);
    EXPECT_EQ(_strnicmp("abcX", "ABCy", 3), 0);
    EXPECT_NE(_strnicmp("abcX", "ABCy", 4), 0);
}

// An empty string hands out a null text; every helper reads it as the empty text, so a caller
// that forgets the test (a version part "3." cut to nothing) gets 0 or "no match", not a crash.
TEST_F(StringTest, TextHelpersReadAnEmptyStringsNullTextAsEmpty)
{
    CVString empty;
    const unsigned short* none = empty;
    ASSERT_EQ(none, nullptr) << "an empty string keeps no buffer";
    unsigned short* noneMutable = empty;
    int used = -1;
    EXPECT_EQ(_wtoi(empty), 0);
    EXPECT_EQ(_wtol(none, &used), 0);
    EXPECT_EQ(used, 0);
    used = -1;
    EXPECT_EQ(V_wtol16(none, &used), 0);
    EXPECT_EQ(used, 0);
    // end starts at a real address, so finding null afterwards proves that the call wrote it.
    unsigned short mark[1] = {0};
    unsigned short* end = mark;
    EXPECT_EQ(_vcstol(none, &end, 10), 0);
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(wcslen(none), 0);
    EXPECT_EQ(wcscmp(none, none), 0);
    EXPECT_EQ(wcscmp(none, W(u"a")), -1);
    EXPECT_EQ(wcscmp(W(u"a"), none), 1);
    // The missing text counts as a zero unit, so the difference is 0 - 'a'.
    EXPECT_EQ(V_wcsncmp(none, W(u"a"), 1), -'a');
    EXPECT_EQ(_wcsicmp(W(u"b"), none), 'b');
    EXPECT_EQ(wcschr(none, 'a'), nullptr);
    EXPECT_EQ(wcsrchr(none, 'a'), nullptr);
    EXPECT_EQ(wcsstr(none, W(u"a")), nullptr);
    const unsigned short* a = W(u"a");
    EXPECT_EQ(wcsstr(a, none), a) << "the empty sub is found at the start";
    EXPECT_EQ(wcspbrk(none, W(u"a")), nullptr);
    // With no buffer to edit, the in-place helpers return the null pointer they were given.
    EXPECT_EQ(_wcsupr(noneMutable), nullptr);
    EXPECT_EQ(_wcslwr(noneMutable), nullptr);
    EXPECT_EQ(_wcsrev(noneMutable), nullptr);

    // Filled with 'q' so that the terminator written for an empty source can be seen.
    unsigned short d[4] = {'q', 'q', 'q', 0};
    EXPECT_EQ(wcscpy(d, none), d);
    EXPECT_EQ(d[0], 0) << "copying the empty text leaves an empty text";
    d[0] = 'q';
    EXPECT_EQ(wcsncpy(d, none, 3), d);
    EXPECT_EQ(d[0], 0);
    d[0] = 'p';
    d[1] = 0;
    EXPECT_EQ(wcscat(d, none), d);
    EXPECT_EQ(std::u16string((char16_t*)d), u"p");
    EXPECT_EQ(wcscpy(nullptr, W(u"a")), nullptr) << "no destination: nothing written";
    EXPECT_EQ(wcscat(nullptr, W(u"a")), nullptr);
    EXPECT_EQ(wcsncpy(nullptr, W(u"a"), 2), nullptr);
}

TEST_F(StringTest, FormatTakesIntsDoublesAndGbkTexts)
{
    CVString s;
    // The format is 16-bit text, but %s takes a narrow GBK text. The precision cuts 3.14159 to
    // "3.14" and the width 5 adds one space in front.
    s.Format(W(u"%d-%s|%5.2f"), -7, "\xB1\xB1\xBE\xA9", 3.14159);
    EXPECT_EQ(Text(s), u"-7-北京| 3.14");
    s.Format(W(u"北%s"), "x");
    EXPECT_EQ(Text(s), u"北x") << "the format itself is converted to GBK";
    s.Format(W(u""));
    EXPECT_TRUE(s.IsEmpty());

    // 511 GBK bytes fit; longer results are cut, at a whole character.
    std::string ascii(511, 'a');
    s.Format(W(u"%s"), ascii.c_str());
    EXPECT_EQ(s.GetLength(), 511);
    s.Format(W(u"%s%s"), ascii.c_str(), "tail");
    EXPECT_EQ(s.GetLength(), 511);
    std::string chinese;
    for (int i = 0; i < 300; ++i)
        chinese += "\xD6\xD0";
    s.Format(W(u"%s"), chinese.c_str());
    EXPECT_EQ(s.GetLength(), 255) << "510 bytes of whole characters; the lead byte at 511 is dropped";
    // The single-byte 'a' shifts the pairs: 1 + 255 * 2 = 511 bytes, so the last character now
    // fits whole and the result has 256 units.
    s.Format(W(u"a%s"), chinese.c_str());
    EXPECT_EQ(s.GetLength(), 256);
    EXPECT_EQ(s.GetAt(255), 0x4E2D);

    // A format whose GBK form is longer than the result buffer is still safe.
    std::u16string longFormat(2000, u'b');
    s.Format(W(longFormat.c_str()));
    EXPECT_EQ(s.GetLength(), 511);
}

TEST_F(StringTest, FormatEqualsSnprintfForAsciiFormats)
{
    // A fixed seed, so that a failing round comes back on the next run.
    std::mt19937 rng(20261221);
    const char* flags[] = {"", "-", "0", "+", " ", "#"};
    const char* texts[] = {"", "x", "hello world", "a much longer argument text to pad things out"};
    auto pick = [&rng](int n) { return (int)(rng() % (unsigned)n); };
    for (int round = 0; round < 3000; ++round) {
        std::string format;
        // Adds up to 5 printable characters, or about once in 40 calls 300 of them, which helps
        // push some results past the limit. A '%' becomes 'q', since it would start a conversion
        // that has no argument.
        auto literal = [&]() {
            int n = pick(40) == 0 ? 300 : pick(6);
            for (int i = 0; i < n; ++i) {
                char c = (char)(' ' + pick(95));
                format += c == '%' ? 'q' : c;
            }
        };
        // Builds flag, width, precision and type in the order printf expects. Width and precision
        // are each added in about a third of the calls, and a quarter of the widths lie between
        // 200 and 399 to reach the length limit.
        auto conversion = [&](const char* conv) {
            format += '%';
            format += flags[pick(6)];
            if (pick(3) == 0)
                format += std::to_string(pick(4) == 0 ? 200 + pick(200) : pick(12));
            if (pick(3) == 0)
                format += "." + std::to_string(pick(8));
            format += conv;
        };
        // The conversions must come as integer, floating point, text, because both calls below
        // pass i, d and t in that order.
        literal();
        conversion(pick(2) ? "d" : "x");
        literal();
        conversion(pick(2) ? "f" : "e");
        literal();
        format += pick(2) ? "%s" : "%.3s";
        literal();
        if (pick(4) == 0)
            format += "%%";

        int i = (int)(rng() - rng() / 2);
        // The cast to int lets negative values in, and the division gives them a fraction to
        // round.
        double d = (double)(int)rng() / 977.0;
        const char* t = texts[pick(4)];
        // 512 bytes make snprintf cut at 511 characters plus the zero, the same limit as Format,
        // so cut results can be compared as well.
        char expected[512];
        snprintf(expected, sizeof expected, format.c_str(), i, d, t);

        // Every character is ASCII, so copying unit by unit is a correct conversion here, and also
        // on the way back below.
        std::u16string wformat(format.begin(), format.end());
        CVString s;
        s.Format(W(wformat.c_str()), i, d, t);
        std::u16string got = Text(s);
        ASSERT_EQ(std::string(got.begin(), got.end()), std::string(expected)) << format;
        ASSERT_LE(s.GetLength(), 511);
    }
}
