// A repeated keyword search answered from the place-list cache (the URL built and looked up, and
// the record handed out) against the parsing of the same 100-place answer, in the same run. Also
// the look-up in a full cache of 50 entries with the wanted one oldest. Prints cache / parse (the
// goal: at most 0.05). Figures only.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>

#include "../bench/RatioReporter.h"
#include "CSearchEngine.h"
#include "CUrlTranslater.h"
#include "CVMainGlobalMan.h"
#include "CodePageEnv.h"

namespace {

// Joins 100 formatted places into one array; the comma goes before each place except the first, so
// none is left trailing.
std::string Answer()
{
    std::string s = "{\"result\":{\"type\":11,\"error\":0,\"total\":100,\"op_gel\":1,\"op_addr\":0,\"wd\":\"火锅\"},"
                    "\"current_city\":{\"code\":2900,\"name\":\"示例市\",\"geo\":\".=AbFPNBg2lwcA;\"},\"content\":[";
    for (int i = 0; i < 100; ++i) {
        char buf[512];
        // The uid is i times an odd constant modulo 2^32, followed by i itself, so no two places
        // share one: i = 1 gives 9e3779b100000001.
        snprintf(buf, sizeof buf,
                 "%s{\"name\":\"中心火锅%d号店\",\"uid\":\"%08x%08x\",\"poiType\":0,\"acc_flag\":%d,"
                 "\"geo\":\".=AbFPNBg2lwcA;\",\"addr\":\"示例市;中心路%d号\",\"tel\":\"(010)%08d\",\"detail\":1}",
                 i ? "," : "", i, i * 2654435761u, i, i % 2, i, 62000000 + i);
        s += buf;
    }
    return s + "]}";
}

// Members are built in the order written and destroyed in reverse, so the code-page tables are
// there before the engine is built and go after it.
struct Env {
    CodePageEnv codes;
    CUrlTranslater urls;
    CSearchEngine engine;
    std::string answer = Answer();
    CVString keyword;
    CVMapStringToString extra;
    Env()
    {
        // The global manager holds a bare pointer to this member, so the object must not be moved
        // or copied away while searches run.
        GetGlobalMan()->m_pUrlTranslater = &urls;
        keyword = CVString((const unsigned short*)u"火锅");
    }
    // Asks once (nothing is sent: the client has no connection) and caches the answer under the URL.
    void Prime(int cacheSize)
    {
        engine.PoiCache().SetCacheSize(cacheSize);
        uint32_t id = 1;
        EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
        engine.OneSearch(id, keyword, extra, 2900, 0, 10, kind);
        // The text is set once and not again: the calls of ProcAppSearchResData in the loop below
        // work on it too.
        engine.SetReceivedData(answer.data(), (int)answer.size());
        int status = 0;
        engine.ProcAppSearchResData(id, kind, status, APP_RESULT_POI_LIST);
        // Fills the rest of the cache: size 5 gives the wanted keyword plus four others with the
        // suffixes 1 to 4, so the wanted one went in first.
        for (int i = 1; i < cacheSize; ++i) {
            CVString other = keyword;
            other += CVString(std::to_string(i).c_str());
            engine.OneSearch(id, other, extra, 2900, 0, 10, kind);
            engine.ProcAppSearchResData(id, kind, status, APP_RESULT_POI_LIST);
        }
    }
};

Env& TheEnv()
{
    // Built on the first call, which each benchmark makes before its timed loop, so the set-up is
    // not measured.
    static Env env;
    return env;
}

void BM_Parse(benchmark::State& state)
{
    Env& e = TheEnv();
    // The environment is shared, and a run of BM_CachedFull50 leaves the size at 50.
    e.engine.PoiCache().SetCacheSize(5);
    e.engine.SetReceivedData(e.answer.data(), (int)e.answer.size());
    for (auto _ : state) {
        EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
        int status = 0;
        CAppDataRef rec = e.engine.ProcAppSearchResData(1, kind, status, APP_RESULT_POI_LIST);
        benchmark::DoNotOptimize(rec.Get());
    }
}

void Cached(benchmark::State& state, int size)
{
    Env& e = TheEnv();
    // Entries of an earlier run must go first, or Prime's searches could be answered from them and
    // the order of insertion would be lost.
    e.engine.PoiCache().Clear();
    e.Prime(size);
    uint32_t id = 1;
    for (auto _ : state) {
        EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
        // Every argument must equal the one in Prime, since the URL built from them is the key.
        CAppDataRef rec = e.engine.OneSearch(id, e.keyword, e.extra, 2900, 0, 10, kind);
        if (rec.IsEmpty())
            state.SkipWithError("not answered from the cache");
        benchmark::DoNotOptimize(rec.Get());
    }
}

void BM_Cached(benchmark::State& state) { Cached(state, 5); }
void BM_CachedFull50(benchmark::State& state) { Cached(state, 50); }

BENCHMARK(BM_Parse);
BENCHMARK(BM_Cached);
BENCHMARK(BM_CachedFull50);

}  // namespace

int main(int argc, char** argv)
{
    InitializeInterleaved(argc, argv, 5, "0.1");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Failed())
        return 1;
    printf("\nmedian of the interleaved repetitions, with its range:\n");
    reporter.PrintRatio("cache / parse (goal <= 0.05)", "BM_Cached", "BM_Parse");
    reporter.PrintRatio("full 50-entry cache / parse (goal <= 0.05)", "BM_CachedFull50", "BM_Parse");
    double parse = reporter.Time("BM_Parse");
    // Keeps the plain quotients from dividing by zero; a parse of 1000 and a look-up of 20 print
    // 0.0200.
    if (parse > 0) {
        printf("cache / parse: %.4f (goal <= 0.05)\n", reporter.Time("BM_Cached") / parse);
        printf("full 50-entry cache / parse: %.4f (goal <= 0.05)\n", reporter.Time("BM_CachedFull50") / parse);
    }
    return 0;
}
