/*
 * Converts text between 16-bit strings and bytes, splits an HTTP URL into the parts a connection
 * needs, percent-encodes query values and resolves a redirect target against the URL it came from.
 * The parsers and the encoder go through HttpTextBytes to get bytes and HttpBytesToString to get
 * back, while resolving works on 16-bit units directly. ResolveHttpLocation returns a URL only if
 * its authority passes IsPlainAuthority, which shares IsHostChar and ParsePort with ParseURL, so
 * both have to agree on what a host and port look like. No state is kept between calls.
 */
#include "HttpUrl.h"

#include <string.h>

#include <string>

#include "CVArray.h"
#include "CVCMMap.h"

// Measures first, then converts. Empty text and any failure leave the array empty, so callers test
// its size. The bytes carry no terminator, and readers must stop at GetSize.
void HttpTextBytes(const CVString& text, unsigned int codePage, CVArray<char, char>& out)
{
    out.RemoveAll();
    const unsigned short* units = text;
    int n = text.GetLength();
    if (!units || n <= 0)
        return;
    int need = VUtil_WideCharToMultiByte(codePage, units, n, nullptr, 0, nullptr, nullptr);
    if (need <= 0)
        return;
    out.SetSize(need + 1);
    // Reading the size back is how a failed allocation shows; converting without this test would
    // write into a missing buffer.
    if (out.GetSize() != need + 1) {
        out.RemoveAll();
        return;
    }
    int got = VUtil_WideCharToMultiByte(codePage, units, n, out.GetData(), need + 1, nullptr, nullptr);
    if (codePage != 0 && got > 0)
        --got;  // the UTF-8 count includes room for a terminator
    if (got < 0)
        got = 0;
    if (got > need)
        got = need;
    out.SetSize(got);
}

namespace {

// The colon is accepted so that one run of host characters takes in "host:port"; callers split it
// afterwards.
bool IsHostChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == ':';
}

// Decimal port of 1 to 65535 in [p, end); -1 otherwise.
int ParsePort(const char* p, const char* end)
{
    // At most five characters are read, so the value stays at or below 99999 and cannot overflow
    // before the range test. An empty range gives -1, as in "host:".
    if (p >= end || end - p > 5)
        return -1;
    int v = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        v = v * 10 + (*p - '0');
    }
    return v >= 1 && v <= 65535 ? v : -1;
}

}  // namespace

// Pure ASCII is widened byte by byte. A zero byte or one from 0x80 up sends the whole text through
// code page 0 instead. Null, empty or unconvertible input gives an empty string.
CVString HttpBytesToString(const char* bytes, int n)
{
    CVString s;
    if (!bytes || n <= 0)
        return s;
    bool ascii = true;
    for (int i = 0; i < n && ascii; ++i)
        ascii = (unsigned char)bytes[i] < 0x80 && bytes[i] != 0;
    if (ascii) {
        unsigned short* u = s.GetBufferSetLength(n);
        if (u)
            for (int i = 0; i < n; ++i)
                u[i] = (unsigned char)bytes[i];
        return s;
    }
    int need = VUtil_MultiByteToWideChar(0, bytes, n, nullptr, 0);
    if (need <= 0)
        return s;
    CVArray<unsigned short, unsigned short> units;
    units.SetSize(need + 1);
    if (units.GetSize() != need + 1)
        return s;
    int got = VUtil_MultiByteToWideChar(0, bytes, n, units.GetData(), need);
    if (got <= 0)
        return s;
    // The assignment below reads up to a zero unit; the array was sized one larger than the
    // conversion limit to leave room for it.
    units[got] = 0;
    s = units.GetData();
    return s;
}

int ParseURL(CVString& url, CVString& protocol, CVString& host, CVString& path, int& port)
{
    port = 80;
    CVArray<char, char> bytes;
    HttpTextBytes(url, 0, bytes);
    const char* p = bytes.GetData();
    const char* end = p + bytes.GetSize();
    // With no bytes, both pointers move to one empty literal, so the searches below get a valid
    // empty range rather than null.
    if (!p)
        p = end = "";
    const char* colon = (const char*)memchr(p, ':', (size_t)(end - p));
    const char* rest = p;
    if (colon) {
        protocol = HttpBytesToString(p, (int)(colon - p));
        protocol.MakeUpper();
        rest = colon + 1;
    } else {
        protocol = "HTTP";
    }
    if (end - rest >= 2 && rest[0] == '/' && rest[1] == '/')
        rest += 2;
    const char* h = rest;
    while (h < end && IsHostChar((unsigned char)*h))
        ++h;
    // Searching only up to h keeps a colon in the path or query from being read as a port
    // separator.
    const char* portColon = (const char*)memchr(rest, ':', (size_t)(h - rest));
    int ok = 1;
    if (portColon) {
        host = HttpBytesToString(rest, (int)(portColon - rest));
        int v = ParsePort(portColon + 1, h);
        if (v < 0)
            ok = 0;
        else
            port = v;
    } else {
        host = HttpBytesToString(rest, (int)(h - rest));
    }
    if (h < end && *h == '/') {
        path = HttpBytesToString(h, (int)(end - h));
    } else {
        path = "/";
        if (h < end)
            path += HttpBytesToString(h, (int)(end - h));
    }
    return ok;
}

int GetHttpHostName(CVString& text, CVString& host)
{
    int colon = text.Find((int)':', 0);
    host = colon < 0 ? text : text.Left(colon);
    return 1;
}

// Expects "host:port" without a scheme, since the first colon is taken as the port separator. The
// result is 1 in every case; a missing or unusable port shows only as 80.
int GetHttpPort(CVString& text, int& port)
{
    port = 80;
    int colon = text.Find((int)':', 0);
    if (colon < 0)
        return 1;
    CVArray<char, char> bytes;
    CVString digits = text.Mid(colon + 1);
    HttpTextBytes(digits, 0, bytes);
    const char* p = bytes.GetData();
    const char* e = p;
    if (p) {
        const char* end = p + bytes.GetSize();
        while (e < end && *e >= '0' && *e <= '9')
            ++e;
        int v = ParsePort(p, e);
        if (v > 0)
            port = v;
    }
    return 1;
}

// Works on UTF-8 bytes and leaves only ASCII letters and digits plain, so a space becomes %20 and
// even '-' is escaped. Empty text or a failed allocation gives an empty string.
CVString UrlEncode(CVString& text)
{
    CVString result;
    CVArray<char, char> utf8;
    HttpTextBytes(text, 65001, utf8);
    int n = utf8.GetSize();
    if (n == 0)
        return result;
    static const char kHex[] = "0123456789ABCDEF";
    CVArray<char, char> out;
    // Three output characters per byte is the worst case, so the loop needs no bounds test.
    out.SetSize(n * 3 + 1);
    if (out.GetSize() != n * 3 + 1)
        return result;
    char* o = out.GetData();
    int k = 0;
    for (int i = 0; i < n; ++i) {
        unsigned char c = (unsigned char)utf8[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            o[k++] = (char)c;
            continue;
        }
        o[k++] = '%';
        o[k++] = kHex[c >> 4];
        o[k++] = kHex[c & 15];
        // A byte in this range takes the next one with it, escaped even when it is a letter.
        // U+4E2D followed by "b" is E4 B8 AD 62: E4 pairs with B8, AD pairs with 62, giving
        // %E4%B8%AD%62, which decodes to the same bytes.
        if (c >= 0x82 && c <= 0xFB && i + 1 < n && (unsigned char)utf8[i + 1] > 0x41) {
            unsigned char d = (unsigned char)utf8[++i];
            o[k++] = '%';
            o[k++] = kHex[d >> 4];
            o[k++] = kHex[d & 15];
        }
    }
    return HttpBytesToString(o, k);
}

namespace {

typedef std::basic_string<unsigned short> Units;

// The flags tell an absent part from an empty one: "/a?" has a query of no characters, and its '?'
// is kept when the URL is rebuilt.
struct UrlParts {
    bool hasScheme = false, hasAuthority = false, hasQuery = false;
    Units scheme, authority, path, query;
};

bool IsAlpha(unsigned short c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSchemeChar(unsigned short c)
{
    return IsAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

size_t FindAny(const Units& s, const char* set, size_t from)
{
    // The range test comes before the narrowing to char, since a unit such as 0x012F would
    // otherwise be cut to 0x2F and pass for a slash.
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] < 0x80 && strchr(set, (char)s[i]))
            return i;
    return Units::npos;
}

bool StartsWith(const Units& s, size_t at, const char* text)
{
    size_t n = strlen(text);
    if (s.size() < at + n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (s[at + i] != (unsigned char)text[i])
            return false;
    return true;
}

Units ToUnits(const char* text)
{
    Units u;
    for (; *text; ++text)
        u += (unsigned char)*text;
    return u;
}

// The five parts of a reference; the fragment is dropped. False when the first segment holds a ':'
// that does not end a scheme, which no reference may do.
bool SplitReference(const Units& s, UrlParts& p)
{
    size_t i = 0;
    size_t stop = FindAny(s, ":/?#", 0);
    // Only a colon ahead of any slash, '?' or '#' can end a scheme, so "a/b:c" is a plain path
    // while "1a:b" is refused.
    if (stop != Units::npos && s[stop] == ':') {
        if (stop == 0 || !IsAlpha(s[0]))
            return false;
        for (size_t k = 1; k < stop; ++k)
            if (!IsSchemeChar(s[k]))
                return false;
        p.hasScheme = true;
        p.scheme = s.substr(0, stop);
        i = stop + 1;
    }
    if (StartsWith(s, i, "//")) {
        size_t end = FindAny(s, "/?#", i + 2);
        if (end == Units::npos)
            end = s.size();
        p.hasAuthority = true;
        p.authority = s.substr(i + 2, end - i - 2);
        i = end;
    }
    size_t end = FindAny(s, "?#", i);
    if (end == Units::npos)
        end = s.size();
    p.path = s.substr(i, end - i);
    i = end;
    if (i < s.size() && s[i] == '?') {
        end = FindAny(s, "#", i + 1);
        if (end == Units::npos)
            end = s.size();
        p.hasQuery = true;
        p.query = s.substr(i + 1, end - i - 1);
    }
    return true;
}

// "." and ".." segments taken out of a path, as a browser does before asking for it.
Units RemoveDotSegments(Units in)
{
    Units out;
    while (!in.empty()) {
        if (StartsWith(in, 0, "../"))
            in.erase(0, 3);
        else if (StartsWith(in, 0, "./"))
            in.erase(0, 2);
        else if (StartsWith(in, 0, "/./"))
            in.erase(0, 2);
        else if (in == ToUnits("/."))
            in = ToUnits("/");
        else if (StartsWith(in, 0, "/../") || in == ToUnits("/..")) {
            in = in.size() == 3 ? ToUnits("/") : in.substr(3);
            size_t slash = out.rfind((unsigned short)'/');
            out.erase(slash == Units::npos ? 0 : slash);
        } else if (in == ToUnits(".") || in == ToUnits("..")) {
            in.clear();
        } else {
            // The search starts at 1 so that a leading slash travels with its segment, which is
            // what lets ".." cut out at its last slash.
            size_t next = in.find((unsigned short)'/', 1);
            if (next == Units::npos)
                next = in.size();
            out += in.substr(0, next);
            in.erase(0, next);
        }
    }
    return out;
}

// The reference replaces whatever follows the base path's last slash: "/a/b" with "c" gives
// "/a/c". A base with an authority but no path counts as "/".
Units MergePaths(const UrlParts& base, const Units& path)
{
    if (base.hasAuthority && base.path.empty())
        return ToUnits("/") + path;
    size_t slash = base.path.rfind((unsigned short)'/');
    return slash == Units::npos ? path : base.path.substr(0, slash + 1) + path;
}

// An authority that ParseURL reads whole: a host of letters, digits, '-' and '.', and an optional
// port of 1 to 65535.
bool IsPlainAuthority(const Units& a)
{
    size_t colon = a.find((unsigned short)':');
    if (colon == 0 || a.empty())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] >= 0x80 || !IsHostChar((unsigned char)a[i]))
            return false;
    if (colon == Units::npos)
        return true;
    // A second colon passes the character loop but fails here, because ParsePort takes digits
    // only.
    std::string port(a.begin() + (long)colon + 1, a.end());
    return ParsePort(port.data(), port.data() + port.size()) > 0;
}

}  // namespace

int ResolveHttpLocation(const CVString& base, const CVString& reference, CVString& out)
{
    const unsigned short* r = reference;
    const unsigned short* b = base;
    Units ref, from;
    if (r)
        ref.assign(r, (size_t)reference.GetLength());
    if (b)
        from.assign(b, (size_t)base.GetLength());
    // A space or control character would end up in the request line.
    for (unsigned short c : ref)
        if (c <= 0x20 || c == 0x7F)
            return 0;
    UrlParts R, B, T;
    if (!SplitReference(ref, R) || !SplitReference(from, B))
        return 0;
    if (R.hasScheme) {
        T = R;
        T.path = RemoveDotSegments(R.path);
    } else {
        T.hasScheme = true;
        T.scheme = B.scheme;
        if (R.hasAuthority) {
            T.hasAuthority = true;
            T.authority = R.authority;
            T.path = RemoveDotSegments(R.path);
            T.hasQuery = R.hasQuery;
            T.query = R.query;
        } else {
            T.hasAuthority = B.hasAuthority;
            T.authority = B.authority;
            if (R.path.empty()) {
                // An empty path means the base document itself, so the base query stays unless the
                // reference brings its own, even an empty one.
                T.path = B.path;
                T.hasQuery = R.hasQuery || B.hasQuery;
                T.query = R.hasQuery ? R.query : B.query;
            } else {
                T.path = RemoveDotSegments(R.path[0] == '/' ? R.path : MergePaths(B, R.path));
                T.hasQuery = R.hasQuery;
                T.query = R.query;
            }
        }
    }
    CVString scheme(T.scheme.c_str());
    if (scheme.CompareNoCase("http") != 0 || !T.hasAuthority || !IsPlainAuthority(T.authority))
        return 0;
    if (T.path.empty())
        T.path = ToUnits("/");
    Units url = ToUnits("http://") + T.authority + T.path;
    if (T.hasQuery)
        url += ToUnits("?") + T.query;
    CVString resolved(url.c_str());
    if (resolved.IsEmpty())
        return 0;  // longer than a string holds
    out = resolved;
    return 1;
}
