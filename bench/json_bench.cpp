// Parse and print of JSON answers: one large search-like answer (about 1 MB, many places with
// Chinese GBK texts) and a few small ones. References measured in the same run:
//  - "copy": copying the text and finding its end, the memory floor of any reader or printer;
//  - "append per item": the straightforward printer that grows its output by one reallocation per
//    printed piece and looks for the end of the text anew each time.
// And the bundle's reading of JSON: the same 2000 members once in a flat object and once at the
// bottom of 250 nested objects, or of 250 objects that each hold the next level in a one-bundle
// array; nesting should cost little more than the extra levels themselves (the flat object is the
// reference).
// Prints engine / reference ratios; they are figures, never pass/fail.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "CVBundle.h"
#include "CVCMMap.h"
#include "CVMem.h"
#include "CodePageEnv.h"
#include "cJSON.h"

namespace {

const char* const kNames[] = {"\xB1\xB1\xBE\xA9\xD5\xBE", "\xCC\xEC\xB0\xB2\xC3\xC5", "\xCD\xF5\xB8\xAE\xBE\xAE",
                              "\xD6\xD0\xB9\xD8\xB4\xE5", "\xCE\xF7\xB5\xA5"};
const char* const kAddrs[] = {"\xB6\xAB\xB3\xC7\xC7\xF8\xC3\xAB\xBC\xD2\xCD\xE5\xBA\xFA\xCD\xAC\xBC\xD7" "13\xBA\xC5",
                              "\xBA\xA3\xB5\xED\xC7\xF8\xD6\xD0\xB9\xD8\xB4\xE5\xB4\xF3\xBD\xD6" "27\xBA\xC5"};

std::string Place(int i) {
    char buf[1024];
    snprintf(buf, sizeof buf,
             "{\"name\":\"%s%d\",\"addr\":\"%s\",\"uid\":\"%08x%08x\",\"x\":%d.%02d,\"y\":%d.%03d,"
             "\"tel\":\"(010)%08d\",\"type\":%d,\"tags\":[\"%s\",\"\\u4e2d\",\"a\\\"b\"],"
             "\"detail\":{\"price\":%d.5,\"rating\":%d,\"open\":%s,\"note\":null}}",
             kNames[i % 5], i, kAddrs[i % 2], i * 2654435761u, i, 12900000 + i * 37, i % 100,
             4800000 + i * 11, i % 1000, 60000000 + i, i % 7, kNames[(i + 2) % 5], i % 300, i % 5,
             i % 2 ? "true" : "false");
    return buf;
}

std::string LargeAnswer() {
    std::string s = "{\"result\":{\"error\":0,\"type\":11,\"total\":4000},\"content\":[";
    for (int i = 0; s.size() < 1000000; ++i) {
        if (i) s += ",";
        s += Place(i);
    }
    return s + "]}";
}

std::vector<std::string> SmallAnswers() {
    return {"{\"result\":{\"error\":0,\"type\":2}}", "{\"content\":[" + Place(7) + "]}",
            "{\"current_city\":{\"code\":131,\"name\":\"\xB1\xB1\xBE\xA9\",\"geo\":\"1|12958160.97,4825907.47\"}}",
            "[1, 2.5, -3e-7, true, false, null, \"x\"]"};
}

// ---- the per-item reference printer ----

char* Grow(char* out, const char* piece) {
    size_t have = out ? strlen(out) : 0, add = strlen(piece);
    char* grown = static_cast<char*>(realloc(out, have + add + 1));
    memcpy(grown + have, piece, add + 1);
    return grown;
}

char* RefPrint(const cJSON* item, int depth, char* out);

char* RefString(const char* s, char* out) {
    std::string q = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s ? s : ""); *p; ++p) {
        if (*p == '"' || *p == '\\') q += '\\';
        q += static_cast<char>(*p);
    }
    q += '"';
    return Grow(out, q.c_str());
}

char* RefPrint(const cJSON* item, int depth, char* out) {
    char num[64];
    switch (item->type) {
        case cJSON_False: return Grow(out, "false");
        case cJSON_True: return Grow(out, "true");
        case cJSON_NULL: return Grow(out, "null");
        case cJSON_Number:
            snprintf(num, sizeof num, "%f", item->valuedouble);
            return Grow(out, num);
        case cJSON_String: return RefString(item->valuestring, out);
        case cJSON_Array:
            out = Grow(out, "[");
            for (const cJSON* c = item->child; c; c = c->next) {
                out = RefPrint(c, depth + 1, out);
                if (c->next) out = Grow(out, ", ");
            }
            return Grow(out, "]");
        default: {
            out = Grow(out, "{\n");
            std::string tabs(static_cast<size_t>(depth) + 1, '\t');
            for (const cJSON* c = item->child; c; c = c->next) {
                out = Grow(out, tabs.c_str());
                out = RefString(c->string, out);
                out = Grow(out, ":\t");
                out = RefPrint(c, depth + 1, out);
                out = Grow(out, c->next ? ",\n" : "\n");
            }
            out = Grow(out, tabs.c_str() + 1);
            return Grow(out, "}");
        }
    }
}

const std::string& Large() {
    static const std::string s = LargeAnswer();
    return s;
}

void BM_Parse_Large(benchmark::State& state) {
    for (auto _ : state) {
        cJSON* t = cJSON_Parse(Large().c_str());
        benchmark::DoNotOptimize(t);
        cJSON_Delete(t);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Large().size()));
}

void BM_Print_Large(benchmark::State& state) {
    cJSON* t = cJSON_Parse(Large().c_str());
    for (auto _ : state) {
        char* p = cJSON_Print(t);
        benchmark::DoNotOptimize(p);
        CVMem::Deallocate(p);
    }
    cJSON_Delete(t);
}

void BM_AppendPerItem_Large(benchmark::State& state) {
    cJSON* t = cJSON_Parse(Large().c_str());
    for (auto _ : state) {
        char* p = RefPrint(t, 0, nullptr);
        benchmark::DoNotOptimize(p);
        free(p);
    }
    cJSON_Delete(t);
}

void BM_Copy_Large(benchmark::State& state) {
    for (auto _ : state) {
        size_t n = strlen(Large().c_str());
        char* p = static_cast<char*>(malloc(n + 1));
        memcpy(p, Large().c_str(), n + 1);
        benchmark::DoNotOptimize(p);
        free(p);
    }
}

void BM_Parse_Small(benchmark::State& state) {
    const std::vector<std::string> texts = SmallAnswers();
    for (auto _ : state)
        for (const std::string& s : texts) {
            cJSON* t = cJSON_Parse(s.c_str());
            benchmark::DoNotOptimize(t);
            cJSON_Delete(t);
        }
}

void BM_Print_Small(benchmark::State& state) {
    std::vector<cJSON*> trees;
    for (const std::string& s : SmallAnswers()) trees.push_back(cJSON_Parse(s.c_str()));
    for (auto _ : state)
        for (cJSON* t : trees) {
            char* p = cJSON_Print(t);
            benchmark::DoNotOptimize(p);
            CVMem::Deallocate(p);
        }
    for (cJSON* t : trees) cJSON_Delete(t);
}

void BM_AppendPerItem_Small(benchmark::State& state) {
    std::vector<cJSON*> trees;
    for (const std::string& s : SmallAnswers()) trees.push_back(cJSON_Parse(s.c_str()));
    for (auto _ : state)
        for (cJSON* t : trees) {
            char* p = RefPrint(t, 0, nullptr);
            benchmark::DoNotOptimize(p);
            free(p);
        }
    for (cJSON* t : trees) cJSON_Delete(t);
}

void BM_Copy_Small(benchmark::State& state) {
    const std::vector<std::string> texts = SmallAnswers();
    for (auto _ : state)
        for (const std::string& s : texts) {
            char* p = static_cast<char*>(malloc(s.size() + 1));
            memcpy(p, s.c_str(), strlen(s.c_str()) + 1);
            benchmark::DoNotOptimize(p);
            free(p);
        }
}

// 2000 members, under `depth` levels of {"n": ...} (arrays: {"n": [ ... ]}).
std::string NestedMembers(int depth, bool arrays) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += arrays ? "{\"n\":[" : "{\"n\":";
    s += "{";
    char member[48];
    for (int i = 0; i < 2000; ++i) {
        snprintf(member, sizeof member, "%s\"k%d\":%d", i ? "," : "", i, i);
        s += member;
    }
    s += "}";
    for (int i = 0; i < depth; ++i) s += arrays ? "]}" : "}";
    return s;
}

void BundleRead(benchmark::State& state, const std::string& text) {
    cJSON* t = cJSON_Parse(text.c_str());
    if (!t) {
        state.SkipWithError("text does not parse");
        return;
    }
    for (auto _ : state) {
        CVBundle b;
        b.InitWithJsonObject(t);
        benchmark::DoNotOptimize(&b);
    }
    cJSON_Delete(t);
}

void BM_BundleRead_Flat(benchmark::State& state) { BundleRead(state, NestedMembers(0, false)); }
void BM_BundleRead_NestedObjects(benchmark::State& state) { BundleRead(state, NestedMembers(250, false)); }
void BM_BundleRead_NestedArrays(benchmark::State& state) { BundleRead(state, NestedMembers(250, true)); }

BENCHMARK(BM_Copy_Large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse_Large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Print_Large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendPerItem_Large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Copy_Small);
BENCHMARK(BM_Parse_Small);
BENCHMARK(BM_Print_Small);
BENCHMARK(BM_AppendPerItem_Small);
BENCHMARK(BM_BundleRead_Flat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BundleRead_NestedObjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BundleRead_NestedArrays)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration for the ratios.
class Collect : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> perIteration;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.iterations) perIteration[r.benchmark_name()] = r.real_accumulated_time / r.iterations;
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The bundle turns member names into strings through the GBK tables.
    CodePageEnv codePages;
    if (!codePages.Loaded()) {
        fprintf(stderr, "code-page tables not found in %s\n", CodePageFolder().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.perIteration;
    auto ratio = [&](const char* a, const char* b) {
        if (t.count(a) && t.count(b) && t[b] > 0) printf("  %-24s / %-24s = %8.2f\n", a, b, t[a] / t[b]);
    };
    printf("\nratios (engine / reference), large answer of %zu bytes:\n", Large().size());
    ratio("BM_Print_Large", "BM_AppendPerItem_Large");
    ratio("BM_Parse_Large", "BM_Copy_Large");
    ratio("BM_Print_Large", "BM_Copy_Large");
    printf("small answers:\n");
    ratio("BM_Print_Small", "BM_AppendPerItem_Small");
    ratio("BM_Parse_Small", "BM_Copy_Small");
    ratio("BM_Print_Small", "BM_Copy_Small");
    printf("bundle reading, 2000 members:\n");
    ratio("BM_BundleRead_NestedObjects", "BM_BundleRead_Flat");
    ratio("BM_BundleRead_NestedArrays", "BM_BundleRead_Flat");
    benchmark::Shutdown();
    UnInitGlobalData();
    return 0;
}
