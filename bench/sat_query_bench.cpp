// The satellite data set's tile query (the temporary store's fetch from its files, the JPEG decode,
// the image entity) against decoding the same JPEG tiles alone with TranslateJpeg2BmpData. The tiles
// are the demo city's (tools/mapgen sat). Prints decode / query, the median of interleaved
// repetitions with its range; the goal is 0.8 or more.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CVMem.h"
#include "CZVDDDataset.h"
#include "CZVDEDataCfg.h"
#include "CodePageEnv.h"
#include "ImageConvert.h"
#include "RatioReporter.h"
#include "ZVIDGrids.h"

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string g_dir;
std::vector<std::string> g_jpegs;
CZVDBIDArray g_keys;
CZVDEDataCfg* g_cfg;
CZVDBBuffer* g_buffer;
CZVDDDataset* g_set;     // as the engine sets it up: 2 memory entries, the rest read from the files
CZVDDDataset* g_memory;  // every tile in the memory level

std::string Text(const CVString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out += (char)s[i];
    return out;
}

bool Setup()
{
    char tmpl[] = "/tmp/satbenchXXXXXX";
    g_dir = mkdtemp(tmpl);
    std::string src = ME_SOURCE_DIR;
    std::string cmd = "python3 " + src + "/tools/mapgen/mapgen.py sat --out " + g_dir + " && python3 " + src +
                      "/tools/mapgen/mapgen.py cfg --out " + g_dir + "/cfg/";
    if (system(cmd.c_str()) != 0)
        return false;
    g_cfg = new CZVDEDataCfg;
    g_buffer = new CZVDBBuffer;
    g_buffer->Init(0x40000);
    if (!g_cfg->Init(CVString((g_dir + "/cfg/").c_str()), CVString((g_dir + "/vmp/").c_str()),
                     CVString((g_dir + "/tmp/").c_str())))
        return false;
    g_set = new CZVDDDataset;
    g_memory = new CZVDDDataset;
    if (!g_set->Init(CVString((g_dir + "/tmp/").c_str()), CVString(), g_cfg, g_buffer, 1, 2, 2000, 10485760) ||
        !g_memory->Init(CVString((g_dir + "/tmp2/").c_str()), CVString(), g_cfg, g_buffer, 1, 16, 2000, 10485760))
        return false;
    CVRect city(12566528, 3260416, 12582912, 3244032);
    CZVDDID_Query(13, &city, g_keys, 0);
    for (int i = 0; i < g_keys.GetSize(); ++i) {
        CVString cid;
        g_keys[i].GetDOMCID(cid);
        std::string jpeg = Slurp(g_dir + "/sat/" + Text(cid) + ".jpg");
        if (jpeg.empty())
            return false;
        g_jpegs.push_back(jpeg);
        g_set->GetTMP().GetStore().AddToGridDataCache(cid, (const unsigned char*)jpeg.data(), (int)jpeg.size(), 1);
        g_memory->GetTMP().GetStore().AddToGridDataCache(cid, (const unsigned char*)jpeg.data(), (int)jpeg.size(), 1);
    }
    return g_keys.GetSize() >= 2;
}

// Each tile's pixels are kept until the next tile is decoded, as the query's cache keeps its one
// entity: both then decode into memory other than the picture still held.
void BM_DecodeOnly(benchmark::State& state)
{
    char* held = nullptr;
    for (auto _ : state) {
        for (const std::string& j : g_jpegs) {
            int size = (int)j.size();
            unsigned w, h;
            int bits;
            char* px = TranslateJpeg2BmpData(const_cast<char*>(j.data()), &size, &w, &h, &bits);
            benchmark::DoNotOptimize(px);
            CVMem::Deallocate(held);
            held = px;
        }
    }
    CVMem::Deallocate(held);
}

void Query(benchmark::State& state, CZVDDDataset* set)
{
    for (auto _ : state) {
        // The cache keeps one entity: every query of the next tile fetches and decodes it.
        for (int i = 0; i < g_keys.GetSize(); ++i) {
            CZVDBEntiy* e = set->Query(&g_keys[i]);
            if (!e)
                state.SkipWithError("no entity");
            benchmark::DoNotOptimize(e);
        }
    }
}

void BM_SatelliteQuery(benchmark::State& state) { Query(state, g_set); }
void BM_SatelliteQueryInMemory(benchmark::State& state) { Query(state, g_memory); }

BENCHMARK(BM_DecodeOnly);
BENCHMARK(BM_SatelliteQuery);
BENCHMARK(BM_SatelliteQueryInMemory);

}  // namespace

int main(int argc, char** argv)
{
    CodePageEnv pages;
    if (!pages.Loaded() || !Setup()) {
        fprintf(stderr, "could not set up the satellite tiles (python3, cjpeg and the code pages are needed)\n");
        return 1;
    }
    InitializeInterleaved(argc, argv, 9, "0.2");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool ran = !reporter.Failed();
    if (ran) {
        printf("\nsatellite query, decode share (decode alone / query):\n");
        reporter.PrintRatio("query from the files (goal >= 0.8)", "BM_DecodeOnly", "BM_SatelliteQuery");
        reporter.PrintRatio("every tile in the store's memory level", "BM_DecodeOnly", "BM_SatelliteQueryInMemory");
        reporter.PrintRatio("query from the files, CPU time", "BM_DecodeOnly", "BM_SatelliteQuery", true);
    }
    delete g_memory;
    delete g_set;
    delete g_cfg;
    delete g_buffer;
    system(("rm -rf " + g_dir).c_str());
    return ran ? 0 : 1;
}
