// The typed key-value bundle: kinds and getters, replacement and release, deep copies, and its JSON
// form in both directions (with GBK texts through the real code-page tables).
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "CVBundle.h"
#include "CVMem.h"
#include "CodePageEnv.h"

namespace {

// UTF-16 text from a u"" literal.
CVString U(const char16_t* s) {
    // The CVString constructor used here gets no length, so the units must end in a zero; the loop
    // stops at the literal's own zero and the next line puts one back.
    std::vector<unsigned short> units;
    for (; *s; ++s) units.push_back(static_cast<unsigned short>(*s));
    units.push_back(0);
    return CVString(units.data());
}

// Copies by GetLength rather than up to a zero unit, and yields an empty text when the conversion
// to a pointer gives null. Comparing std::u16string values also lets gtest compare against u""
// literals directly.
std::u16string Units(const CVString& s) {
    std::u16string out;
    const unsigned short* p = s;
    for (int i = 0; p && i < s.GetLength(); ++i) out += static_cast<char16_t>(p[i]);
    return out;
}

// The global record with the generated code-page tables, for the whole program.
class CodePages : public ::testing::Environment {
public:
    // Runs after main has started and before the first test, so the tables are not loaded during
    // static initialization. If the assertion fails, gtest runs no tests at all, since GBK
    // conversions would have no tables to work with.
    void SetUp() override {
        env_ = new CodePageEnv;
        ASSERT_TRUE(env_->Loaded());
    }
    void TearDown() override { delete env_; }

private:
    CodePageEnv* env_ = nullptr;
};

::testing::Environment* const kCodePages = ::testing::AddGlobalTestEnvironment(new CodePages);

// Prints the bundle and hands the text back as GBK bytes, the form the expected literals below
// use. GetCString allocates its result, so it is copied into the std::string before CVMem takes
// the memory back; a null result shows up as "<null>" in a failure message.
std::string Serialized(const CVBundle& b) {
    CVString out;
    b.SerializeToString(out);
    char* gbk = CVBundle::GetCString(out);
    std::string s(gbk ? gbk : "<null>");
    CVMem::Deallocate(gbk);
    return s;
}

// The tolerance is relative to a: for 116.427 it is about 1.2e-13, some eight ulps. For a == 0 it
// is zero, so b must be zero as well. A NaN on either side compares as different, because
// comparisons with NaN are false.
bool Close(double a, double b) { return fabs(a - b) <= fabs(a) * 1e-15; }

// Structural equality of two bundles, through their key lists and typed getters.
bool Same(const CVBundle& a, const CVBundle& b);

// Compares elements by position, so order counts. A null array equals nothing here, not even
// another null; Same therefore calls it only after finding both arrays present. The two functions
// recurse into each other until the nesting ends.
bool SameArrays(const CVArray<CVBundle, CVBundle&>* x, const CVArray<CVBundle, CVBundle&>* y) {
    if (!x || !y || x->GetSize() != y->GetSize()) return false;
    for (int i = 0; i < x->GetSize(); ++i)
        if (!Same(x->GetAt(i), y->GetAt(i))) return false;
    return true;
}

// Asks for every key in every kind. A getter of the wrong kind gives 0 or null, so a text on one
// side and a bundle on the other show up as one null and one non-null pointer. Equal key counts
// plus each key of a being found in b make the key sets equal, without relying on the order of the
// keys.
bool Same(const CVBundle& a, const CVBundle& b) {
    CVArray<CVString, CVString&> ka, kb;
    // GetKeys appends to the array it is given, so both arrays must start empty for their sizes to
    // be comparable.
    a.GetKeys(ka);
    b.GetKeys(kb);
    if (ka.GetSize() != kb.GetSize()) return false;
    for (int i = 0; i < ka.GetSize(); ++i) {
        const CVString& k = ka[i];
        if (!b.ContainsKey(k)) return false;
        // Printed numbers read back within a few ulps (the reader's decimal arithmetic).
        if (a.GetBool(k) != b.GetBool(k) || !Close(a.GetDouble(k), b.GetDouble(k))) return false;
        // The two negations turn pointers into "is null" flags, so the line fails when exactly one
        // side has a text. After it, a non-null pointer from a means b's is non-null too, which
        // the dereferences on the next line depend on. The other kinds below follow the same
        // pattern.
        if (!a.GetString(k) != !b.GetString(k)) return false;
        if (a.GetString(k) && Units(*a.GetString(k)) != Units(*b.GetString(k))) return false;
        if (!a.GetBundle(k) != !b.GetBundle(k)) return false;
        if (a.GetBundle(k) && !Same(*a.GetBundle(k), *b.GetBundle(k))) return false;
        auto da = a.GetDoubleArray(k), db = b.GetDoubleArray(k);
        if (!da != !db) return false;
        if (da) {
            if (da->GetSize() != db->GetSize()) return false;
            for (int j = 0; j < da->GetSize(); ++j)
                if (!Close(da->GetAt(j), db->GetAt(j))) return false;
        }
        auto sa = a.GetStringArray(k), sb = b.GetStringArray(k);
        if (!sa != !sb) return false;
        if (sa) {
            if (sa->GetSize() != sb->GetSize()) return false;
            for (int j = 0; j < sa->GetSize(); ++j)
                if (Units(sa->GetAt(j)) != Units(sb->GetAt(j))) return false;
        }
        auto ba = a.GetBundleArray(k), bb = b.GetBundleArray(k);
        if (!ba != !bb) return false;
        if (ba && !SameArrays(ba, bb)) return false;
    }
    return true;
}

// One bundle with every kind, nested, with Chinese texts (one holding a GBK trail byte 0x5C).
CVBundle Sample() {
    // This bundle is used twice, under the key "inner" and as the first element of "list", so that
    // a change to one of the stored copies can be told from the other.
    CVBundle inner;
    inner.SetString(U(u"name"), U(u"北京站"));
    inner.SetDouble(U(u"x"), 116.427);
    inner.SetBool(U(u"open"), 1);

    CVArray<double, double&> numbers;
    for (double d : {1.0, -2.5, 1e10, 0.125}) numbers.Add(d);
    CVArray<CVString, CVString&> texts;
    // Three texts that strain the JSON escaping: t1 ends in a real backslash, which must be
    // escaped while a trail byte of the same value must not be; t2 has a quote and a newline; t3
    // is empty and must survive as an element of its own.
    CVString t1 = U(u"乗嘰\\"), t2 = U(u"quote\" and\nnewline"), t3;
    texts.Add(t1);
    texts.Add(t2);
    texts.Add(t3);
    CVArray<CVBundle, CVBundle&> list;
    list.Add(inner);
    // An empty bundle inside an array must keep its place; dropping it would change the size of 2
    // that later tests expect.
    CVBundle empty;
    list.Add(empty);

    // Eight keys in total, a number that ReplaceRemoveClearAndKeys counts on. No array is empty,
    // since printing leaves empty arrays out and JsonRoundTrip would then find a difference.
    CVBundle b;
    b.SetInt(U(u"count"), 42);
    b.SetFloat(U(u"ratio"), 0.5f);
    b.SetBool(U(u"flag"), 0);
    b.SetString(U(u"地址"), U(u"东城区毛家湾胡同甲13号"));
    b.SetBundle(U(u"inner"), inner);
    b.SetDoubleArray(U(u"numbers"), numbers);
    b.SetStringArray(U(u"texts"), texts);
    b.SetBundleArray(U(u"list"), list);
    return b;
}

// The int, float and double getters share one number kind and convert between themselves, while a
// bool is a kind of its own: "count" holds 42, yet GetBool gives 0 for it. A getter asked for
// another kind answers 0 or null and does not convert.
TEST(Bundle, GettersReadOnlyTheirKind) {
    CVBundle b = Sample();
    const CVString bo = U(u"flag"), nu = U(u"count"), st = U(u"地址"), bu = U(u"inner"), da = U(u"numbers"),
                   sa = U(u"texts"), ba = U(u"list"), missing = U(u"missing");
    EXPECT_EQ(b.GetInt(nu), 42);
    EXPECT_EQ(b.GetFloat(nu), 42.0f);
    EXPECT_EQ(b.GetDouble(nu), 42.0);
    EXPECT_EQ(b.GetBool(nu), 0);
    EXPECT_EQ(b.GetString(nu), nullptr);
    ASSERT_NE(b.GetString(st), nullptr);
    EXPECT_EQ(Units(*b.GetString(st)), u"东城区毛家湾胡同甲13号");
    EXPECT_EQ(b.GetInt(st), 0);
    EXPECT_EQ(b.GetBundle(st), nullptr);
    ASSERT_NE(b.GetBundle(bu), nullptr);
    EXPECT_EQ(b.GetBundle(bu)->GetDouble(U(u"x")), 116.427);
    EXPECT_EQ(b.GetDoubleArray(bu), nullptr);
    ASSERT_NE(b.GetDoubleArray(da), nullptr);
    EXPECT_EQ(b.GetDoubleArray(da)->GetSize(), 4);
    EXPECT_EQ(b.GetStringArray(da), nullptr);
    ASSERT_NE(b.GetStringArray(sa), nullptr);
    EXPECT_EQ(b.GetStringArray(sa)->GetSize(), 3);
    EXPECT_EQ(b.GetBundleArray(sa), nullptr);
    ASSERT_NE(b.GetBundleArray(ba), nullptr);
    EXPECT_EQ(b.GetBundleArray(ba)->GetSize(), 2);
    // The stored false reads the same as a missing key, so ContainsKey is what tells the two
    // apart.
    EXPECT_EQ(b.GetBool(bo), 0);
    EXPECT_TRUE(b.ContainsKey(bo));
    EXPECT_EQ(b.GetDouble(bo), 0.0);
    // A key that is absent and a key that holds an array must look alike to the scalar getters.
    for (const CVString* k : {&missing, &ba}) {
        EXPECT_EQ(b.GetInt(*k), 0);
        EXPECT_EQ(b.GetDouble(*k), 0.0);
        EXPECT_EQ(b.GetBool(*k), 0);
        EXPECT_EQ(b.GetString(*k), nullptr);
    }
    EXPECT_FALSE(b.ContainsKey(missing));
}

TEST(Bundle, NumbersAreDoubles) {
    CVBundle b;
    const CVString k = U(u"k");
    // What one stored double gives through the narrower getters. To int it is cut toward zero
    // (-2.7 gives -2) and clamped to the int range (3e9 gives 2147483647), with NaN giving 0. To
    // float, 1e300 is out of range and becomes infinity.
    struct Case {
        double stored;
        int asInt;
        float asFloat;
    } cases[] = {
        {-2.7, -2, -2.7f}, {2.7, 2, 2.7f}, {-0.5, 0, -0.5f}, {3e9, 2147483647, 3e9f},
        {-3e9, -2147483647 - 1, -3e9f}, {1e300, 2147483647, INFINITY}, {NAN, 0, NAN},
    };
    // The same key is set again on each round, so every case also replaces the number before it.
    for (const Case& c : cases) {
        b.SetDouble(k, c.stored);
        EXPECT_EQ(b.GetInt(k), c.asInt) << c.stored;
        // NaN is not equal to itself, so EXPECT_EQ would fail even on the right answer.
        if (isnan(c.asFloat))
            EXPECT_TRUE(isnan(b.GetFloat(k)));
        else
            EXPECT_EQ(b.GetFloat(k), c.asFloat) << c.stored;
    }
    b.SetInt(k, 5);
    EXPECT_EQ(b.GetDouble(k), 5.0);
    EXPECT_EQ(b.GetFloat(k), 5.0f);
    b.SetFloat(k, 0.1f);
    // The float is widened as it is, so the stored double is the float nearest to 0.1 (about
    // 0.1000000015) and not the double 0.1.
    EXPECT_EQ(b.GetDouble(k), static_cast<double>(0.1f));
    b.SetBool(k, 7);
    EXPECT_EQ(b.GetBool(k), 7);  // the int as given
    // Setting the bool replaced the number, so the key no longer has anything for GetInt to read.
    EXPECT_EQ(b.GetInt(k), 0);
}

TEST(Bundle, ReplaceRemoveClearAndKeys) {
    CVBundle b = Sample();
    const CVString inner = U(u"inner");
    b.SetString(inner, U(u"now a text"));  // releases the bundle (the sanitizer build checks the leak)
    EXPECT_EQ(b.GetBundle(inner), nullptr);
    ASSERT_NE(b.GetString(inner), nullptr);
    EXPECT_EQ(Units(*b.GetString(inner)), u"now a text");

    // Setting a key from its own stored value copies it first.
    b.SetString(inner, *b.GetString(inner));
    ASSERT_NE(b.GetString(inner), nullptr);
    EXPECT_EQ(Units(*b.GetString(inner)), u"now a text");
    CVBundle nested = Sample();
    ASSERT_NE(nested.GetBundle(inner), nullptr);
    // The argument is a reference into the very entry being replaced. Releasing the old bundle
    // before copying the new one would leave that reference pointing at freed memory.
    nested.SetBundle(inner, *nested.GetBundle(inner));
    ASSERT_NE(nested.GetBundle(inner), nullptr);
    EXPECT_EQ(nested.GetBundle(inner)->GetBool(U(u"open")), 1);
    // The bundle is stored inside itself, which can only work as a copy: "self" holds its own
    // "inner" and does not refer back to its owner.
    nested.SetBundle(U(u"self"), nested);
    ASSERT_NE(nested.GetBundle(U(u"self")), nullptr);
    EXPECT_TRUE(nested.GetBundle(U(u"self"))->GetBundle(inner) != nullptr);

    CVArray<CVString, CVString&> keys;
    // An element put in beforehand shows that GetKeys adds to the array and does not clear it.
    CVString first = U(u"already here");
    keys.Add(first);
    b.GetKeys(keys);
    // One element from before plus the eight keys of Sample. Replacing the bundle under "inner" by
    // a text did not add a key.
    ASSERT_EQ(keys.GetSize(), 9);
    EXPECT_EQ(Units(keys[0]), u"already here");
    for (int i = 1; i < keys.GetSize(); ++i) EXPECT_TRUE(b.ContainsKey(keys[i]));

    EXPECT_EQ(b.Remove(U(u"count")), 1);
    EXPECT_EQ(b.Remove(U(u"count")), 1);  // a missing key too
    EXPECT_FALSE(b.ContainsKey(U(u"count")));
    EXPECT_EQ(b.GetInt(U(u"count")), 0);
    b.SetInt(CVString(), 3);  // the empty key is a key like any other
    EXPECT_EQ(b.GetInt(CVString()), 3);
    b.Clear();
    // A fresh array, because the earlier one would still hold its nine entries after GetKeys.
    CVArray<CVString, CVString&> none;
    b.GetKeys(none);
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_FALSE(b.ContainsKey(inner));
}

TEST(Bundle, CopiesAreDeep) {
    const CVBundle source = Sample();
    CVBundle copy(source);
    CVBundle assigned;
    // A key that the source lacks, to show that assignment replaces the old contents and does not
    // merge into them.
    assigned.SetInt(U(u"stale"), 1);
    assigned = source;
    EXPECT_FALSE(assigned.ContainsKey(U(u"stale")));
    assigned = assigned;  // nothing happens
    // Both copies must first equal the source, which for the assigned one also proves that
    // self-assignment kept its contents. Then something is changed in each nested kind, so that
    // storage shared with the source would show up in the checks after the loop.
    for (CVBundle* b : {&copy, &assigned}) {
        ASSERT_TRUE(Same(*b, source));
        CVArray<CVBundle, CVBundle&>* list = b->GetBundleArray(U(u"list"));
        ASSERT_TRUE(list && list->GetSize() == 2 && b->GetBundle(U(u"inner")) && b->GetStringArray(U(u"texts")) &&
                    b->GetDoubleArray(U(u"numbers")));
        list->ElementAt(0).SetString(U(u"name"), U(u"changed"));
        list->ElementAt(1).SetInt(U(u"added"), 1);
        b->GetBundle(U(u"inner"))->Clear();
        b->GetStringArray(U(u"texts"))->ElementAt(0) = U(u"changed");
        // The array's argument type is double&, which cannot bind to a literal, hence the named
        // variable.
        double nine = 9;
        b->GetDoubleArray(U(u"numbers"))->SetAt(0, nine);
        // Confirms that the edits reached the stored values and not temporaries; without this the
        // checks on the source would prove nothing.
        EXPECT_FALSE(Same(*b, source));
    }
    CVArray<CVBundle, CVBundle&>* list = source.GetBundleArray(U(u"list"));
    ASSERT_TRUE(list && list->GetSize() == 2 && list->GetAt(0).GetString(U(u"name")) &&
                source.GetBundle(U(u"inner")) && source.GetStringArray(U(u"texts")) &&
                source.GetDoubleArray(U(u"numbers")));
    // From here each check reads a place that the loop above changed in both copies and expects
    // the value Sample put there.
    EXPECT_EQ(Units(*list->GetAt(0).GetString(U(u"name"))), u"北京站");
    EXPECT_FALSE(list->GetAt(1).ContainsKey(U(u"added")));
    EXPECT_EQ(source.GetBundle(U(u"inner"))->GetDouble(U(u"x")), 116.427);
    EXPECT_EQ(Units(source.GetStringArray(U(u"texts"))->GetAt(0)), u"乗嘰\\");
    EXPECT_EQ(source.GetDoubleArray(U(u"numbers"))->GetAt(0), 1.0);
}

TEST(Bundle, PrintForms) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing. The
        // expected text is in GBK bytes, as Serialized returns it.
        void (*fill)(CVBundle&);
        const char* text;
    } cases[] = {
        {"float", [](CVBundle& b) { b.SetFloat(U(u"k"), 0.1f); }, "{\n\t\"k\":\t0.100000\n}"},
        {"large", [](CVBundle& b) { b.SetDouble(U(u"k"), 1e10); }, "{\n\t\"k\":\t1.000000e+10\n}"},
        {"int", [](CVBundle& b) { b.SetInt(U(u"k"), 42); }, "{\n\t\"k\":\t42\n}"},
        {"true", [](CVBundle& b) { b.SetBool(U(u"k"), 2); }, "{\n\t\"k\":\ttrue\n}"},
        {"gbk", [](CVBundle& b) { b.SetString(U(u"名"), U(u"中文\t")); },
         "{\n\t\"\xC3\xFB\":\t\"\xD6\xD0\xCE\xC4\\t\"\n}"},
        {"empty arrays are left out",
         [](CVBundle& b) {
             // Once written as [], an array has no element that tells its kind. Printing leaves
             // such arrays out, and reading skips an empty one too, as ReadsJson shows.
             b.SetStringArray(U(u"s"), CVArray<CVString, CVString&>());
             b.SetDoubleArray(U(u"d"), CVArray<double, double&>());
             b.SetBundleArray(U(u"b"), CVArray<CVBundle, CVBundle&>());
         },
         "{\n}"},
        {"nested",
         [](CVBundle& b) {
             CVBundle inner;
             inner.SetInt(U(u"a"), 1);
             CVArray<CVBundle, CVBundle&> list;
             list.Add(inner);
             b.SetBundleArray(U(u"l"), list);
         },
         "{\n\t\"l\":\t[{\n\t\t\t\"a\":\t1\n\t\t}]\n}"},
    };
    for (const Case& c : cases) {
        CVBundle b;
        c.fill(b);
        EXPECT_EQ(Serialized(b), c.text) << c.name;
    }
}

TEST(Bundle, JsonRoundTrip) {
    CVBundle source = Sample();
    CVString text;
    source.SerializeToString(text);
    CVBundle back;
    EXPECT_EQ(back.InitWithString(text), 1);
    // Numbers go through decimal text on the way, which is why Same compares them with a
    // tolerance. On failure both bundles are printed for comparison.
    EXPECT_TRUE(Same(back, source)) << Serialized(source) << "\n---\n" << Serialized(back);
    // Keys become members in iteration order.
    cJSON* json = source.SerializeToJson();
    ASSERT_NE(json, nullptr);
    CVArray<CVString, CVString&> keys;
    source.GetKeys(keys);
    int i = 0;
    // Walks the sibling list of members and the key array side by side. The member names are GBK,
    // so each key is converted, and each converted name has to be released.
    for (cJSON* m = json->child; m; m = m->next, ++i) {
        char* name = CVBundle::GetCString(keys[i]);
        EXPECT_STREQ(m->string, name);
        CVMem::Deallocate(name);
    }
    // Equal counts show that no key was left out of the JSON tree.
    EXPECT_EQ(i, keys.GetSize());
    // The caller owns the tree that SerializeToJson returns.
    cJSON_Delete(json);
}

// Reading adds to what the bundle holds: members replace keys of the same name, and of duplicates
// the last one counts. Nulls, and arrays that are empty, mixed or made of bools, nulls or arrays,
// are skipped. Unparsable text or a top level that is not an object leaves the bundle as it was,
// yet InitWithString still returns 1. The printed order is the bundle's iteration order: "t" is
// read before "f" but printed after it.
TEST(Bundle, ReadsJson) {
    struct Case {
        const char* json;
        const char* printedAfter;  // the bundle's text after reading into {"keep": 1}
    } cases[] = {
        {"{\"a\":null,\"b\":1}", "{\n\t\"keep\":\t1,\n\t\"b\":\t1\n}"},
        {"{\"mixed\":[\"x\",1],\"bools\":[true,false],\"nulls\":[null],\"empty\":[],\"arrays\":[[1]]}",
         "{\n\t\"keep\":\t1\n}"},
        {"{\"keep\":2,\"keep\":\"later wins\"}", "{\n\t\"keep\":\t\"later wins\"\n}"},
        {"{\"d\":[1,2.5]}", "{\n\t\"keep\":\t1,\n\t\"d\":\t[1, 2.500000]\n}"},
        // Bundle arrays inside bundle arrays, each bundle read in its place.
        {"{\"l\":[{\"l\":[{\"v\":1},{}]},{\"w\":[2]}]}",
         "{\n\t\"keep\":\t1,\n\t\"l\":\t[{\n\t\t\t\"l\":\t[{\n\t\t\t\t\t\"v\":\t1\n\t\t\t\t}, {\n\t\t\t\t}]\n\t\t}, "
         "{\n\t\t\t\"w\":\t[2]\n\t\t}]\n}"},
        {"{\"o\":{\"t\":true,\"f\":false}}",
         "{\n\t\"keep\":\t1,\n\t\"o\":\t{\n\t\t\"f\":\tfalse,\n\t\t\"t\":\ttrue\n\t}\n}"},
        {"{\"\\u4e2d\":\"\xB1\xB1\xBE\xA9\"}", nullptr},
        {"", "{\n\t\"keep\":\t1\n}"},
        {"[{\"a\":1}]", "{\n\t\"keep\":\t1\n}"},
        {"{\"a\":1", "{\n\t\"keep\":\t1\n}"},
        {"not json", "{\n\t\"keep\":\t1\n}"},
    };
    for (const Case& c : cases) {
        CVBundle b;
        b.SetInt(U(u"keep"), 1);
        EXPECT_EQ(b.InitWithString(CVString(c.json)), 1) << c.json;
        // A null expectation means that just the return value is checked for that text.
        if (c.printedAfter) {
            EXPECT_EQ(Serialized(b), c.printedAfter) << c.json;
        }
    }

    CVBundle b;
    cJSON* json = cJSON_Parse("{\"list\":[{\"n\":\"\xB1\xB1\xBE\xA9\"},{}],\"texts\":[\"\xD6\xD0\",\"\"],\"nested\":{\"deeper\":{\"v\":-0.5}}}");
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(b.InitWithJsonObject(json), 1);
    // Unlike InitWithString, this entry point reports input it cannot use: null and a node that is
    // an array both give 0.
    EXPECT_EQ(b.InitWithJsonObject(nullptr), 0);
    EXPECT_EQ(b.InitWithJsonObject(cJSON_GetObjectItem(json, "texts")), 0);
    // The tree is deleted before the bundle is examined, so whatever the bundle kept must be its
    // own copy.
    cJSON_Delete(json);
    ASSERT_NE(b.GetBundleArray(U(u"list")), nullptr);
    ASSERT_GE(b.GetBundleArray(U(u"list"))->GetSize(), 1);
    ASSERT_NE(b.GetBundleArray(U(u"list"))->GetAt(0).GetString(U(u"n")), nullptr);
    EXPECT_EQ(Units(*b.GetBundleArray(U(u"list"))->GetAt(0).GetString(U(u"n"))), u"北京");
    ASSERT_NE(b.GetStringArray(U(u"texts")), nullptr);
    ASSERT_EQ(b.GetStringArray(U(u"texts"))->GetSize(), 2);
    EXPECT_EQ(Units(b.GetStringArray(U(u"texts"))->GetAt(0)), u"中");
    // An empty text in an array stays an element of length 0 and does not drop out.
    EXPECT_EQ(b.GetStringArray(U(u"texts"))->GetAt(1).GetLength(), 0);
    ASSERT_NE(b.GetBundle(U(u"nested")), nullptr);
    ASSERT_NE(b.GetBundle(U(u"nested"))->GetBundle(U(u"deeper")), nullptr);
    EXPECT_EQ(b.GetBundle(U(u"nested"))->GetBundle(U(u"deeper"))->GetDouble(U(u"v")), -0.5);
}

}  // namespace

namespace {

// As deep as the reader allows: read into nested bundles, copied, printed and read again.
TEST(Bundle, DeepestNesting) {
    std::string text;
    // One wrapper per allowed level plus the innermost {} makes CJSON_NESTING_LIMIT + 1 objects,
    // one more than the reader takes.
    for (int i = 0; i < CJSON_NESTING_LIMIT; ++i) text += "{\"n\":";
    text += "{}";
    for (int i = 0; i < CJSON_NESTING_LIMIT; ++i) text += "}";
    CVBundle b;
    EXPECT_EQ(b.InitWithString(CVString(text.c_str())), 1);
    EXPECT_FALSE(b.ContainsKey(U(u"n")));  // one level too deep: nothing is read

    // Cuts the five characters {"n": from the front and one closing brace from the end, which
    // takes away exactly one level.
    text = text.substr(5, text.size() - 6);  // now exactly at the limit
    EXPECT_EQ(b.InitWithString(CVString(text.c_str())), 1);
    CVBundle copy(b);
    int depth = 0;
    // The loop condition itself steps down one level and ends at the bundle without "n". Of the
    // objects in the text the outermost is the bundle itself, so the number of steps is one below
    // the limit.
    for (const CVBundle* p = &copy; (p = p->GetBundle(U(u"n"))) != nullptr;) ++depth;
    EXPECT_EQ(depth, CJSON_NESTING_LIMIT - 1);
    CVString printed;
    copy.SerializeToString(printed);
    CVBundle again;
    EXPECT_EQ(again.InitWithString(printed), 1);
    EXPECT_TRUE(Same(again, b));
}

}  // namespace
