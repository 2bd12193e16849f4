// Style look-up (CMapResMan::GetResParam) over 20 levels x 300 feature types, each with a line, a
// road texture and a text record, against a two-level std::unordered_map (level -> type -> record
// list) holding the same records. Prints the speed ratio (reference time / engine time).
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "CMapResMan.h"
#include "RatioReporter.h"
#include "StyleFixtures.h"

using namespace stylefix;

namespace {

const int kLevels = 20;
const int kTypes = 300;
const int kQueries = 8192;

struct Query {
    uint32_t type, level;
    EMAPDISSTYLE kind;
};

CMapResMan* g_res;
// The pointers are borrowed from g_res, so look-ups here are valid only until main deletes it.
std::unordered_map<uint32_t, std::unordered_map<uint32_t, std::vector<tagMapDisStyle*>>> g_ref;
std::vector<Query> g_queries;

// The reference: level, then type, then the first record of the kind.
tagMapDisStyle* RefLookup(const Query& q)
{
    // find is used because operator[] would insert an empty entry for each missing level or type,
    // growing the map during the measurement.
    auto l = g_ref.find(q.level);
    if (l == g_ref.end())
        return nullptr;
    auto t = l->second.find(q.type);
    if (t == l->second.end())
        return nullptr;
    // A null entry is possible, since the lists are filled with whatever GetResParam returned.
    for (tagMapDisStyle* r : t->second)
        if (r && r->nKind == (uint32_t)q.kind)
            return r;
    return nullptr;
}

bool MakeInputs()
{
    StyleSection sec;
    sec.levels.resize(kLevels);
    // Ids start at 1 and are unique across the file: 20 * 300 * 3 = 18000 of them, well inside 16
    // bits. Raising the level or type count must keep the total below 65536.
    uint16_t next = 1;
    for (int level = 0; level < kLevels; ++level)
        for (int t = 0; t < kTypes; ++t) {
            // The first type of the first level gets ids 1, 2 and 3, the next one 4, 5 and 6. The
            // entry lists these ids, and the records pushed below carry the same ones, which ties
            // the two together.
            uint16_t line = next++, texture = next++, text = next++;
            sec.levels[level].entries.push_back({(uint16_t)(100 + t), {line, texture, text}});
            Bytes l(35, 0), x(29, 0), s(16, 0);
            l[9] = 1;
            // The value runs from 2 to 21, so line records of different levels differ in content.
            l[10] = (unsigned char)(2 + level);
            x[1] = 'a';
            s[12] = 12;
            sec.records.push_back({1, l, line});
            sec.records.push_back({5, x, texture});
            sec.records.push_back({4, s, text});
        }
    Bytes file = BuildStyleFile({sec});
    g_res = new CMapResMan;
    if (!g_res->LoadMapStyle(MAPSTYLE_VECTOR, file.data(), (uint32_t)file.size(), 0))
        return false;
    // The reference holds the very records the engine built, so both answer the same pointers.
    for (uint32_t level = 1; level <= kLevels; ++level)
        for (uint32_t t = 100; t < 100 + kTypes; ++t)
            for (int kind : {1, 5, 4})
                g_ref[level][t].push_back(g_res->GetResParam(t, level, (EMAPDISSTYLE)kind, MAPSTYLE_VECTOR));
    // The fixed seed gives the same query list in every run.
    std::mt19937 rng(7);
    // No surface record is built, so queries of that kind exercise the miss path.
    const EMAPDISSTYLE kinds[4] = {MAPDIS_LINE, MAPDIS_ROADTEXTURE, MAPDIS_TEXT, MAPDIS_SURFACE};
    // Types run from 100 to 419 but only 100 to 399 exist, so about 1 query in 16 asks for an
    // unknown type. Braces evaluate left to right, which keeps the order of the random draws
    // fixed.
    for (int i = 0; i < kQueries; ++i)
        g_queries.push_back({100 + (uint32_t)(rng() % (kTypes + 20)), 1 + (uint32_t)(rng() % kLevels), kinds[rng() % 4]});
    // Pointers are compared, so two nulls agree on a miss. One difference fails the setup before
    // anything is timed.
    for (const Query& q : g_queries)
        if (RefLookup(q) != g_res->GetResParam(q.type, q.level, q.kind, MAPSTYLE_VECTOR))
            return false;
    return true;
}

void BM_EngineGetResParam(benchmark::State& state)
{
    for (auto _ : state)
        for (const Query& q : g_queries)
            benchmark::DoNotOptimize(g_res->GetResParam(q.type, q.level, q.kind, MAPSTYLE_VECTOR));
    // One iteration runs the whole list of 8192 queries; this turns its time into a rate per
    // look-up.
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_EngineGetResParam);

void BM_UnorderedMap(benchmark::State& state)
{
    for (auto _ : state)
        for (const Query& q : g_queries)
            benchmark::DoNotOptimize(RefLookup(q));
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_UnorderedMap);

}  // namespace

int main(int argc, char** argv)
{
    if (!MakeInputs()) {
        fprintf(stderr, "the engine and the reference disagree on the style data\n");
        return 1;
    }
    InitializeInterleaved(argc, argv, 5, "0.1");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Failed())
        return 1;
    printf("\nmedian of the interleaved repetitions, with its range:\n");
    // Reference time is on top, so higher is better for the engine: 0.5 means it takes twice as
    // long as the map.
    reporter.PrintRatio("GetResParam, reference / engine time (goal >= 0.5)", "BM_UnorderedMap", "BM_EngineGetResParam");
    double engine = reporter.Time("BM_EngineGetResParam");
    printf("GetResParam speed against std::unordered_map (reference / engine): %.2f (goal >= 0.5)\n",
           engine > 0 ? reporter.Time("BM_UnorderedMap") / engine : 0.0);
    delete g_res;
    return 0;
}
