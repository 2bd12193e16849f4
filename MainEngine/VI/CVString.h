#ifndef MAINENGINE_VI_CVSTRING_H
#define MAINENGINE_VI_CVSTRING_H

// The engine's text: UTF-16 code units (unsigned short, never wchar_t, which is 32 bits here).
//
// A string owns one buffer laid out as {uint32 length, units[length], zero unit}; the text pointer
// points at the first unit (buffer + 4). An empty string normally has no buffer at all, so the
// pointer conversions return null for it. Every copy allocates; nothing is shared between strings.
// Every 8-bit text that enters or leaves a CVString is GBK (code page 0 of the conversions in
// CVCMMap.h). Lengths and indexes count code units; surrogate pairs are not treated specially.
//
// A string rebuilt from a zero-terminated text holds 1..65534 units; a longer result becomes empty.

#include <cstdarg>
#include <cstdint>

// The word in front of a string's units: their number.
struct CVStringData {
    uint32_t nDataLength;
    CVStringData() : nDataLength(0) {}
};

class CVString {
public:
    // Longest text a string built from a zero-terminated UTF-16 text keeps.
    enum { MAX_UNITS = 65534 };
    // Units of the temporary that Format renders into; the GBK work buffer has as many bytes.
    enum { FORMAT_UNITS = 512 };

    CVString();
    CVString(const unsigned short* text);
    CVString(const char* text);
    CVString(const CVString& other);
    virtual ~CVString();

    CVString& operator=(const CVString& other);
    CVString& operator=(const unsigned short* text);
    CVString& operator=(const char* text);

    void Empty();

    int GetLength() const;
    int GetCharCount() const;
    int IsEmpty() const;

    // The text pointer itself: null for a string without buffer.
    operator const unsigned short*() const;
    operator unsigned short*();
    // Unit i without bounds check (callers stay inside the text); 0 for a string without buffer.
    unsigned short operator[](int i) const;
    unsigned short GetAt(int i) const;
    void SetAt(int i, int c);

    unsigned short* GetBuffer(int offset = 0);
    void ReleaseBuffer();
    // Reallocates to exactly n units (zero-filled, the first min(n, old length) units kept).
    unsigned short* GetBufferSetLength(int n);

    CVString& operator+=(const CVString& other);
    CVString& operator+=(const unsigned short* text);
    CVString& operator+=(const char* text);

    int Find(const unsigned short* sub, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int Find(int c, int start = 0) const;
    int ReverseFind(int c) const;
    int FindOneOf(const unsigned short* set) const;

    int Compare(const unsigned short* text) const;
    int Compare(const char* text) const;
    int CompareNoCase(const unsigned short* text) const;
    int CompareNoCase(const char* text) const;

    CVString Mid(int first, int count) const;
    CVString Mid(int first) const;
    CVString Left(int count) const;
    CVString Right(int count) const;

    int Insert(int index, unsigned short c);
    int Insert(int index, const unsigned short* text);
    int Delete(int index, int count = 1);
    int Replace(const unsigned short* oldText, const unsigned short* newText);
    int Replace(unsigned short oldUnit, unsigned short newUnit);

    void MakeLower();
    void MakeUpper();
    void MakeReverse();

    void TrimLeft();
    void TrimRight();
    void TrimLeft(unsigned char c);
    void TrimRight(unsigned char c);
    void TrimLeft(const unsigned short* set);
    void TrimRight(const unsigned short* set);

    // printf rules on the GBK form of format (%s takes a GBK text); the result is at most
    // FORMAT_UNITS - 1 GBK bytes (a longer one is cut at a whole character).
    void Format(const unsigned short* format, ...);

protected:
    // Allocates a zeroed buffer for length units and points the text at it; 0 on failure
    // (the text pointer is then null). Any previous buffer must have been released.
    int AllocateData(int length);
    void ReleaseData();
    // Replaces the buffer with a copy of count units of text (count 0: no buffer).
    int AssignUnits(const unsigned short* text, int count);
    void AssignZeroTerminated(const unsigned short* text);

private:
    unsigned short* m_pText;
};

// Comparing two strings with == would compare their text pointers; use Compare.
bool operator==(const CVString&, const CVString&) = delete;
bool operator!=(const CVString&, const CVString&) = delete;

CVString operator+(const unsigned short* left, const CVString& right);
CVString operator+(const char* left, const CVString& right);
CVString operator+(const CVString& left, const CVString& right);
CVString operator+(const CVString& left, const unsigned short* right);
CVString operator+(const CVString& left, const char* right);

// C-style functions on zero-terminated UTF-16 texts. They are C++ overloads on unsigned short
// pointers, so they neither clash with the C library's wchar_t functions at link time nor get
// chosen for a wchar_t argument. A null source (the text of an empty CVString) reads as the empty
// text and a null destination is left alone; a search in a null text finds nothing.
int wcslen(const unsigned short* s);
unsigned short* wcscpy(unsigned short* d, const unsigned short* s);
unsigned short* wcscat(unsigned short* d, const unsigned short* s);
// Copies at most n units; a shorter s gets one zero unit after it, a longer one none.
unsigned short* wcsncpy(unsigned short* d, const unsigned short* s, int n);
int wcscmp(const unsigned short* a, const unsigned short* b);
int V_wcsncmp(const unsigned short* a, const unsigned short* b, int n);
int _wcsicmp(const unsigned short* a, const unsigned short* b);
unsigned short* wcschr(const unsigned short* s, unsigned short c);
unsigned short* wcsrchr(const unsigned short* s, unsigned short c);
unsigned short* wcsstr(const unsigned short* s, const unsigned short* sub);
unsigned short* wcspbrk(const unsigned short* s, const unsigned short* set);
unsigned short* _wcsupr(unsigned short* s);
unsigned short* _wcslwr(unsigned short* s);
unsigned short* _wcsrev(unsigned short* s);
// Only U+0020 is a space. Takes int so that an int or unsigned short argument never reaches
// the C library's iswspace(wint_t).
int iswspace(int c);
int VIsSpace(int c);
int _wtoi(const unsigned short* s);
int _wtol(const unsigned short* s, int* used);
int V_wtol16(const unsigned short* s, int* used);
int _vcstol(const unsigned short* s, unsigned short** end, int base);
// The formatting step of CVString::Format: dest must hold CVString::FORMAT_UNITS units.
// Returns the number of units written before the zero unit.
int vswprintf(unsigned short* dest, const unsigned short* format, va_list args);

// 8-bit texts, ASCII letters only.
char* V_strupr(char* s);
char* V_strlwr(char* s);
int V_stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, int n);
char* V_strrev(char* s);

#endif
