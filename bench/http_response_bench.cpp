// Response parsing throughput: a typical header block plus a chunked 1 MB body (8 KB chunks, with a
// trailer), fed in pieces of the connection's receive size (21504 bytes) and drained after every
// piece, as the HTTP connection and client do. Reference in the same run: the http_parser library
// on the same bytes and pieces, keeping the header fields and values as the engine's response does
// and copying the body out in its body callback. Prints engine / reference as the median of
// interleaved repetitions with their range. Without the reference library the bench fails.
#include <benchmark/benchmark.h>
#ifdef ME_HAVE_HTTP_PARSER
#include <http_parser.h>
#endif
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "CHttpResponse.h"
#include "RatioReporter.h"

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

#ifdef ME_HAVE_HTTP_PARSER
struct RefSink {
    size_t got = 0;
    bool done = false;
    bool inValue = false;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Header names and values may arrive in several calls when a piece ends inside them.
int OnField(http_parser* p, const char* at, size_t n)
{
    RefSink* s = (RefSink*)p->data;
    if (s->inValue || s->headers.empty())
        s->headers.emplace_back();
    s->inValue = false;
    s->headers.back().first.append(at, n);
    return 0;
}

int OnValue(http_parser* p, const char* at, size_t n)
{
    RefSink* s = (RefSink*)p->data;
    s->inValue = true;
    s->headers.back().second.append(at, n);
    return 0;
}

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
    settings.on_header_field = OnField;
    settings.on_header_value = OnValue;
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
        if (!sink.done || sink.got != (1u << 20) || sink.headers.size() < 8)
            state.SkipWithError("reference incomplete");
        benchmark::DoNotOptimize(g_out.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)raw.size());
}

BENCHMARK(BM_HttpParser)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_Engine)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
#ifndef ME_HAVE_HTTP_PARSER
    fprintf(stderr, "http_response_bench: the reference library (http_parser) was not found when this was built; no "
                    "figure without its reference\n");
    return 1;
#endif
    InitializeInterleaved(argc, argv, 9, "0.2");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Failed())
        return 1;
    printf("\n%zu-byte answer in %d-byte pieces:\n", Answer().size(), kPiece);
    reporter.PrintRatio("engine / http_parser (goal at most 1.5)", "BM_Engine", "BM_HttpParser");
    benchmark::Shutdown();
    return 0;
}
