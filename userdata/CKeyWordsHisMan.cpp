#include "CKeyWordsHisMan.h"

#include <string.h>

#include "CSysConfigMan.h"
#include "CUserFile.h"
#include "CVMainGlobalMan.h"

namespace {
const unsigned char kVersion[3] = {3, 1, 0};
}

int CKeyWordsHisMan::KeySuggestionOn() const
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pSysConfigMan)
        return g->m_pSysConfigMan->GetKeySuggestionStatus();
    return 1;  // the switch reports on
}

int CKeyWordsHisMan::CreateEmpty()
{
    unsigned char head[CUserFile::HEADER_BYTES];
    CUserFile::PutHeader(head, kVersion, 0, CUserFile::COMPLETE);
    return CUserFile::WriteAtomic(m_strPath, head, sizeof head);
}

int CKeyWordsHisMan::LoadKeyWordsHisMan(const CVString& folder)
{
    m_strPath = folder + "hotkey.dat";
    m_aWords.RemoveAll();
    CUserBytes bytes;
    if (!CUserFile::ReadAll(m_strPath, bytes)) {
        if (!CUserFile::Exists(m_strPath))
            CreateEmpty();
        return 1;
    }
    CUserFile::Header head;
    bool ok = CUserFile::GetHeader(bytes, head) && head.complete == CUserFile::COMPLETE &&
              head.count <= bytes.size() - CUserFile::HEADER_BYTES;
    // First the whole area is checked and counted, so that a refused file changes nothing and the
    // list is sized once.
    const unsigned char* area = bytes.data() + CUserFile::HEADER_BYTES;
    int records = 0;
    for (uint32_t at = 0; ok && at < head.count; ++records) {
        uint32_t n = head.count - at < 2 ? MAX_STORED_UNITS + 1 : (uint32_t)(area[at] | (area[at + 1] << 8));
        ok = n <= MAX_STORED_UNITS && 2 + 2 * n <= head.count - at;
        at += 2 + 2 * n;
    }
    if (!ok) {
        if (CUserFile::SetAside(m_strPath))
            CreateEmpty();
        return 0;
    }
    m_aWords.SetSize(records);
    int kept = 0;
    unsigned short units[MAX_STORED_UNITS + 1];
    for (uint32_t at = 0; at < head.count;) {
        uint32_t n = (uint32_t)(area[at] | (area[at + 1] << 8));
        CUserFile::GetUnitText(area + at + 2, units, (int)n);
        if (units[0] != 0)
            m_aWords[kept++] = units;
        at += 2 + 2 * n;
    }
    m_aWords.SetSize(kept);
    return 1;
}

int CKeyWordsHisMan::SaveKeyWordsHisMan()
{
    if (m_strPath.IsEmpty() || !CUserFile::Exists(m_strPath))
        return 0;
    unsigned char version[3];
    if (!CUserFile::ReadVersion(m_strPath, version))
        memcpy(version, kVersion, 3);
    size_t area = 0;
    for (int i = 0; i < m_aWords.GetSize(); ++i)
        area += 2 + 2 * (size_t)m_aWords[i].GetLength();
    CUserBytes image(CUserFile::HEADER_BYTES + area, 0);
    CUserFile::PutHeader(image.data(), version, (uint32_t)area, CUserFile::COMPLETE);
    unsigned char* p = image.data() + CUserFile::HEADER_BYTES;
    for (int i = 0; i < m_aWords.GetSize(); ++i) {
        int n = m_aWords[i].GetLength();
        p[0] = (unsigned char)(n & 0xFF);
        p[1] = (unsigned char)(n >> 8);
        CUserFile::PutUnits(p + 2, (const unsigned short*)m_aWords[i], n);
        p += 2 + 2 * n;
    }
    return CUserFile::WriteAtomic(m_strPath, image.data(), image.size());
}

int CKeyWordsHisMan::AddHotKeywords(const CVString& text)
{
    if (!KeySuggestionOn())
        return 0;
    CVString word(text);
    word.TrimLeft();
    word.TrimRight();
    if (word.IsEmpty())
        return 0;
    if (word.GetLength() > MAX_UNITS)
        word = word.Left(MAX_UNITS);
    for (int i = m_aWords.GetSize() - 1; i >= 0; --i) {
        if (m_aWords[i].Compare((const unsigned short*)word) == 0)
            m_aWords.RemoveAt(i);
    }
    if (m_aWords.GetSize() >= MAX_KEYWORDS)
        m_aWords.RemoveAt(MAX_KEYWORDS - 1, m_aWords.GetSize() - (MAX_KEYWORDS - 1));
    m_aWords.InsertAt(0, word);
    SaveKeyWordsHisMan();
    return 1;
}

int CKeyWordsHisMan::GetHotKeywords(const CVString& prefix, CVArray<CVString, CVString&>& list)
{
    if (!KeySuggestionOn())
        return 0;
    list.RemoveAll();
    int n = prefix.GetLength();
    for (int i = 0; i < m_aWords.GetSize() && list.GetSize() < MAX_SUGGESTIONS; ++i) {
        if (n == 0 || (m_aWords[i].GetLength() >= n &&
                       V_wcsncmp((const unsigned short*)m_aWords[i], (const unsigned short*)prefix, n) == 0))
            list.Add(m_aWords[i]);
    }
    return list.GetSize();
}

int CKeyWordsHisMan::CleanHotKeywords()
{
    m_aWords.RemoveAll();
    return SaveKeyWordsHisMan();
}
