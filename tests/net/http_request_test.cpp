// Requests written by the engine: request line and headers from URLs, refusals of line breaks,
// percent-encoding, slicing of the byte stream, and what Python's own HTTP server classes read
// from GET, urlencoded POST and multipart POST requests sent to them over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "CHttpRequestBase.h"
#include "CVMem.h"
#include "HttpUrl.h"
#include "NarrowText.h"
#include "NetPeer.h"

namespace {

// Copies the UTF-16 units because char16_t and unsigned short are distinct types, then adds a
// zero, since the CVString constructor used here gets a pointer and no length.
CVString Wide(const std::u16string& s)
{
    std::vector<unsigned short> u(s.begin(), s.end());
    u.push_back(0);
    return CVString(u.data());
}

// The whole stream of a request, read in slices of the given size.
std::string Stream(CHttpRequestBase& r, int slice)
{
    // The size is read once, before the first slice, so a stream that ends short of the announced
    // size is caught below.
    int total = r.GetSendDataSize();
    std::string out;
    std::vector<unsigned char> buf((size_t)slice);
    for (int off = 0; off < total;) {
        // The offset goes in with every call and moves on by what came back, so a call may return
        // less than a full slice.
        int n = r.GetSendData(buf.data(), off, slice);
        // Zero before the announced end counts as a failure too; without that the loop would never
        // finish. The returned text holds the offset and matches no real request, so the caller's
        // comparison fails and shows where.
        if (n <= 0)
            return "<fail at " + std::to_string(off) + ">";
        out.append((const char*)buf.data(), (size_t)n);
        off += n;
    }
    return out;
}

// Drops the request line and the body and sorts the rest, so that two requests compare equal
// whatever order their headers were written in.
std::vector<std::string> SortedHeaderLines(const std::string& stream)
{
    size_t end = stream.find("\r\n\r\n");
    std::vector<std::string> lines;
    // The cut at the blank line also takes the line break of the last header. It is put back so
    // that the loop, which looks for a break after each line, finds the last header as well.
    std::string head = stream.substr(0, end) + "\r\n";
    size_t at = head.find("\r\n") + 2;  // after the request line
    for (size_t next; (next = head.find("\r\n", at)) != std::string::npos; at = next + 2)
        lines.push_back(head.substr(at, next - at));
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(HttpRequest, RequestLineAndHostFromTheUrl)
{
    struct Case {
        const char* url;
        const char* requestLine;
        const char* host;
        const char* hostHeader;
        int port;
    };
    const Case cases[] = {
        {"http://map.test:8003/its.php?x=1", "GET /its.php?x=1 HTTP/1.1", "map.test", "map.test:8003", 8003},
        {"http://map.test", "GET / HTTP/1.1", "map.test", "map.test", 80},
        {"http://map.test:80/a/b", "GET /a/b HTTP/1.1", "map.test", "map.test", 80},
        {"http://127.0.0.1:1/x", "GET /x HTTP/1.1", "127.0.0.1", "127.0.0.1:1", 1},
        {"http://map.test?q=1", "GET /?q=1 HTTP/1.1", "map.test", "map.test", 80},
        {"HTTP://a-b.c:65535", "GET / HTTP/1.1", "a-b.c", "a-b.c:65535", 65535},
    };
    for (const Case& c : cases) {
        CHttpGet get;
        CVString url(c.url);
        ASSERT_EQ(get.SetUrl(url), 1) << c.url;
        EXPECT_EQ(Narrow(get.GetHost()), c.host);
        EXPECT_EQ(get.GetPort(), c.port);
        std::string s = Stream(get, 4096);
        EXPECT_EQ(s.substr(0, s.find("\r\n")), c.requestLine) << c.url;
        // These four are the full header set of a plain GET. Comparing the whole list makes an
        // additional header fail as well as a missing one.
        std::vector<std::string> want = {std::string("Host: ") + c.hostHeader, "Accept: */*",
                                         "Cache-Control: no-cache",
                                         "User-Agent: Mozilla/4.0 (compatible; MSIE 4.01; Windows CE)"};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(SortedHeaderLines(s), want) << c.url;
        // A GET has no body, so the blank line after the headers is the end of the stream.
        EXPECT_EQ(s.substr(s.size() - 4), "\r\n\r\n");
        EXPECT_EQ((int)s.size(), get.GetSendDataSize());
    }

    CVString protocol, host, path;
    int port = 0;
    // The parser accepts https and gives the scheme back in capitals, whichever case the URL used.
    CVString url("https://h.test:8443/p");
    EXPECT_EQ(ParseURL(url, protocol, host, path, port), 1);
    EXPECT_EQ(Narrow(protocol), "HTTPS");
    EXPECT_EQ(port, 8443);
    // A proxy is given as host and port without a scheme, and the two helpers each take one half
    // of it.
    CVString proxy("10.0.0.172:8080"), ph;
    GetHttpHostName(proxy, ph);
    GetHttpPort(proxy, port);
    EXPECT_EQ(Narrow(ph), "10.0.0.172");
    EXPECT_EQ(port, 8080);
    // The variable still holds 8080 from the call above, so reading 80 shows that the default is
    // really written when no port is given.
    CVString bare("proxy.test");
    GetHttpPort(bare, port);
    EXPECT_EQ(port, 80);
}

TEST(HttpRequest, LineBreaksAndBadPortsAreRefused)
{
    // A line break in the URL would end the request line and start a header of its own. The ports
    // are those just outside 1 to 65535, an empty one and one with six digits.
    const char* badUrls[] = {"http://h.test/a\r\nX-Evil: 1", "http://h.test/a\nb", "http://h.test:0/",
                             "http://h.test:65536/", "http://h.test:/", "http://h.test:123456/"};
    for (const char* u : badUrls) {
        CHttpGet get;
        CVString good("http://ok.test/");
        ASSERT_EQ(get.SetUrl(good), 1);
        // The stream of the accepted URL is kept to show that a refused SetUrl leaves the request
        // as it was, byte for byte.
        std::string before = Stream(get, 100);
        CVString url(u);
        EXPECT_EQ(get.SetUrl(url), 0) << u;
        EXPECT_EQ(Stream(get, 100), before) << u;
    }
    CHttpGet get;
    CVString url("http://ok.test/");
    get.SetUrl(url);
    std::string before = Stream(get, 100);
    // Line breaks are refused in the value and in the name, a lone LF counts like CR LF, and an
    // empty name is refused too. None of the four calls may change the stream.
    EXPECT_EQ(get.AddHeader(CVString("X-A"), CVString("1\r\nX-Evil: 2")), 0);
    EXPECT_EQ(get.AddHeader(CVString("X-A\r\nX-Evil"), CVString("2")), 0);
    EXPECT_EQ(get.AddHeader(CVString("X-A"), CVString("line\nbreak")), 0);
    EXPECT_EQ(get.AddHeader(CVString(""), CVString("v")), 0);
    EXPECT_EQ(Stream(get, 100), before);

    CHttpPost post;
    post.SetUrl(url);
    // In a multipart body the field name stands between double quotes in a part header, so a quote
    // or a line break in it would end the name early. It is refused when the field is added,
    // before the form of the body is settled.
    EXPECT_EQ(post.AddPostField(CVString("a\"b"), CVString("v")), 0);
    EXPECT_EQ(post.AddPostField(CVString("a\r\nb"), CVString("v")), 0);
    const unsigned char data[] = {1, 2, 3};
    EXPECT_EQ(post.AddPostBinData(CVString("n\n"), data, 3), 0);
    EXPECT_EQ(post.GetFieldCount() + post.GetPartCount(), 0);
}

// Redirect targets: the reference resolution examples of RFC 3986 section 5.4 (their "g:h" has
// another scheme, and "http:g" has no host, so neither may be asked for), then what may not be.
TEST(HttpRequest, RedirectLocationsResolveAgainstTheRequestedUrl)
{
    struct Case {
        const char* location;
        const char* want;  // nullptr: refused
    };
    // The last segment of the base path is dropped before joining, so "../g" goes from /b/c/ to
    // /b/g, and surplus ".." steps stop at the root. Dots after "?" are left alone, as in
    // "g?y/./x". A fragment is cut off, so "#s" gives the base with its own query, while "?y"
    // keeps the path and replaces the query.
    const Case cases[] = {
        {"g", "http://a/b/c/g"},           {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},         {"/g", "http://a/g"},
        {"//g", "http://g/"},              {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},       {"#s", "http://a/b/c/d;p?q"},
        {"g#s", "http://a/b/c/g"},         {"g?y#s", "http://a/b/c/g?y"},
        {";x", "http://a/b/c/;x"},         {"g;x?y#s", "http://a/b/c/g;x?y"},
        {".", "http://a/b/c/"},            {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},             {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},          {"../..", "http://a/"},
        {"../../", "http://a/"},           {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},      {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},            {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},         {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},       {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},     {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},   {"g#s/../x", "http://a/b/c/g"},
        {"HTTP://h.test:8080/p/../q?r", "http://h.test:8080/q?r"},
        {"//h.test:81", "http://h.test:81/"},
        {"g:h", nullptr},                  {"http:g", nullptr},
        {"https://a/x", nullptr},          {"ftp://a/x", nullptr},
        {"::garbage::", nullptr},          {"a:b:c", nullptr},
        {"http://", nullptr},              {"http:///x", nullptr},
        {"http://a:99999/", nullptr},      {"http://a:/", nullptr},
        {"http://a:1:2/", nullptr},        {"http://user@a/", nullptr},
        {"//[::1]/x", nullptr},            {"/a b", nullptr},
        {"/a\r\nX-Evil: 1", nullptr},       {"/a\tb", nullptr},
    };
    CVString base("http://a/b/c/d;p?q");
    for (const Case& c : cases) {
        // The output starts with text of its own, so a call that reports success without writing a
        // result cannot pass.
        CVString out("unchanged"), location(c.location);
        int ok = ResolveHttpLocation(base, location, out);
        if (c.want) {
            EXPECT_EQ(ok, 1) << c.location;
            EXPECT_EQ(Narrow(out), c.want) << c.location;
        } else {
            EXPECT_EQ(ok, 0) << c.location << " gave " << Narrow(out);
        }
    }
    // A base without a path, and text beyond ASCII kept as it came.
    CVString out, bare("http://a.test:8080"), g("g?x=1"), wide(Wide(u"/\u5730\u56fe?q=\u8def"));
    // With no path in the base, a relative reference is placed directly under the root.
    EXPECT_EQ(ResolveHttpLocation(bare, g, out), 1);
    EXPECT_EQ(Narrow(out), "http://a.test:8080/g?x=1");
    EXPECT_EQ(ResolveHttpLocation(bare, wide, out), 1);
    EXPECT_EQ(out.Compare(Wide(u"http://a.test:8080/\u5730\u56fe?q=\u8def")), 0);
}

TEST(HttpRequest, UrlEncode)
{
    struct Case {
        std::u16string in;
        const char* out;
    };
    // Only ASCII letters and digits pass through; even "-_.~" is escaped, and a space becomes %20,
    // not a plus sign. Other text is escaped byte by byte as UTF-8, so U+4E2D gives E4 B8 AD. The
    // last of these, 0xAD, lies in the range named below, so a following "a" (0x61) becomes %61,
    // while "1" (0x31) is below "A" and stays.
    const Case cases[] = {
        {u"a b/c", "a%20b%2Fc"},
        {u"-_.~", "%2D%5F%2E%7E"},
        {u"", ""},
        {u"AZaz09", "AZaz09"},
        {u"\u4e2d", "%E4%B8%AD"},
        // After an escaped byte in 0x82..0xFB, a following byte above 'A' is escaped as well.
        {u"\u4e2da", "%E4%B8%AD%61"},
        {u"\u4e2d1", "%E4%B8%AD1"},
        {u"=&", "%3D%26"},
    };
    for (const Case& c : cases) {
        CVString in = Wide(c.in);
        EXPECT_EQ(Narrow(UrlEncode(in)), c.out);
    }
}

TEST(HttpRequest, SlicesMakeTheSameStream)
{
    TempDir dir;
    // At 7000 bytes the file cannot fit in one 5120-byte block, and the memory part below is one
    // byte over a block, so both have to continue across calls.
    std::string filePath = dir.Path() + "/upload.bin";
    ASSERT_TRUE(WriteFile(filePath, PatternBytes(7000, 3)));
    CVString url("http://h.test:81/up");

    CHttpPost multi;
    multi.SetUrl(url);
    multi.AddPostField(CVString("k"), CVString("v"));
    std::string bin = PatternBytes(5121, 4);
    multi.AddPostBinData(CVString("blob"), (const unsigned char*)bin.data(), (uint32_t)bin.size());
    ASSERT_EQ(multi.AddPostFile(CVString("file"), CVString(filePath.c_str()), CVString("application/octet-stream")),
              1);
    CHttpPost form;
    form.SetUrl(url);
    form.AddPostField(CVString("a"), CVString("1 2"));
    CHttpGet get;
    get.SetUrl(url);

    // The three kinds of request take different routes: headers only, a urlencoded body, and a
    // multipart body that mixes a field, memory and a file.
    CHttpRequestBase* reqs[] = {&get, &form, &multi};
    for (CHttpRequestBase* r : reqs) {
        // The slice is far larger than any of these requests, so this stream serves as the uncut
        // reference for the smaller slices.
        std::string whole = Stream(*r, 1 << 20);
        ASSERT_EQ((int)whole.size(), r->GetSendDataSize());
        // One byte cuts at every position, inside line breaks and boundaries too; seven makes the
        // cuts drift across the pieces; 5120 is the block size used for sending.
        for (int slice : {1, 7, 5120})
            EXPECT_EQ(Stream(*r, slice), whole) << slice;
        unsigned char b[8];
        // Bad arguments give -1: no buffer, a negative offset or no room. An offset at or past the
        // end is not an error and gives 0, even close to the largest int.
        EXPECT_EQ(r->GetSendData(nullptr, 0, 8), -1);
        EXPECT_EQ(r->GetSendData(b, -1, 8), -1);
        EXPECT_EQ(r->GetSendData(b, 0, 0), -1);
        EXPECT_EQ(r->GetSendData(b, (int)whole.size(), 8), 0);
        EXPECT_EQ(r->GetSendData(b, 0x7FFFFFF0, 8), 0);

        // A clone writes the same request (header order may follow its own map walk).
        CHttpRequestBase* c = r->Clone();
        ASSERT_NE(c, nullptr);
        std::string cs = Stream(*c, 999);
        EXPECT_EQ(cs.size(), whole.size());
        EXPECT_EQ(SortedHeaderLines(cs), SortedHeaderLines(whole));
        // Only header order may differ. From the blank line on, the clone must match byte for
        // byte, so the order of fields and parts has to be copied too.
        EXPECT_EQ(cs.substr(cs.find("\r\n\r\n")), whole.substr(whole.find("\r\n\r\n")));
        // The clone belongs to the caller and is released with VDelete.
        VDelete(c);
    }

    // A file part that vanished before streaming fails the send instead of sending short.
    ASSERT_EQ(unlink(filePath.c_str()), 0);
    // The whole request is roughly 12 KB, so this buffer makes a single call run through the field
    // and the memory part and reach the missing file. The call then returns -1, not the count of
    // bytes that came before the file.
    unsigned char buf[65536];
    EXPECT_EQ(multi.GetSendData(buf, 0, sizeof(buf)), -1);
    // A file that does not open adds nothing.
    CHttpPost none;
    EXPECT_EQ(none.AddPostFile(CVString("f"), CVString(filePath.c_str()), CVString("text/plain")), 0);
    EXPECT_EQ(none.GetPartCount(), 0);
}

// What Python's server read.
struct Seen {
    std::string method, path, version, body, error;
    // A multimap keeps a header that was sent twice as two entries, so a duplicate shows up in
    // comparisons. It sorts by name, so the order of sending has to be read from the body or the
    // raw stream.
    std::multimap<std::string, std::string> headers;
    struct Field {
        std::string value, filename;
    };
    std::multimap<std::string, Field> fields;
};

// The first header or field of that name; a missing one fails the test, naming it, and reads as
// empty.
template <class Value>
Value Named(const std::multimap<std::string, Value>& items, const std::string& name, const char* kind)
{
    auto it = items.find(name);
    if (it == items.end()) {
        // ADD_FAILURE records the failure and goes on. The fatal ASSERT macros cannot be used
        // here, because they return without a value.
        ADD_FAILURE() << "no " << kind << " \"" << name << "\"";
        return Value();
    }
    return it->second;
}

// The name must match in exact case, as the map compares plain strings.
std::string HeaderOf(const Seen& seen, const std::string& name)
{
    return Named(seen.headers, name, "header");
}

Seen::Field FieldOf(const Seen& seen, const std::string& name)
{
    return Named(seen.fields, name, "field");
}

// Turns pairs of hex digits into bytes, so "4869" gives "Hi"; a single digit left at the end is
// ignored.
std::string Unhex(const std::string& h)
{
    // A dash stands for an empty value. An empty token would vanish when the line is split at
    // spaces, and the tokens after it would move up one place.
    if (h == "-")
        return "";
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += (char)std::stoi(h.substr(i, 2), nullptr, 16);
    return out;
}

// Reads an answer with one item per line: a tag letter and up to three hex tokens. Hex lets a body
// with line breaks or zero bytes fit on one line.
bool ParseSeen(const std::string& answer, Seen& seen)
{
    size_t body = answer.find("\r\n\r\n");
    // Without a 200 status at the very start and a blank line, nothing is parsed and the result
    // stays as it was.
    if (answer.compare(0, 12, "HTTP/1.1 200") != 0 || body == std::string::npos)
        return false;
    std::istringstream in(answer.substr(body + 4));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag, a, b, c;
        // Tokens that a line lacks stay empty and decode to empty strings, and a line with an
        // unknown tag is skipped.
        ls >> tag >> a >> b >> c;
        if (tag == "M")
            seen.method = Unhex(a);
        else if (tag == "P")
            seen.path = Unhex(a);
        else if (tag == "V")
            seen.version = Unhex(a);
        else if (tag == "H")
            seen.headers.emplace(Unhex(a), Unhex(b));
        else if (tag == "B")
            seen.body = Unhex(a);
        else if (tag == "F")
            seen.fields.emplace(Unhex(a), Seen::Field{Unhex(b), Unhex(c)});
        else if (tag == "E")
            seen.error = Unhex(a);
    }
    return true;
}

// Starts a Python server for each test and offers Send, which compares what was written with what
// the server read. The tests then check only what is special to their request.
class PythonPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start({"python3", SourceDir() + "/tests/net/http_echo_server.py"}));
        std::string line;
        // The first line the server prints is its port. Waiting for it keeps a test from
        // connecting before the port is known, and a fatal failure in SetUp keeps the test body
        // from running.
        ASSERT_TRUE(m_server.ReadLine(line, 10000)) << "python3 did not start";
        m_port = (unsigned short)std::stoi(line);
    }

    // Sends the request as the engine streams it (5120-byte blocks) and parses Python's answer.
    void Send(CHttpRequestBase& r, Seen& seen)
    {
        // Added before streaming, so it is part of the compared headers; it also stays in the
        // caller's request afterwards.
        r.AddHeader(CVString("Connection"), CVString("close"));
        std::string bytes = Stream(r, 5120);
        std::string answer;
        // A fatal failure in this helper leaves only the helper. The calling test goes on with
        // whatever has been filled in so far, which is why the lookups above cope with missing
        // names.
        ASSERT_TRUE(Exchange(m_port, bytes, answer));
        ASSERT_TRUE(ParseSeen(answer, seen)) << answer.substr(0, 200);
        // Every header the engine wrote arrives with its exact value, and nothing else.
        std::vector<std::string> sent = SortedHeaderLines(bytes);
        // Rebuilt in the form in which the headers were written, then sorted as whole lines,
        // because the map is ordered by name alone.
        std::vector<std::string> got;
        for (auto& h : seen.headers)
            got.push_back(h.first + ": " + h.second);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, sent);
        EXPECT_EQ(seen.version, "HTTP/1.1");
        EXPECT_EQ(seen.body, bytes.substr(bytes.find("\r\n\r\n") + 4));
    }

    ChildProcess m_server;
    unsigned short m_port = 0;
};

TEST_F(PythonPeer, Get)
{
    CHttpGet get;
    CVString url(("http://127.0.0.1:" + std::to_string(m_port) + "/its.php?qt=s&wd=%E4%B8%AD").c_str());
    ASSERT_EQ(get.SetUrl(url), 1);
    get.AddHeader(CVString("Range"), CVString("bytes=0-20479"));
    get.AddHeader(CVString("Accept-Encoding"), CVString("gzip"));
    // A header with an empty value is accepted and has to arrive; the comparison in Send covers
    // it.
    get.AddHeader(CVString("X-Empty"), CVString(""));
    Seen seen;
    Send(get, seen);
    EXPECT_EQ(seen.method, "GET");
    // Escapes already in the URL go out untouched; encoding them again would turn %E4 into %25E4.
    EXPECT_EQ(seen.path, "/its.php?qt=s&wd=%E4%B8%AD");
    EXPECT_EQ(seen.body, "");
}

TEST_F(PythonPeer, UrlencodedPost)
{
    CHttpPost post;
    CVString url(("http://127.0.0.1:" + std::to_string(m_port) + "/user/sync").c_str());
    ASSERT_EQ(post.SetUrl(url), 1);
    // The values hold the characters that would break the form if sent raw: "&" and "=" would
    // split a pair, and "+" and "%" would be decoded as something else. One value is empty and one
    // goes beyond ASCII.
    const std::pair<std::u16string, std::u16string> fields[] = {
        {u"uid", u"42"}, {u"name", u"\u5317\u4eac a&b=c"}, {u"empty", u""}, {u"sym", u"-_.~%+"}};
    for (auto& f : fields)
        ASSERT_EQ(post.AddPostField(Wide(f.first), Wide(f.second)), 1);
    ASSERT_EQ(post.AddPostField(CVString("uid"), CVString("42")), 1);  // set again: keeps its place
    Seen seen;
    Send(post, seen);
    // The fields go out in the order they were first added.
    std::vector<std::string> names;
    std::istringstream pieces(seen.body);
    // Splitting at "&" is sound because one inside a value is sent as %26.
    for (std::string piece; std::getline(pieces, piece, '&');)
        names.push_back(piece.substr(0, piece.find('=')));
    EXPECT_EQ(names, (std::vector<std::string>{"uid", "name", "empty", "sym"}));
    EXPECT_EQ(seen.body.compare(0, 7, "uid=42&"), 0) << seen.body;
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/user/sync");
    EXPECT_EQ(HeaderOf(seen, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(HeaderOf(seen, "Content-Length"), std::to_string(seen.body.size()));
    // Four and not five: adding "uid" again replaced the first entry.
    ASSERT_EQ(seen.fields.size(), 4u);
    for (auto& f : fields) {
        auto it = seen.fields.find(Utf8(f.first));
        ASSERT_NE(it, seen.fields.end());
        EXPECT_EQ(it->second.value, Utf8(f.second));
    }
}

TEST_F(PythonPeer, MultipartPost)
{
    TempDir dir;
    // At 12000 bytes the file stretches over more than two send blocks.
    std::string fileBytes = PatternBytes(12000, 9);
    std::string filePath = dir.Path() + "/log.gz";
    ASSERT_TRUE(WriteFile(filePath, fileBytes));
    std::string blob = PatternBytes(5120, 11);  // exactly one send block

    CHttpPost post;
    CVString url(("http://127.0.0.1:" + std::to_string(m_port) + "/user/upload").c_str());
    ASSERT_EQ(post.SetUrl(url), 1);
    post.AddPostField(CVString("uid"), CVString("42"));
    post.AddPostField(CVString("ver"), CVString("1.0"));
    ASSERT_EQ(post.AddPostBinData(CVString("data"), (const unsigned char*)blob.data(), (uint32_t)blob.size()), 1);
    ASSERT_EQ(post.AddPostFile(CVString("logfile"), CVString(filePath.c_str()), CVString("application/x-gzip")), 1);
    // A second add of the same name replaces the part.
    ASSERT_EQ(post.AddPostBinData(CVString("data"), (const unsigned char*)blob.data(), (uint32_t)blob.size()), 1);
    // The two text fields are not counted as parts, and the replaced "data" is counted once.
    EXPECT_EQ(post.GetPartCount(), 2);

    Seen seen;
    Send(post, seen);
    EXPECT_EQ(seen.error, "");
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(HeaderOf(seen, "Content-Type"),
              "multipart/form-data; boundary=" HTTP_MULTIPART_BOUNDARY);
    ASSERT_EQ(seen.fields.size(), 4u);
    EXPECT_EQ(FieldOf(seen, "uid").value, "42");
    EXPECT_EQ(FieldOf(seen, "ver").value, "1.0");
    EXPECT_EQ(FieldOf(seen, "data").value, blob);
    EXPECT_EQ(FieldOf(seen, "data").filename, "");
    EXPECT_EQ(FieldOf(seen, "logfile").value, fileBytes);
    // Only the last component of the path is sent as the file name, not the local directory.
    EXPECT_EQ(FieldOf(seen, "logfile").filename, "log.gz");
    // Fields first, then the parts, each in the order first added (the replaced part keeps its place).
    std::vector<size_t> at;
    for (const char* name : {"uid", "ver", "data", "logfile"})
        at.push_back(seen.body.find(std::string("name=\"") + name + "\""));
    // A name that is not found gives npos, the largest possible value. In the middle it breaks the
    // ascending order; in the last place the order would still hold, so that one is checked by
    // itself.
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()) && at.back() != std::string::npos) << seen.body.substr(0, 400);
    // The tail is CR LF, two dashes, the boundary and two more dashes, six characters besides the
    // boundary. Taking exactly that many from the end shows that nothing follows, not even a line
    // break.
    EXPECT_EQ(seen.body.substr(seen.body.size() - 2 - strlen(HTTP_MULTIPART_BOUNDARY) - 4),
              "\r\n--" HTTP_MULTIPART_BOUNDARY "--");
}

// No text field is added here, so one binary part has to be enough to make the body multipart and
// to open it properly.
TEST_F(PythonPeer, MultipartWithPartsOnly)
{
    CHttpPost post;
    CVString url(("http://127.0.0.1:" + std::to_string(m_port) + "/p").c_str());
    ASSERT_EQ(post.SetUrl(url), 1);
    const unsigned char one[] = {'x'};
    ASSERT_EQ(post.AddPostBinData(CVString("only"), one, 1), 1);
    Seen seen;
    Send(post, seen);
    EXPECT_EQ(seen.error, "");
    ASSERT_EQ(seen.fields.size(), 1u);
    EXPECT_EQ(FieldOf(seen, "only").value, "x");
    EXPECT_EQ(seen.body.compare(0, 2, "--"), 0);  // the first item has no CR LF in front
}

}  // namespace
