// The blob cache's memory level against std::unordered_map with a recency list doing the same copies
// (a copy in on every add, a new copy out on every ask, the least recently used blob dropped when
// full), in the same run. Prints the ratio reference time / cache time (goal >= 0.5).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "CGridDataCache.h"
#include "CVMem.h"
#include "RatioReporter.h"

namespace {

const int kEntries = 64;
// Four times as many keys as entries: by the time a key comes round again, 255 others have been
// added and the reference map has long dropped it, so after the first 64 rounds each round there
// costs one eviction.
const int kKeys = 256;
const int kBlob = 2048;

std::vector<CVString> g_keys;
std::vector<std::u16string> g_stdKeys;
std::vector<unsigned char> g_blob(kBlob, 0x5A);

void MakeKeys()
{
    for (int i = 0; i < kKeys; ++i) {
        char text[32];
        // Sixteen digits a key: i = 1 gives 4010003700091001. The last field alone keeps the 256
        // keys distinct.
        snprintf(text, sizeof(text), "4%02d%05d%05d%03d", i % 20, i * 37 % 100000, i * 91 % 100000, i % 1000);
        g_keys.push_back(CVString(text));
        std::u16string u;
        for (const char* p = text; *p; ++p)
            u += (char16_t)*p;
        g_stdKeys.push_back(u);
    }
}

void BM_BlobCacheMemory(benchmark::State& state)
{
    CGridDataCache cache;
    cache.InitGridDataCache(CVString(), CVString(), kEntries, 0, 0);
    int i = 0;
    for (auto _ : state) {
        const CVString& key = g_keys[(size_t)(i++ % kKeys)];
        cache.RemoveAtGridData(key, 0);
        cache.AddToGridDataCache(key, g_blob.data(), kBlob, 0);
        int n = 0;
        unsigned char* p = cache.AskForGridDataCache(key, n);
        benchmark::DoNotOptimize(p);
        // The asked copy belongs to the caller; kept, it would grow the heap every round.
        CVMem::Deallocate(p);
    }
}
BENCHMARK(BM_BlobCacheMemory);

void BM_StdMapLru(benchmark::State& state)
{
    struct Item {
        // A list iterator stays valid while other nodes come and go, so an item finds its place in
        // the recency list without a search.
        std::vector<unsigned char> data;
        std::list<std::u16string>::iterator age;
    };
    std::unordered_map<std::u16string, Item> map;
    std::list<std::u16string> ages;  // newest first
    int i = 0;
    for (auto _ : state) {
        const std::u16string& key = g_stdKeys[(size_t)(i++ % kKeys)];
        auto old = map.find(key);
        if (old != map.end()) {
            ages.erase(old->second.age);
            map.erase(old);
        }
        if ((int)map.size() == kEntries) {
            // The key is read from the list's last node, so the map entry has to go before that
            // node does.
            map.erase(ages.back());
            ages.pop_back();
        }
        ages.push_front(key);
        map.emplace(key, Item{std::vector<unsigned char>(g_blob.begin(), g_blob.end()), ages.begin()});
        auto hit = map.find(key);
        // The node is already in front; the move is done anyway, as a hit on any other entry would
        // need it.
        ages.splice(ages.begin(), ages, hit->second.age);
        unsigned char* p = (unsigned char*)malloc(hit->second.data.size());
        memcpy(p, hit->second.data.data(), hit->second.data.size());
        benchmark::DoNotOptimize(p);
        free(p);
    }
}
BENCHMARK(BM_StdMapLru);
}  // namespace

int main(int argc, char** argv)
{
    // The benchmarks index the key arrays directly, so these must be filled before any of them
    // runs.
    MakeKeys();
    InitializeInterleaved(argc, argv, 5, "0.1");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Failed())
        return 1;
    printf("\nmedian of the interleaved repetitions, with its range:\n");
    // The reference goes in as the numerator: 300 ns against the cache's 600 ns gives 0.5, just at
    // the goal.
    reporter.PrintRatio("std::unordered_map / cache time (goal >= 0.5)", "BM_StdMapLru", "BM_BlobCacheMemory");
    // This second figure divides the two medians, so it can differ a little from the median of
    // ratios above.
    double ours = reporter.Time("BM_BlobCacheMemory"), ref = reporter.Time("BM_StdMapLru");
    if (ours > 0 && ref > 0)
        printf("memory level add + ask of %d-byte blobs, %d entries: std::unordered_map / cache time %.3f (goal >= 0.5)\n",
               kBlob, kEntries, ref / ours);
    return 0;
}
