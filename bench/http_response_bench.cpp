// Response parsing throughput: a typical header block plus a chunked 1 MB body (8 KB chunks, with a
// trailer), fed in pieces of the connection's receive size (21504 bytes) and drained after every
// piece, as the HTTP connection and client do. Reference in the same run: the http_parser library
// on the same bytes and pieces, copying the body out in its body callback. Prints engine / reference,
// from the best and from the median of interleaved repetitions.
#include <benchmark/benchmark.h>
#include <http_parser.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "CHttpResponse.h"

namespace {

const int kPiece = 21504;

const std::string& Answer()
{
    static std::string raw = [] {
        std::string s =
            "HTTP/1.1 200 OK\r\nServer: nginx/1.22.1\r\nDate: Mon, 21 Dec 2026 04:49:48 GMT\r\n"
            "Content-Type: application/octet-stream\r\nLast-Modified: Mon, 21 Dec 2026 04:49:46 GMT\r\n"
            "Transfer-Encoding: chunked\r\nConnection: keep-alive\r\nETag: W/\"6b28afea-100000\"\r\n"
            "Content-Encoding: gzip\r\n\r\n";
        std::string body(1 << 20, '\0');
        uint32_t x = 1;
        for (char& c : body) {
            x = x * 1103515245u + 12345u;
            c = (char)(x >> 16);
        }
        char line[32];
        for (size_t at = 0; at < body.size(); at += 8192) {
            size_t n = std::min<size_t>(8192, body.size() - at);
            snprintf(line, sizeof(line), "%zx\r\n", n);
            s += line;
            s.append(body, at, n);
            s += "\r\n";
        }
        return s + "0\r\nX-Check: tail\r\n\r\n";
    }();
    return raw;
}

std::vector<unsigned char> g_out(2 << 20);

void BM_Engine(benchmark::State& state)
{
    const std::string& raw = Answer();
    CHttpResponse r;
    for (auto _ : state) {
        r.Reset();
        size_t got = 0;
        for (size_t at = 0; at < raw.size(); at += kPiece) {
            int n = (int)std::min<size_t>(kPiece, raw.size() - at);
            if (r.AppendData((const unsigned char*)raw.data() + at, n) < 0)
                state.SkipWithError("parse failed");
            got += (size_t)r.ReadData(g_out.data() + got, (int)(g_out.size() - got));
        }
        if (!r.IsBodyReadFinished() || got != (1u << 20))
            state.SkipWithError("incomplete");
        benchmark::DoNotOptimize(g_out.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)raw.size());
}

struct RefSink {
    size_t got = 0;
    bool done = false;
};

int OnBody(http_parser* p, const char* at, size_t n)
{
    RefSink* s = (RefSink*)p->data;
    memcpy(g_out.data() + s->got, at, n);
    s->got += n;
    return 0;
}

int OnDone(http_parser* p)
{
    ((RefSink*)p->data)->done = true;
    return 0;
}

void BM_HttpParser(benchmark::State& state)
{
    const std::string& raw = Answer();
    http_parser_settings settings;
    memset(&settings, 0, sizeof(settings));
    settings.on_body = OnBody;
    settings.on_message_complete = OnDone;
    http_parser parser;
    for (auto _ : state) {
        RefSink sink;
        http_parser_init(&parser, HTTP_RESPONSE);
        parser.data = &sink;
        for (size_t at = 0; at < raw.size(); at += kPiece) {
            size_t n = std::min<size_t>(kPiece, raw.size() - at);
            if (http_parser_execute(&parser, &settings, raw.data() + at, n) != n)
                state.SkipWithError("reference parse failed");
        }
        if (!sink.done || sink.got != (1u << 20))
            state.SkipWithError("reference incomplete");
        benchmark::DoNotOptimize(g_out.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)raw.size());
}

BENCHMARK(BM_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HttpParser)->Unit(benchmark::kMicrosecond);

// Keeps every repetition's time per iteration, so that the figure is taken from runs of the two
// parsers interleaved in one process rather than from a single pair.
class Collect : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> perIteration;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations && !r.error_occurred)
                perIteration[r.run_name.function_name].push_back(r.real_accumulated_time / r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

double Best(std::vector<double> v)
{
    return *std::min_element(v.begin(), v.end());
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // Unless told otherwise, several repetitions of both parsers in random order.
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        if (strncmp(argv[i], "--benchmark_repetitions", 23) == 0)
            repetitionsGiven = true;
    static char repetitions[] = "--benchmark_repetitions=7";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!repetitionsGiven) {
        args.push_back(repetitions);
        args.push_back(interleave);
    }
    int count = (int)args.size();
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.perIteration;
    if (t.count("BM_Engine") && t.count("BM_HttpParser") && Best(t["BM_HttpParser"]) > 0)
        printf("\nratio (engine / http_parser), %zu-byte answer in %d-byte pieces, %zu runs each: best %.2f, "
               "median %.2f (goal: at most 1.5)\n",
               Answer().size(), kPiece, t["BM_Engine"].size(), Best(t["BM_Engine"]) / Best(t["BM_HttpParser"]),
               Median(t["BM_Engine"]) / Median(t["BM_HttpParser"]));
    benchmark::Shutdown();
    return 0;
}
