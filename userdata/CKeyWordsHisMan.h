// CKeyWordsHisMan: the user's last search keywords in "hotkey.dat", newest first (at most 100 kept
// by adding, each at most 20 characters), and up to five of them as suggestions for a typed prefix.
//
// "hotkey.dat": the 64-byte user-file header (version 3,1,0 when created; at 4 the byte length of
// the record area; at 8 the completion word), then from 64 the records back to back: u16 length in
// units, then the units. A save rewrites the whole file atomically and keeps the version bytes of
// the file it replaces.
//
// A file that fails its checks (short header, incomplete, an area past the file's end, a record
// longer than 31 units or running past the area) is refused whole: it is set aside as
// "hotkey.dat.bad" and an empty file takes its place, so nothing of it is lost and no later save
// writes over it. The reader does not cap the number of records.
//
// The words are kept back to back in one run of units with their starts beside it, not as one
// string each: a long history loads with two allocations instead of one per word, and asking for
// suggestions reads the units in place.
//
// Threads: the Java caller's thread only; no lock.
#ifndef USERDATA_CKEYWORDSHISMAN_H
#define USERDATA_CKEYWORDSHISMAN_H

#include <stdint.h>

#include <vector>

#include "CVArray.h"
#include "CVString.h"

class CKeyWordsHisMan {
public:
    enum { MAX_KEYWORDS = 100, MAX_UNITS = 20, MAX_STORED_UNITS = 31, MAX_SUGGESTIONS = 5 };

    CKeyWordsHisMan() : m_starts(1, 0) {}

    int LoadKeyWordsHisMan(const CVString& folder);
    int SaveKeyWordsHisMan();
    int AddHotKeywords(const CVString& text);
    int GetHotKeywords(const CVString& prefix, CVArray<CVString, CVString&>& list);
    int CleanHotKeywords();

    int GetCount() const { return (int)m_starts.size() - 1; }
    // The word at i (0 the newest) as a string of its own.
    CVString GetAt(int i) const;

private:
    // Writes an empty file in place of the refused or missing one.
    int CreateEmpty();
    int KeySuggestionOn() const;
    int Length(int i) const { return (int)(m_starts[(size_t)i + 1] - m_starts[(size_t)i]); }
    const unsigned short* Units(int i) const { return m_units.data() + m_starts[(size_t)i]; }
    void Clear()
    {
        m_units.clear();
        m_starts.assign(1, 0);
    }
    // Appends a word of n units (none of them 0).
    void Append(const unsigned short* units, int n)
    {
        m_units.insert(m_units.end(), units, units + n);
        m_starts.push_back((uint32_t)m_units.size());
    }

    CVString m_strPath;
    std::vector<unsigned short> m_units;  // every word's units, newest word first, no terminators
    std::vector<uint32_t> m_starts;       // where each word begins, and one entry more: the end
};

#endif
