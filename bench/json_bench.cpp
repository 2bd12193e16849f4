// Parse and print of JSON answers: search-like answers (many places with Chinese GBK texts) of about
// 20 KB, as one page of results comes, and of about 2 MB, as a large configuration or a long list.
// References measured in the same run, interleaved, over repetitions:
//  - a widely used optimised reader (its Document::Parse, destruction included, as the engine's parse
//    is timed with its delete), at both sizes;
//  - "copy": copying the text and finding its end, the memory floor of any printer.
// The C library's thresholds for mapping and trimming are pinned, so that a parse's cost does not
// depend on what ran before it. The tree's heap is taken from the C library's own figures (per-allocation overhead included)
// against its floor: the nodes' own size plus their texts' bytes. It is measured first, before any
// large tree has been freed: the reader keeps a freed large tree's chunks for later parses (what it
// keeps is printed too), and a tree built on them would not show in the heap's figures.
// And the bundle's reading of JSON: the same 2000 members once in a flat object and once at the
// bottom of 250 nested objects, or of 250 objects that each hold the next level in a one-bundle
// array; nesting should cost little more than the extra levels themselves (the flat object is the
// reference).
// Prints engine / reference ratios; they are figures, never pass/fail. Without the reference reader
// installed the bench fails rather than print half its figures.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <malloc.h>

#include <string>
#include <vector>

#ifdef ME_HAVE_REFERENCE_JSON
#include <rapidjson/document.h>
#endif

#include "CVBundle.h"
#include "CVCMMap.h"
#include "CVMem.h"
#include "CodePageEnv.h"
#include "RatioReporter.h"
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

// An answer of about the given size.
std::string AnswerOf(size_t bytes) {
    std::string s = "{\"result\":{\"error\":0,\"type\":11,\"total\":4000},\"content\":[";
    for (int i = 0; s.size() < bytes; ++i) {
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

const std::string& Answer(int64_t bytes) {
    static const std::string small = AnswerOf(20000), large = AnswerOf(2000000);
    return bytes <= 20000 ? small : large;
}

const std::string& Large() { return Answer(2000000); }

void BM_Parse(benchmark::State& state) {
    const std::string& text = Answer(state.range(0));
    for (auto _ : state) {
        cJSON* t = cJSON_Parse(text.c_str());
        benchmark::DoNotOptimize(t);
        cJSON_Delete(t);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

#ifdef ME_HAVE_REFERENCE_JSON
void BM_ReferenceParse(benchmark::State& state) {
    const std::string& text = Answer(state.range(0));
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(text.c_str());
        if (d.HasParseError()) {
            state.SkipWithError("the reference does not read the answer");
            return;
        }
        benchmark::DoNotOptimize(&d);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
#endif

// Heap in use by the process as the C library counts it (small blocks with their headers, and the
// large blocks it maps on its own).
size_t HeapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The tree's floor: every node's own size and every text's bytes with its terminator.
size_t Floor(const cJSON* item) {
    size_t bytes = 0;
    for (; item; item = item->next) {
        bytes += sizeof(cJSON) + Floor(item->child);
        if (item->valuestring) bytes += strlen(item->valuestring) + 1;
        if (item->string) bytes += strlen(item->string) + 1;
    }
    return bytes;
}

// Prints the tree's heap against its floor and the text; false when the text does not parse.
bool PrintHeap(const char* label, const std::string& text) {
    size_t before = HeapInUse();
    cJSON* t = cJSON_Parse(text.c_str());
    size_t heap = HeapInUse() - before;
    if (!t) return false;
    size_t floor = Floor(t);
    printf("  %-12s text %8zu B, tree heap %9zu B = %5.2f x floor (%zu B), %5.2f x text\n", label, text.size(), heap,
           static_cast<double>(heap) / floor, floor, static_cast<double>(heap) / text.size());
    cJSON_Delete(t);
    long long kept = static_cast<long long>(HeapInUse()) - static_cast<long long>(before);
    printf("  %-12s heap still in use once the tree is freed (what the reader keeps for later parses): %lld B\n", "",
           kept);
    return true;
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

BENCHMARK(BM_Parse)->Arg(20000)->Arg(2000000)->Unit(benchmark::kMicrosecond);
#ifdef ME_HAVE_REFERENCE_JSON
BENCHMARK(BM_ReferenceParse)->Arg(20000)->Arg(2000000)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_Copy_Large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Print_Large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Copy_Small);
BENCHMARK(BM_Parse_Small);
BENCHMARK(BM_Print_Small);
BENCHMARK(BM_BundleRead_Flat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BundleRead_NestedObjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BundleRead_NestedArrays)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
#ifndef ME_HAVE_REFERENCE_JSON
    fprintf(stderr, "json_bench: the reference reader's headers (rapidjson-dev) were not found when this was built; "
                    "no figure without its reference\n");
    return 1;
#endif
    // The bundle turns member names into strings through the GBK tables.
    CodePageEnv codePages;
    if (!codePages.Loaded()) {
        fprintf(stderr, "code-page tables not found in %s\n", CodePageFolder().c_str());
        return 1;
    }
    // The C library moves its thresholds for mapping and for giving memory back as large blocks come
    // and go, so the figure of a large parse would depend on which benchmark ran before it. Pinned at
    // their initial values, every parse, the engine's and the reference's, starts from the same heap,
    // and what a freed tree gives back to that heap goes on to the system: a tree that needs more
    // than its reader keeps for itself (the engine's reader keeps its largest chunks) pays for fresh
    // pages.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    printf("tree heap, measured once:\n");
    if (!PrintHeap("20 KB answer", Answer(20000)) || !PrintHeap("2 MB answer", Answer(2000000))) {
        fprintf(stderr, "the answers do not parse\n");
        return 1;
    }
    InitializeInterleaved(argc, argv, 7, "0.2");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Failed()) {
        fprintf(stderr, "a benchmark failed; no figures\n");
        return 1;
    }
    printf("\nparse speed, engine / reference reader (reference time over engine time; goal 0.75 or more):\n");
    reporter.PrintRatio("20 KB answer", "BM_ReferenceParse/20000", "BM_Parse/20000");
    reporter.PrintRatio("2 MB answer", "BM_ReferenceParse/2000000", "BM_Parse/2000000");
    double s = reporter.MedianTime("BM_Parse/20000"), l = reporter.MedianTime("BM_Parse/2000000");
    double rs = reporter.MedianTime("BM_ReferenceParse/20000"), rl = reporter.MedianTime("BM_ReferenceParse/2000000");
    if (s > 0 && l > 0 && rs > 0 && rl > 0) {
        double ss = Answer(20000).size(), ls = Answer(2000000).size();
        printf("  time per byte, 2 MB over 20 KB: engine %.2f, reference %.2f (1 is linear)\n", (l / ls) / (s / ss),
               (rl / ls) / (rs / ss));
    }
    printf("time, engine / reference:\n");
    reporter.PrintRatio("print large / copy", "BM_Print_Large", "BM_Copy_Large");
    reporter.PrintRatio("print small / copy", "BM_Print_Small", "BM_Copy_Small");
    reporter.PrintRatio("parse small / copy", "BM_Parse_Small", "BM_Copy_Small");
    printf("bundle reading, 2000 members:\n");
    reporter.PrintRatio("nested objects / flat", "BM_BundleRead_NestedObjects", "BM_BundleRead_Flat");
    reporter.PrintRatio("nested arrays / flat", "BM_BundleRead_NestedArrays", "BM_BundleRead_Flat");
    benchmark::Shutdown();
    UnInitGlobalData();
    return 0;
}
