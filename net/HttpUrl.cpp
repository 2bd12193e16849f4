#include "HttpUrl.h"

#include <string.h>

#include "CVArray.h"
#include "CVCMMap.h"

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

bool IsHostChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == ':';
}

// Decimal port of 1 to 65535 in [p, end); -1 otherwise.
int ParsePort(const char* p, const char* end)
{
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
        if (c >= 0x82 && c <= 0xFB && i + 1 < n && (unsigned char)utf8[i + 1] > 0x41) {
            unsigned char d = (unsigned char)utf8[++i];
            o[k++] = '%';
            o[k++] = kHex[d >> 4];
            o[k++] = kHex[d & 15];
        }
    }
    return HttpBytesToString(o, k);
}
