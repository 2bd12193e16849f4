// CVList: node blocks and their recycling, positions, and random sequences against std::list.
#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "CVList.h"

namespace {

// Exercises CVList with plain ints for block and position behaviour, then with Text, an element
// that owns heap memory and counts its live instances, so that lost or doubly destroyed elements
// show up. Contents walks a list through its links in both directions, and CountBlocks follows the
// chain of node blocks behind it. The random test applies each operation to a CVList and a
// std::list side by side and compares the two after every step.
struct Text {
    static int live;
    std::string* s;  // heap-owned, as the engine's strings are
    Text() : s(nullptr) { ++live; }
    Text(const Text& o) : s(o.s ? new std::string(*o.s) : nullptr) { ++live; }
    explicit Text(const std::string& v) : s(new std::string(v)) { ++live; }
    Text& operator=(const Text& o)
    {
        if (this != &o) {
            // The copy is made before the old string is deleted, so a throwing allocation leaves
            // this object unchanged.
            std::string* n = o.s ? new std::string(*o.s) : nullptr;
            delete s;
            s = n;
        }
        return *this;
    }
    // A null string and an empty one compare equal.
    bool operator==(const Text& o) const { return (s ? *s : "") == (o.s ? *o.s : ""); }
    ~Text()
    {
        delete s;
        --live;
    }
};
int Text::live = 0;

typedef CVList<Text, Text&> TextList;

int CountBlocks(const void* blocks)
{
    // Each block starts with its byte size (32-bit) and the link to the block allocated before it.
    struct Header {
        uint32_t bytes;
        // With 8-byte pointers, alignment puts this link at offset 8 and makes the header 16
        // bytes, the figure the block size check below adds.
        const Header* prev;
    };
    int n = 0;
    for (const Header* h = (const Header*)blocks; h; h = h->prev)
        ++n;
    return n;
}

// GetNext and GetPrev return the element and advance pos, which becomes null past the end. Each
// element must hold a non-null string, because s is dereferenced unchecked.
std::vector<std::string> Contents(TextList& l)
{
    std::vector<std::string> out;
    for (VPOSITION pos = l.GetHeadPosition(); pos;)
        out.push_back(*l.GetNext(pos).s);
    std::vector<std::string> back;
    for (VPOSITION pos = l.GetTailPosition(); pos;)
        back.insert(back.begin(), *l.GetPrev(pos).s);
    EXPECT_EQ(out, back) << "forward and backward links disagree";
    return out;
}

TEST(List, BlocksComeTenAtATimeAndGoBackWhenEmpty)
{
    CVList<int, int> l(10);
    EXPECT_EQ(l.m_pBlocks, nullptr);
    VPOSITION first = l.AddTail(0);
    EXPECT_EQ(CountBlocks(l.m_pBlocks), 1);
    VPOSITION second = l.AddTail(1);
    // The nodes of a block are handed out in address order.
    EXPECT_GT((char*)second, (char*)first);
    for (int i = 2; i < 10; ++i)
        l.AddTail(i);
    EXPECT_EQ(CountBlocks(l.m_pBlocks), 1);
    l.AddTail(10);
    EXPECT_EQ(CountBlocks(l.m_pBlocks), 2);
    // m_pBlocks points at the newest block, whose size covers the header plus ten nodes.
    EXPECT_EQ(*(const uint32_t*)l.m_pBlocks, 16 + 10 * sizeof(CVList<int, int>::CVNode));

    // Removing nodes keeps every block until the last one goes.
    for (int i = 0; i < 10; ++i)
        l.RemoveAt(l.GetHeadPosition());
    // Eleven values went in and ten came off the head, so only the value 10 remains.
    EXPECT_EQ(l.GetCount(), 1);
    EXPECT_EQ(CountBlocks(l.m_pBlocks), 2);
    l.RemoveAt(l.GetHeadPosition());
    EXPECT_EQ(l.GetCount(), 0);
    EXPECT_EQ(l.m_pBlocks, nullptr);
    // The free nodes lived inside the released blocks, so the free list has to be empty as well.
    EXPECT_EQ(l.m_pNodeFree, nullptr);
    EXPECT_EQ(l.m_pNodeHead, nullptr);
    EXPECT_EQ(l.m_pNodeTail, nullptr);

    l.AddTail(5);
    EXPECT_EQ(CountBlocks(l.m_pBlocks), 1);
    EXPECT_EQ(l.GetHead(), 5);
}

TEST(List, PositionsAndEnds)
{
    CVList<int, int> l(3);
    EXPECT_EQ(l.FindIndex(0), nullptr);
    VPOSITION tail = l.InsertAfter(nullptr, 2);  // appends
    EXPECT_EQ(tail, l.GetTailPosition());
    VPOSITION head = l.InsertBefore(nullptr, 0);  // prepends
    EXPECT_EQ(head, l.GetHeadPosition());
    VPOSITION mid = l.InsertAfter(head, 1);
    l.InsertAfter(tail, 3);
    l.InsertBefore(head, -1);
    EXPECT_EQ(l.GetCount(), 5);
    // The list is now -1, 0, 1, 2, 3, so index i holds i - 1.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(l.GetAt(l.FindIndex(i)), i - 1);
    EXPECT_EQ(l.FindIndex(5), nullptr);
    EXPECT_EQ(l.FindIndex(-1), nullptr);
    EXPECT_EQ(l.Find(1), mid);
    // The search begins after the given position, so the match at mid itself is not found.
    EXPECT_EQ(l.Find(1, mid), nullptr);
    l.RemoveHead();
    l.RemoveTail();
    EXPECT_EQ(l.GetHead(), 0);
    EXPECT_EQ(l.GetTail(), 2);
    l.RemoveAll();
    EXPECT_EQ(l.m_pBlocks, nullptr);
    EXPECT_TRUE(l.IsEmpty());
}

TEST(List, RandomSequencesMatchStdList)
{
    // The fixed seed makes a failing run and step reproducible.
    std::mt19937 rng(99);
    for (int run = 0; run < 30; ++run) {
        {
            // Block sizes run from 1 to 7. The inner scope destroys the list before the final live
            // count is checked.
            TextList l(1 + run % 7);
            std::list<std::string> ref;
            for (int step = 0; step < 300; ++step) {
                int op = rng() % 7;
                Text t("v" + std::to_string(rng() % 500));
                int n = (int)ref.size();
                // On an empty list idx is 0 and FindIndex gives null, so the insert cases below
                // fall back to prepending or appending.
                int idx = n ? (int)(rng() % n) : 0;
                auto it = ref.begin();
                std::advance(it, idx);
                VPOSITION pos = l.FindIndex(idx);
                switch (op) {
                case 0:
                    l.AddHead(t);
                    ref.push_front(*t.s);
                    break;
                case 1:
                    l.AddTail(t);
                    ref.push_back(*t.s);
                    break;
                case 2:
                    l.InsertBefore(pos, t);
                    ref.insert(n ? it : ref.begin(), *t.s);
                    break;
                case 3:
                    l.InsertAfter(pos, t);
                    ref.insert(n ? std::next(it) : ref.end(), *t.s);
                    break;
                case 4:
                case 5:
                    if (n) {
                        l.RemoveAt(pos);
                        ref.erase(it);
                    }
                    break;
                case 6:
                    // The second draw happens only when the list is non-empty, and clears it about
                    // once in twenty such picks.
                    if (n && rng() % 20 == 0) {
                        l.RemoveAll();
                        ref.clear();
                    } else if (n) {
                        l.SetAt(pos, t);
                        *it = *t.s;
                    }
                    break;
                }
                ASSERT_EQ(l.GetCount(), (int)ref.size());
                ASSERT_EQ(Contents(l), std::vector<std::string>(ref.begin(), ref.end()))
                    << "run " << run << " step " << step;
                // The extra one is the local t.
                ASSERT_EQ(Text::live, l.GetCount() + 1);
                if (ref.empty()) {
                    ASSERT_EQ(l.m_pBlocks, nullptr);
                }
            }
        }
        // Elements still in the list at the end of a run must have been destroyed by its
        // destructor.
        ASSERT_EQ(Text::live, 0);
    }
}

}  // namespace
