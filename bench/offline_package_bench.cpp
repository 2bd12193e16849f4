// Random tile look-ups in an offline city package of about 30 MB (the generator's city package,
// padded), with the index records cached after the first pass, against the floor of any reader:
// one pread of exactly the tile's record, then the same inflate and decode. The ratio (reference
// time / package reader time) is a figure, never pass/fail; the goal is 0.5 or more.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "CZVDBBuffer.h"
#include "CZVDCPhone.h"
#include "CZVMDFrame.h"
#include "MapgenPeer.h"
#include "RatioReporter.h"
#include "VBytes.h"

namespace {

// Where one tile's record lies in yunhu.dat, worked out in Setup so that the pread benchmark needs
// no index at all.
struct Tile {
    CVRect bound;
    uint32_t offset;
    uint32_t length;  // head and stored bytes
};

std::string g_dir;
std::vector<Tile> g_tiles;
std::vector<int> g_order;
CZVDBBuffer g_buffer;

bool Setup()
{
    // The trailing slash matters: file names are appended directly to this string.
    g_dir = TempFolder("vmpbench") + "/";
    JsonPtr doc = ParseJson(Mapgen("vmp --city " + CityDir() + " --out " + g_dir + " --pad 30000000"));
    if (!doc)
        return false;
    CZVMDFrame frame;
    frame.Init(CVString(g_dir.c_str()), 4096, &g_buffer);
    if (!frame.LoadStorage(CVString("yunhu"), 0))
        return false;
    // The whole package is read once, only to take the two sizes from each record's head.
    std::vector<unsigned char> file = ReadFileVector(g_dir + "yunhu.dat");
    // Only entries with row 0 and a text cid become look-up targets.
    for (cJSON* t = cJSON_GetObjectItem(doc.get(), "tiles")->child; t; t = t->next) {
        if (cJSON_GetObjectItem(t, "row")->valueint != 0 || cJSON_GetObjectItem(t, "cid")->type != cJSON_String)
            continue;
        cJSON* b = cJSON_GetObjectItem(t, "bound");
        Tile k;
        k.bound = CVRect(cJSON_GetArrayItem(b, 0)->valueint, cJSON_GetArrayItem(b, 1)->valueint,
                         cJSON_GetArrayItem(b, 2)->valueint, cJSON_GetArrayItem(b, 3)->valueint);
        CZVDBIDArray ids;
        // Level 18 here must match the level passed to Query in the benchmark, or the two sides
        // would read different tiles.
        if (!frame.LoadIDTab(18, &k.bound, ids))
            return false;
        CZVDBID key = ids[0];
        // The calls run from the inside out: the first has no parent, and each result is the
        // parent for the next, so the third yields the parcel that holds this tile's entry.
        CZVMDIdxParcel* p = frame.LoadIndex(key, frame.LoadIndex(key, frame.LoadIndex(key)));
        if (!p || !p->GetAt(key.m_nEntity))
            return false;
        k.offset = *p->GetAt(key.m_nEntity);
        // The record head is 16 bytes, with the plain size at byte 8 and the stored size at byte
        // 12, both little-endian.
        uint32_t raw = VGetLE32(&file[k.offset + 8]), stored = VGetLE32(&file[k.offset + 12]);
        // A stored size of 0 means the data is not compressed. With raw 5000 and stored 1800 the
        // length is 1816; with stored 0 it is 5016.
        k.length = 16 + (stored ? stored : raw);
        g_tiles.push_back(k);
    }
    // A fixed seed and a shared order make both benchmarks visit the same tiles in the same
    // sequence, repeats included.
    std::mt19937 rng(7);
    for (int i = 0; i < 4096; ++i)
        g_order.push_back((int)(rng() % g_tiles.size()));
    return !g_tiles.empty();
}

void BM_PackageQuery(benchmark::State& state)
{
    CZVDCPhone::SetScreenType(2);
    // Declared before the frame that is given its address, so it is destroyed after the frame.
    CZVDBBuffer buffer;
    CZVMDFrame frame;
    frame.Init(CVString(g_dir.c_str()), 4096, &buffer);
    CVString name("yunhu");
    for (int i : g_order)  // warm the index cache
        VDelete(frame.Query(name, 0, 18, &g_tiles[i].bound, 0));
    for (auto _ : state) {
        for (int i : g_order) {
            // The caller owns the returned entity and frees it with VDelete, so the timing
            // includes the release, as it does in the pread benchmark.
            CZVDBEntiy* e = frame.Query(name, 0, 18, &g_tiles[i].bound, 0);
            benchmark::DoNotOptimize(e);
            VDelete(e);
        }
    }
}
BENCHMARK(BM_PackageQuery)->Unit(benchmark::kMillisecond);

void BM_PreadAndDecode(benchmark::State& state)
{
    CZVDCPhone::SetScreenType(2);
    int fd = open((g_dir + "yunhu.dat").c_str(), O_RDONLY);
    // Allocated once, outside the timed loop. A stored record has to fit in 1 MiB and its inflated
    // data in 4 MiB, so packages with larger tiles need larger buffers here.
    std::vector<char> buf(1 << 20), plain(1 << 22);
    for (auto _ : state) {
        for (int i : g_order) {
            const Tile& t = g_tiles[i];
            // pread takes the offset itself, so no separate seek is timed.
            if (pread(fd, buf.data(), t.length, t.offset) != (ssize_t)t.length)
                state.SkipWithError("pread");
            const unsigned char* h = (const unsigned char*)buf.data();
            uint32_t raw = VGetLE32(h + 8), stored = VGetLE32(h + 12);
            const char* bytes = buf.data() + 16;
            if (stored) {
                // uncompress reads the room available from out and writes back the size it
                // produced.
                uLongf out = raw;
                uncompress((Bytef*)plain.data(), &out, (const Bytef*)bytes, stored);
                bytes = plain.data();
            }
            CZVDBEntiy* e = VNew<CZVDBEntiy>();
            // The length is raw in both cases, because bytes points at plain data by now, either
            // inflated or straight from the record.
            benchmark::DoNotOptimize(e->Read(bytes, raw));
            VDelete(e);
        }
    }
    close(fd);
}
BENCHMARK(BM_PreadAndDecode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!Setup()) {
        fprintf(stderr, "could not generate the package\n");
        return 1;
    }
    InitializeInterleaved(argc, argv, 5, "0.1");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Failed())
        return 1;
    printf("\nmedian of the interleaved repetitions, with its range:\n");
    reporter.PrintRatio("pread+decode / package reader (goal >= 0.5)", "BM_PreadAndDecode", "BM_PackageQuery");
    double mine = reporter.Time("BM_PackageQuery"), floor = reporter.Time("BM_PreadAndDecode");
    printf("\n%zu tiles, %zu random look-ups a pass\n", g_tiles.size(), g_order.size());
    // Each time covers a pass of 4096 look-ups. If the floor takes 10 ms and the reader 16 ms,
    // this prints 0.62 or 0.63; a missing reader time prints 0.00.
    printf("  ratio pread+decode / package reader: %.2f (goal 0.5 or more)\n", mine > 0 ? floor / mine : 0.0);
    return 0;
}
