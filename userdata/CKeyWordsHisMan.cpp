/*
 * Keeps the user's recent search words in memory and mirrors them to a small file. Loading sets
 * the path and walks the file's records into one run of units. Adding rebuilds that run with the
 * new word in front, and both adding and clearing end in a save of the whole list. A save needs
 * the path and an existing file, so a load has to come first. Adding and suggesting do nothing
 * while the suggestion switch is off; clearing ignores the switch.
 */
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
    // The new end is also the start of the next word: after words of 2 and 3 units starts holds 0,
    // 2, 5, so Length(1) is 5 - 2 = 3.
    starts.push_back((uint32_t)units.size());
    return 1;
}

int CKeyWordsHisMan::LoadKeyWordsHisMan(const CVString& folder)
{
    m_strPath = folder + "hotkey.dat";
    m_words = Words();
    CUserBytes bytes;
    if (!CUserFile::ReadAll(m_strPath, bytes)) {
        // A file that exists but could not be read is left untouched; an empty one is made only
        // when there is none.
        if (!CUserFile::Exists(m_strPath))
            CreateEmpty();
        return 1;
    }
    CUserFile::Header head;
    if (!CUserFile::GetHeader(bytes, head) || head.complete != CUserFile::COMPLETE) {
        // The empty file is written only once the old one has been moved away; otherwise it would
        // replace the bytes that were to be kept.
        if (CUserFile::SetAside(m_strPath))
            CreateEmpty();
        return 0;
    }
    // Damage costs only the records it touches: a record longer than the writer ever writes is
    // skipped (its length still says where the next one starts); a record that runs past the byte
    // length or the file ends the walk, and the records before it stay. A damaged file is set aside
    // with its bytes and the intact records are written in its place.
    const size_t have = bytes.size() - CUserFile::HEADER_BYTES;
    // The walk is bounded by the bytes really present, so a header that claims too large an area
    // cannot lead it past the buffer; the records that are there are still read.
    const uint32_t length = head.count <= have ? head.count : (uint32_t)have;
    bool damaged = head.count > have;
    const unsigned char* area = bytes.data() + CUserFile::HEADER_BYTES;
    m_words.units.reserve(length / 2);
    unsigned short units[MAX_STORED_UNITS + 1];
    for (uint32_t at = 0; at < length;) {
        if (length - at < 2) {
            damaged = true;
            break;
        }
        uint32_t n = (uint32_t)(area[at] | (area[at + 1] << 8));
        // A length of 3 needs 2 + 2 * 3 = 8 bytes. Without this check the units would be read past
        // the area, and length - at would wrap round on the next turn.
        if (2 + 2 * n > length - at) {
            damaged = true;
            break;
        }
        if (n <= MAX_STORED_UNITS) {
            CUserFile::GetUnitText(area + at + 2, units, (int)n);
            // A record of no units, or one starting with a 0 unit, adds no word and does not count
            // as damage.
            m_words.Append(units, (int)n);
        } else {
            damaged = true;
        }
        at += 2 + 2 * n;
    }
    if (!damaged)
        return 1;
    // The order matters: SaveKeyWordsHisMan refuses a missing file, and SetAside has just moved it
    // away, so CreateEmpty must put one there first.
    if (CUserFile::SetAside(m_strPath) && CreateEmpty())
        SaveKeyWordsHisMan();
    return 0;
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
    // Each word costs 2 bytes for its length and 2 for each unit: words of 2 and 3 units give 2 *
    // 2 + 2 * 5 = 14 bytes.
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
    // The cut comes before the comparison below, so a long text typed again matches its stored,
    // shortened form.
    if (word.GetLength() > MAX_UNITS)
        word = word.Left(MAX_UNITS);
    // The new word first, then the others without its repeats, at most MAX_KEYWORDS in all.
    Words words;
    words.units.reserve(m_words.units.size() + (size_t)word.GetLength());
    if (!words.Append((const unsigned short*)word, word.GetLength()))
        return 0;
    const int n = words.Length(0);
    // The old words keep their order. With 100 kept and a word not among them, the new one and the
    // 99 newest stay and the oldest drops out; a repeated word just moves to the front.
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
        // An empty prefix matches every word and so gives the five newest. The comparison is by
        // exact units, so case counts.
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
