// The JSON reader and printer: values and print forms, malformed and hostile texts (each parsed from a
// buffer of exactly its own size, so that the sanitizer build catches any read past the end),
// allocation failures, and exchanges with an independent JSON writer/reader (Python's json module).
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "CVMem.h"
#include "HexText.h"
#include "JsonPlaces.h"
#include "TestTempDir.h"
#include "cJSON.h"

namespace {

// A tree that frees itself.
struct Tree {
    cJSON* root;
    explicit Tree(cJSON* r) : root(r) {}
    ~Tree() { cJSON_Delete(root); }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
};

// Parses text from a heap block of exactly its own size (terminator included).
cJSON* ParseExact(const std::string& text) {
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    memcpy(copy.get(), text.c_str(), text.size() + 1);
    return cJSON_Parse(copy.get());
}

std::string Print(cJSON* item) {
    char* text = cJSON_Print(item);
    if (!text) return "<null>";
    std::string s(text);
    CVMem::Deallocate(text);
    return s;
}

// A one-line canonical form of a tree, for comparing trees.
std::string Dump(const cJSON* item) {
    std::string s;
    char num[64];
    switch (item->type) {
        case cJSON_False: return "false";
        case cJSON_True: return "true";
        case cJSON_NULL: return "null";
        case cJSON_Number:
            snprintf(num, sizeof num, "%.17g/%d", item->valuedouble, item->valueint);
            return num;
        case cJSON_String: return "s:" + Hex(item->valuestring ? item->valuestring : "");
        case cJSON_Array:
        case cJSON_Object:
            s = item->type == cJSON_Array ? "[" : "{";
            for (const cJSON* c = item->child; c; c = c->next) {
                if (item->type == cJSON_Object) s += Hex(c->string ? c->string : "") + "=";
                s += Dump(c);
                s += ",";
            }
            return s + (item->type == cJSON_Array ? "]" : "}");
    }
    return "?";
}

// ---- reading ----

struct NumberCase {
    const char* text;
    double value;
    int integer;
};

TEST(JsonRead, Numbers) {
    const NumberCase cases[] = {
        {"0", 0, 0},
        {"-0", -0.0, 0},
        {"3", 3, 3},
        {"-17", -17, -17},
        {"05", 5, 5},  // one leading zero is skipped
        {"-", -0.0, 0},  // a lone minus sign
        {"1.5e2", 150, 150},
        {"1E-2", 0.01, 0},
        {"2.5E+1", 25, 25},
        {"1e", 1, 1},
        {"0.5", 0.5, 0},
        {"-2.7", -2.7, -2},
        {"2147483647", 2147483647.0, 2147483647},
        {"2147483648", 2147483648.0, 2147483647},
        {"-2147483649", -2147483649.0, -2147483647 - 1},
        {"12345678901234567890", 12345678901234567890.0, 2147483647},
        {"1e308", 1e308, 2147483647},
        {"1e-320", 1e-320, 0},
        {"0e999", 0, 0},  // zero times a power beyond the doubles stays zero, not NaN
        {"-e999", -0.0, 0},
        {"-0.0e-99999", -0.0, 0},
    };
    for (const NumberCase& c : cases) {
        Tree t(ParseExact(c.text));
        ASSERT_NE(t.root, nullptr) << c.text;
        EXPECT_EQ(t.root->type, cJSON_Number) << c.text;
        EXPECT_NEAR(t.root->valuedouble, c.value, fmax(fabs(c.value) * 1e-15, 1e-322)) << c.text;
        EXPECT_EQ(signbit(t.root->valuedouble), signbit(c.value)) << c.text;
        EXPECT_EQ(t.root->valueint, c.integer) << c.text;
    }
}

// Huge numbers stay numbers: no NaN, no overflow of the digit or exponent counters.
TEST(JsonRead, HugeNumbers) {
    {
        Tree t(ParseExact("1e999"));
        ASSERT_NE(t.root, nullptr);
        EXPECT_TRUE(isinf(t.root->valuedouble) && t.root->valuedouble > 0);
        EXPECT_EQ(t.root->valueint, 2147483647);
        EXPECT_EQ(Print(t.root), "1e999");  // and reads back as the same infinity
    }
    {
        Tree t(ParseExact("-1e99999999999999999999999"));
        ASSERT_NE(t.root, nullptr);
        EXPECT_TRUE(isinf(t.root->valuedouble) && t.root->valuedouble < 0);
        EXPECT_EQ(t.root->valueint, -2147483647 - 1);
        EXPECT_EQ(Print(t.root), "-1e999");
    }
    {
        Tree t(ParseExact("1e-99999999999999999999999"));
        ASSERT_NE(t.root, nullptr);
        EXPECT_EQ(t.root->valuedouble, 0.0);
    }
    // 400 digits, then a power that brings the value back to about 1.1: a naive product would be
    // infinity times zero.
    {
        std::string text(400, '1');
        text += "e-399";
        Tree t(ParseExact(text));
        ASSERT_NE(t.root, nullptr);
        EXPECT_NEAR(t.root->valuedouble, 1.1111111111111112, 1e-14);
        EXPECT_EQ(t.root->valueint, 1);
    }
    {
        std::string text = "0." + std::string(5000, '0') + "1";
        Tree t(ParseExact(text));
        ASSERT_NE(t.root, nullptr);
        EXPECT_FALSE(isnan(t.root->valuedouble));
        EXPECT_EQ(t.root->valuedouble, 0.0);
    }
    {
        Tree t(ParseExact(std::string(2000, '9')));
        ASSERT_NE(t.root, nullptr);
        EXPECT_TRUE(isinf(t.root->valuedouble));
    }
}

struct StringCase {
    const char* name;
    std::string text;      // a JSON string literal
    std::string expected;  // decoded bytes
};

TEST(JsonRead, Strings) {
    const StringCase cases[] = {
        {"plain", "\"abc\"", "abc"},
        {"empty", "\"\"", ""},
        {"escapes", "\"\\b\\f\\n\\r\\t\\\"\\\\\\/\\q\"", "\b\f\n\r\t\"\\/q"},
        {"u ascii", "\"\\u0041\"", "A"},
        {"u two bytes", "\"\\u00e9\"", "\xC3\xA9"},
        {"u three bytes", "\"\\u4e2d\"", "\xE4\xB8\xAD"},
        {"u upper hex", "\"\\u4E2D\"", "\xE4\xB8\xAD"},
        {"u pair", "\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
        {"u lone high", "\"\\ud83dx\"", "\xED\xA0\xBD" "x"},
        {"u lone low", "\"\\ude00\"", "\xED\xB8\x80"},
        {"u high then non-low", "\"\\ud83d\\u0041\"", "\xED\xA0\xBD" "A"},
        // Fewer than four hex digits: the digits that are there count; none gives nothing.
        {"u short", "\"\\u41\"", "A"},
        {"u short then text", "\"\\u4g\"", "\x04g"},
        {"u no digits", "\"\\uZZ\"", "ZZ"},
        {"u before quote", "\"\\u\"", ""},
        {"u before escape", "\"\\u4\\\"\"", "\x04\""},
        {"gbk", "\"\xD6\xD0\xCE\xC4\"", "\xD6\xD0\xCE\xC4"},
        // GBK trail byte 0x5C (backslash) does not escape the quote after it.
        {"gbk trail backslash", "\"\x81\x5C\"", "\x81\x5C"},
        {"gbk trail backslash then n", "\"\x81\x5Cn\"", "\x81\x5Cn"},
        // A lead byte takes any byte along, the quote included.
        {"lead before quote", "\"\xB0\"x\"", "\xB0\"x"},
        {"control bytes kept", "\"a\nb\x01\"", "a\nb\x01"},
    };
    for (const StringCase& c : cases) {
        Tree t(ParseExact(c.text));
        ASSERT_NE(t.root, nullptr) << c.name;
        ASSERT_EQ(t.root->type, cJSON_String) << c.name;
        EXPECT_EQ(std::string(t.root->valuestring), c.expected) << c.name;
    }
}

TEST(JsonRead, ValuesAndWhatFollowsThem) {
    struct Case {
        const char* text;
        const char* dump;
    } cases[] = {
        {"null", "null"},
        {"  \t\r\n true", "true"},
        {"false", "false"},
        {"[1, 2]  trailing letters", "[1/1,2/2,]"},
        {"nullxyz", "null"},
        {"truex", "true"},
        {"[1.]", "[1/1,]"},
        {"[]", "[]"},
        {"{}", "{}"},
        {"[[], {}, [[]]]", "[[],{},[[],],]"},
        {"[1\xB0,\xA1 2]", "[1/1,2/2,]"},  // bytes of 0x80 and above between tokens are white space
        {"\xFF\xFE[true]", "[true,]"},
        {"{\"a\" : 1 , \"b\":{\"c\":[null]}}", "{61=1/1,62={63=[null,],},}"},
        {"{\"k\":1,\"k\":2}", "{6b=1/1,6b=2/2,}"},
    };
    for (const auto& c : cases) {
        Tree t(ParseExact(c.text));
        ASSERT_NE(t.root, nullptr) << c.text;
        EXPECT_EQ(Dump(t.root), c.dump) << c.text;
    }
    Tree t(ParseExact("true"));
    EXPECT_EQ(t.root->valueint, 1);
}

TEST(JsonRead, MalformedFails) {
    const std::string cases[] = {
        "", "   ", "\xB0\xB1", "nul", "tru", "fals", "+1", ".5", "x", "'a'",
        "\"abc", "\"abc\\", "\"abc\\\"", "\"\\u", "\"\\u12", "\"\xB0", "\"ab\xB0",
        "[", "[1", "[1,", "[1,]", "[1 2]", "[,1]", "]", "[1}",
        "{", "{\"a\"", "{\"a\":", "{\"a\":1", "{\"a\":1,", "{\"a\" 1}", "{a:1}", "{1:1}", "{\"a\":}",
        "{\"a\":1,}", "{\"a\":1]", "{\"a\":[1,2}", "[{\"a\":\"b\\\"}]",
    };
    for (const std::string& c : cases) {
        EXPECT_EQ(ParseExact(c), nullptr) << "text: " << c;
    }
}

// Deep nesting fails cleanly past the limit instead of exhausting the stack; a tree built in code
// deeper than the limit does not print, and still deletes.
TEST(JsonRead, NestingLimit) {
    auto nested = [](int depth, bool objects) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += objects ? "{\"a\":" : "[";
        s += "1";
        for (int i = 0; i < depth; ++i) s += objects ? "}" : "]";
        return s;
    };
    for (bool objects : {false, true}) {
        Tree ok(ParseExact(nested(CJSON_NESTING_LIMIT, objects)));
        ASSERT_NE(ok.root, nullptr);
        char* printed = cJSON_Print(ok.root);
        ASSERT_NE(printed, nullptr);
        Tree again(cJSON_Parse(printed));
        CVMem::Deallocate(printed);
        ASSERT_NE(again.root, nullptr);
        EXPECT_EQ(Dump(again.root), Dump(ok.root));
        EXPECT_EQ(ParseExact(nested(CJSON_NESTING_LIMIT + 1, objects)), nullptr);
    }
    EXPECT_EQ(ParseExact(std::string(1000000, '[')), nullptr);
    EXPECT_EQ(ParseExact(std::string(1000000, '{')), nullptr);

    cJSON* root = cJSON_CreateArray();
    cJSON* inner = root;
    for (int i = 0; i < 200000; ++i) {
        cJSON* next = cJSON_CreateArray();
        cJSON_AddItemToArray(inner, next);
        inner = next;
    }
    EXPECT_EQ(cJSON_Print(root), nullptr);
    cJSON_Delete(root);
}

// ---- printing ----

TEST(JsonPrint, Numbers) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},          {-0.0, "0"},         {3, "3"},
        {-42, "-42"},      {0.5, "0.500000"},   {-2.25, "-2.250000"},
        {1e-7, "1.000000e-07"}, {2147483648.0, "2.147484e+09"}, {1e9, "1000000000"}, {999999999.5, "999999999.500000"}, {1e9 + 0.5, "1.000000e+09"},
        {1e10, "1.000000e+10"}, {123456.789, "123456.789000"}, {-1.5e-9, "-1.500000e-09"},
        {NAN, "null"},
    };
    for (const auto& c : cases) {
        cJSON* n = cJSON_CreateNumber(c.value);
        EXPECT_EQ(Print(n), c.text) << c.value;
        cJSON_Delete(n);
    }
    // -0 read from text prints as 0 too.
    Tree t(ParseExact("-0"));
    EXPECT_EQ(Print(t.root), "0");
}

TEST(JsonPrint, Forms) {
    {
        Tree t(ParseExact("{\"a\":1,\"b\":{}}"));
        EXPECT_EQ(Print(t.root), "{\n\t\"a\":\t1,\n\t\"b\":\t{\n\t}\n}");
    }
    {
        Tree t(ParseExact("{}"));
        EXPECT_EQ(Print(t.root), "{\n}");
    }
    {
        Tree t(ParseExact("[]"));
        EXPECT_EQ(Print(t.root), "[]");
    }
    {
        Tree t(ParseExact("[1,\"x\",[true,false,null],{\"k\":[]}]"));
        EXPECT_EQ(Print(t.root), "[1, \"x\", [true, false, null], {\n\t\t\"k\":\t[]\n\t}]");
    }
    {
        Tree t(ParseExact("{\"o\":{\"p\":{\"q\":\"%s%d\"}}}"));
        EXPECT_EQ(Print(t.root), "{\n\t\"o\":\t{\n\t\t\"p\":\t{\n\t\t\t\"q\":\t\"%s%d\"\n\t\t}\n\t}\n}");
    }
    cJSON* s = cJSON_CreateString(nullptr);
    EXPECT_EQ(Print(s), "\"\"");
    s->type = 9;
    EXPECT_EQ(cJSON_Print(s), nullptr);
    cJSON_Delete(s);
    // A bad item below an object fails the whole print.
    cJSON* o = cJSON_CreateObject();
    cJSON* bad = cJSON_CreateNull();
    bad->type = -1;
    cJSON_AddItemToObject(o, "x", cJSON_CreateNumber(1));
    cJSON_AddItemToObject(o, "y", bad);
    EXPECT_EQ(cJSON_Print(o), nullptr);
    cJSON_Delete(o);
}

TEST(JsonPrint, StringEscapes) {
    struct Case {
        std::string text;
        std::string printed;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {"l1\nl2\tt\r\b\f", "\"l1\\nl2\\tt\\r\\b\\f\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
        {"\xD6\xD0\xCE\xC4", "\"\xD6\xD0\xCE\xC4\""},
        {"\x81\x5C", "\"\x81\x5C\""},          // a GBK trail backslash is not escaped
        {"\x81\x5C\\", "\"\x81\x5C\\\\\""},    // but a backslash after the character is
        {"\xB0\"", "\"\xB0\"\""},              // a lead byte takes the byte after it along
        {"end\xB0", "\"end\\\xB0\""},            // a lone lead byte at the end is escaped
        {"\xE4\xB8\xAD", "\"\xE4\xB8\\\xAD\""},  // as in the UTF-8 that \u4e2d reads as
        {"100%", "\"100%\""},
    };
    for (const Case& c : cases) {
        cJSON* s = cJSON_CreateString(c.text.c_str());
        std::string printed = Print(s);
        EXPECT_EQ(printed, c.printed) << Hex(c.text.c_str());
        // Whatever is printed reads back as the same text.
        Tree back(ParseExact(printed));
        ASSERT_NE(back.root, nullptr) << Hex(c.text.c_str());
        EXPECT_EQ(std::string(back.root->valuestring), c.text);
        cJSON_Delete(s);
    }
}

TEST(JsonPrint, RoundTrip) {
    const char* texts[] = {
        "{\"name\":\"\xB1\xB1\xBE\xA9\",\"id\":12,\"x\":116.404,\"tags\":[\"a\",\"\x81\x5C\"],"
        "\"sub\":{\"ok\":true,\"no\":false,\"nil\":null,\"list\":[{},{\"q\":[]},[1,[2,[3]]]]}}",
        "[\"line\\nbreak\",\"tab\\t\",\"quote\\\"\",\"\\u0001\",-0.25,1e-8,3.5e12]",
        "{\"\\u4e2d\":\"\\u4e2d\",\"x\\u4e2d\\u00e9\\u4e2d\":[\"\\ud83d\\ude00\\u4e2d\"]}",
    };
    for (const char* text : texts) {
        Tree t(ParseExact(text));
        ASSERT_NE(t.root, nullptr);
        std::string once = Print(t.root);
        Tree back(ParseExact(once));
        ASSERT_NE(back.root, nullptr) << once;
        EXPECT_EQ(Dump(back.root), Dump(t.root));
        EXPECT_EQ(Print(back.root), once);
    }
}

// ---- look-ups and builders ----

TEST(JsonTree, LookUps) {
    Tree t(ParseExact("{\"result\":1,\"Result\":2,\"list\":[10,20,30],\"\xD6\xD0\":3}"));
    ASSERT_NE(t.root, nullptr);
    const std::pair<const char*, int> found[] = {{"Result", 1}, {"RESULT", 1}, {"\xD6\xD0", 3}};
    for (const auto& f : found) {
        cJSON* item = cJSON_GetObjectItem(t.root, f.first);
        ASSERT_NE(item, nullptr) << f.first;
        EXPECT_EQ(item->valueint, f.second) << f.first;
    }
    EXPECT_EQ(cJSON_GetObjectItem(t.root, "\xF6\xF0"), nullptr);  // only ASCII letters fold
    EXPECT_EQ(cJSON_GetObjectItem(t.root, "resul"), nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(t.root, nullptr), nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(nullptr, "a"), nullptr);
    cJSON* list = cJSON_GetObjectItem(t.root, "list");
    EXPECT_EQ(cJSON_GetArraySize(list), 3);
    EXPECT_EQ(cJSON_GetArraySize(t.root), 4);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetArrayItem(list, 0)), 0);
    ASSERT_NE(cJSON_GetArrayItem(list, 2), nullptr);
    EXPECT_EQ(cJSON_GetArrayItem(list, 2)->valueint, 30);
    EXPECT_EQ(cJSON_GetArrayItem(list, 3), nullptr);
    EXPECT_EQ(cJSON_GetArrayItem(list, -1), nullptr);
    ASSERT_NE(cJSON_GetArrayItem(list, 1), nullptr);
    EXPECT_EQ(cJSON_GetArrayItem(list, 1)->prev, cJSON_GetArrayItem(list, 0));
}

TEST(JsonTree, Builders) {
    const int ints[] = {1, -2};
    const float floats[] = {0.5f, 0.1f};
    const double doubles[] = {2.5, 1e10};
    const char* texts[] = {"a", "\xD6\xD0"};
    struct Case {
        cJSON* array;
        const char* printed;
    } cases[] = {
        {cJSON_CreateIntArray(ints, 2), "[1, -2]"},
        {cJSON_CreateFloatArray(floats, 2), "[0.500000, 0.100000]"},
        {cJSON_CreateDoubleArray(doubles, 2), "[2.500000, 1.000000e+10]"},
        {cJSON_CreateStringArray(texts, 2), "[\"a\", \"\xD6\xD0\"]"},
        {cJSON_CreateIntArray(ints, 0), "[]"},
        {cJSON_CreateDoubleArray(doubles, -3), "[]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Print(c.array), c.printed);
        cJSON_Delete(c.array);
    }

    cJSON* t = cJSON_CreateTrue();
    EXPECT_EQ(t->type, cJSON_True);
    EXPECT_EQ(t->valueint, 0);
    cJSON* n = cJSON_CreateNumber(-3.9);
    EXPECT_EQ(n->valueint, -3);
    cJSON* big = cJSON_CreateNumber(1e20);
    EXPECT_EQ(big->valueint, 2147483647);

    cJSON* o = cJSON_CreateObject();
    cJSON_AddItemToObject(o, "t", t);
    cJSON_AddItemToObject(o, "n", n);
    cJSON_AddItemToObject(o, "big", big);
    cJSON_AddItemToObject(o, "f", cJSON_CreateFalse());
    cJSON_AddItemToObject(o, "z", cJSON_CreateNull());
    cJSON* moved = cJSON_CreateString("v");
    cJSON_AddItemToObject(moved, "ignored", nullptr);
    cJSON_AddItemToObject(o, "old", moved);
    EXPECT_EQ(Print(o), "{\n\t\"t\":\ttrue,\n\t\"n\":\t-3.900000,\n\t\"big\":\t1.000000e+20,\n\t\"f\":\tfalse,"
                        "\n\t\"z\":\tnull,\n\t\"old\":\t\"v\"\n}");
    ASSERT_NE(cJSON_GetObjectItem(o, "z"), nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(o, "z")->prev, cJSON_GetObjectItem(o, "f"));
    cJSON_Delete(o);
}

// ---- allocation hooks and failures ----

struct Counting {
    static long live;
    static long calls;
    static long failAt;  // the allocation (1-based) that fails, 0 for none
    static bool Fail() { return failAt && ++calls >= failAt; }
    static void* Allocate(size_t n) {
        if (Fail()) return nullptr;
        ++live;
        return malloc(n);
    }
    static void* Reallocate(void* p, size_t n) {
        if (Fail()) return nullptr;
        if (!p) ++live;
        return realloc(p, n);
    }
    static void Deallocate(void* p) {
        if (p) --live;
        free(p);
    }
};
long Counting::live = 0;
long Counting::calls = 0;
long Counting::failAt = 0;

class JsonHooks : public ::testing::Test {
protected:
    void SetUp() override {
        cJSON_Hooks hooks = {Counting::Allocate, Counting::Reallocate, Counting::Deallocate};
        cJSON_InitHooks(&hooks);
        Counting::live = Counting::calls = Counting::failAt = 0;
    }
    void TearDown() override { cJSON_InitHooks(nullptr); }
};

// Every allocation of a parse and of a print in turn fails: each such run returns null and leaves
// nothing allocated; the run that no longer hits a failure gives the full result. A parse takes its
// memory a chunk at a time, so the text repeats one answer enough times for the failures to land
// all over the parse: in arrays, objects, member names and texts, at every depth.
TEST_F(JsonHooks, EveryAllocationFailureIsClean) {
    const std::string one =
        "{\"a\":[1,2,{\"b\":\"\xD6\xD0\\n\"}],\"c\":{\"d\":null,\"e\":[\"x\",\"y\"]},\"f\":0.5}";
    std::string text = "[" + one;
    for (int i = 0; i < 40; ++i) text += "," + one;
    text += "]";
    Tree reference(ParseExact(text));
    const long kept = Counting::live;  // every allocation of a parse stays in the tree
    ASSERT_GT(kept, 20);
    char* first = cJSON_Print(reference.root);
    ASSERT_NE(first, nullptr);
    const std::string printed = first;
    Counting::Deallocate(first);
    int failures = 0;
    for (long n = 1;; ++n) {
        Counting::calls = 0;
        Counting::failAt = n;
        cJSON* t = ParseExact(text);
        Counting::failAt = 0;
        if (!t) {
            ++failures;
            EXPECT_EQ(Counting::live, kept) << "parse failing at allocation " << n;
            continue;
        }
        EXPECT_EQ(Dump(t), Dump(reference.root));
        cJSON_Delete(t);
        break;
    }
    EXPECT_EQ(failures, kept);
    for (long n = 1;; ++n) {
        Counting::calls = 0;
        Counting::failAt = n;
        char* p = cJSON_Print(reference.root);
        Counting::failAt = 0;
        if (!p) {
            EXPECT_EQ(Counting::live, kept) << "print failing at allocation " << n;
            continue;
        }
        EXPECT_EQ(std::string(p), printed);
        Counting::Deallocate(p);
        break;
    }
    EXPECT_EQ(Counting::live, kept);
}

TEST_F(JsonHooks, BuildersUseTheHooksAndResetRestoresThem) {
    cJSON* o = cJSON_CreateObject();
    cJSON_AddItemToObject(o, "k", cJSON_CreateString("v"));
    EXPECT_EQ(Counting::live, 4);
    Counting::calls = 0;
    Counting::failAt = 2;  // the name copy fails: the item is freed, the object unchanged
    cJSON_AddItemToObject(o, "k2", cJSON_CreateNull());
    Counting::failAt = 0;
    EXPECT_EQ(cJSON_GetArraySize(o), 1);
    const char* texts[] = {"a", "b", "c"};
    Counting::calls = 0;
    Counting::failAt = 5;
    EXPECT_EQ(cJSON_CreateStringArray(texts, 3), nullptr);
    Counting::failAt = 0;
    EXPECT_EQ(Counting::live, 4);
    cJSON_Delete(o);
    EXPECT_EQ(Counting::live, 0);

    cJSON_Hooks partial = {nullptr, nullptr, nullptr};
    cJSON_InitHooks(&partial);  // null members are the defaults again
    cJSON* d = cJSON_CreateNumber(1);
    EXPECT_EQ(Counting::live, 0);
    cJSON_Delete(d);
}

// Deleting the first item of a chain frees the chain; checked by the counting hooks.
TEST_F(JsonHooks, DeleteFreesTheWholeChain) {
    cJSON* a = cJSON_CreateNumber(1);
    cJSON* b = cJSON_CreateString("b");
    cJSON* c = cJSON_CreateObject();
    cJSON_AddItemToObject(c, "x", cJSON_CreateArray());
    a->next = b;
    b->prev = a;
    b->next = c;
    c->prev = b;
    EXPECT_EQ(Counting::live, 6);
    cJSON_Delete(a);
    EXPECT_EQ(Counting::live, 0);
    cJSON_Delete(nullptr);
}

// A tree nested deeper than the delete's own stack of waiting chains, with more items after each
// nested one, parsed and built in code (a parsed piece grafted in at every level), is freed whole.
TEST_F(JsonHooks, DeleteFreesDeepTreesWithSiblings) {
    for (bool objects : {false, true}) {
        std::string s;
        for (int i = 0; i < 300; ++i) s += objects ? "{\"a\":" : "[";
        s += "\"x\"";
        for (int i = 0; i < 300; ++i) s += objects ? ",\"b\":\"y\",\"c\":[1]}" : ",\"y\",[1]]";
        cJSON* t = ParseExact(s);
        ASSERT_NE(t, nullptr);
        EXPECT_GT(Counting::live, 0);
        cJSON_Delete(t);
        EXPECT_EQ(Counting::live, 0) << (objects ? "objects" : "arrays");
    }
    cJSON* root = cJSON_CreateArray();
    cJSON* inner = root;
    for (int i = 0; i < 300; ++i) {
        cJSON* next = cJSON_CreateObject();
        cJSON_AddItemToArray(inner, next);
        cJSON_AddItemToArray(inner, cJSON_CreateString("after"));
        cJSON_AddItemToArray(inner, ParseExact("[\"parsed\",{\"k\":2}]"));
        inner = next;
    }
    cJSON_Delete(root);
    EXPECT_EQ(Counting::live, 0);
}

// A large tree under the test's hooks takes all its memory from them and gives all of it back when
// it is freed, though the reader keeps memory of its default hooks from the large trees before it.
TEST_F(JsonHooks, LargeTreesUseOnlyTheHooks) {
    cJSON_InitHooks(nullptr);
    cJSON_Delete(ParseExact(JsonPlaces(5000, 1)));
    cJSON_Hooks hooks = {Counting::Allocate, Counting::Reallocate, Counting::Deallocate};
    cJSON_InitHooks(&hooks);
    cJSON* t = ParseExact(JsonPlaces(5000, 2));
    std::string why;
    EXPECT_TRUE(IsJsonPlaces(t, 5000, 2, &why)) << why;
    EXPECT_GT(Counting::live, 40);
    cJSON_Delete(t);
    EXPECT_EQ(Counting::live, 0);
}

// ---- large trees ----

// Large trees one after another, each of another text, read every value right (what a freed tree
// leaves behind for the next parse carries nothing of it into the new tree), and the memory the
// reader still holds once they are freed is bounded: it does not grow from one large tree to the
// next, and three large trees freed together leave less behind than they held, no more than the
// 12 MB or so that the reader keeps for later parses.
TEST(JsonLargeTrees, ReadRightAndLeaveBoundedMemory) {
    const int kPlaces = 10000;
    std::string why;
    int64_t base = VMemRead(g_VMemCounters).inUse;
    std::vector<int64_t> held;
    for (int seed = 1; seed <= 4; ++seed) {
        cJSON* t = ParseExact(JsonPlaces(kPlaces, seed));
        EXPECT_TRUE(IsJsonPlaces(t, kPlaces, seed, &why)) << "seed " << seed << ", " << why;
        int64_t withTree = VMemRead(g_VMemCounters).inUse - base;
        cJSON_Delete(t);
        held.push_back(VMemRead(g_VMemCounters).inUse - base);
        EXPECT_LE(held.back(), withTree) << "seed " << seed;
    }
    for (size_t i = 1; i < held.size(); ++i) EXPECT_EQ(held[i], held[0]) << "after tree " << i + 1;

    base = VMemRead(g_VMemCounters).inUse;
    std::vector<cJSON*> trees;
    for (int seed = 5; seed <= 7; ++seed) trees.push_back(ParseExact(JsonPlaces(kPlaces, seed)));
    const int64_t alive = VMemRead(g_VMemCounters).inUse - base;
    for (int seed = 5; seed <= 7; ++seed) {
        EXPECT_TRUE(IsJsonPlaces(trees[seed - 5], kPlaces, seed, &why)) << "seed " << seed << ", " << why;
        cJSON_Delete(trees[seed - 5]);
    }
    const int64_t left = VMemRead(g_VMemCounters).inUse - base;
    EXPECT_LT(left, alive);
    EXPECT_LE(left, 13 << 20);
}

// ---- exchanges with an independent JSON implementation ----

const char* kPeerScript = R"PY(
import json, math, sys

def doc(with_emoji):
    d = {
        "result": {"error": 0, "type": 11, "total": 123456},
        "content": [
            {"name": "北京站", "addr": "东城区毛家湾胡同甲13号", "uid": "a0b1c2",
             "x": 116.427, "y": 39.903, "tags": ["火车站", "交通设施"], "open": True},
            {"name": "乗嘰刓\\中", "addr": "", "tel": None, "x": -0.25, "y": 1e-7, "tags": [],
             "open": False, "sub": {}},
        ],
        "ASCII \"quoted\" \\ slash /": "line\nbreak\ttab\r\x01\x1f",
        "numbers": [0, -5, 7, 2147483647, -2147483648, 0.5, 123.456, 1.5e12, -3.25e-9, 1e300],
        "deep": [[[[{"k": [[["v"]]]}]]]],
    }
    if with_emoji:
        d["emoji"] = "\U0001F600 \u00e9"
    return d

def precise():
    return [3.141592653589793, 2.718281828459045, 1e-300, 2.2250738585072014e-308,
            9007199254740993, 1.7976931348623157e308, 0.1, 123456789.123456789, -0.0]

def listing(v, path, enc, out):
    if isinstance(v, dict):
        out.append(path + "\tobj\t")
        for k, x in v.items():
            listing(x, path + "/" + k.encode(enc).hex(), enc, out)
    elif isinstance(v, list):
        out.append(path + "\tarr\t")
        for i, x in enumerate(v):
            listing(x, path + "/#" + str(i), enc, out)
    elif v is True: out.append(path + "\ttrue\t")
    elif v is False: out.append(path + "\tfalse\t")
    elif v is None: out.append(path + "\tnull\t")
    elif isinstance(v, (int, float)): out.append(path + "\tnum\t" + repr(float(v)))
    else: out.append(path + "\tstr\t" + v.encode(enc).hex())

def same(a, b):
    if isinstance(a, dict):
        return isinstance(b, dict) and list(a.keys()) == list(b.keys()) and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, bool) or a is None:
        return a is b
    if isinstance(a, (int, float)):
        return isinstance(b, (int, float)) and not isinstance(b, bool) and math.isclose(a, b, rel_tol=1e-12, abs_tol=0)
    return a == b

mode, d = sys.argv[1], sys.argv[2]
if mode == "gen":
    variants = [("ascii", doc(True), True, "utf-8", 2), ("gbk", doc(False), False, "gbk", None),
                ("precise", precise(), True, "utf-8", None)]
    for name, value, ascii_only, enc, indent in variants:
        with open(d + "/" + name + ".json", "wb") as f:
            f.write(json.dumps(value, ensure_ascii=ascii_only, indent=indent).encode(enc))
        out = []
        listing(value, "", enc, out)
        with open(d + "/" + name + ".list", "w") as f:
            f.write("\n".join(out) + "\n")
else:
    value = doc(mode == "check-ascii")
    text = open(d + "/printed.json", "rb").read().decode("utf-8" if mode == "check-ascii" else "gbk")
    back = json.loads(text)
    if not same(value, back):
        print("differs:", json.dumps(back, ensure_ascii=False))
        sys.exit(1)
    print("same")
)PY";

std::string PythonPath() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

class JsonPeer : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        std::string tmplPath = TestTempDir::Template("jsonpeer");
        char* tmpl = &tmplPath[0];
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        WriteFile(dir + "/peer.py", kPeerScript);
        ASSERT_EQ(Run("gen"), 0) << "the python peer could not generate its texts";
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    int Run(const std::string& mode) {
        std::string cmd = PythonPath() + " '" + dir + "/peer.py' " + mode + " '" + dir + "'";
        return system(cmd.c_str());
    }
    static void WriteFile(const std::string& path, const std::string& bytes) {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    static std::string ReadFile(const std::string& path) {
        std::string s;
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) return s;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        fclose(f);
        return s;
    }
    static void Listing(const cJSON* v, const std::string& path, std::vector<std::string>& out) {
        char num[64];
        switch (v->type) {
            case cJSON_Object:
                out.push_back(path + "\tobj\t");
                for (const cJSON* c = v->child; c; c = c->next) Listing(c, path + "/" + Hex(c->string), out);
                break;
            case cJSON_Array: {
                out.push_back(path + "\tarr\t");
                int i = 0;
                for (const cJSON* c = v->child; c; c = c->next) Listing(c, path + "/#" + std::to_string(i++), out);
                break;
            }
            case cJSON_True: out.push_back(path + "\ttrue\t"); break;
            case cJSON_False: out.push_back(path + "\tfalse\t"); break;
            case cJSON_NULL: out.push_back(path + "\tnull\t"); break;
            case cJSON_Number:
                snprintf(num, sizeof num, "%.17g", v->valuedouble);
                out.push_back(path + "\tnum\t" + num);
                break;
            default: out.push_back(path + "\tstr\t" + Hex(v->valuestring)); break;
        }
    }
    // Compares the engine's reading of name.json with the peer's own listing of the same value.
    void ExpectSameValues(const std::string& name) {
        std::string text = ReadFile(dir + "/" + name + ".json");
        Tree t(ParseExact(text));
        ASSERT_NE(t.root, nullptr) << text;
        std::vector<std::string> mine;
        Listing(t.root, "", mine);
        std::vector<std::string> theirs;
        std::string list = ReadFile(dir + "/" + name + ".list");
        for (size_t start = 0, end; (end = list.find('\n', start)) != std::string::npos; start = end + 1)
            theirs.push_back(list.substr(start, end - start));
        ASSERT_EQ(mine.size(), theirs.size());
        for (size_t i = 0; i < mine.size(); ++i) {
            size_t tab = theirs[i].rfind('\t');
            if (theirs[i].find("\tnum\t") != std::string::npos) {
                ASSERT_EQ(mine[i].substr(0, tab + 1), theirs[i].substr(0, tab + 1));
                double a = strtod(mine[i].c_str() + tab + 1, nullptr);
                double b = strtod(theirs[i].c_str() + tab + 1, nullptr);
                EXPECT_NEAR(a, b, fabs(b) * 1e-15) << theirs[i];  // a few ulps
                EXPECT_EQ(signbit(a), signbit(b)) << theirs[i];
            } else {
                EXPECT_EQ(mine[i], theirs[i]);
            }
        }
    }
    void ExpectPeerReadsPrint(const std::string& name, const std::string& mode) {
        Tree t(ParseExact(ReadFile(dir + "/" + name + ".json")));
        ASSERT_NE(t.root, nullptr);
        WriteFile(dir + "/printed.json", Print(t.root));
        EXPECT_EQ(Run(mode), 0) << Print(t.root);
    }
};

TEST_F(JsonPeer, PeerTextsReadToTheSameValues) {
    ExpectSameValues("ascii");    // \u escapes, surrogate pair, indented
    ExpectSameValues("gbk");      // raw GBK, compact
    ExpectSameValues("precise");  // numbers that need every digit
}

TEST_F(JsonPeer, PeerReadsWhatIsPrinted) {
    ExpectPeerReadsPrint("gbk", "check-gbk");
}

}  // namespace
