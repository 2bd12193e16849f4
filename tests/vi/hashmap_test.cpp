// The five hash maps: hashes and buckets, iteration order (buckets upward, newest first inside a
// bucket), table and block life, and random operation sequences against a simple model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "CVMap.h"
#include "Utf16Text.h"

namespace {

// Opens up a map's table and block chain. An entry block starts with {uint32 size, uint32, link}.
template <class M>
struct Probe : M {
    // The argument is the number of entries per block: with 10, the 11th entry takes a second
    // block, as the block test below expects.
    Probe() : M(10) {}
    bool HasTable() const { return this->m_pHashTable != nullptr; }
    int Blocks() const
    {
        int n = 0;
        // The link sits behind two 4-byte fields, hence offset 8. A change to the block header's
        // layout must be followed here.
        for (void* b = this->m_pBlocks; b; b = *(void**)((char*)b + 8))
            ++n;
        return n;
    }
};

// Per map: how to make its key from an integer, hash it, and store/read/iterate a value from an int.
struct StrStr {
    typedef CVMapStringToString Map;
    // Multiples of 7 all give the empty key, so that key is set, replaced and removed often. The
    // others mix a CJK character and a letter: 1 gives k, U+4E01, b.
    static std::u16string Key(uint32_t i) { return i % 7 == 0 ? u"" : std::u16string(u"k") + (char16_t)(0x4E00 + i % 500) + (char16_t)('a' + i % 26); }
    // Recomputes the map's string hash independently: "ab" gives 97 * 33 + 98 = 3299. Overflow
    // wraps, as unsigned arithmetic does.
    static unsigned Hash(const std::u16string& k)
    {
        unsigned h = 0;
        for (char16_t c : k)
            h = h * 33u + c;
        return h;
    }
    // The value travels as a single character, v + 1, because character 0 would end the string.
    // Test values stay below 30000, so the character also stays below the surrogate range.
    static void Set(Map& m, const std::u16string& k, int v) { m.SetAt(W(k.c_str()), W(std::u16string(1, (char16_t)(v + 1)).c_str())); }
    static bool Get(const Map& m, const std::u16string& k, int& v)
    {
        CVString s;
        if (!m.Lookup(W(k.c_str()), s))
            return false;
        v = s.GetAt(0) - 1;
        return true;
    }
    static int Remove(Map& m, const std::u16string& k) { return m.RemoveKey(W(k.c_str())); }
    static void Next(const Map& m, void*& pos, std::u16string& k, int& v)
    {
        CVString ks, vs;
        m.GetNextAssoc(pos, ks, vs);
        k = Text(ks);
        v = vs.GetAt(0) - 1;
    }
};

struct StrPtr {
    typedef CVMapStringToPtr Map;
    static std::u16string Key(uint32_t i) { return StrStr::Key(i); }
    static unsigned Hash(const std::u16string& k) { return StrStr::Hash(k); }
    // The integer itself is stored as the pointer and is not dereferenced. Value 0 becomes a null
    // pointer, so presence has to be judged by the result of Lookup and not by the value.
    static void Set(Map& m, const std::u16string& k, int v) { m.SetAt(W(k.c_str()), (void*)(intptr_t)v); }
    static bool Get(const Map& m, const std::u16string& k, int& v)
    {
        void* p = nullptr;
        if (!m.Lookup(W(k.c_str()), p))
            return false;
        v = (int)(intptr_t)p;
        return true;
    }
    static int Remove(Map& m, const std::u16string& k) { return m.RemoveKey(W(k.c_str())); }
    static void Next(const Map& m, void*& pos, std::u16string& k, int& v)
    {
        CVString ks;
        void* p;
        m.GetNextAssoc(pos, ks, p);
        k = Text(ks);
        v = (int)(intptr_t)p;
    }
};

struct PtrPtr {
    typedef CVMapPtrToPtr Map;
    // Object-like addresses: 16-byte steps, some far apart so that the upper bits matter.
    static uintptr_t Key(uint32_t i) { return (uintptr_t)0x7f0000001000ull + (uintptr_t)(i % 300) * 16 + (i % 3) * 8; }
    // Just the low 32 bits count, without their last four: key 0x7f0000001018 hashes to 0x101.
    static unsigned Hash(uintptr_t k) { return (uint32_t)k >> 4; }
    static void Set(Map& m, uintptr_t k, int v) { m.SetAt((void*)k, (void*)(intptr_t)v); }
    static bool Get(const Map& m, uintptr_t k, int& v)
    {
        void* p = nullptr;
        if (!m.Lookup((void*)k, p))
            return false;
        v = (int)(intptr_t)p;
        // For a key that is present, both ways of reading must give the same pointer.
        EXPECT_EQ(m.GetValueAt((void*)k), p);
        return true;
    }
    static int Remove(Map& m, uintptr_t k) { return m.RemoveKey((void*)k); }
    static void Next(const Map& m, void*& pos, uintptr_t& k, int& v)
    {
        void *kp, *p;
        m.GetNextAssoc(pos, kp, p);
        k = (uintptr_t)kp;
        v = (int)(intptr_t)p;
    }
};

struct WordPtr {
    typedef CVMapWordToPtr Map;
    // 37 and 5000 share no factor, so the 600 integers the test draws give 600 different keys.
    static unsigned short Key(uint32_t i) { return (unsigned short)(i * 37 % 5000); }
    static unsigned Hash(unsigned short k) { return k >> 4; }
    static void Set(Map& m, unsigned short k, int v) { m.SetAt(k, (void*)(intptr_t)v); }
    static bool Get(const Map& m, unsigned short k, int& v)
    {
        void* p = nullptr;
        if (!m.Lookup(k, p))
            return false;
        v = (int)(intptr_t)p;
        return true;
    }
    static int Remove(Map& m, unsigned short k) { return m.RemoveKey(k); }
    static void Next(const Map& m, void*& pos, unsigned short& k, int& v)
    {
        void* p;
        m.GetNextAssoc(pos, k, p);
        v = (int)(intptr_t)p;
    }
};

struct DWordStr {
    typedef CVMapDWordToString Map;
    // The product wraps at 32 bits before the remainder is taken. The hash drops the low four bits
    // that i % 16 fills, leaving the scattered part: 1 gives 56132 * 16 + 1 = 898113, which hashes
    // to 56132.
    static uint32_t Key(uint32_t i) { return i * 2654435761u % 100003u * 16u + i % 16; }
    static unsigned Hash(uint32_t k) { return k >> 4; }
    static void Set(Map& m, uint32_t k, int v) { m.SetAt(k, W(std::u16string(1, (char16_t)(v + 1)).c_str())); }
    static bool Get(const Map& m, uint32_t k, int& v)
    {
        CVString s;
        if (!m.Lookup(k, s))
            return false;
        v = s.GetAt(0) - 1;
        return true;
    }
    static int Remove(Map& m, uint32_t k) { return m.RemoveKey(k); }
    static void Next(const Map& m, void*& pos, uint32_t& k, int& v)
    {
        CVString s;
        m.GetNextAssoc(pos, k, s);
        v = s.GetAt(0) - 1;
    }
};

template <class T>
class HashMapModel : public ::testing::Test {};
typedef ::testing::Types<StrStr, StrPtr, PtrPtr, WordPtr, DWordStr> AllMaps;
TYPED_TEST_SUITE(HashMapModel, AllMaps);

// The model: key -> {value, insertion stamp}; iteration expected by bucket, then newest first.
TYPED_TEST(HashMapModel, RandomOperationsMatchTheModel)
{
    typedef TypeParam T;
    typedef decltype(T::Key(0)) K;
    std::mt19937 rng(7);
    // 17 is the size a new map starts with, so that pass runs without InitHashTable. One bucket
    // puts all entries in a single chain.
    for (unsigned buckets : {17u, 1u, 256u}) {
        Probe<typename T::Map> m;
        if (buckets != 17)
            m.InitHashTable(buckets, 0);
        std::map<K, std::pair<int, int>> model;
        // Counts insertions of absent keys. A key that was removed and set again gets a new stamp,
        // so it is expected at the front of its bucket.
        int stamp = 0;
        for (int step = 0; step < 4000; ++step) {
            // Drawing from 600 integers over 4000 steps makes replacements, removals and hits
            // common.
            K k = T::Key(rng() % 600);
            // Half of the steps set a value, three in ten remove a key and two in ten look one up.
            int op = (int)(rng() % 10);
            if (op < 5) {
                int v = (int)(rng() % 30000);
                T::Set(m, k, v);
                auto it = model.find(k);
                if (it == model.end())
                    model[k] = {v, stamp++};
                else
                    it->second.first = v;  // replacing keeps the entry where it is
            } else if (op < 8) {
                // erase returns 0 or 1 for a map, the same result RemoveKey must give.
                ASSERT_EQ(T::Remove(m, k), (int)model.erase(k));
            } else {
                int v = -1;
                bool found = T::Get(m, k, v);
                ASSERT_EQ(found, model.count(k) == 1);
                if (found) {
                    ASSERT_EQ(v, model[k].first);
                }
            }
            ASSERT_EQ(m.GetCount(), (int)model.size());
            ASSERT_EQ(m.HasTable(), !model.empty()) << "the table lives exactly while there are entries";
            if (model.empty()) {
                ASSERT_EQ(m.Blocks(), 0);
            }
            // The full walk is costly, so it runs every 500 steps and whenever the map is empty.
            if (step % 500 == 499 || model.empty()) {
                // Negated stamps make an ascending sort put the newest first: in bucket 3, stamps
                // 9 and 4 sort as (3, -9), (3, -4). Stamps are unique, so the key does not decide
                // the order.
                std::vector<std::pair<std::pair<unsigned, int>, K>> order;
                for (auto& e : model)
                    order.push_back({{T::Hash(e.first) % buckets, -e.second.second}, e.first});
                std::sort(order.begin(), order.end());
                void* pos = m.GetStartPosition();
                ASSERT_EQ(pos == nullptr, model.empty());
                for (auto& o : order) {
                    ASSERT_NE(pos, nullptr);
                    K k2;
                    int v = -1;
                    T::Next(m, pos, k2, v);
                    ASSERT_EQ(k2, o.second);
                    ASSERT_EQ(v, model[o.second].first);
                }
                // The position must become null right after the last entry, which shows that there
                // are no extra ones.
                ASSERT_EQ(pos, nullptr);
            }
        }
        // The bucket count outlives the table, even if the map has been emptied in between.
        EXPECT_EQ(m.GetHashTableSize(), buckets);
        m.RemoveAll();
        EXPECT_EQ(m.Blocks(), 0);
        EXPECT_FALSE(m.HasTable());
    }
}

}  // namespace

TEST(HashMap, NewMapsAndHashes)
{
    Probe<CVMapStringToPtr> m;
    EXPECT_EQ(m.GetHashTableSize(), 17u);
    EXPECT_TRUE(m.IsEmpty());
    void* v = (void*)1;
    // A miss returns 0 and leaves the caller's variable as it was.
    EXPECT_EQ(m.Lookup(W(u"ab"), v), 0);
    EXPECT_EQ(v, (void*)1);
    EXPECT_FALSE(m.HasTable()) << "a look-up makes no table";
    EXPECT_EQ(m.RemoveKey(W(u"ab")), 0);
    EXPECT_EQ(m.GetStartPosition(), nullptr);

    EXPECT_EQ(CVMapStringToPtr::HashKey(W(u"ab")), 3299u);
    EXPECT_EQ(CVMapStringToString::HashKey(W(u"")), 0u);
    unsigned bucket = 99;
    // The bucket is reported even when the key is absent: 3299 % 17 = 1.
    EXPECT_EQ(m.GetAssocAt(W(u"ab"), bucket), nullptr);
    EXPECT_EQ(bucket, 1u);
    m[W(u"ab")] = (void*)5;
    EXPECT_NE(m.GetAssocAt(W(u"ab"), bucket), nullptr);
    EXPECT_EQ(bucket, 1u);

    CVMapPtrToPtr p;
    // The two addresses differ only in the four bits the hash drops: both give 0x100, and 256 % 17
    // = 1. The map must still tell them apart by comparing whole keys.
    p.SetAt((void*)0x1000, (void*)1);
    p.SetAt((void*)0x1008, (void*)2);
    unsigned b1, b2;
    ASSERT_NE(p.GetAssocAt((void*)0x1000, b1), nullptr);
    ASSERT_NE(p.GetAssocAt((void*)0x1008, b2), nullptr);
    EXPECT_EQ(b1, b2);
    EXPECT_EQ(b1, 0x100u % 17u);
    EXPECT_EQ(p.GetValueAt((void*)0x1008), (void*)2);
    EXPECT_EQ(p.GetValueAt((void*)0x1010), nullptr);
}

TEST(HashMap, OneBucketIteratesNewestFirst)
{
    // 'a' (97), 'r' (114) and U+0083 (131) all land in bucket 12 of 17.
    CVMapStringToString m;
    m.SetAt(W(u"a"), W(u"1"));
    m.SetAt(W(u"r"), W(u"2"));
    m.SetAt(W(u"\x83"), W(u"3"));
    std::u16string keys;
    for (void* pos = m.GetStartPosition(); pos;) {
        CVString k, v;
        m.GetNextAssoc(pos, k, v);
        keys += Text(k);
    }
    EXPECT_EQ(keys, u"\x83ra");
}

TEST(HashMap, TableAndBlocksComeAndGo)
{
    Probe<CVMapDWordToString> m;
    // A second argument of 0 only records the size, and the table is made at the first insertion;
    // 1, as used at the end of this test, allocates it at once.
    m.InitHashTable(5, 0);
    EXPECT_FALSE(m.HasTable());
    // Shifting by 4 makes the hash equal to k, so ten keys fill the five buckets with two entries
    // each.
    for (uint32_t k = 0; k < 10; ++k)
        m[k << 4] = W(u"v");
    EXPECT_EQ(m.Blocks(), 1);
    m[10u << 4] = W(u"w");
    EXPECT_EQ(m.Blocks(), 2) << "the 11th entry takes a second block";
    // Ten of the eleven entries go, yet both blocks stay: blocks are given back only when the map
    // becomes empty.
    for (uint32_t k = 0; k < 10; ++k)
        EXPECT_EQ(m.RemoveKey(k << 4), 1);
    EXPECT_EQ(m.Blocks(), 2);
    EXPECT_EQ(m.RemoveKey(10u << 4), 1);
    EXPECT_EQ(m.Blocks(), 0);
    EXPECT_FALSE(m.HasTable()) << "removing the last key frees the table";
    // The map is usable again after its table was freed, with the recorded size of 5, so hash 3
    // lands in bucket 3.
    m.SetAt(3u << 4, W(u"x"));
    EXPECT_TRUE(m.HasTable());
    EXPECT_EQ(m.GetHashTableSize(), 5u);
    unsigned bucket;
    m.GetAssocAt(3u << 4, bucket);
    EXPECT_EQ(bucket, 3u);
    uint32_t stored = 0;
    EXPECT_EQ(m.LookupKey(3u << 4, stored), 1);
    EXPECT_EQ(stored, 3u << 4);
    EXPECT_EQ(m.LookupKey(4u << 4, stored), 0);

    // Emptying the map must come before the resize, because InitHashTable does not carry entries
    // over to the new table.
    m.RemoveAll();
    m.InitHashTable(256, 1);  // on an empty map only: entries are not moved
    EXPECT_TRUE(m.HasTable());
    EXPECT_EQ(m.GetHashTableSize(), 256u);
}

TEST(HashMap, StringKeysAreCopiesAndCaseSensitive)
{
    CVMapStringToString m;
    std::u16string key = u"Name";
    m.SetAt(W(key.c_str()), W(u"x"));
    // Changing the caller's buffer must not affect the stored key, which the next look-up still
    // finds as "Name".
    key[0] = u'X';
    CVString v;
    EXPECT_EQ(m.Lookup(W(u"Name"), v), 1);
    EXPECT_EQ(m.Lookup(W(u"name"), v), 0);
    const unsigned short* stored = nullptr;
    ASSERT_EQ(m.LookupKey(W(u"Name"), stored), 1);
    EXPECT_EQ(std::u16string((const char16_t*)stored), u"Name");
    EXPECT_NE((const void*)stored, (const void*)key.c_str());

    m.SetAt(W(u""), W(u"empty"));
    EXPECT_EQ(m.Lookup(W(u""), v), 1);
    EXPECT_EQ(Text(v), u"empty");
    // A value taken from the map itself can be stored back.
    m.SetAt(W(u"Name"), m[W(u"")]);
    EXPECT_EQ(Text(m[W(u"Name")]), u"empty");
    // So can the entry's own value, or a tail of it.
    m.SetAt(W(u"Name"), m[W(u"Name")]);
    EXPECT_EQ(Text(m[W(u"Name")]), u"empty");
    // The source points into the very string being replaced, so its characters must be taken
    // before the old storage is released or overwritten. Skipping two characters of "empty" leaves
    // "pty".
    m[W(u"Name")] = (const unsigned short*)m[W(u"Name")] + 2;
    EXPECT_EQ(Text(m[W(u"Name")]), u"pty");

    // A key longer than a string may hold is the empty key.
    std::u16string huge(70000, u'k');
    m.SetAt(W(huge.c_str()), W(u"huge"));
    // The count stays at 2 because the long key replaced the value of the existing empty key
    // instead of adding an entry.
    EXPECT_EQ(m.GetCount(), 2);
    EXPECT_EQ(Text(m[W(u"")]), u"huge");
    // And so is a null key.
    ASSERT_EQ(m.Lookup(nullptr, v), 1);
    EXPECT_EQ(Text(v), u"huge");
}
