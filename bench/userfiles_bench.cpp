// Loading the user files against the JSON reader on the same records, in the same run:
//  - a "hotkey.dat" of 1000 keywords (the reader has no cap) against cJSON_Parse of the 1000
//    keywords as one JSON array;
//  - a full "poihis.dat" (50 places with details, each with its cached place pairs in the answer
//    cache's file level) against cJSON_Parse of the 50 records with their details as one JSON array.
// Each benchmark times both steps of every iteration itself and reports the ratio load / json as a
// counter (goals: keywords below 1, POI history below 2). The POI history is measured twice: a new
// history each time (its answer cache opened and closed, which writes the cache's index), and the
// file loaded again into a live history whose cache stays open. Figures only.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "CKeyWordsHisMan.h"
#include "CPOIHisMan.h"
#include "CUserFile.h"
#include "CodePageEnv.h"
#include "cJSON.h"
#include "RatioReporter.h"

namespace {

std::string g_dir;

CVString Folder() { return CVString((g_dir + "/").c_str()); }

std::string Keyword(int i) { return "keyword number " + std::to_string(i); }

std::string g_keywordJson, g_poiJson;

void WriteKeywords()
{
    CUserBytes body;
    for (int i = 0; i < 1000; ++i) {
        std::string w = Keyword(i);
        body.push_back((unsigned char)w.size());
        body.push_back(0);
        for (char c : w) {
            body.push_back((unsigned char)c);
            body.push_back(0);
        }
    }
    CUserBytes file(CUserFile::HEADER_BYTES, 0);
    const unsigned char version[3] = {3, 1, 0};
    CUserFile::PutHeader(file.data(), version, (uint32_t)body.size(), CUserFile::COMPLETE);
    file.insert(file.end(), body.begin(), body.end());
    CUserFile::WriteAtomic(Folder() + "hotkey.dat", file.data(), file.size());
    g_keywordJson = "[";
    for (int i = 0; i < 1000; ++i)
        g_keywordJson += (i ? ",\"" : "\"") + Keyword(i) + "\"";
    g_keywordJson += "]";
}

void WritePoiHistory()
{
    CPOIHisMan his;
    his.LoadPOIHisMan(Folder());
    g_poiJson = "[";
    for (int i = 0; i < 50; ++i) {
        std::string n = "place " + std::to_string(i), uid = "uid" + std::to_string(1000 + i);
        tag_PoiInfo* d = new tag_PoiInfo;
        snprintf(d->name, sizeof d->name, "%s", n.c_str());
        snprintf(d->uid, sizeof d->uid, "%s", uid.c_str());
        snprintf(d->addr, sizeof d->addr, "street %d, district %d", i, i % 7);
        snprintf(d->tel, sizeof d->tel, "010-8265%04d", i);
        tag_BusLineInfo line;
        snprintf(line.name, sizeof line.name, "line %d", i % 9);
        d->passLines.Add(line);
        d->extMap.SetAt(CVString("overall_rating"), CVString("4.5"));
        d->extMap.SetAt(CVString("price"), CVString("120"));
        d->extMap.SetAt(CVString("tag"), CVString("food restaurant"));
        CVString pairs, key;
        d->SerialisePlaceInfo(pairs);
        std::string text;
        for (int u = 0; u < pairs.GetLength(); ++u)
            text += (char)pairs[u];
        his.GetCache().AddCache(CVString(uid.c_str()), (const unsigned char*)text.data(), (int)text.size(), key);
        tagCPOIInfo rec;
        rec.kind = 1;
        rec.SetName(CVString(n.c_str()).GetBuffer());
        CVString u16(uid.c_str());
        wcsncpy(rec.uid, (const unsigned short*)u16, 31);
        rec.x = 12958000 + i;
        rec.y = 4825000 + i;
        rec.SetKey(key);
        rec.detail = d;
        his.AddPOIInfo(&rec, 0, 0);
        char obj[1024];
        snprintf(obj, sizeof obj,
                 "%s{\"kind\":1,\"name\":\"%s\",\"uid\":\"%s\",\"x\":%d,\"y\":%d,\"cls\":0,\"key\":\"%032d\","
                 "\"detail\":{\"name\":\"%s\",\"uid\":\"%s\",\"addr\":\"%s\",\"tel\":\"%s\",\"poiType\":0,"
                 "\"lines\":[{\"name\":\"%s\",\"addr\":\"\",\"uid\":\"\"}],\"ext\":%s}}",
                 i ? "," : "", n.c_str(), uid.c_str(), 12958000 + i, 4825000 + i, i, d->name, d->uid, d->addr, d->tel,
                 line.name, text.c_str());
        g_poiJson += obj;
    }
    g_poiJson += "]";
}

template <class Load>
void Compare(benchmark::State& state, const std::string& json, Load load)
{
    double engine = 0, reader = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(load());
        auto t1 = std::chrono::steady_clock::now();
        cJSON* tree = cJSON_Parse(json.c_str());
        benchmark::DoNotOptimize(tree);
        cJSON_Delete(tree);
        auto t2 = std::chrono::steady_clock::now();
        engine += std::chrono::duration<double>(t1 - t0).count();
        reader += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    state.counters["load_us"] = engine / (double)state.iterations() * 1e6;
    state.counters["json_us"] = reader / (double)state.iterations() * 1e6;
    state.counters["load/json"] = reader > 0 ? engine / reader : 0;
}

void BM_KeywordsVsJson(benchmark::State& state)
{
    Compare(state, g_keywordJson, [] {
        CKeyWordsHisMan kw;
        return kw.LoadKeyWordsHisMan(Folder()) + kw.GetCount();
    });
}

void BM_PoiHistoryVsJson(benchmark::State& state)
{
    Compare(state, g_poiJson, [] {
        CPOIHisMan his;
        tagCPOIInfo* first = nullptr;
        return his.LoadPOIHisMan(Folder()) + his.GetPOIContent(first);
    });
}

// The same file loaded again into a live history: its answer cache stays open.
void BM_PoiHistoryReloadVsJson(benchmark::State& state)
{
    static CPOIHisMan his;
    tagCPOIInfo* first = nullptr;
    his.LoadPOIHisMan(Folder());
    Compare(state, g_poiJson, [&] { return his.LoadPOIHisMan(Folder()) + his.GetPOIContent(first); });
}

BENCHMARK(BM_KeywordsVsJson)->UseManualTime();
BENCHMARK(BM_PoiHistoryVsJson)->UseManualTime();
BENCHMARK(BM_PoiHistoryReloadVsJson)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    CodePageEnv codePages;
    if (!codePages.Loaded()) {
        fprintf(stderr, "userfiles_bench: the code-page tables did not load (set ME_CODEPAGE_DIR)\n");
        return 1;
    }
    char tmpl[] = "/tmp/userfiles_bench.XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    g_dir = tmpl;
    WriteKeywords();
    WritePoiHistory();
    InitializeInterleaved(argc, argv, 5, "0.1");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.Failed())
        return 1;
    std::string rm = "rm -rf '" + g_dir + "'";
    return system(rm.c_str()) == 0 ? 0 : 1;
}
