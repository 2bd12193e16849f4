// Text conversion throughput: the engine's GBK and UTF-8 conversions against the C library's iconv
// on the same few MB of mixed Chinese and ASCII text, in the same run. Prints the speed-up
// (iconv time / engine time) for each direction; a figure, never pass/fail.

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "CVCMMap.h"
#include "CVMainGlobalMan.h"
#include "CodePageEnv.h"
#include "RatioReporter.h"

namespace {

// One text in three encodings. Every character is a single UTF-16 unit, so the unit count is also
// the character count and serves as the exact output size when decoding.
struct Corpus {
    std::vector<unsigned short> units;
    std::string gbk;
    std::string utf8;
};

size_t Iconv(iconv_t cd, const void* in, size_t inLen, void* out, size_t outCap)
{
    // The call with null buffers puts the descriptor back to its initial state, since one
    // descriptor serves all iterations. The result is the number of bytes written; a conversion
    // that stops early shows only as a smaller count, which SameOutput checks.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = (char*)in;
    char* op = (char*)out;
    size_t il = inLen, ol = outCap;
    iconv(cd, &ip, &il, &op, &ol);
    return outCap - ol;
}

// About 4 MB of GBK: runs of Chinese characters drawn from the table between ASCII words and
// punctuation, the mix of names, addresses and JSON texts the engine converts.
const Corpus& Text()
{
    // Built on the first call and then shared. That call needs the code-page tables loaded, and
    // comes from SameOutput in main, so no benchmark's time includes the building.
    static Corpus c;
    if (!c.units.empty())
        return c;
    const CVCMMap* map = GetGlobalMan()->m_pCMMap;
    std::vector<unsigned short> chinese;
    // The scan takes every 16-bit value in the range, including those that are no character; the
    // table answers NO_VALUE for what it lacks, and these stay out of the draw.
    for (unsigned code = 0xB0A1; code <= 0xF7FE; ++code)
        if (map->Lookup((unsigned short)code, VCONV_GBK_TO_UNICODE) != CVCMMap::NO_VALUE)
            chinese.push_back(map->Lookup((unsigned short)code, VCONV_GBK_TO_UNICODE));
    // A fixed seed and plain remainders instead of a library distribution give the same text on
    // every run and with every standard library.
    std::mt19937 rng(42);
    const char* words[] = {"road", "No.", "12", "\"name\":", "Beijing", "{", "}", ",", "2026", "km"};
    // A round adds at most 12 characters, two spaces and a 7-letter word, so the text ends at no
    // more than 2,000,020 units.
    while (c.units.size() < 2'000'000) {
        int run = 1 + (int)(rng() % 12);
        for (int i = 0; i < run; ++i)
            c.units.push_back(chinese[rng() % chinese.size()]);
        c.units.push_back(' ');
        for (const char* w = words[rng() % 10]; *w; ++w)
            c.units.push_back((unsigned short)*w);
        c.units.push_back(' ');
    }
    int n = (int)c.units.size();
    // Each encoding takes two calls: one without a buffer to learn the length, one to fill the
    // string sized from it.
    c.gbk.resize((size_t)VUtil_WideCharToMultiByte(0, c.units.data(), n, nullptr, 0, nullptr, nullptr));
    VUtil_WideCharToMultiByte(0, c.units.data(), n, &c.gbk[0], (int)c.gbk.size(), nullptr, nullptr);
    int u8 = VUtil_WideCharToMultiByte(65001, c.units.data(), n, nullptr, 0, nullptr, nullptr);
    // The count for UTF-8 is taken as one more than the text, so one byte comes off. SameOutput
    // holds the resulting size against iconv's own byte count.
    c.utf8.resize((size_t)u8 - 1);
    VUtil_WideCharToMultiByte(65001, c.units.data(), n, &c.utf8[0], (int)c.utf8.size(), nullptr, nullptr);
    return c;
}

void BM_Engine_GbkToUtf16(benchmark::State& state)
{
    const Corpus& c = Text();
    // Allocated outside the loop, so only the conversion is timed.
    std::vector<unsigned short> out(c.units.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(VUtil_MultiByteToWideChar(0, c.gbk.data(), (int)c.gbk.size(), out.data(), (int)out.size()));
    // Both directions between GBK and UTF-16 count the GBK bytes, for the engine and for iconv, so
    // their throughput figures can be compared with each other.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.gbk.size());
}

void BM_Iconv_GbkToUtf16(benchmark::State& state)
{
    const Corpus& c = Text();
    std::vector<unsigned short> out(c.units.size());
    // The byte order is named because plain UTF-16 would make iconv put a byte order mark in
    // front: one unit more than the buffer has room for.
    iconv_t cd = iconv_open("UTF-16LE", "GBK");
    for (auto _ : state)
        benchmark::DoNotOptimize(Iconv(cd, c.gbk.data(), c.gbk.size(), out.data(), out.size() * 2));
    iconv_close(cd);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.gbk.size());
}

void BM_Engine_Utf16ToGbk(benchmark::State& state)
{
    const Corpus& c = Text();
    std::string out(c.gbk.size(), '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(VUtil_WideCharToMultiByte(0, c.units.data(), (int)c.units.size(), &out[0],
                                                           (int)out.size(), nullptr, nullptr));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.gbk.size());
}

void BM_Iconv_Utf16ToGbk(benchmark::State& state)
{
    const Corpus& c = Text();
    std::string out(c.gbk.size(), '\0');
    iconv_t cd = iconv_open("GBK", "UTF-16LE");
    for (auto _ : state)
        benchmark::DoNotOptimize(Iconv(cd, c.units.data(), c.units.size() * 2, &out[0], out.size()));
    iconv_close(cd);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.gbk.size());
}

void BM_Engine_Utf16ToUtf8(benchmark::State& state)
{
    const Corpus& c = Text();
    // One byte beyond the text, matching the extra one in the length the engine reports for UTF-8.
    std::string out(c.utf8.size() + 1, '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(VUtil_WideCharToMultiByte(65001, c.units.data(), (int)c.units.size(), &out[0],
                                                           (int)out.size(), nullptr, nullptr));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.utf8.size());
}

void BM_Iconv_Utf16ToUtf8(benchmark::State& state)
{
    const Corpus& c = Text();
    std::string out(c.utf8.size() + 1, '\0');
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    for (auto _ : state)
        benchmark::DoNotOptimize(Iconv(cd, c.units.data(), c.units.size() * 2, &out[0], out.size()));
    iconv_close(cd);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.utf8.size());
}

void BM_Engine_Utf8ToUtf16(benchmark::State& state)
{
    const Corpus& c = Text();
    std::vector<unsigned short> out(c.units.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            VUtil_MultiByteToWideChar(65001, c.utf8.data(), (int)c.utf8.size(), out.data(), (int)out.size()));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.utf8.size());
}

void BM_Iconv_Utf8ToUtf16(benchmark::State& state)
{
    const Corpus& c = Text();
    std::vector<unsigned short> out(c.units.size());
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    for (auto _ : state)
        benchmark::DoNotOptimize(Iconv(cd, c.utf8.data(), c.utf8.size(), out.data(), out.size() * 2));
    iconv_close(cd);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.utf8.size());
}

// One iteration converts the whole corpus, hence milliseconds.
BENCHMARK(BM_Engine_GbkToUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_GbkToUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Utf16ToGbk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_Utf16ToGbk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Utf16ToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_Utf16ToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Utf8ToUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_Utf8ToUtf16)->Unit(benchmark::kMillisecond);


// The engine's output must be iconv's before its speed means anything.
bool SameOutput()
{
    const Corpus& c = Text();
    // The spare room lets an output that is too long show up as a different count; with an exact
    // buffer iconv would stop at the expected length and seem to agree.
    std::vector<unsigned short> units(c.units.size() + 8);
    iconv_t cd = iconv_open("UTF-16LE", "GBK");
    size_t n = Iconv(cd, c.gbk.data(), c.gbk.size(), units.data(), units.size() * 2);
    iconv_close(cd);
    // The GBK bytes were made by the engine, so iconv must turn them back into the very units they
    // came from. The count is in bytes, two per unit.
    if (n != c.units.size() * 2 || memcmp(units.data(), c.units.data(), n) != 0)
        return false;
    std::string utf8(c.utf8.size() + 8, '\0');
    cd = iconv_open("UTF-8", "UTF-16LE");
    n = Iconv(cd, c.units.data(), c.units.size() * 2, &utf8[0], utf8.size());
    iconv_close(cd);
    return n == c.utf8.size() && memcmp(utf8.data(), c.utf8.data(), n) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to come first and live until the end of main: the corpus and the GBK conversions read
    // the tables through the global record.
    CodePageEnv codePages;
    if (!codePages.Loaded()) {
        fprintf(stderr, "code-page tables not found in %s\n", CodePageFolder().c_str());
        return 1;
    }
    if (!SameOutput()) {
        fprintf(stderr, "the engine's conversions differ from iconv's on the corpus\n");
        return 1;
    }
    InitializeInterleaved(argc, argv, 9, "0.1");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Failed())
        return 1;
    const Corpus& c = Text();
    printf("\nspeed-up over iconv (iconv time / engine time, median of the repetitions), %zu GBK bytes, %zu UTF-8 "
           "bytes, %zu units:\n",
           c.gbk.size(), c.utf8.size(), c.units.size());
    // The names are put together from the direction, so a renamed benchmark prints "no figure"
    // here. With iconv as numerator, 12 ms against the engine's 4 ms prints 3.000.
    for (const char* dir : {"GbkToUtf16", "Utf16ToGbk", "Utf16ToUtf8", "Utf8ToUtf16"})
        reporter.PrintRatio(dir, std::string("BM_Iconv_") + dir, std::string("BM_Engine_") + dir);
    return 0;
}
