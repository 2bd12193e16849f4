/*
 * Converts text between UTF-8 and CVString and collects expected results as JSON objects for a
 * Python script to judge. Each case method turns its arguments into one object tagged with a
 * "kind" and appends it to m_items; nothing is checked at that point. Run writes the objects as
 * one JSON array to a temporary file, starts the script on it and turns its output into failure
 * texts. Cases must therefore be added before Run, which leaves the list as it was.
 */
#include "UrlPeer.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "CVCMMap.h"
#include "CommandOutput.h"
#include "NetPeer.h"

CVString W(const std::string& utf8)
{
    if (utf8.empty())
        return CVString();
    // A UTF-8 text never needs more UTF-16 units than it has bytes, so the byte count plus one is
    // enough room.
    std::vector<unsigned short> u(utf8.size() + 1);
    int n = VUtil_MultiByteToWideChar(65001, utf8.data(), (int)utf8.size(), u.data(), (int)u.size());
    if (n < 0)
        n = 0;
    u.resize((size_t)n);
    // The CVString is built from a bare pointer, so the units need a closing zero; a failed
    // conversion gives n = 0 and thus an empty string.
    u.push_back(0);
    return CVString(u.data());
}

std::string U8(const CVString& s)
{
    const unsigned short* u = s;
    int n = s.GetLength();
    if (!u || n <= 0)
        return std::string();
    // Four bytes per unit covers the longest UTF-8 sequence, with two to spare.
    std::vector<char> out((size_t)n * 4 + 2);
    int got = VUtil_WideCharToMultiByte(65001, u, n, out.data(), (int)out.size(), nullptr, nullptr);
    // One is taken off a positive count, so the last counted byte is not part of the result; zero
    // or a negative count gives an empty string.
    if (got > 0)
        --got;
    return std::string(out.data(), got > 0 ? (size_t)got : 0);
}

std::string J(const std::string& s)
{
    std::string o = "\"";
    // The unsigned type matters: as signed char, UTF-8 bytes from 0x80 up would be negative, pass
    // the c < 0x20 test and be escaped. They are copied unchanged instead.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            o += '\\';
            o += (char)c;
        } else if (c < 0x20) {
            char b[8];
            snprintf(b, sizeof(b), "\\u%04x", c);
            o += b;
        } else {
            o += (char)c;
        }
    }
    return o + "\"";
}

namespace {
// Only the key is quoted here. The value goes in as it stands, so it must already be valid JSON,
// or the whole case file stops parsing.
std::string PairsJson(const std::vector<QPair>& pairs)
{
    std::string s = "[";
    for (size_t i = 0; i < pairs.size(); ++i)
        s += (i ? "," : "") + std::string("[") + J(pairs[i].key) + "," + pairs[i].value + "]";
    return s + "]";
}

std::string List(const std::vector<std::string>& v)
{
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i)
        s += (i ? "," : "") + J(v[i]);
    return s + "]";
}

std::string B64(const std::string& bytes)
{
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string o;
    size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        o += k[v >> 18];
        o += k[(v >> 12) & 63];
        o += k[(v >> 6) & 63];
        o += k[v & 63];
    }
    // One or two bytes are left over. For "M", v is 0x4D0000, the two top groups are 19 and 16,
    // and the output is "TQ=="; with two bytes the third group is a character too and only one "="
    // follows.
    if (i < bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size())
            v |= (unsigned char)bytes[i + 1] << 8;
        o += k[v >> 18];
        o += k[(v >> 12) & 63];
        o += i + 1 < bytes.size() ? k[(v >> 6) & 63] : '=';
        o += '=';
    }
    return o;
}
}  // namespace

void PyCases::Url(const std::string& name, const CVString& url, const std::string& origin, const std::string& path,
                  const std::vector<QPair>& pairs, const std::vector<std::string>& jsonKeys,
                  const std::vector<std::string>& raw)
{
    m_items.push_back("{\"kind\":\"url\",\"name\":" + J(name) + ",\"url\":" + J(U8(url)) + ",\"origin\":" +
                      J(origin) + ",\"path\":" + J(path) + ",\"pairs\":" + PairsJson(pairs) +
                      ",\"json\":" + List(jsonKeys) + ",\"raw\":" + List(raw) + "}");
}

void PyCases::PathQuery(const std::string& name, const CVString& url, const std::string& origin,
                        const std::vector<QPair>& pairs)
{
    m_items.push_back("{\"kind\":\"pathq\",\"name\":" + J(name) + ",\"url\":" + J(U8(url)) + ",\"origin\":" +
                      J(origin) + ",\"path\":\"\",\"pairs\":" + PairsJson(pairs) + "}");
}

void PyCases::Form(const std::string& name, const std::string& body, const std::string& contentType,
                   const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string f = "[";
    for (size_t i = 0; i < fields.size(); ++i)
        f += (i ? "," : "") + std::string("[") + J(fields[i].first) + "," + J(fields[i].second) + "]";
    f += "]";
    // The body travels as Base64 because a form body may hold bytes that are not valid UTF-8,
    // which a JSON text cannot carry.
    m_items.push_back("{\"kind\":\"form\",\"name\":" + J(name) + ",\"body_b64\":" + J(B64(body)) +
                      ",\"content_type\":" + J(contentType) + ",\"pairs\":" + f + "}");
}

void PyCases::Base64Json(const std::string& name, const CVString& text, const std::string& expectJson)
{
    // expectJson is inserted without quoting, so the caller must pass a complete JSON value.
    m_items.push_back("{\"kind\":\"b64json\",\"name\":" + J(name) + ",\"text\":" + J(U8(text)) +
                      ",\"expect\":" + expectJson + "}");
}

void PyCases::Md5Base64(const std::string& name, const CVString& value, const CVString& source)
{
    m_items.push_back("{\"kind\":\"md5b64\",\"name\":" + J(name) + ",\"value\":" + J(U8(value)) +
                      ",\"source\":" + J(U8(source)) + "}");
}

void PyCases::Md5(const std::string& name, const CVString& value, const CVString& source, int first, int gbkLimit)
{
    m_items.push_back("{\"kind\":\"md5\",\"name\":" + J(name) + ",\"value\":" + J(U8(value)) + ",\"source\":" +
                      J(U8(source)) + ",\"first\":" + std::to_string(first) +
                      ",\"gbklimit\":" + std::to_string(gbkLimit) + "}");
}

std::vector<std::string> PyCases::Run()
{
    TempDir dir;
    std::string file = dir.Path() + "/cases.json";
    {
        std::ofstream f(file);
        f << "[";
        for (size_t i = 0; i < m_items.size(); ++i)
            f << (i ? ",\n" : "") << m_items[i];
        f << "]";
    }
    std::string cmd = "/usr/bin/python3 " + SourceDir() + "/tests/net/url_check.py " + file;
    // Preset to -1, so an untouched or failed exit status is reported as a start failure.
    int rc = -1;
    std::string out = CommandOutput(cmd, &rc);
    if (rc == -1)
        return {"python did not start"};
    if (rc != 0 || out.empty() || out[0] != '[')
        return {"checker failed: " + out};
    // Only the exact text "[]" counts as success; a longer list comes back whole as a single
    // failure text.
    if (out == "[]")
        return {};
    return {out};
}
