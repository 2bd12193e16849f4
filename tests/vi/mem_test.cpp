// Counted blocks, the global record and its two pool allocators.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "CVAllocData.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CVMemData.h"
#include "CVWnd.h"

namespace {

std::vector<int> g_order;

// Members left without initialisers must read as zero: the block is zero-filled first.
struct Probe {
    double d;
    void* ptr;
    int id;
    int untouched;
    alignas(16) unsigned char wide[16];
    static int next;
    Probe() : d(1.5), ptr(this) { id = next++; }
    ~Probe() { g_order.push_back(id); }
};
int Probe::next = 0;

struct WithArgs {
    int a;
    double b;
    WithArgs(int x, double y) : a(x), b(y) {}
};

TEST(CountedBlock, HeaderCountsObjectsAndKeepsAlignment)
{
    for (uint32_t n : {1u, 2u, 3u, 7u}) {
        Probe::next = 0;
        g_order.clear();
        Probe* p = VNewArray<Probe>(n);
        ASSERT_NE(p, nullptr);
        // The count sits in the first word of a 16-byte header.
        uint32_t word;
        memcpy(&word, (unsigned char*)p - 16, 4);
        EXPECT_EQ(word, n);
        EXPECT_EQ(VCountOf(p), n);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ((uintptr_t)&p[i] % alignof(Probe), 0u);
            EXPECT_EQ((uintptr_t)p[i].wide % 16, 0u);
            EXPECT_EQ(p[i].d, 1.5);  // touched through the sanitizer's alignment checks
            EXPECT_EQ(p[i].ptr, &p[i]);
            EXPECT_EQ(p[i].id, (int)i);  // constructed in order
            EXPECT_EQ(p[i].untouched, 0);
            for (unsigned char c : p[i].wide)
                EXPECT_EQ(c, 0);
        }
        VDelete(p);
        std::vector<int> want(n);
        for (uint32_t i = 0; i < n; ++i)
            want[i] = (int)i;
        EXPECT_EQ(g_order, want);  // destroyed in order from the first
    }
}

TEST(CountedBlock, ZeroObjectsAndNullAndArguments)
{
    EXPECT_EQ(VNewArray<Probe>(0), nullptr);
    VDelete((Probe*)nullptr);
    VFreeCounted(nullptr);

    WithArgs* w = VNew<WithArgs>(7, 2.25);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(VCountOf(w), 1u);
    EXPECT_EQ(w->a, 7);
    EXPECT_EQ(w->b, 2.25);
    VDelete(w);

    g_order.clear();
    Probe::next = 40;
    Probe* one = VNew<Probe>();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->untouched, 0);
    VDelete(one);
    EXPECT_EQ(g_order, std::vector<int>{40});
}

TEST(CountedBlock, PlainValues)
{
    unsigned short* text = (unsigned short*)VAllocCounted(5, sizeof(unsigned short));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(VCountOf(text), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(text[i], 0);
    VFreeCounted(text);
    // A size that overflows is refused instead of wrapping to a small block.
    EXPECT_EQ(VAllocCounted(0xFFFFFFFFu, SIZE_MAX / 2), nullptr);
}

struct FakeWnd {
    static int released;
};
int FakeWnd::released = 0;
void ReleaseWnd(CVWnd* w)
{
    EXPECT_NE(w, nullptr);
    ++FakeWnd::released;
    VFreeCounted(w);
}
void ReleaseApp(CAppMan* a)
{
    EXPECT_NE(a, nullptr);
    FakeWnd::released += 10;
    VFreeCounted(a);
}

TEST(GlobalRecord, LifeCycle)
{
    ASSERT_EQ(GetGlobalMan(), nullptr);
    ASSERT_EQ(InitGlobalData(), 1);
    CVMainGlobalMan* g = GetGlobalMan();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(CVGlobalMan::GetGlobalMan(), g);
    EXPECT_NE(g->m_pAllocData, nullptr);
    EXPECT_NE(g->m_pMemData, nullptr);
    EXPECT_NE(g->m_pCMMap, nullptr);
    EXPECT_EQ(g->m_nScreenBitDepth, 32);
    EXPECT_EQ(g->m_arrValues.m_nSize, 0);
    EXPECT_EQ(g->m_pVWnd, nullptr);
    EXPECT_EQ(g->m_pZGL, nullptr);
    EXPECT_EQ(g->m_pRegion, nullptr);
    EXPECT_EQ(g->m_pSocketMan, nullptr);
    EXPECT_EQ(g->m_pAppMan, nullptr);
    // No region is attached, so the region allocator has nothing to give.
    EXPECT_EQ(CVMem::GlobalAllocate(64), nullptr);

    // The window and application manager go through the release functions their creator set.
    FakeWnd::released = 0;
    g->m_pVWnd = (CVWnd*)VAllocCounted(1, 64);
    g->m_pfnReleaseWnd = ReleaseWnd;
    g->m_pAppMan = (CAppMan*)VAllocCounted(1, 64);
    g->m_pfnReleaseAppMan = ReleaseApp;
    g->m_arrValues.Add(5);

    EXPECT_EQ(UnInitGlobalData(), 1);
    EXPECT_EQ(FakeWnd::released, 11);
    EXPECT_EQ(GetGlobalMan(), nullptr);
    EXPECT_EQ(CVGlobalMan::GetGlobalMan(), nullptr);
    EXPECT_EQ(UnInitGlobalData(), 1);  // nothing left to do

    // A window made as the start-up makes it, with no release function: its destructor runs
    // (it releases the drawing context attached to it) and the block is freed.
    ASSERT_EQ(InitGlobalData(), 1);
    CVWnd* wnd = VNew<CVWnd>();
    ASSERT_NE(wnd, nullptr);
    FakeWnd::released = 0;
    wnd->AttachVDC((CVDC*)&FakeWnd::released, [](CVDC* dc) { ++*(int*)dc; });
    GetGlobalMan()->m_pVWnd = wnd;
    EXPECT_EQ(UnInitGlobalData(), 1);
    EXPECT_EQ(FakeWnd::released, 1);
}

TEST(GlobalRecord, UnInitClearsOwnedParts)
{
    CVGlobalMan g;
    char* region = (char*)malloc(256);
    ASSERT_EQ(g.InitCVGlobalMan(region, 256), 1);
    EXPECT_EQ(CVGlobalMan::GetGlobalMan(), &g);
    EXPECT_EQ(g.m_pRegion, region);
    EXPECT_NE(g.m_pCMMap, nullptr);
    EXPECT_EQ(g.UnInitCVGlobalMan(), 1);
    EXPECT_EQ(g.m_pCMMap, nullptr);
    EXPECT_EQ(g.m_pAllocData, nullptr);
    EXPECT_EQ(g.m_pMemData, nullptr);
    EXPECT_EQ(g.m_pRegion, nullptr);
    EXPECT_EQ(CVGlobalMan::GetGlobalMan(), &g);  // keeps its value, as the base defines
    CVGlobalMan::m_pGlobalMan = nullptr;
}

TEST(AllocData, FirstFitSplitsMergesAndRefills)
{
    alignas(16) static unsigned char region[4096];
    CVAllocData a;
    EXPECT_EQ(a.HeapAllocate(16), nullptr);  // nothing attached
    a.AttachMemory(region, sizeof(region));
    ASSERT_NE(a.m_head.pNext, nullptr);
    EXPECT_EQ(a.m_head.pNext->nSize, sizeof(region));

    // Fill the region with blocks of mixed sizes, write each, then free in a random order.
    std::mt19937 rng(7);
    struct Piece { unsigned char* p; size_t n; };
    std::vector<Piece> pieces;
    for (;;) {
        size_t n = 1 + rng() % 200;
        unsigned char* p = (unsigned char*)a.HeapAllocate(n);
        if (!p)
            break;
        EXPECT_EQ((uintptr_t)p % 16, 0u);
        EXPECT_GE(p, region);
        EXPECT_LE(p + n, region + sizeof(region));
        memset(p, (int)pieces.size(), n);
        pieces.push_back({p, n});
    }
    ASSERT_GT(pieces.size(), 20u);
    for (size_t i = 0; i < pieces.size(); ++i)  // no block overlapped another
        for (size_t k = 0; k < pieces[i].n; ++k)
            ASSERT_EQ(pieces[i].p[k], (unsigned char)i);
    std::shuffle(pieces.begin(), pieces.end(), rng);
    for (auto& pc : pieces)
        a.HeapDeallocate(pc.p, pc.n);
    // Everything merged back into one block covering the region.
    ASSERT_NE(a.m_head.pNext, nullptr);
    EXPECT_EQ(a.m_head.pNext->pNext, nullptr);
    EXPECT_EQ(a.m_head.pNext->nSize, sizeof(region));

    // The block with a size header, and cuts from the end of the last free block.
    void* ex = a.HeapAllocateEx(100);
    ASSERT_NE(ex, nullptr);
    unsigned char* tail = (unsigned char*)a.GlobalAllocate(32);
    EXPECT_EQ(tail, region + sizeof(region) - 32);
    a.HeapDeallocateEx(ex);
    EXPECT_EQ(a.m_head.pNext->nSize, sizeof(region) - 32);
    EXPECT_EQ(a.HeapAllocate(sizeof(region)), nullptr);
    EXPECT_EQ(a.GlobalAllocate(sizeof(region) - 32), region);  // the exact block, taken whole
    EXPECT_EQ(a.m_head.pNext, nullptr);
    a.DetachMemory();
    EXPECT_EQ(a.m_pStart, nullptr);
}

TEST(MemData, SizeClassesReuseAndLargeRequests)
{
    CVMemData m;
    EXPECT_EQ(m.Allocate(0), nullptr);
    // Each size keeps its own memory; freed memory of a class comes back for the same class.
    const size_t sizes[] = {1, 8, 9, 100, 256, 257, 288, 1000, 2048, 2049, 10000};
    std::vector<std::pair<unsigned char*, size_t>> held;
    for (int round = 0; round < 5; ++round)
        for (size_t s : sizes) {
            unsigned char* p = (unsigned char*)m.Allocate(s);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ((uintptr_t)p % 8, 0u);
            memset(p, (int)(s & 0xFF), s);
            held.push_back({p, s});
        }
    for (auto& h : held)
        for (size_t k = 0; k < h.second; ++k)
            ASSERT_EQ(h.first[k], (unsigned char)(h.second & 0xFF)) << h.second;
    EXPECT_GT(m.m_nSmallHeap, 0u);
    EXPECT_GT(m.m_nMediumHeap, 0u);
    unsigned char* again = held[1].first;  // an 8-byte object
    m.Deallocate(again, 8);
    EXPECT_EQ(m.Allocate(5), again);  // 5 rounds to the same 8-byte class
    for (auto& h : held)
        if (h.first != again)
            m.Deallocate(h.first, h.second);
    m.Deallocate(again, 5);
}

}  // namespace
