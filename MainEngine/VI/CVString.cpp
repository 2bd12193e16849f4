/*
 * Keeps each text of 16-bit units in one CVMem block: a length word, the units, and a closing
 * zero. The string holds a pointer to the first unit, so it can be passed directly as a
 * zero-terminated text. Lengths come from the length word, not from a scan, so a zero unit can lie
 * inside a string; substrings and length-changing edits cut their result at the first one. Insert,
 * Delete and the text Replace build in a temporary and store through AssignUnits, so arguments may
 * point into the string itself. The free functions below work on bare zero-terminated texts.
 * Nothing here locks, so strings shared between threads need outside protection.
 */
#include "CVString.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "CVCMMap.h"
#include "CVMem.h"

namespace {

const int kLengthBytes = (int)sizeof(CVStringData);  // the length word in front of the units
static_assert(sizeof(CVStringData) == 4, "a string's buffer starts with one 32-bit length word");

// Case work in this code covers the ASCII letters alone; units outside A-Z and a-z pass through
// unchanged.
inline bool IsUpper(unsigned c) { return c >= 'A' && c <= 'Z'; }
inline bool IsLower(unsigned c) { return c >= 'a' && c <= 'z'; }

// Units of text before the first zero unit among the first count, or -1 when that run is longer
// than a string built from a zero-terminated text may be.
int TerminatedRun(const unsigned short* text, int count)
{
    // The bound on count comes first, so text[count] is never read. For the units a, b, 0, c with
    // count 4 the result is 2. Callers that store the result turn -1 into an empty string.
    int n = 0;
    while (n < count && text[n] != 0)
        ++n;
    return n > CVString::MAX_UNITS ? -1 : n;
}

// Counts the units of a zero-terminated text but stops looking once it is too long to keep.
int BoundedLength(const unsigned short* text)
{
    int n = 0;
    while (text[n] != 0) {
        if (++n > CVString::MAX_UNITS)
            return -1;
    }
    return n;
}

bool InSet(const unsigned short* set, unsigned short c)
{
    // The set ends at its zero unit, so c == 0 is never a member and a search or trim cannot match
    // a zero unit.
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

// A temporary array of units from CVMem, freed when it goes out of scope.
class UnitTemp {
public:
    // The allocation can fail, so users test get() before they write through it.
    explicit UnitTemp(size_t units) : m_p((unsigned short*)CVMem::Allocate(units * 2)) {}
    ~UnitTemp() { CVMem::Deallocate(m_p); }
    // A copy would own the same block and free it a second time.
    UnitTemp(const UnitTemp&) = delete;
    UnitTemp& operator=(const UnitTemp&) = delete;
    unsigned short* get() const { return m_p; }

private:
    unsigned short* m_p;
};

}  // namespace

// ---- storage ----

int CVString::AllocateData(int length)
{
    // The old pointer is dropped, not freed. Callers must have released the old buffer or saved
    // its address before they come here.
    m_pText = nullptr;
    // Also catches a negative count handed on from a conversion; the string is then left without a
    // buffer.
    if (length < 0)
        return 0;
    // Four bytes of length word, two per unit and two for the closing zero: length 3 takes 4 + 6 +
    // 2 = 12 bytes. Length 0 still gets a real block, so an empty string may have a null or a
    // non-null pointer.
    size_t bytes = (size_t)length * 2 + 6;
    unsigned char* block = (unsigned char*)CVMem::Allocate(bytes);
    if (!block)
        return 0;
    // Zeroing the block sets the closing zero, so code that fills in the units afterwards need not
    // write one.
    memset(block, 0, bytes);
    CVStringData header;
    header.nDataLength = (uint32_t)length;
    memcpy(block, &header.nDataLength, sizeof header.nDataLength);
    m_pText = (unsigned short*)(block + kLengthBytes);
    return 1;
}

void CVString::ReleaseData()
{
    if (m_pText) {
        // The block starts at the length word, four bytes before m_pText; that address is the one
        // CVMem handed out.
        CVMem::Deallocate((unsigned char*)m_pText - kLengthBytes);
        m_pText = nullptr;
    }
}

int CVString::AssignUnits(const unsigned short* text, int count)
{
    // text may point into this string's own buffer: copy before releasing.
    unsigned short* old = m_pText;
    // AllocateData overwrites m_pText, so the old block lives on only in the local pointer until
    // the copy is done. A count of 0 leaves the string without a buffer, and so does a failed
    // allocation, because the old block is freed in either case.
    m_pText = nullptr;
    int ok = 1;
    if (count > 0) {
        ok = AllocateData(count);
        if (ok)
            memcpy(m_pText, text, (size_t)count * 2);
    }
    if (old)
        CVMem::Deallocate((unsigned char*)old - kLengthBytes);
    return ok;
}

void CVString::AssignZeroTerminated(const unsigned short* text)
{
    // A null text and one longer than MAX_UNITS both end as an empty string; a long text is not
    // shortened to fit.
    int n = text ? BoundedLength(text) : 0;
    AssignUnits(text, n < 0 ? 0 : n);
}

// ---- construction ----

CVString::CVString() : m_pText(nullptr) {}

CVString::CVString(const unsigned short* text) : m_pText(nullptr)
{
    AssignZeroTerminated(text);
}

CVString::CVString(const char* text) : m_pText(nullptr)
{
    if (!text || !*text)
        return;
    size_t bytes = strlen(text);
    // Keeps the later size arithmetic, length * 2 plus a few extra, within the range of int. A
    // longer text leaves the string empty.
    if (bytes > (size_t)INT_MAX / 2 - 8)
        return;
    int length = (int)bytes;
    UnitTemp temp((size_t)length + 3);
    if (!temp.get())
        return;
    int n = VUtil_MultiByteToWideChar(0, text, length, temp.get(), length + 1);
    // A text that converts to nothing still gets a buffer of length 0.
    if (AllocateData(n) && n > 0)
        memcpy(m_pText, temp.get(), (size_t)n * 2);
}

CVString::CVString(const CVString& other) : m_pText(nullptr)
{
    // A buffer of length 0 is copied as a buffer, so the copy also gives out a non-null pointer.
    if (other.m_pText && AllocateData(other.GetLength()))
        memcpy(m_pText, other.m_pText, (size_t)other.GetLength() * 2);
}

CVString::~CVString()
{
    ReleaseData();
}

CVString& CVString::operator=(const CVString& other)
{
    // Without this test the release below would free the very units that are to be copied.
    if (this == &other)
        return *this;
    if (!other.m_pText) {
        ReleaseData();
        return *this;
    }
    int n = other.GetLength();
    // The old text is gone before the new block is requested, so a failed allocation leaves this
    // string empty and not at its former value.
    ReleaseData();
    if (AllocateData(n))
        memcpy(m_pText, other.m_pText, (size_t)n * 2);
    return *this;
}

CVString& CVString::operator=(const unsigned short* text)
{
    AssignZeroTerminated(text);  // copies before it frees, so text may lie in this string
    return *this;
}

CVString& CVString::operator=(const char* text)
{
    // The conversion finishes in a temporary before this string changes.
    CVString temp(text);
    return *this = temp;
}

void CVString::Empty()
{
    ReleaseData();
}

// ---- access ----

int CVString::GetLength() const
{
    if (!m_pText)
        return 0;
    CVStringData header;
    // The length lies just in front of the units. It does not follow writes made through a raw
    // pointer: a zero stored in the middle ends the text for the C-style functions but leaves this
    // length as it was.
    memcpy(&header.nDataLength, (const unsigned char*)m_pText - kLengthBytes, sizeof header.nDataLength);
    return (int)header.nDataLength;
}

int CVString::GetCharCount() const
{
    return GetLength();
}

int CVString::IsEmpty() const
{
    return GetLength() == 0 ? 1 : 0;
}

CVString::operator const unsigned short*() const
{
    // Null when there is no buffer. The pointer holds only until the string is changed in a way
    // that replaces its buffer, or is destroyed.
    return m_pText;
}

CVString::operator unsigned short*()
{
    return m_pText;
}

unsigned short CVString::operator[](int i) const
{
    // There is no range check: i must lie between 0 and GetLength(), where the last value reads
    // the closing zero. GetAt is the checked form.
    return m_pText ? m_pText[i] : 0;
}

unsigned short CVString::GetAt(int i) const
{
    if (!m_pText || i < 0 || i >= GetLength())
        return 0;
    return m_pText[i];
}

void CVString::SetAt(int i, int c)
{
    if (m_pText && i >= 0 && i < GetLength())
        m_pText[i] = (unsigned short)(c & 0xFFFF);
}

unsigned short* CVString::GetBuffer(int offset)
{
    // The offset is not checked. Writers must stay within the current length, or call
    // GetBufferSetLength first to get more room.
    return m_pText ? m_pText + offset : nullptr;
}

// Does nothing: the length stays as GetBufferSetLength set it, even when a shorter text was
// written into the buffer.
void CVString::ReleaseBuffer() {}

unsigned short* CVString::GetBufferSetLength(int n)
{
    if (n < 0)
        n = 0;
    int old = GetLength();
    // Going from 5 units to 3 keeps the first 3; going from 3 to 5 keeps all 3 and leaves two zero
    // units, which count in the length.
    int keep = old < n ? old : n;
    UnitTemp copy((size_t)keep + 1);
    if (keep > 0) {
        // Failing here leaves the string as it was, while failing in AllocateData further down
        // leaves it empty, since the old buffer is released by then.
        if (!copy.get())
            return nullptr;
        memcpy(copy.get(), m_pText, (size_t)keep * 2);
    }
    ReleaseData();
    if (!AllocateData(n))
        return nullptr;
    if (keep > 0)
        memcpy(m_pText, copy.get(), (size_t)keep * 2);
    return m_pText;
}

// ---- concatenation ----

CVString& CVString::operator+=(const CVString& other)
{
    if (other.IsEmpty())
        return *this;
    if (IsEmpty())
        return *this = other;
    int a = GetLength(), b = other.GetLength();
    // Written as a subtraction because a + b could overflow int before it was compared. A sum over
    // the limit leaves the string unchanged.
    if (b > INT_MAX / 2 - 8 - a)
        return *this;
    unsigned short* old = m_pText;
    m_pText = nullptr;
    if (!AllocateData(a + b)) {
        m_pText = old;  // no memory: leave the string as it was
        return *this;
    }
    // This copy must come first. When a string is appended to itself, other.m_pText already points
    // at the new block, and the next copy reads the units that this one puts there.
    memcpy(m_pText, old, (size_t)a * 2);
    memcpy(m_pText + a, other.m_pText, (size_t)b * 2);  // other may be this string: old still holds it
    CVMem::Deallocate((unsigned char*)old - kLengthBytes);
    return *this;
}

CVString& CVString::operator+=(const unsigned short* text)
{
    if (!text || !*text)
        return *this;
    if (IsEmpty())
        return *this = text;
    // The copy is taken before this string changes, so text may point into its buffer. A text over
    // MAX_UNITS becomes an empty copy and adds nothing.
    CVString right(text);
    return *this += right;
}

CVString& CVString::operator+=(const char* text)
{
    if (!text || !*text)
        return *this;
    if (IsEmpty())
        return *this = text;
    CVString right(text);
    return *this += right;
}

CVString operator+(const unsigned short* left, const CVString& right)
{
    CVString s(left);
    s += right;
    return s;
}

CVString operator+(const char* left, const CVString& right)
{
    CVString s(left);
    s += right;
    return s;
}

CVString operator+(const CVString& left, const CVString& right)
{
    CVString s(left);
    s += right;
    return s;
}

CVString operator+(const CVString& left, const unsigned short* right)
{
    CVString s(left);
    s += right;
    return s;
}

CVString operator+(const CVString& left, const char* right)
{
    CVString s(left);
    s += right;
    return s;
}

// ---- search ----

int CVString::Find(const unsigned short* sub, int start) const
{
    int length = GetLength();
    if (length == 0 || !sub || start > length)
        return -1;
    if (start < 0)
        start = 0;
    int subLength = wcslen(sub);
    // An empty text is found at start itself, provided that start is inside the string.
    if (subLength == 0)
        return start < length ? start : -1;
    // The condition keeps the memcmp inside the string. In "abcabc", looking for "bc" from 2 tests
    // positions 2 and 3 and answers 4.
    for (int i = start; i + subLength <= length; ++i) {
        if (m_pText[i] == sub[0] && memcmp(m_pText + i, sub, (size_t)subLength * 2) == 0)
            return i;
    }
    return -1;
}

int CVString::Find(const char* sub, int start) const
{
    CVString converted(sub);
    // Here an empty search text gives -1, unlike the 16-bit overload, which answers with the start
    // position.
    if (converted.IsEmpty())
        return -1;
    return Find((const unsigned short*)converted, start);
}

int CVString::Find(int c, int start) const
{
    int length = GetLength();
    if (length == 0 || start >= length)
        return -1;
    if (start < 0)
        start = 0;
    unsigned short unit = (unsigned short)(c & 0xFFFF);
    for (int i = start; i < length; ++i)
        if (m_pText[i] == unit)
            return i;
    return -1;
}

int CVString::ReverseFind(int c) const
{
    for (int i = GetLength() - 1; i >= 0; --i)
        if (m_pText[i] == c)
            return i;
    return -1;
}

int CVString::FindOneOf(const unsigned short* set) const
{
    if (!set || !*set)
        return -1;
    int length = GetLength();
    for (int i = 0; i < length; ++i)
        if (InSet(set, m_pText[i]))
            return i;
    return -1;
}

// ---- comparison ----

int CVString::Compare(const unsigned short* text) const
{
    // A null text counts as the empty text, so an empty string compares equal to it whether or not
    // it has a buffer.
    if (!text || !*text)
        return IsEmpty() ? 0 : 1;
    if (!m_pText)
        return 1;
    return wcscmp(m_pText, text);
}

int CVString::Compare(const char* text) const
{
    CVString converted(text);
    return Compare((const unsigned short*)converted);
}

int CVString::CompareNoCase(const unsigned short* text) const
{
    if (!text || !*text)
        return IsEmpty() ? 0 : 1;
    if (!m_pText)
        return 1;
    return _wcsicmp(m_pText, text);
}

int CVString::CompareNoCase(const char* text) const
{
    CVString converted(text);
    return CompareNoCase((const unsigned short*)converted);
}

// ---- substrings ----

CVString CVString::Mid(int first, int count) const
{
    CVString result;
    int length = GetLength();
    if (first < 0)
        first = 0;
    if (!m_pText || count <= 0 || first >= length)
        return result;
    // Compares the remaining units with count and so never forms first + count, which could
    // overflow. With length 5, first 3 and count 10, n is 2.
    int n = length - first < count ? length - first : count;
    int kept = TerminatedRun(m_pText + first, n);
    if (kept > 0)
        result.AssignUnits(m_pText + first, kept);
    return result;
}

CVString CVString::Mid(int first) const
{
    if (first < 0)
        first = 0;
    if (first >= GetLength())
        return CVString();
    return Mid(first, GetLength() - first);
}

CVString CVString::Left(int count) const
{
    return Mid(0, count);
}

CVString CVString::Right(int count) const
{
    if (count < 0)
        count = 0;
    // Length 5 and count 2 start at 3. A count above the length makes this negative, and the whole
    // text is taken.
    int first = GetLength() - count;
    return Mid(first > 0 ? first : 0, count);
}

// ---- editing ----

int CVString::Insert(int index, unsigned short c)
{
    // A zero unit makes this the empty text, so inserting it into a non-empty string answers -1
    // and changes nothing.
    const unsigned short one[2] = {c, 0};
    if (IsEmpty()) {
        AssignZeroTerminated(one);
        return GetLength();
    }
    return Insert(index, one);
}

int CVString::Insert(int index, const unsigned short* text)
{
    if (!text)
        return -1;
    // An empty string simply takes the text, whatever the index.
    if (IsEmpty()) {
        *this = text;
        return GetLength();
    }
    int add = wcslen(text);
    if (add == 0)
        return -1;
    int length = GetLength();
    // An index outside the string is moved to the nearer end. The result is the new length, or -1
    // when the string was left unchanged.
    if (index < 0)
        index = 0;
    if (index > length)
        index = length;
    if (add > INT_MAX / 2 - 8 - length)
        return -1;
    UnitTemp temp((size_t)length + add + 1);
    if (!temp.get())
        return -1;
    // Head, new text, tail: "XY" put into "abcd" at 1 gives "a", "XY", "bcd", 6 units. The
    // string's own buffer is untouched until AssignUnits, so text may lie inside it.
    memcpy(temp.get(), m_pText, (size_t)index * 2);
    memcpy(temp.get() + index, text, (size_t)add * 2);
    memcpy(temp.get() + index + add, m_pText + index, (size_t)(length - index) * 2);
    temp.get()[length + add] = 0;
    int kept = TerminatedRun(temp.get(), length + add);
    AssignUnits(temp.get(), kept < 0 ? 0 : kept);
    return GetLength();
}

int CVString::Delete(int index, int count)
{
    int length = GetLength();
    if (length == 0)
        return 0;
    if (count <= 0 || index >= length)
        return length;
    if (index < 0)
        index = 0;
    // The count is cut to what is left: length 5, index 3 and count 9 remove 2 units and leave 3.
    if (count > length - index)
        count = length - index;
    int newLength = length - count;
    if (newLength == 0) {
        ReleaseData();
        return 0;
    }
    UnitTemp temp((size_t)newLength + 1);
    if (!temp.get())
        return -1;
    memcpy(temp.get(), m_pText, (size_t)index * 2);
    memcpy(temp.get() + index, m_pText + index + count, (size_t)(length - index - count) * 2);
    temp.get()[newLength] = 0;
    int kept = TerminatedRun(temp.get(), newLength);
    AssignUnits(temp.get(), kept < 0 ? 0 : kept);
    return GetLength();
}

int CVString::Replace(const unsigned short* oldText, const unsigned short* newText)
{
    if (!oldText || !newText || IsEmpty() || !*oldText)
        return 0;
    int length = GetLength();
    int oldLength = wcslen(oldText);
    int newLength = wcslen(newText);
    int occurrences = 0;
    // Matches do not overlap, since the scan jumps over each one: "aa" occurs once in "aaa". The
    // building loop below must scan in the same way, because the temporary is sized from this
    // count.
    for (int i = 0; i + oldLength <= length;) {
        if (memcmp(m_pText + i, oldText, (size_t)oldLength * 2) == 0) {
            ++occurrences;
            i += oldLength;
        } else {
            ++i;
        }
    }
    if (occurrences == 0)
        return 0;
    // Worked out in 64 bits because the growth times the number of matches can exceed int.
    // Replacing "X" by "yz" in "aXbX" gives 4 + (2 - 1) * 2 = 6.
    long long total = (long long)length + (long long)(newLength - oldLength) * occurrences;
    if (total > INT_MAX / 2 - 8)
        return 0;
    UnitTemp temp((size_t)total + 1);
    if (!temp.get())
        return 0;
    unsigned short* out = temp.get();
    int i = 0;
    while (i < length) {
        if (i + oldLength <= length && memcmp(m_pText + i, oldText, (size_t)oldLength * 2) == 0) {
            memcpy(out, newText, (size_t)newLength * 2);
            out += newLength;
            i += oldLength;
        } else {
            *out++ = m_pText[i++];
        }
    }
    *out = 0;
    int kept = TerminatedRun(temp.get(), (int)total);
    // When every unit was removed the count is 0, and the string ends without a buffer.
    AssignUnits(temp.get(), kept < 0 ? 0 : kept);
    return occurrences;
}

int CVString::Replace(unsigned short oldUnit, unsigned short newUnit)
{
    if (oldUnit == newUnit || IsEmpty())
        return 0;
    int count = 0;
    int length = GetLength();
    for (int i = 0; i < length; ++i) {
        // Works in place on the whole stored length, so pointers handed out earlier stay valid.
        if (m_pText[i] == oldUnit) {
            m_pText[i] = newUnit;
            ++count;
        }
    }
    return count;
}

void CVString::MakeLower()
{
    int length = GetLength();
    for (int i = 0; i < length; ++i)
        if (IsUpper(m_pText[i]))
            m_pText[i] = (unsigned short)(m_pText[i] + 32);
}

void CVString::MakeUpper()
{
    int length = GetLength();
    for (int i = 0; i < length; ++i)
        if (IsLower(m_pText[i]))
            m_pText[i] = (unsigned short)(m_pText[i] - 32);
}

void CVString::MakeReverse()
{
    int length = GetLength();
    // With no buffer the length is 0 and j starts at -1, so the loop never touches the null
    // pointer.
    for (int i = 0, j = length - 1; i < j; ++i, --j) {
        unsigned short t = m_pText[i];
        m_pText[i] = m_pText[j];
        m_pText[j] = t;
    }
}

// The trims keep the string untouched when nothing is removed, and rebuild it otherwise.
namespace {

template <class Removed>
int LeadingRun(const unsigned short* text, int length, Removed removed)
{
    // Gives the index of the first unit to keep: 2 for two spaces followed by "ab".
    int i = 0;
    while (i < length && removed(text[i]))
        ++i;
    return i;
}

template <class Removed>
int TrailingStart(const unsigned short* text, int length, Removed removed)
{
    // Gives the index just past the last unit to keep: 2 for "ab" followed by three spaces, and 0
    // when everything is removed.
    int i = length;
    while (i > 0 && removed(text[i - 1]))
        --i;
    return i;
}

}  // namespace

// The returns leave the member function that uses the macro. A comma in the argument must stand
// inside round brackets, as in InSet(set, u), because braces and square brackets do not protect it
// from the preprocessor. A string of length 0 also gives up its buffer here.
#define VSTRING_TRIM_LEFT(removed)                                           \
    do {                                                                     \
        int length = GetLength();                                            \
        if (length == 0) {                                                   \
            ReleaseData();                                                   \
            return;                                                          \
        }                                                                    \
        int first = LeadingRun(m_pText, length, removed);                    \
        if (first == 0)                                                      \
            return;                                                          \
        int kept = TerminatedRun(m_pText + first, length - first);           \
        AssignUnits(m_pText + first, kept < 0 ? 0 : kept);                   \
    } while (0)

// Only the end moves, so the kept part starts at the buffer's first unit. AssignUnits copies it
// out before it frees that buffer.
#define VSTRING_TRIM_RIGHT(removed)                                          \
    do {                                                                     \
        int length = GetLength();                                            \
        if (length == 0) {                                                   \
            ReleaseData();                                                   \
            return;                                                          \
        }                                                                    \
        int end = TrailingStart(m_pText, length, removed);                   \
        if (end == length)                                                   \
            return;                                                          \
        int kept = TerminatedRun(m_pText, end);                              \
        AssignUnits(m_pText, kept < 0 ? 0 : kept);                           \
    } while (0)

void CVString::TrimLeft()
{
    // Removes the space character alone; tabs and line ends stay.
    VSTRING_TRIM_LEFT([](unsigned short u) { return u == 0x20; });
}

void CVString::TrimRight()
{
    VSTRING_TRIM_RIGHT([](unsigned short u) { return u == 0x20; });
}

void CVString::TrimLeft(unsigned char c)
{
    // c is one byte and is compared with whole units, so units above 0xFF are never removed.
    VSTRING_TRIM_LEFT([c](unsigned short u) { return u == c; });
}

void CVString::TrimRight(unsigned char c)
{
    VSTRING_TRIM_RIGHT([c](unsigned short u) { return u == c; });
}

void CVString::TrimLeft(const unsigned short* set)
{
    if (!set || !*set)
        return;
    VSTRING_TRIM_LEFT([set](unsigned short u) { return InSet(set, u); });
}

void CVString::TrimRight(const unsigned short* set)
{
    if (!set || !*set)
        return;
    VSTRING_TRIM_RIGHT([set](unsigned short u) { return InSet(set, u); });
}

#undef VSTRING_TRIM_LEFT
#undef VSTRING_TRIM_RIGHT

void CVString::Format(const unsigned short* format, ...)
{
    // The result is finished here before the string is assigned, so the arguments may refer to the
    // string's present buffer. Without memory the string keeps its old text.
    UnitTemp temp(FORMAT_UNITS);
    if (!temp.get())
        return;
    memset(temp.get(), 0, FORMAT_UNITS * 2);
    va_list args;
    va_start(args, format);
    vswprintf(temp.get(), format, args);
    va_end(args);
    *this = (const unsigned short*)temp.get();
}

// ---- C-style functions on 16-bit texts ----
//
// An empty CVString hands out a null text. Every helper below reads a null source as the empty
// text and writes nothing through a null destination, so one forgotten test in a caller (a
// server's version part cut to nothing, a missing Bundle key) costs a 0 or "no match", never the
// process.

namespace {

const unsigned short kNoUnits[1] = {0};

inline const unsigned short* Text(const unsigned short* s)
{
    return s ? s : kNoUnits;
}

}  // namespace

int wcslen(const unsigned short* s)
{
    if (!s)
        return 0;
    const unsigned short* p = s;
    while (*p)
        ++p;
    return (int)(p - s);
}

unsigned short* wcscpy(unsigned short* d, const unsigned short* s)
{
    if (!d)
        return d;
    // The destination needs room for the text and its closing zero; nothing here can check that.
    s = Text(s);
    unsigned short* out = d;
    while ((*out++ = *s++) != 0) {
    }
    return d;
}

unsigned short* wcscat(unsigned short* d, const unsigned short* s)
{
    if (!d)
        return d;
    // d must already be zero-terminated. s must not be d itself, because the first unit copied
    // would overwrite the zero that ends the copy.
    wcscpy(d + wcslen(d), s);
    return d;
}

unsigned short* wcsncpy(unsigned short* d, const unsigned short* s, int n)
{
    if (!d)
        return d;
    s = Text(s);
    int i = 0;
    for (; i < n && s[i]; ++i)
        d[i] = s[i];
    // The closing zero is written only when there is room, and the rest is not padded. With n = 3,
    // "ab" is stored with its zero and "abc" without one.
    if (i < n)
        d[i] = 0;
    return d;
}

int wcscmp(const unsigned short* a, const unsigned short* b)
{
    a = Text(a);
    b = Text(b);
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    // Only the sign of the difference is given, whereas V_wcsncmp returns the difference itself.
    if (*a == *b)
        return 0;
    return *a < *b ? -1 : 1;
}

int V_wcsncmp(const unsigned short* a, const unsigned short* b, int n)
{
    a = Text(a);
    b = Text(b);
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return (int)a[i] - (int)b[i];
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

int _wcsicmp(const unsigned short* a, const unsigned short* b)
{
    a = Text(a);
    b = Text(b);
    for (;; ++a, ++b) {
        int x = *a, y = *b;
        if (x == 0 || y == 0)
            return x - y;
        if (x == y)
            continue;
        // When the two units are letters of different case, a is brought to the case of b before
        // subtracting: 'a' against 'B' gives (97 - 32) - 66 = -1.
        bool xu = IsUpper(x), xl = IsLower(x), yu = IsUpper(y), yl = IsLower(y);
        if ((xu && yl && x + 32 == y) || (xl && yu && x - 32 == y))
            continue;
        if (xu && yl)
            return (x + 32) - y;
        if (xl && yu)
            return (x - 32) - y;
        return x - y;
    }
}

// A null text has no terminator to point at: both searches find nothing in it.
unsigned short* wcschr(const unsigned short* s, unsigned short c)
{
    if (!s)
        return nullptr;
    for (;; ++s) {
        // The match is tested before the end, so searching for 0 returns the position of the
        // terminator.
        if (*s == c)
            return (unsigned short*)s;
        if (*s == 0)
            return nullptr;
    }
}

unsigned short* wcsrchr(const unsigned short* s, unsigned short c)
{
    if (!s)
        return nullptr;
    const unsigned short* found = nullptr;
    for (;; ++s) {
        if (*s == c)
            found = s;
        if (*s == 0)
            return (unsigned short*)found;
    }
}

unsigned short* wcsstr(const unsigned short* s, const unsigned short* sub)
{
    // An empty s gives null even when sub is empty too; an empty sub is found only at the start of
    // a non-empty text.
    if (!s || !*s)
        return nullptr;
    sub = Text(sub);
    if (!*sub)
        return (unsigned short*)s;
    for (; *s; ++s) {
        const unsigned short* a = s;
        const unsigned short* b = sub;
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        if (*b == 0)
            return (unsigned short*)s;
        // Later starting points leave still fewer units, so the search can end here. Looking for
        // "abc" in "abab" stops at the second "ab".
        if (*a == 0)
            return nullptr;  // the rest of s is shorter than sub
    }
    return nullptr;
}

unsigned short* wcspbrk(const unsigned short* s, const unsigned short* set)
{
    if (!s || !set || !*s || !*set)
        return nullptr;
    for (; *s; ++s)
        if (InSet(set, *s))
            return (unsigned short*)s;
    return nullptr;
}

unsigned short* _wcsupr(unsigned short* s)
{
    if (!s)
        return s;
    for (unsigned short* p = s; *p; ++p)
        if (IsLower(*p))
            *p = (unsigned short)(*p - 32);
    return s;
}

unsigned short* _wcslwr(unsigned short* s)
{
    if (!s)
        return s;
    for (unsigned short* p = s; *p; ++p)
        if (IsUpper(*p))
            *p = (unsigned short)(*p + 32);
    return s;
}

unsigned short* _wcsrev(unsigned short* s)
{
    int n = wcslen(s);
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        unsigned short t = s[i];
        s[i] = s[j];
        s[j] = t;
    }
    return s;
}

int iswspace(int c)
{
    return c == 0x20 ? 1 : 0;
}

int VIsSpace(int c)
{
    return c == 0x20 ? 1 : 0;
}

// Digits accumulate in unsigned arithmetic, so an over-long number wraps instead of overflowing.
int _wtol(const unsigned short* s, int* used)
{
    s = Text(s);
    int i = 0;
    bool negative = false;
    // A minus is accepted only as the very first unit; leading spaces and a plus sign are not
    // skipped and give 0.
    if (s[0] == '-') {
        negative = true;
        i = 1;
    }
    unsigned int value = 0;
    while (s[i] >= '0' && s[i] <= '9') {
        value = value * 10u + (unsigned int)(s[i] - '0');
        ++i;
    }
    // Counts the units read, minus sign included: "-12x" gives -12 with 3 used, and a lone "-"
    // gives 0 with 1 used.
    if (used)
        *used = i;
    if (negative)
        value = 0u - value;
    return (int)value;
}

int _wtoi(const unsigned short* s)
{
    return _wtol(s, nullptr);
}

int V_wtol16(const unsigned short* s, int* used)
{
    s = Text(s);
    unsigned int value = 0;
    int i = 0;
    // No prefix is understood: "0x1F" stops at the x with value 0 and 1 unit used, while "1Fg"
    // gives 31 with 2 used. Eight digits fill the value, so "FFFFFFFF" comes back as -1, and
    // further digits push the leading ones out.
    for (;; ++i) {
        unsigned c = s[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            break;
        value = value * 16u + digit;
    }
    if (used)
        *used = i;
    return (int)value;
}

int _vcstol(const unsigned short* s, unsigned short** end, int base)
{
    int used = 0;
    int value;
    // Only bases 10 and 16 are handled. Any other base returns 0 and leaves *end unwritten.
    if (base == 10)
        value = _wtol(s, &used);
    else if (base == 16)
        value = V_wtol16(s, &used);
    else
        return 0;
    if (end)
        *end = s ? (unsigned short*)s + used : nullptr;
    return value;
}

int vswprintf(unsigned short* dest, const unsigned short* format, va_list args)
{
    // Makes the early returns leave an empty text. dest must not be null and must have room for
    // FORMAT_UNITS units.
    dest[0] = 0;
    if (!format)
        return 0;
    // The narrow format lives in its own block (the destination is only as large as a result).
    int formatBytes = VUtil_WideCharToMultiByte(0, format, -1, nullptr, 0, nullptr, nullptr);
    // The extra byte holds the zero written after the conversion.
    char* narrow = (char*)CVMem::Allocate((size_t)formatBytes + 1);
    if (!narrow)
        return 0;
    formatBytes = VUtil_WideCharToMultiByte(0, format, -1, narrow, formatBytes, nullptr, nullptr);
    narrow[formatBytes] = 0;

    char work[CVString::FORMAT_UNITS];
    memset(work, 0, sizeof work);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    // The formatting runs on 8-bit text, so a %s argument must be a char text, not a 16-bit one.
    // Output beyond FORMAT_UNITS - 1 bytes is cut off.
    int written = vsnprintf(work, sizeof work, narrow, args);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    CVMem::Deallocate(narrow);
    if (written < 0)
        work[0] = 0;
    // A result cut at the end of the work buffer may end in half a GBK character; the conversion
    // drops a lead byte without its trail.
    int n = VUtil_MultiByteToWideChar(0, work, (int)strlen(work), dest, CVString::FORMAT_UNITS - 1);
    // The conversion may fill at most FORMAT_UNITS - 1 units, which keeps this place free for the
    // zero.
    dest[n] = 0;
    return n;
}

// ---- 8-bit texts ----

char* V_strupr(char* s)
{
    // Unlike the 16-bit helpers, the 8-bit ones do not accept a null text.
    for (char* p = s; *p; ++p)
        if (IsLower((unsigned char)*p))
            *p = (char)(*p - 32);
    return s;
}

char* V_strlwr(char* s)
{
    for (char* p = s; *p; ++p)
        if (IsUpper((unsigned char)*p))
            *p = (char)(*p + 32);
    return s;
}

namespace {
inline int FoldByte(unsigned char c)
{
    // Taking the byte as unsigned makes values above 0x7F compare as 128 to 255, whatever the sign
    // of char on the platform.
    return IsUpper(c) ? c + 32 : c;
}
}  // namespace

int V_stricmp(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        int x = FoldByte((unsigned char)*a), y = FoldByte((unsigned char)*b);
        // Equal zero bytes end the loop with 0; a shorter text differs at its zero and sorts
        // first. "ABC" against "abd" gives 99 - 100 = -1.
        if (x != y || x == 0)
            return x - y;
    }
}

int _strnicmp(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i) {
        int x = FoldByte((unsigned char)a[i]), y = FoldByte((unsigned char)b[i]);
        if (x != y || x == 0)
            return x - y;
    }
    return 0;
}

char* V_strrev(char* s)
{
    size_t n = strlen(s);
    // The index is unsigned, so n - 1 would wrap to a huge value for an empty text; j starts at 0
    // instead and the loop does not run.
    for (size_t i = 0, j = n ? n - 1 : 0; i < j; ++i, --j) {
        char t = s[i];
        s[i] = s[j];
        s[j] = t;
    }
    return s;
}
