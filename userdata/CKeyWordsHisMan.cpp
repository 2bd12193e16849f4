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

int CKeyWordsHisMan::Words::Append(const unsigned short* text, int n)
{
    int length = 0;
    while (length < n && text[length] != 0)
        ++length;
    if (length == 0)
        return 0;
    units.insert(units.end(), text, text + length);
    starts.push_back((uint32_t)units.size());
    return 1;
}

int CKeyWordsHisMan::LoadKeyWordsHisMan(const CVString& folder)
{
    m_strPath = folder + "hotkey.dat";
    m_words = Words();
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
    m_words.units.reserve(head.count / 2);
    m_words.starts.reserve((size_t)records + 1);
    unsigned short units[MAX_STORED_UNITS + 1];
    for (uint32_t at = 0; at < head.count;) {
        uint32_t n = (uint32_t)(area[at] | (area[at + 1] << 8));
        CUserFile::GetUnitText(area + at + 2, units, (int)n);
        m_words.Append(units, (int)n);
        at += 2 + 2 * n;
    }
    return 1;
}

CVString CKeyWordsHisMan::GetAt(int i) const
{
    CVString word;
    if (i < 0 || i >= GetCount())
        return word;
    int n = m_words.Length(i);
    unsigned short* p = word.GetBufferSetLength(n);
    if (p)
        memcpy(p, m_words.Units(i), (size_t)n * 2);
    return word;
}

int CKeyWordsHisMan::SaveKeyWordsHisMan()
{
    if (m_strPath.IsEmpty() || !CUserFile::Exists(m_strPath))
        return 0;
    unsigned char version[3];
    if (!CUserFile::ReadVersion(m_strPath, version))
        memcpy(version, kVersion, 3);
    size_t area = 2 * (size_t)GetCount() + 2 * m_words.units.size();
    CUserBytes image(CUserFile::HEADER_BYTES + area, 0);
    CUserFile::PutHeader(image.data(), version, (uint32_t)area, CUserFile::COMPLETE);
    unsigned char* p = image.data() + CUserFile::HEADER_BYTES;
    for (int i = 0; i < GetCount(); ++i) {
        int n = m_words.Length(i);
        p[0] = (unsigned char)(n & 0xFF);
        p[1] = (unsigned char)(n >> 8);
        CUserFile::PutUnits(p + 2, m_words.Units(i), n);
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
    // The new word first, then the others without its repeats, at most MAX_KEYWORDS in all.
    Words words;
    words.units.reserve(m_words.units.size() + (size_t)word.GetLength());
    if (!words.Append((const unsigned short*)word, word.GetLength()))
        return 0;
    const int n = words.Length(0);
    for (int i = 0; i < GetCount() && words.Count() < MAX_KEYWORDS; ++i) {
        if (m_words.Length(i) == n && memcmp(m_words.Units(i), words.Units(0), (size_t)n * 2) == 0)
            continue;
        words.Append(m_words.Units(i), m_words.Length(i));
    }
    m_words = std::move(words);
    SaveKeyWordsHisMan();
    return 1;
}

int CKeyWordsHisMan::GetHotKeywords(const CVString& prefix, CVArray<CVString, CVString&>& list)
{
    if (!KeySuggestionOn())
        return 0;
    list.RemoveAll();
    int n = prefix.GetLength();
    const unsigned short* p = (const unsigned short*)prefix;
    for (int i = 0; i < GetCount() && list.GetSize() < MAX_SUGGESTIONS; ++i) {
        if (n == 0 || (m_words.Length(i) >= n && memcmp(m_words.Units(i), p, (size_t)n * 2) == 0)) {
            CVString word = GetAt(i);
            list.Add(word);
        }
    }
    return list.GetSize();
}

int CKeyWordsHisMan::CleanHotKeywords()
{
    m_words = Words();
    return SaveKeyWordsHisMan();
}
