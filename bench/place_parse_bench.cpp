// A large place answer (500 places, UTF-8 with Chinese texts, geometry texts and extensions, in the
// search service's format) from text to records, split into its steps, each measured alone in the
// same run:
//  - "convert": the UTF-8 body to GBK, as every caller does before parsing;
//  - "json": the JSON reader building the tree of the GBK text (and freeing it);
//  - "fill": the record filling of the keyword-search answer on a tree parsed once;
//  - "whole": all three and the freeing of tree and record.
// Prints, from the fastest of the repetitions, the share of each step in the whole and fill / json
// (the goal: below 1). Figures only.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "CJsonObjParser.h"
#include "CVCMMap.h"
#include "CVMem.h"
#include "CodePageEnv.h"
#include "cJSON.h"
#include "RatioReporter.h"

namespace {

const char* const kNames[] = {"海底捞火锅", "全聚德烤鸭", "星巴克咖啡", "如家快捷酒店", "中国工商银行"};
const char* const kAddrs[] = {"海淀区;海淀区;中关村大街19号", "朝阳区建国门外大街1号", "东城区前门大街30号"};
const char* const kGeo[] = {".=AbFPNBg2lwcA;", ".=Z2gPNB5RBxcA;", ".=MQ5PNB8YZxcA;"};

std::string Place(int i)
{
    char buf[1024];
    snprintf(buf, sizeof buf,
             "{\"name\":\"%s(%d号店)\",\"uid\":\"%08x%08x%08x\",\"poiType\":%d,\"acc_flag\":1,\"geo\":\"%s\","
             "\"addr\":\"%s\",\"tel\":\"(010)%08d;手机\",\"zip\":\"100080\",\"detail\":1,\"dis\":%d,"
             "\"ext\":{\"src_name\":\"dianping\",\"detail_info\":{\"overall_rating\":\"4.%d\",\"image\":"
             "\"http://127.0.0.1/i/%d.jpg\",\"comment_num\":\"%d\",\"price\":\"人均%d元\",\"tag\":\"美食 川菜\","
             "\"premium_flag\":%d}}}",
             kNames[i % 5], i, i * 2654435761u, i, i * 40503u, i % 5, kGeo[i % 3], kAddrs[i % 3], 62000000 + i,
             i * 7 % 5000, i % 10, i, i * 13 % 2000, 30 + i % 200, i % 2);
    return buf;
}

std::string LargeAnswer()
{
    std::string s = "{\"result\":{\"type\":11,\"error\":0,\"total\":5000,\"op_gel\":1,\"op_addr\":0,\"wd\":\"美食\"},"
                    "\"psrs\":{},\"suggest_query\":[{\"query\":\"美食街\"},{\"query\":\"美食城\"}],"
                    "\"current_city\":{\"code\":131,\"geo\":\".=AbFPNBg2lwcA;\",\"level\":12,\"name\":\"北京市\","
                    "\"sup_bus\":1,\"sup_subway\":1,\"sup_lukuang\":1,\"type\":2},"
                    "\"place_info\":{\"d_data_type\":\"cater\",\"d_sort_type\":\"default\",\"d_sort_rule\":\"1\"},"
                    "\"content\":[";
    for (int i = 0; i < 500; ++i) {
        if (i)
            s += ",";
        s += Place(i);
    }
    return s + "]}";
}

const std::string& Utf8Text()
{
    static const std::string s = LargeAnswer();
    return s;
}

const std::string& GbkText()
{
    static std::string s;
    if (s.empty()) {
        int size = 0;
        char* g = Utf8ToAnsic(Utf8Text().data(), (int)Utf8Text().size(), size);
        s.assign(g, size > 0 ? size - 1 : 0);
        VFreeCounted(g);
    }
    return s;
}

void BM_Convert(benchmark::State& state)
{
    for (auto _ : state) {
        int size = 0;
        char* g = Utf8ToAnsic(Utf8Text().data(), (int)Utf8Text().size(), size);
        benchmark::DoNotOptimize(g);
        VFreeCounted(g);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)Utf8Text().size());
}

void BM_Json(benchmark::State& state)
{
    for (auto _ : state) {
        cJSON* t = cJSON_Parse(GbkText().c_str());
        benchmark::DoNotOptimize(t);
        cJSON_Delete(t);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)GbkText().size());
}

void BM_Fill(benchmark::State& state)
{
    cJSON* tree = cJSON_Parse(GbkText().c_str());
    CJsonObjParser parser;
    for (auto _ : state) {
        tag_PoiRst rst;
        int ok = parser.ParsePoiListRst(tree, rst);
        benchmark::DoNotOptimize(ok);
        if (rst.pois.GetSize() != 500)
            state.SkipWithError("the answer did not give 500 places");
    }
    cJSON_Delete(tree);
}

void BM_Whole(benchmark::State& state)
{
    CJsonObjParser parser;
    for (auto _ : state) {
        cJSON* tree = CJsonObjParser::ParseAnswerText(Utf8Text().data(), (int)Utf8Text().size());
        tag_PoiRst rst;
        int ok = parser.ParsePoiListRst(tree, rst);
        benchmark::DoNotOptimize(ok);
        cJSON_Delete(tree);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)Utf8Text().size());
}

BENCHMARK(BM_Convert);
BENCHMARK(BM_Json);
BENCHMARK(BM_Fill);
BENCHMARK(BM_Whole);


}  // namespace

int main(int argc, char** argv)
{
    CodePageEnv codePages;
    if (!codePages.Loaded()) {
        fprintf(stderr, "place_parse_bench: the code-page tables did not load (set ME_CODEPAGE_DIR)\n");
        return 1;
    }
    InitializeInterleaved(argc, argv, 7, "0.1");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Failed())
        return 1;
    printf("\nplace answer of %zu bytes (UTF-8), 500 places (medians of the repetitions, with ranges):\n",
           Utf8Text().size());
    reporter.PrintRatio("share of convert in whole", "BM_Convert", "BM_Whole");
    reporter.PrintRatio("share of json in whole", "BM_Json", "BM_Whole");
    reporter.PrintRatio("share of fill in whole", "BM_Fill", "BM_Whole");
    reporter.PrintRatio("fill / json (goal: below 1)", "BM_Fill", "BM_Json");
    return 0;
}
