/*
 * Reads and writes the JSON text files of the configuration records and holds the conversions they
 * share. Load returns a parsed tree, from which GetNumber and GetText pick members; GetText turns
 * each string into UTF-16 through GbkText. For output, AppendJsonText and JoinList build text in
 * the form that Save converts and writes. The functions keep nothing between calls.
 */
#include "CZVDCCfgFile.h"

#include <string.h>

#include <vector>

#include "CVCMMap.h"
#include "CVFile.h"

int CZVDCCfgFile::Load(const CVString& path, cJSON*& root)
{
    root = nullptr;
    CVFile f;
    if (path.IsEmpty() || !f.Open(path, VFILE_READ))
        return CFG_MISSING;
    int n = f.GetLength();
    if (n < 2) {
        // The file is closed before it is removed; after a successful removal the next Load
        // reports it missing, not short.
        f.Close();
        CVFile::Remove(path);
        return CFG_SHORT;
    }
    if (n > MAX_BYTES) {
        f.Close();
        return CFG_BAD;
    }
    std::vector<char> text((size_t)n + 1, 0);
    uint32_t got = f.Read(text.data(), (uint32_t)n);
    f.Close();
    // A read that delivers less than the length, say 90 of 100 bytes, ends the text after byte 90.
    text[got] = 0;
    root = cJSON_Parse(text.data());
    return root ? CFG_OK : CFG_BAD;
}

int CZVDCCfgFile::Save(const CVString& path, const CVString& text)
{
    if (path.IsEmpty())
        return 0;
    std::vector<char> bytes;
    int units = text.GetLength();
    // The first call only measures, the second converts into a buffer of that size. Empty text
    // skips both and leaves a file of one zero byte, which Load would delete as too short.
    if (units > 0) {
        const unsigned short* u = text;
        int need = VUtil_WideCharToMultiByte(0, u, units, nullptr, 0, nullptr, nullptr);
        if (need <= 0)
            return 0;
        bytes.resize((size_t)need);
        int made = VUtil_WideCharToMultiByte(0, u, units, bytes.data(), need, nullptr, nullptr);
        if (made <= 0)
            return 0;
        bytes.resize((size_t)made);
    }
    bytes.push_back(0);
    CVString tmp(path);
    tmp += ".tmp";
    CVFile f;
    if (!f.Open(tmp, VFILE_READWRITE | VFILE_CREATE))
        return 0;
    // Only a complete and flushed temporary file may take the place of the old one.
    int ok = f.Write(bytes.data(), (uint32_t)bytes.size()) == bytes.size() && f.Flush() == 0;
    f.Close();
    if (!ok || !CVFile::Rename(tmp, path)) {
        CVFile::Remove(tmp);
        return 0;
    }
    return 1;
}

CVString CZVDCCfgFile::JoinList(const CVArray<CVString, CVString&>& records)
{
    CVString out("[\r\n");
    for (int i = 0; i < records.GetSize(); ++i) {
        if (i > 0)
            out += ",\r\n";
        out += records[i];
    }
    if (records.GetSize() > 0)
        out += "\r\n";
    out += "]";
    return out;
}

CVString CZVDCCfgFile::GbkText(const char* gbk)
{
    CVString out;
    if (!gbk || !*gbk)
        return out;
    int n = (int)strlen(gbk);
    // GBK spends one or two bytes on a character that becomes one unit, so n units are enough: two
    // Chinese characters, 4 bytes, fill 2.
    std::vector<unsigned short> units((size_t)n + 1, 0);
    int k = VUtil_MultiByteToWideChar(0, gbk, n, units.data(), n);
    if (k > 0) {
        units[(size_t)k] = 0;
        out = units.data();
    }
    return out;
}

void CZVDCCfgFile::AppendJsonText(CVString& out, const CVString& text)
{
    static const char hex[] = "0123456789abcdef";
    int n = text.GetLength();
    std::vector<unsigned short> units;
    units.reserve((size_t)n + 8);
    for (int i = 0; i < n; ++i) {
        unsigned short c = text[i];
        if (c == '"' || c == '\\') {
            units.push_back('\\');
            units.push_back(c);
        } else if (c < 0x20) {
            const char esc[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            for (char e : esc)
                units.push_back((unsigned short)e);
        } else {
            units.push_back(c);
        }
    }
    units.push_back(0);
    out += units.data();
}

int CZVDCCfgFile::GetNumber(cJSON* object, const char* key, int& value)
{
    cJSON* item = object ? cJSON_GetObjectItem(object, key) : nullptr;
    if (!item || item->type != cJSON_Number)
        return 0;
    // value is written only on success, so a default set by the caller survives a missing or
    // mistyped member.
    value = item->valueint;
    return 1;
}

int CZVDCCfgFile::GetText(cJSON* object, const char* key, CVString& value)
{
    cJSON* item = object ? cJSON_GetObjectItem(object, key) : nullptr;
    if (!item || item->type != cJSON_String)
        return 0;
    value = GbkText(item->valuestring);
    return 1;
}
