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

    int LoadKeyWordsHisMan(const CVString& folder);
    int SaveKeyWordsHisMan();
    int AddHotKeywords(const CVString& text);
    int GetHotKeywords(const CVString& prefix, CVArray<CVString, CVString&>& list);
    int CleanHotKeywords();

    int GetCount() const { return m_words.Count(); }
    // The word at i (0 the newest) as a string of its own.
    CVString GetAt(int i) const;

private:
    // Words back to back, newest first, without terminators, and where each begins.
    struct Words {
        std::vector<unsigned short> units;
        std::vector<uint32_t> starts = std::vector<uint32_t>(1, 0);  // one entry more: the end

        int Count() const { return (int)starts.size() - 1; }
        int Length(int i) const { return (int)(starts[(size_t)i + 1] - starts[(size_t)i]); }
        const unsigned short* Units(int i) const { return units.data() + starts[(size_t)i]; }
        // Appends the text's units up to its first 0 unit, when there are any; 1 when a word was
        // added (a word ends at a 0 unit, one that starts with it is no word).
        int Append(const unsigned short* text, int n);
    };

    // Writes an empty file in place of the refused or missing one.
    int CreateEmpty();
    int KeySuggestionOn() const;

    CVString m_strPath;
    Words m_words;
};

#endif
