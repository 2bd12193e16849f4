// CVArray: growth figures, element life cycle, and random operation sequences against std::vector.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "CVArray.h"
#include "CVRect.h"

namespace {

// An element that owns heap memory (as CVString does) and counts the live objects, so that leaks,
// double destruction and use of a destroyed element show under the sanitizers.
struct Owned {
    static int live;
    int* value;  // null for a default element
    bool zeroSeen;
    Owned()
    {
        // The array zero-fills the place before this constructor runs.
        int* before;
        memcpy(&before, &value, sizeof(before));
        zeroSeen = before == nullptr;
        value = nullptr;
        ++live;
    }
    explicit Owned(int v) : value(new int(v)), zeroSeen(true) { ++live; }
    Owned(const Owned& o) : value(o.value ? new int(*o.value) : nullptr), zeroSeen(true) { ++live; }
    Owned& operator=(const Owned& o)
    {
        if (this != &o) {
            int* n = o.value ? new int(*o.value) : nullptr;
            delete value;
            value = n;
        }
        return *this;
    }
    ~Owned()
    {
        delete value;
        value = nullptr;
        --live;
    }
    int Get() const { return value ? *value : -1; }
};
int Owned::live = 0;

typedef CVArray<Owned, Owned&> OwnedArray;

TEST(Array, GrowthFigures)
{
    struct Case {
        int start;      // size reached by one SetSize from empty (exactly this many places)
        int growBy;     // grow-by set before the step (-1 keeps 0)
        int newSize;    // size asked for next
        int expectMax;  // maximum afterwards
    };
    const Case cases[] = {
        {1, -1, 2, 5},          // step 4 (1/8 clamped up)
        {31, -1, 32, 35},       // 31/8 = 3 -> 4
        {40, -1, 41, 45},       // 40/8 = 5
        {800, -1, 801, 900},    // 800/8 = 100
        {8191, -1, 8192, 9214}, // 1023
        {16000, -1, 16001, 17024},  // clamped to 1024
        {10, 3, 11, 13},        // explicit grow-by
        {10, 3, 30, 30},        // the new size wins when larger than maximum + step
        {10, -1, 10, 10},       // no growth needed
    };
    for (const Case& c : cases) {
        CVArray<int, int> a;
        a.SetSize(c.start, -1);
        EXPECT_EQ(a.m_nMaxSize, c.start) << "first allocation is exact";
        a.SetSize(c.newSize, c.growBy);
        EXPECT_EQ(a.m_nMaxSize, c.expectMax) << c.start << " -> " << c.newSize;
        EXPECT_EQ(a.m_nSize, c.newSize);
        for (int i = 0; i < a.m_nSize; ++i)
            ASSERT_EQ(a[i], 0);
    }
}

TEST(Array, SetAtGrowStepsAndGrowByKept)
{
    CVArray<int, int> a;
    a.SetAtGrow(0, 10);
    EXPECT_EQ(a.m_nMaxSize, 1);
    a.SetAtGrow(1, 11);
    EXPECT_EQ(a.m_nMaxSize, 5);
    EXPECT_EQ(a.m_nSize, 2);

    CVArray<int, int> b;
    b.SetSize(4, 3);
    b.SetSize(5, -1);
    EXPECT_EQ(b.m_nMaxSize, 7);
    b.SetSize(8, -1);  // the step 3 stays
    EXPECT_EQ(b.m_nMaxSize, 10);
    EXPECT_EQ(b.m_nGrowBy, 3);
    b.SetSize(11, 0);  // 0 brings back the automatic step
    EXPECT_EQ(b.m_nMaxSize, 14);

    // Shrinking keeps the block; size 0 frees it, and the next growth is exact again.
    b.SetSize(2, -1);
    EXPECT_EQ(b.m_nMaxSize, 14);
    b.SetSize(0, -1);
    EXPECT_EQ(b.m_pData, nullptr);
    EXPECT_EQ(b.m_nMaxSize, 0);
    b.SetSize(6, -1);
    EXPECT_EQ(b.m_nMaxSize, 6);
}

TEST(Array, InsertRemoveAppendLifeCycle)
{
    {
        OwnedArray a;
        for (int i = 0; i < 3; ++i) {
            Owned o(i);
            a.Add(o);
        }
        Owned x(99);
        a.InsertAt(5, x, 2);
        ASSERT_EQ(a.m_nSize, 7);
        const int want[] = {0, 1, 2, -1, -1, 99, 99};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(a[i].Get(), want[i]) << i;
        EXPECT_TRUE(a[3].zeroSeen && a[4].zeroSeen);

        a.InsertAt(1, x, 2);  // in the middle: the rest moves up
        const int want2[] = {0, 99, 99, 1, 2, -1, -1, 99, 99};
        ASSERT_EQ(a.m_nSize, 9);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(a[i].Get(), want2[i]) << i;

        int max = a.m_nMaxSize;
        a.RemoveAt(1, 4);
        EXPECT_EQ(a.m_nMaxSize, max);
        const int want3[] = {0, -1, -1, 99, 99};
        ASSERT_EQ(a.m_nSize, 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(a[i].Get(), want3[i]) << i;
        EXPECT_EQ(Owned::live, 5 + 1);

        OwnedArray empty;
        int before = a.m_nSize;
        EXPECT_EQ(a.Append(empty), before);
        EXPECT_EQ(a.m_nSize, before);
        EXPECT_EQ(a.m_nMaxSize, max);

        // Appending an array to itself, and an element of its own block that the growth moves.
        EXPECT_EQ(a.Append(a), 5);
        ASSERT_EQ(a.m_nSize, 10);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(a[i + 5].Get(), a[i].Get());
        while (a.m_nSize < a.m_nMaxSize)
            a.Add(a[0]);
        a.Add(a[3]);  // a[3] lives in the block that this growth replaces
        EXPECT_EQ(a[a.m_nSize - 1].Get(), 99);
        a.InsertAt(0, a[a.m_nSize - 1], 1);
        EXPECT_EQ(a[0].Get(), 99);

        OwnedArray copy(a);
        ASSERT_EQ(copy.m_nSize, a.m_nSize);
        EXPECT_EQ(copy.m_nMaxSize, a.m_nSize);
        EXPECT_NE(copy[0].value, a[0].value);  // deep
        copy = empty;
        EXPECT_EQ(copy.m_pData, nullptr);
    }
    EXPECT_EQ(Owned::live, 0);
}

TEST(Array, AppendPlainItems)
{
    CVArray<_VPoint, _VPoint> pts;
    _VPoint src[3] = {{1, 2}, {3, 4}, {5, 6}};
    EXPECT_EQ(pts.Append(src, 3), 0);
    EXPECT_EQ(pts.Append(src, 0), 3);
    EXPECT_EQ(pts.Append(pts.m_pData, 3), 3);  // its own block, moved by the growth
    ASSERT_EQ(pts.m_nSize, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(pts[i] == src[i % 3]);
}

TEST(Array, RandomSequencesMatchVector)
{
    std::mt19937 rng(12345);
    for (int run = 0; run < 40; ++run) {
        {
            OwnedArray a;
            std::vector<int> v;  // -1 stands for a default element
            for (int step = 0; step < 400; ++step) {
                int op = rng() % 8;
                int val = (int)(rng() % 1000);
                Owned o(val);
                int n = (int)v.size();
                switch (op) {
                case 0:
                case 1:
                    a.Add(o);
                    v.push_back(val);
                    break;
                case 2: {
                    int idx = (int)(rng() % (n + 5));
                    a.SetAtGrow(idx, o);
                    if (idx >= n)
                        v.resize(idx + 1, -1);
                    v[idx] = val;
                    break;
                }
                case 3: {
                    int idx = (int)(rng() % (n + 3));
                    int cnt = 1 + (int)(rng() % 4);
                    a.InsertAt(idx, o, cnt);
                    if (idx >= n) {
                        v.resize(idx, -1);
                        v.insert(v.end(), cnt, val);
                    } else {
                        v.insert(v.begin() + idx, cnt, val);
                    }
                    break;
                }
                case 4:
                    if (n > 0) {
                        int idx = (int)(rng() % n);
                        int cnt = 1 + (int)(rng() % std::min(4, n - idx));
                        a.RemoveAt(idx, cnt);
                        v.erase(v.begin() + idx, v.begin() + idx + cnt);
                    }
                    break;
                case 5: {
                    int sz = (int)(rng() % (n + 10));
                    if (rng() % 10 == 0)
                        sz = 0;
                    a.SetSize(sz, (int)(rng() % 3) - 1);
                    v.resize(sz, -1);
                    break;
                }
                case 6: {
                    OwnedArray other;
                    int cnt = (int)(rng() % 4);
                    for (int i = 0; i < cnt; ++i) {
                        Owned e(val + i);
                        other.Add(e);
                        v.push_back(val + i);
                    }
                    EXPECT_EQ(a.Append(other), n);
                    break;
                }
                case 7:
                    if (n > 0) {
                        int idx = (int)(rng() % n);
                        a.SetAt(idx, o);
                        v[idx] = val;
                    }
                    break;
                }
                ASSERT_EQ(a.m_nSize, (int)v.size());
                ASSERT_LE(a.m_nSize, a.m_nMaxSize);
                for (int i = 0; i < a.m_nSize; ++i)
                    ASSERT_EQ(a[i].Get(), v[i]) << "run " << run << " step " << step << " index " << i;
                ASSERT_EQ(Owned::live, a.m_nSize + 1);
            }
        }
        ASSERT_EQ(Owned::live, 0);
    }
}

TEST(Array, NestedArrays)
{
    typedef CVArray<int, int> Inner;
    CVArray<Inner, Inner&> outer;
    for (int i = 0; i < 50; ++i) {
        Inner in;
        for (int k = 0; k <= i; ++k)
            in.Add(k * i);
        outer.Add(in);
    }
    outer.RemoveAt(10, 5);
    ASSERT_EQ(outer.m_nSize, 45);
    for (int i = 0; i < 45; ++i) {
        int orig = i < 10 ? i : i + 5;
        ASSERT_EQ(outer[i].m_nSize, orig + 1);
        EXPECT_EQ(outer[i][orig], orig * orig);
    }
}

}  // namespace
