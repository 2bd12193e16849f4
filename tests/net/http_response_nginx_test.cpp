// Answers captured from a real server (nginx, started here on a loopback port) to requests written
// by the engine: plain, chunked, gzip and chunked, each chunked one with a trailer. Every capture
// parses identically fed whole, split at every byte and one byte at a time, and the body is the
// served file (inflated for gzip).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "CHttpRequestBase.h"
#include "NetPeer.h"
#include "ResponseFeed.h"

namespace {

// Captures raw answers from one nginx shared by the suite and compares how the response parser
// reads them in different pieces. The set-up writes the same two texts under three locations, so
// the path of a request alone decides whether its answer is plain, chunked or gzip. A test takes
// the parse of the whole bytes as its reference, checks that against the served text and then
// compares the other splits with it. A gzip body is inflated first; one that can't be inflated
// becomes a marker string, which fails the comparison.
std::string Inflate(const std::string& gz)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer; MAX_WBITS alone
    // would accept zlib framing only.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return "<init>";
    std::string out;
    z.next_in = (Bytef*)gz.data();
    z.avail_in = (uInt)gz.size();
    char buf[16384];
    int rc;
    // Z_OK means progress was made and more may follow. The end of the stream gives Z_STREAM_END,
    // and a truncated body gives Z_BUF_ERROR once no progress is possible, so the loop ends on
    // short input too.
    do {
        z.next_out = (Bytef*)buf;
        z.avail_out = sizeof(buf);
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof(buf) - z.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : "<inflate error>";
}

class Nginx : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        const std::string& d = s_dir->Path();
        for (const char* sub : {"/www", "/www/plain", "/www/chunked", "/www/gzip", "/tmp"})
            mkdir((d + sub).c_str(), 0755);
        std::string text;
        // The fixed seed gives the same text on each run. Its letters stop at p, so the qqqq that
        // the chunked location looks for can't occur and the filter leaves the served text
        // unchanged.
        std::mt19937 rng(5);
        for (int i = 0; i < 300000; ++i)
            text += "abcdefghij klmnop\n"[rng() % 18];
        s_small = text.substr(0, 3000);
        s_large = text;
        for (const char* sub : {"plain", "chunked", "gzip"}) {
            WriteFile(d + "/www/" + sub + "/small.txt", s_small);
            WriteFile(d + "/www/" + sub + "/large.txt", s_large);
        }
        s_port = FreeLoopbackPort();
        // With daemon and master process off, nginx stays in the process started here, so s_nginx
        // stands for the server itself and not for a parent that has already exited.
        std::string conf =
            "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            "pid " + d + "/nginx.pid;\nerror_log " + d + "/error.log;\n"
            "events { worker_connections 64; }\n"
            "http {\n  access_log off;\n  default_type text/plain;\n"
            "  client_body_temp_path " + d + "/tmp; proxy_temp_path " + d + "/tmp;\n"
            "  fastcgi_temp_path " + d + "/tmp; uwsgi_temp_path " + d + "/tmp; scgi_temp_path " + d + "/tmp;\n"
            "  server {\n    listen 127.0.0.1:" + std::to_string(s_port) + ";\n    root " + d + "/www;\n"
            // A body filter drops the length, so the answer goes out chunked.
            "    location /chunked/ { sub_filter 'qqqq' 'rrrr'; sub_filter_types *; "
            "add_trailer X-Check \"tail-1\" always; }\n"
            "    location /gzip/ { gzip on; gzip_min_length 1; gzip_types *; "
            "add_trailer X-Check \"tail-2\" always; }\n"
            "  }\n}\n";
        WriteFile(d + "/nginx.conf", conf);
        s_nginx = new ChildProcess;
        const char* bin = access("/usr/sbin/nginx", X_OK) == 0 ? "/usr/sbin/nginx" : "nginx";
        s_started = s_nginx->Start({bin, "-p", d, "-c", d + "/nginx.conf"}) && WaitForListener(s_port, 10000);
    }
    static void TearDownTestSuite()
    {
        // The server goes before the directory, because its configuration, logs and served files
        // are in there.
        delete s_nginx;
        delete s_dir;
    }

    // The engine's request for path, sent whole; the raw answer.
    std::string Capture(const std::string& path)
    {
        CHttpGet get;
        CVString url(("http://127.0.0.1:" + std::to_string(s_port) + path).c_str());
        EXPECT_EQ(get.SetUrl(url), 1);
        get.AddHeader(CVString("Accept-Encoding"), CVString("gzip"));
        get.AddHeader(CVString("TE"), CVString("trailers"));
        get.AddHeader(CVString("Connection"), CVString("close"));
        int n = get.GetSendDataSize();
        std::string bytes((size_t)n, '\0');
        EXPECT_EQ(get.GetSendData((unsigned char*)&bytes[0], 0, n), n);
        std::string answer;
        EXPECT_TRUE(Exchange(s_port, bytes, answer));
        return answer;
    }

    static TempDir* s_dir;
    static ChildProcess* s_nginx;
    static bool s_started;
    static unsigned short s_port;
    static std::string s_small, s_large;
};

TempDir* Nginx::s_dir = nullptr;
ChildProcess* Nginx::s_nginx = nullptr;
bool Nginx::s_started = false;
unsigned short Nginx::s_port = 0;
std::string Nginx::s_small, Nginx::s_large;

struct Kind {
    const char* path;
    bool chunked;
    bool gzip;
};
// The gzip kind is chunked as well: nginx compresses while sending and so can't announce the
// compressed length.
const Kind kKinds[] = {{"/plain/", false, false}, {"/chunked/", true, false}, {"/gzip/", true, true}};

TEST_F(Nginx, SmallAnswersParseTheSameSplitAtEveryByte)
{
    ASSERT_TRUE(s_started) << "nginx did not start";
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.path);
        std::string raw = Capture(std::string(k.path) + "small.txt");
        ParsedResponse whole = FeedWhole(raw);
        ASSERT_EQ(whole.rc, 0) << raw.substr(0, 300);
        EXPECT_EQ(whole.status, 200);
        EXPECT_EQ(whole.finished, 1);
        EXPECT_EQ(whole.chunked, k.chunked ? 1 : 0);
        EXPECT_EQ(whole.gzip, k.gzip ? 1 : 0);
        // A chunked answer has no Content-Length to compare, so it is checked for its trailer
        // instead; the common prefix of tail-1 and tail-2 serves both locations.
        if (k.chunked)
            EXPECT_NE(raw.find("X-Check: tail-"), std::string::npos) << "no trailer sent";
        else
            EXPECT_EQ(whole.contentLength, (int)s_small.size());
        EXPECT_EQ(k.gzip ? Inflate(whole.body) : whole.body, s_small);

        ParsedResponse bytewise = FeedBytewise(raw);
        EXPECT_TRUE(bytewise == whole) << bytewise.Describe();
        // Cuts run from 1 to size - 1, so neither piece is empty. A fresh parser per cut keeps one
        // split from affecting the next, and the last argument alternates between odd and even
        // cuts.
        for (size_t cut = 1; cut < raw.size(); ++cut) {
            CHttpResponse r;
            ParsedResponse split = FeedResponse(r, raw, {cut}, (cut & 1) != 0);
            ASSERT_TRUE(split == whole) << "split at " << cut << "\n" << split.Describe();
        }
    }
}

TEST_F(Nginx, LargeAnswersParseTheSameInAnyPieces)
{
    ASSERT_TRUE(s_started) << "nginx did not start";
    std::mt19937 rng(17);
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.path);
        std::string raw = Capture(std::string(k.path) + "large.txt");
        ParsedResponse whole = FeedWhole(raw);
        ASSERT_EQ(whole.rc, 0);
        EXPECT_EQ(whole.finished, 1);
        EXPECT_EQ(k.gzip ? Inflate(whole.body) : whole.body, s_large);
        EXPECT_TRUE(FeedBytewise(raw) == whole);
        // Pieces of the connection's receive size, and random ones, reusing one parser.
        CHttpResponse r;
        for (int round = 0; round < 20; ++round) {
            std::vector<size_t> cuts;
            // Round 0 cuts at fixed steps, so 50000 bytes would be cut at 21504 and 43008. Later
            // rounds step by 1 to 9000 random bytes, repeatable through the fixed seed.
            size_t step = round == 0 ? 21504 : 0;
            for (size_t at = 0;;) {
                at += step ? step : 1 + rng() % 9000;
                if (at >= raw.size())
                    break;
                cuts.push_back(at);
            }
            // The parser still holds the previous round's answer, so it must be reset before the
            // next one is fed.
            r.Reset();
            ParsedResponse p = FeedResponse(r, raw, cuts, round % 2 == 0);
            ASSERT_TRUE(p == whole) << "round " << round << "\n" << p.Describe();
        }
    }
}

}  // namespace
