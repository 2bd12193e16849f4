// The item readers of the answer parser and its text helpers (phone cut, repeated address segments,
// markup removal, time and distance texts).
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "CJsonObjParser.h"
#include "PlaceTestUtil.h"

PLACETEST_CODE_PAGES();

using placetest::FromGbk;
using placetest::Utf8;
using placetest::Wide;

namespace {

// Owns the parsed tree for the length of a test. A failed parse leaves root null, which
// cJSON_Delete accepts, so the tests assert root before they read from it. It must not be copied,
// since both copies would free the same tree.
struct Tree {
    explicit Tree(const char* utf8) : root(CJsonObjParser::ParseAnswerText(utf8, (int)strlen(utf8))) {}
    ~Tree() { cJSON_Delete(root); }
    cJSON* root;
};

// One answer shared by the reader tests. Beside each well-formed item stand near misses: a number
// sent as a string, a geometry text one character shorter than the valid one, and class entries
// with one or three elements.
const char kItems[] = R"({
  "n": 3.9, "neg": -2.5, "big": 1e12, "text": "5", "zero": 0,
  "name": "中关村", "long": "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890",
  "addr": "海淀区;海淀区;中关村;海淀区",
  "p14": ".=AbFPNBg2lwc;", "p15": ".=AbFPNBg2lwcA;", "p16": ".=AbFPNBg2lwcA;x", "odd": "xxxxxxxxxxxxxxxxxxxx",
  "line": ".=AbFPNB80lwcA;|.=kcFPNBS3lwcA;|-=AbFPNBg2lwcAkBAAyAAAkBAgWCAg;",
  "area": ".=kBAAAAIDAAAA;|.=sEAAAAQGAAAA;|*=kBAAAAIDAAAAIDAAAAAAAAAAIDAAIDAgIDAg;",
  "cla": [[5, "餐饮"], [1], ["a", "b"], [2, "x", 3], [7, "很长的分类名字超过十九个字节"]],
  "nums": [4, "x", 6.7],
  "result": {"type": 510, "error": 7}
})";

}  // namespace

TEST(AnswerItems, NumberReaders)
{
    Tree t(kItems);
    ASSERT_NE(t.root, nullptr);
    CJsonObjParser p;
    struct {
        const char* name;
        int ok;
        int asInt;
        long asLong;
        unsigned long asUnsigned;
        // Fractions are cut toward zero, so -2.5 reads as -2, and values out of range stop at the
        // limit: -2.5 as unsigned is 0, and 1e12 as long is INT32_MAX even where long has 64 bits.
        double asDouble;
    } table[] = {
        {"n", 1, 3, 3, 3, 3.9},
        {"neg", 1, -2, -2, 0, -2.5},
        {"big", 1, INT32_MAX, INT32_MAX, UINT32_MAX, 1e12},
        {"zero", 1, 0, 0, 0, 0.0},
        {"text", 0, 0, 0, 0, 0.0},     // a string is not a number
        {"missing", 0, 0, 0, 0, 0.0},
        {"N", 1, 3, 3, 3, 3.9},        // names ignore case
    };
    for (const auto& r : table) {
        // Starting from 99 shows that a failed read also writes: the "text" and "missing" rows
        // expect 0 afterwards.
        int i = 99;
        long l = 99;
        unsigned long u = 99;
        double d = 99;
        EXPECT_EQ(p.GetJsonItem(t.root, r.name, i), r.ok) << r.name;
        EXPECT_EQ(p.GetJsonItem(t.root, r.name, l), r.ok) << r.name;
        EXPECT_EQ(p.GetJsonItem(t.root, r.name, u), r.ok) << r.name;
        EXPECT_EQ(p.GetJsonItem(t.root, r.name, d), r.ok) << r.name;
        EXPECT_EQ(i, r.asInt) << r.name;
        EXPECT_EQ(l, r.asLong) << r.name;
        EXPECT_EQ(u, r.asUnsigned) << r.name;
        EXPECT_EQ(d, r.asDouble) << r.name;
    }
    int i = 5;
    EXPECT_EQ(p.GetJsonItem(t.root, nullptr, i), 0);
    EXPECT_EQ(p.GetJsonItem(cJSON_GetObjectItem(t.root, "nums"), "n", i), 0);  // not an object
    EXPECT_EQ(p.GetJsonItem(nullptr, "n", i), 0);

    cJSON* nums = cJSON_GetObjectItem(t.root, "nums");
    int v = -1;
    // Index 1 holds a string and index 3 lies past the end, so both are refused; 6.7 is cut to 6.
    // The last call passes an object where an array is needed.
    EXPECT_EQ(p.GetJsonArrayItem(nums, 0, v), 1);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(p.GetJsonArrayItem(nums, 1, v), 0);
    EXPECT_EQ(p.GetJsonArrayItem(nums, 2, v), 1);
    EXPECT_EQ(v, 6);
    EXPECT_EQ(p.GetJsonArrayItem(nums, 3, v), 0);
    EXPECT_EQ(p.GetJsonArrayItem(t.root, 0, v), 0);

    EN_APP_RESULT_TYPE type = APP_RESULT_NONE;
    EXPECT_EQ(p.GetResultType(t.root, type), 1);
    EXPECT_EQ(type, APP_RESULT_POI_BKG);
    int err = -1;
    EXPECT_EQ(p.GetErrNo(t.root, err), 1);
    EXPECT_EQ(err, 7);
    // The type is a string here and there is no error item. The two readers differ on failure:
    // GetResultType leaves its argument alone, while GetErrNo sets it to 0.
    Tree none(R"({"result": {"type": "11"}})");
    type = APP_RESULT_CITY;
    EXPECT_EQ(p.GetResultType(none.root, type), 0);
    EXPECT_EQ(type, APP_RESULT_CITY);
    err = -1;
    EXPECT_EQ(p.GetErrNo(none.root, err), 0);
    EXPECT_EQ(err, 0);
}

TEST(AnswerItems, TextReaders)
{
    Tree t(kItems);
    ASSERT_NE(t.root, nullptr);
    CJsonObjParser p;

    char field[100];
    // The filler makes missing padding visible, because stack memory could happen to be zero
    // already.
    memset(field, 'Q', sizeof(field));
    ASSERT_EQ(p.GetJsonItem(t.root, "long", field, sizeof(field), 0), 1);
    EXPECT_EQ(strlen(field), 99u);  // 150 bytes sent, 99 kept
    EXPECT_EQ(memcmp(field, "0123456789", 10), 0);

    ASSERT_EQ(p.GetJsonItem(t.root, "name", field, sizeof(field), 0), 1);
    EXPECT_EQ(FromGbk(field), "中关村");
    // The name is three GBK characters of two bytes, so index 6 is the first byte after it. The OR
    // is zero only if all three bytes are.
    EXPECT_EQ(field[6] | field[50] | field[99], 0);  // padded with zeros

    char small[5];
    ASSERT_EQ(p.GetJsonItem(t.root, "name", small, sizeof(small), 0), 1);
    EXPECT_EQ(strlen(small), 4u);  // the cut may fall inside a character

    // The last argument switches on the removal of repeated segments. Only neighbours are merged,
    // so the final segment survives although it equals the first.
    ASSERT_EQ(p.GetJsonItem(t.root, "addr", field, sizeof(field), 1), 1);
    EXPECT_EQ(FromGbk(field), "海淀区;中关村;海淀区");
    ASSERT_EQ(p.GetJsonItem(t.root, "addr", field, sizeof(field), 0), 1);
    EXPECT_EQ(FromGbk(field), "海淀区;海淀区;中关村;海淀区");
    // The tree itself is left as it came.
    cJSON* addr = cJSON_GetObjectItem(t.root, "addr");
    ASSERT_TRUE(addr && addr->valuestring);
    EXPECT_EQ(Utf8(CVString(addr->valuestring)), "海淀区;海淀区;中关村;海淀区");

    // Unlike the number readers, a failed text read must leave the destination untouched. A size
    // of 1 is refused as well, since it has room for the terminator alone.
    strcpy(field, "kept");
    EXPECT_EQ(p.GetJsonItem(t.root, "n", field, sizeof(field), 0), 0);
    EXPECT_EQ(p.GetJsonItem(t.root, "missing", field, sizeof(field), 0), 0);
    EXPECT_EQ(p.GetJsonItem(t.root, "name", field, 1, 0), 0);
    EXPECT_EQ(p.GetJsonItem(t.root, "name", nullptr, 100, 0), 0);
    EXPECT_STREQ(field, "kept");

    CVString s = Wide("kept");
    EXPECT_EQ(p.GetJsonItem(t.root, "n", s), 0);
    EXPECT_EQ(Utf8(s), "kept");
    EXPECT_EQ(p.GetJsonItem(t.root, "name", s), 1);
    EXPECT_EQ(Utf8(s), "中关村");
}

TEST(AnswerItems, GeometryAndClassReaders)
{
    Tree t(kItems);
    ASSERT_NE(t.root, nullptr);
    CJsonObjParser p;
    // Each shape starts as this single point, so a rejected text can be told from one that cleared
    // or half filled the shape.
    _VPoint marker{7, 7};
    struct {
        const char* name;
        int ok;
        int type;
        int parts;
        int points;  // in part 0
        _VPoint first;
    } table[] = {
        {"p14", 0, 1, 1, 1, {7, 7}},  // too short: the shape stays as it was
        {"p15", 1, 1, 1, 1, {1295800000, 482500000}},
        {"p16", 1, 1, 1, 1, {1295800000, 482500000}},
        {"line", 1, 2, 1, 3, {1295800000, 482500000}},
        {"area", 1, 3, 1, 4, {100, 200}},
        {"odd", 0, 1, 1, 1, {7, 7}},
        {"n", 0, 1, 1, 1, {7, 7}},
    };
    for (const auto& r : table) {
        CComplexPt shape(marker);
        EXPECT_EQ(p.GetJsonItem(t.root, r.name, shape), r.ok) << r.name;
        EXPECT_EQ(shape.GetType(), r.type) << r.name;
        // Asserted rather than expected, because the lines below index into part 0.
        ASSERT_EQ(shape.GetPartSize(), r.parts) << r.name;
        EXPECT_EQ(shape.GetPartContentSize(0), r.points) << r.name;
        EXPECT_EQ(shape.GetPartPt(0, 0).x, r.first.x) << r.name;
        EXPECT_EQ(shape.GetPartPt(0, 0).y, r.first.y) << r.name;
    }
    CComplexPt line;
    ASSERT_EQ(p.GetJsonItem(t.root, "line", line), 1);
    // The second point lies 100 to the right of the first and 50 above it, and the third ends 100
    // below the first in y. The second has the largest x, so it sets xmax.
    EXPECT_EQ(line.GetPartPt(0, 1).x, 1295800100);
    EXPECT_EQ(line.GetPartPt(0, 1).y, 482500050);
    EXPECT_EQ(line.GetPartPt(0, 2).y, 482499900);
    EXPECT_EQ(line.GetMBR().xmax, 1295800100);

    CVArray<tag_PoiClaInfo, tag_PoiClaInfo&> classes;
    ASSERT_EQ(p.GetJsonItem(t.root, "cla", classes), 1);
    // Of the five entries only those with exactly two elements are kept, so [1] and [2, "x", 3]
    // drop out. In ["a", "b"] the code is not a number and stays 0.
    ASSERT_EQ(classes.GetSize(), 3);
    EXPECT_EQ(classes[0].code, 5);
    EXPECT_EQ(FromGbk(classes[0].text), "餐饮");
    EXPECT_EQ(classes[1].code, 0);
    EXPECT_STREQ(classes[1].text, "b");  // the second element is set last
    EXPECT_EQ(classes[2].code, 7);
    // The name is 14 characters, 28 bytes in GBK, cut to 19. That splits the tenth character, so
    // the length is compared and not the text.
    EXPECT_EQ(strlen(classes[2].text), 19u);
    Tree empty(R"({"cla": []})");
    CVArray<tag_PoiClaInfo, tag_PoiClaInfo&> none;
    // An empty array is a successful read with no entries; a string in its place is a failure.
    EXPECT_EQ(p.GetJsonItem(empty.root, "cla", none), 1);
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_EQ(p.GetJsonItem(t.root, "name", none), 0);
}

TEST(AnswerItems, PhoneAddressAndMarkupTexts)
{
    struct {
        std::string in;
        int length;
        std::string out;
    } tel[] = {
        {"", 0, ""},
        {"010-62752114", 12, "010-62752114"},
        {"(010)62628686;手机13800001111", 29, "(010)62628686;"},
        {"电话", 4, ""},
    };
    for (const auto& r : tel) {
        std::string g = placetest::Gbk(r.in);
        // The text is edited in place, so each row gets its own writable buffer with a terminator.
        std::vector<char> buf(g.begin(), g.end());
        buf.push_back(0);
        EXPECT_EQ(ProcessTelNum(buf.data()), r.length) << r.in;
        EXPECT_EQ(FromGbk(buf.data()), r.out) << r.in;
    }
    EXPECT_EQ(ProcessTelNum(nullptr), 0);

    struct {
        const char* in;
        const char* out;
    } addr[] = {
        {"A;A;B;A", "A;B;A"}, {";A", "A"},      {"ABC", "ABC"},     {"", ""},
        {"A;;B", "A;;B"},     {"A;A", "A"},     {"A;B;B;", "A;B;"}, {"海淀区;海淀区", "海淀区"},
        {";;", ""},
    };
    for (const auto& r : addr) {
        std::string g = placetest::Gbk(r.in);
        std::vector<char> buf(g.begin(), g.end());
        buf.push_back(0);
        DeleteSameStringInAddr(buf.data());
        EXPECT_EQ(FromGbk(buf.data()), r.out) << r.in;
    }
    DeleteSameStringInAddr(nullptr);

    struct {
        const char* in;
        const char* out;
    } html[] = {
        {"<b>北京</b>大学", "北京大学"}, {"a>b<c>d", "bd"}, {"no marks", "no marks"},
        {"open <only", "open <only"},     {"<>", ""},        {"x<y", "x<y"},
    };
    for (const auto& r : html) {
        CVString in = Wide(r.in);
        EXPECT_EQ(Utf8(FilteHtmlMark(in)), r.out) << r.in;
    }
}

TEST(AnswerItems, TimeAndDistanceTexts)
{
    struct {
        int seconds;
        const char* text;
    } times[] = {
        {3700, "1小时1分钟"}, {90000, "1天1小时"}, {0, "1分钟"},    {59, "1分钟"},
        {60, "1分钟"},         {7200, "2小时"},      {86400, "1天"}, {-5, "1分钟"},
    };
    for (const auto& r : times) {
        CVString out = Wide("old");
        FormatTimeString(r.seconds, out);
        EXPECT_EQ(Utf8(out), r.text) << r.seconds;
    }
    struct {
        int metres;
        const char* text;
    } distances[] = {
        {1500, "1.5公里"}, {999, "1000米"}, {14, "10米"}, {15, "20米"}, {3, "10米"},
        {1000, "1.0公里"}, {123456, "123.5公里"}, {0, "old"}, {-7, "old"},
    };
    for (const auto& r : distances) {
        // The old text shows the difference from the time texts: zero and negative distances write
        // nothing.
        CVString out = Wide("old");
        FormatDisString(r.metres, out);
        EXPECT_EQ(Utf8(out), r.text) << r.metres;
    }
}
