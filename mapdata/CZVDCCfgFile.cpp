#include "CZVDCCfgFile.h"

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
