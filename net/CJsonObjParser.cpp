/*
 * Turns a service's UTF-8 JSON answer into the program's records. ParseAnswerText converts the
 * text to GBK and builds a cJSON tree; the caller then hands the root to the Parse method that
 * fits the answer, which reads members through the GetJsonItem overloads and the record readers.
 * The result is 1 for success and 0 for failure, and many methods fill their output as they go, so
 * after a 0 it can be partly written. Missing numbers read through GetJsonItem become 0, while
 * missing texts leave the target as it was. No parser state is kept between calls here, so what
 * links the steps is the tree and the output record.
 */
#include "CJsonObjParser.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "CVCMMap.h"
#include "CVMem.h"
#include "VNumeric.h"

namespace {

// Negative numbers and NaN give 0, and numbers past the 32-bit range give the maximum, for example
// 5e9 becomes 4294967295.
uint32_t ClampToUint32(double v)
{
    // NaN is the one value that differs from itself. It has to be caught before the cast, because
    // converting NaN or an out-of-range double to an unsigned integer is undefined in C++.
    if (!(v == v) || v <= 0.0)
        return 0;
    if (v >= 4294967295.0)
        return UINT32_MAX;
    return (uint32_t)v;
}

// A null item is simply not of the kind, so look-ups can be tested without a null check first.
bool IsKind(cJSON* item, int kind)
{
    return item && item->type == kind;
}

// Gives null for a null parent or one that is not an object, which lets look-ups be nested: a
// missing outer member makes the inner look-up null as well.
cJSON* Member(cJSON* obj, const char* name)
{
    if (!IsKind(obj, cJSON_Object) || !name)
        return nullptr;
    return cJSON_GetObjectItem(obj, name);
}

// A member of the wrong kind counts as missing. A number sent as a string, say, is not found when
// cJSON_Number is asked for.
cJSON* MemberOf(cJSON* obj, const char* name, int kind)
{
    cJSON* m = Member(obj, name);
    return IsKind(m, kind) ? m : nullptr;
}

// The decimal value of a text truncated toward zero (clamped); 0 for null.
int DecimalInt(const char* text)
{
    return text ? VTruncToInt32(strtod(text, nullptr)) : 0;
}

// The leading decimal integer of a text, as atoi reads it (clamped); 0 for null.
int LeadingInt(const char* text)
{
    if (!text)
        return 0;
    // strtoll saturates on overflow, so even a very long digit string ends up at one of the two
    // limits below. Reading stops at the first character that is not a digit, and text without a
    // leading number gives 0.
    long long v = strtoll(text, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (int)v;
}

double DecimalDouble(const char* text)
{
    return text ? strtod(text, nullptr) : 0.0;
}

// Copies at most limit bytes of text up to the first stop character into buf (limit + 1 bytes);
// returns where the stop character is, or null when the text has none.
const char* TakeBefore(const char* text, char stop, char* buf, size_t limit)
{
    // The stop character is searched in the whole text, not just in the part that fits. A caller
    // can therefore go on behind it even when the first part was cut: "116.3,39.9" with ',' puts
    // "116.3" in buf and returns the address of ",39.9".
    const char* s = strchr(text, stop);
    size_t n = s ? (size_t)(s - text) : strlen(text);
    if (n > limit)
        n = limit;
    memcpy(buf, text, n);
    buf[n] = 0;
    return s;
}

// A fixed field gets at most size - 1 bytes of text, the rest zero.
void CopyField(char* out, int size, const char* text)
{
    // The size must be at least 1, since size - 1 is computed unsigned. With size 4, "abcdef"
    // becomes "abc" and a zero.
    size_t n = strlen(text);
    if (n > (size_t)size - 1)
        n = (size_t)size - 1;
    memcpy(out, text, n);
    // Because n is at most size - 1, at least one zero is written and the field ends properly.
    // Clearing the whole rest also removes what a longer earlier text left behind.
    memset(out + n, 0, (size_t)size - n);
}

// The units of text in [from, to).
CVString Slice(const CVString& text, int from, int to)
{
    // Two neighbouring separators give an empty or reversed range, which has to become an empty
    // string rather than a call to Mid with no length.
    if (to <= from)
        return CVString();
    return text.Mid(from, to - from);
}

bool ContainsUnits(const CVString& text, const CVString& sub)
{
    // The order of the two tests matters: an empty text contains nothing, not even an empty sub,
    // while a non-empty text contains the empty sub. ParseSuggestRst relies on this to pass over
    // empty segments.
    if (text.IsEmpty())
        return false;
    if (sub.IsEmpty())
        return true;
    return wcsstr((const unsigned short*)text, (const unsigned short*)sub) != nullptr;
}

// CVString works on unsigned short units while u"" literals are char16_t. Both hold UTF-16 code
// units here, so just the pointer type changes.
const unsigned short* Units(const char16_t* s)
{
    return reinterpret_cast<const unsigned short*>(s);
}

// Names equal ignoring the case of ASCII letters.
bool SameName(const char* a, const char* b)
{
    // Letters are folded when the bytes differ, so equal bytes cost one comparison. If one name
    // ends earlier, its zero differs from the other's byte and the loop returns before reading
    // past the end.
    for (;; ++a, ++b) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x != y) {
            if (x >= 'A' && x <= 'Z')
                x = (unsigned char)(x + 32);
            if (y >= 'A' && y <= 'Z')
                y = (unsigned char)(y + 32);
            if (x != y)
                return false;
        }
        if (!x)
            return true;
    }
}

// The first member of each name, found in one walk over the object (names compared ignoring ASCII
// case, as the reader's own look-up does): a place has a dozen members and a dozen are read.
template <int N>
struct Members {
    // The pointers are borrowed from the tree and must not be used after it is deleted. A slot is
    // null when the object has no member of that name.
    cJSON* at[N];
    Members(cJSON* obj, const char* const (&names)[N])
    {
        // The lower-case first byte of each wanted name rejects most candidates without calling
        // SameName.
        unsigned char lead[N];
        for (int i = 0; i < N; ++i) {
            at[i] = nullptr;
            lead[i] = (unsigned char)names[i][0];
            if (lead[i] >= 'A' && lead[i] <= 'Z')
                lead[i] = (unsigned char)(lead[i] + 32);
        }
        if (!IsKind(obj, cJSON_Object))
            return;
        for (cJSON* c = obj->child; c; c = c->next) {
            // An item without a name cannot match and its string must not be read.
            if (!c->string)
                continue;
            unsigned char first = (unsigned char)c->string[0];
            if (first >= 'A' && first <= 'Z')
                first = (unsigned char)(first + 32);
            for (int i = 0; i < N; ++i) {
                // A slot that is already filled is passed over, so the first of two members with
                // the same name wins. The first byte has been compared through lead, so SameName
                // starts at the second one; for an empty name the offset stays 0, which keeps the
                // pointers from stepping past the terminator.
                if (!at[i] && lead[i] == first && SameName(c->string + (first != 0), names[i] + (first != 0))) {
                    at[i] = c;
                    break;
                }
            }
        }
    }
};

// The readers of one member (null when it is missing); see the GetJsonItem overloads.
int ReadInt(cJSON* m, int& out)
{
    // Clearing the output before the check is what lets callers reuse one variable for a row of
    // members: a missing member yields 0, not the value of the one read before it.
    out = 0;
    if (!IsKind(m, cJSON_Number))
        return 0;
    out = m->valueint;
    return 1;
}

int ReadLong(cJSON* m, long& out)
{
    out = 0;
    if (!IsKind(m, cJSON_Number))
        return 0;
    // Takes the double value and truncates it toward zero with clamping, where ReadInt relies on
    // the integer cJSON has already stored.
    out = VTruncToInt32(m->valuedouble);
    return 1;
}

// GBK text into a string; short texts (all that answers hold in practice) go through a buffer on
// the stack, so a text costs one allocation rather than three.
void AssignGbk(CVString& out, const char* gbk)
{
    size_t n = strlen(gbk);
    unsigned short units[512];
    // A GBK byte yields at most one UTF-16 unit, so up to 511 bytes fit in the 512 units with room
    // for the terminator. Longer texts take the path through CVString's own conversion.
    if (n >= sizeof(units) / sizeof(units[0])) {
        out = CVString(gbk);
        return;
    }
    int k = VUtil_MultiByteToWideChar(0, gbk, (int)n, units, (int)n);
    if (k <= 0) {
        // When the conversion yields nothing the string is emptied, so a reused output does not
        // keep its old text.
        out.Empty();
        return;
    }
    units[k] = 0;
    out = units;
}

// The decimal text of a number as UTF-16 units.
struct DecimalUnits {
    // The longest result is "-2147483648", eleven units and a terminator, so 16 units suffice.
    unsigned short text[16];
    explicit DecimalUnits(int v)
    {
        unsigned short reversed[12];
        int n = 0;
        // Negating in unsigned arithmetic also works for INT32_MIN, whose magnitude 2147483648
        // does not fit in an int.
        uint32_t u = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
        // The test comes after the first digit so that 0 gives "0" and not an empty text.
        do {
            reversed[n++] = (unsigned short)('0' + u % 10);
            u /= 10;
        } while (u);
        int k = 0;
        if (v < 0)
            text[k++] = '-';
        // Digits were produced lowest first and are now copied back to front: -305 is stored as 5,
        // 0, 3 and comes out as "-305".
        while (n)
            text[k++] = reversed[--n];
        text[k] = 0;
    }
};

// Sets the map's entry for key to a GBK text when the text is not empty; 1 when it was set.
int SetEntry(CVMapStringToString& map, const unsigned short* key, const char* gbk)
{
    // A null or empty text returns before the map is touched, so an entry already stored under the
    // key stays.
    if (!gbk || !*gbk)
        return 0;
    size_t n = strlen(gbk);
    unsigned short units[512];
    if (n >= sizeof(units) / sizeof(units[0])) {
        CVString value(gbk);
        if (value.IsEmpty())
            return 0;
        map[key] = value;
        return 1;
    }
    int k = VUtil_MultiByteToWideChar(0, gbk, (int)n, units, (int)n);
    // The key is looked up after the conversion has succeeded, because map[key] would otherwise
    // create an empty entry for a text that could not be converted.
    if (k <= 0)
        return 0;
    units[k] = 0;
    map[key] = units;
    return 1;
}

int ReadText(cJSON* m, CVString& out)
{
    // Unlike the number readers, this one leaves the output alone when the member is missing, so
    // callers that reuse a string must empty it themselves.
    if (!IsKind(m, cJSON_String) || !m->valuestring)
        return 0;
    AssignGbk(out, m->valuestring);
    return 1;
}

int ReadField(cJSON* m, char* out, int size, int dedupe)
{
    // The size must leave room for one character and the terminator. On failure the field is not
    // written, so it keeps what the record held before.
    if (!out || size < 2 || !IsKind(m, cJSON_String) || !m->valuestring)
        return 0;
    if (!dedupe) {
        CopyField(out, size, m->valuestring);
        return 1;
    }
    // The tree stays as the caller gave it: the segments are removed in a copy.
    size_t n = strlen(m->valuestring);
    char local[256];
    CVArray<char, char> heap;
    char* copy = local;
    if (n >= sizeof(local)) {
        heap.SetSize((int)n + 1);
        // The array's size is checked after SetSize because growing it can fail; in that case the
        // field stays unwritten and 0 is returned.
        if (heap.GetSize() != (int)n + 1)
            return 0;
        copy = heap.GetData();
    }
    // The n + 1 bytes include the terminator, which DeleteSameStringInAddr needs to find the end.
    memcpy(copy, m->valuestring, n + 1);
    DeleteSameStringInAddr(copy);
    // Duplicates are removed from the full text before it is cut to the field, so repeated
    // segments do not use up space that later ones need.
    CopyField(out, size, copy);
    return 1;
}

int ReadGeometry(cJSON* m, CComplexPt& shape)
{
    if (!IsKind(m, cJSON_String) || !m->valuestring)
        return 0;
    char* text = m->valuestring;
    size_t n = strlen(text);
    // With fewer than 15 characters no form is accepted, which also makes the read of text[14]
    // below valid.
    if (n < 15)
        return 0;
    if (n == 15)
        return shape.JsonToComplexPt(text, VECTOR_TYPE_POINT) == 1;
    // The kind of shape is chosen from the length and the character at index 32: '-' means a line
    // and '*' an area. The length test must come first, as index 32 exists only from 33 characters
    // on.
    if (n >= 33 && text[32] == '-')
        return shape.JsonToComplexPt(text, VECTOR_TYPE_LINE) == 1;
    if (n >= 33 && text[32] == '*')
        return shape.JsonToComplexPt(text, VECTOR_TYPE_AREA) == 1;
    // This covers longer point texts: exactly 15 characters is taken as a point above, and any
    // other length needs '.' at index 0 and ';' at index 14.
    if (text[0] == '.' && text[14] == ';')
        return shape.JsonToComplexPt(text, VECTOR_TYPE_POINT) == 1;
    return 0;
}

}  // namespace

// ---- free functions ----

int ProcessTelNum(char* text)
{
    // Cuts the text in place at the first byte with the high bit set, which in GBK begins a
    // Chinese character, so the leading ASCII part remains. The return value is the length before
    // the cut.
    if (!text)
        return 0;
    int n = (int)strlen(text);
    for (int i = 0; i < n; ++i) {
        if ((unsigned char)text[i] & 0x80) {
            text[i] = 0;
            break;
        }
    }
    return n;
}

// Removes a ';' segment that equals the segment just before it; equal segments further apart both
// stay, so "A;A;B;A" becomes "A;B;A". An empty segment at the start is dropped too, because the
// comparison begins with an empty last segment: ";A" becomes "A". The search works bytewise on
// GBK, since ';' is below the range of a GBK second byte.
void DeleteSameStringInAddr(char* text)
{
    if (!text || !*text || !strchr(text, ';'))
        return;
    size_t n = strlen(text);
    // The kept text is never longer than the source, so it is built in place behind a read cursor
    // that always stays ahead; the last kept segment is compared in the source copy.
    char local[256];
    CVArray<char, char> heap;
    char* src = local;
    if (n >= sizeof(local)) {
        heap.SetSize((int)n + 1);
        // If the copy cannot be allocated, the text is left as it is, duplicates included.
        if (heap.GetSize() != (int)n + 1)
            return;
        src = heap.GetData();
    }
    memcpy(src, text, n + 1);
    const char* last = "";
    size_t lastLen = 0;
    size_t out = 0;
    bool any = false;
    const char* seg = src;
    for (;;) {
        const char* end = strchr(seg, ';');
        size_t len = end ? (size_t)(end - seg) : strlen(seg);
        // Comparing the lengths first keeps memcmp inside both segments and stops "AB" from
        // matching "ABC".
        if (!(len == lastLen && memcmp(seg, last, len) == 0)) {
            // The separator goes in front of a kept segment rather than behind it, so dropping a
            // segment leaves no stray ';'.
            if (any)
                text[out++] = ';';
            memcpy(text + out, seg, len);
            out += len;
            any = true;
            // This points into the source copy and not into text, because the bytes in text are
            // being overwritten.
            last = seg;
            lastLen = len;
        }
        if (!end)
            break;
        seg = end + 1;
    }
    text[out] = 0;
}

// Copies what lies outside "<...>" pairs: "a<b>c</b>d" gives "acd". The input is not changed
// despite the non-const reference.
CVString FilteHtmlMark(CVString& text)
{
    CVString result;
    int pos = 0;
    int n = text.GetLength();
    while (pos < n) {
        int open = text.Find('<', pos);
        int close = text.Find('>', pos);
        // Without both a '<' and a '>' ahead there is no mark left to remove, and the rest is
        // appended unchanged, so "1 < 2" stays whole.
        if (open < 0 || close < 0)
            break;
        // When '>' comes before the next '<', nothing is copied and reading goes on behind the
        // '>'.
        if (open < close)
            result += Slice(text, pos, open);
        pos = close + 1;
    }
    if (pos < n)
        result += Slice(text, pos, n);
    return result;
}

// Writes at most two parts: days and hours, or hours and minutes. 90000 seconds give one day and
// one hour; 3700 seconds give one hour and one minute, with the 40 seconds left over dropped.
void FormatTimeString(int seconds, CVString& out)
{
    char num[16];
    CVString dayText, hourText, minuteText;
    int days = seconds / 86400;
    if (days > 0) {
        snprintf(num, sizeof(num), "%d", days);
        dayText = CVString(num) + Units(u"天");
        // The remainder carries over to the next unit. Without it the hours would count those of
        // the full days again.
        seconds %= 86400;
    }
    int hours = seconds / 3600;
    if (hours > 0) {
        snprintf(num, sizeof(num), "%d", hours);
        hourText = CVString(num) + Units(u"小时");
        seconds %= 3600;
    }
    int minutes = seconds / 60;
    // Anything under a minute, zero included, is shown as one minute so that the text does not
    // come out empty.
    if (days == 0 && hours == 0 && minutes == 0)
        minutes = 1;
    // Minutes are left out once there is at least one day.
    if (days <= 0 && minutes > 0) {
        snprintf(num, sizeof(num), "%d", minutes);
        minuteText = CVString(num) + Units(u"分钟");
    }
    out = dayText + hourText + minuteText;
}

// From 1000 metres the text is in kilometres with one decimal, so 1560 gives 1.6. Below 1 metre
// the output is not touched, so the caller must set it beforehand if that can happen.
void FormatDisString(int metres, CVString& out)
{
    char num[48];
    if (metres >= 1000) {
        float km = (float)metres / 1000.0f;
        snprintf(num, sizeof(num), "%.1f", (double)km);
        out = CVString(num) + Units(u"公里");
    } else if (metres >= 1) {
        // Rounds to the nearest ten, with halves going up and 10 as the minimum: 3 gives 10, 14
        // gives 10, 15 gives 20. Values from 995 to 999 give 1000, still in metres.
        int shown = metres <= 10 ? 10 : ((metres + 5) / 10) * 10;
        snprintf(num, sizeof(num), "%d", shown);
        out = CVString(num) + Units(u"米");
    }
}

// ---- answer text ----

cJSON* CJsonObjParser::ParseAnswerText(const char* utf8, int length)
{
    // The conversion comes before parsing, so the strings in the tree are GBK, which the text
    // readers and the fixed fields expect.
    int size = 0;
    char* gbk = Utf8ToAnsic(utf8, length, size);
    if (!gbk)
        return nullptr;
    cJSON* root = cJSON_Parse(gbk);
    // cJSON_Parse makes its own copies of names and strings, so the converted buffer can go at
    // once. The caller owns the returned tree; it is null when the text is not valid JSON.
    VFreeCounted(gbk);
    return root;
}

// ---- item readers ----

int CJsonObjParser::GetJsonItem(cJSON* obj, const char* name, int& out)
{
    return ReadInt(Member(obj, name), out);
}

int CJsonObjParser::GetJsonItem(cJSON* obj, const char* name, long& out)
{
    return ReadLong(Member(obj, name), out);
}

int CJsonObjParser::GetJsonItem(cJSON* obj, const char* name, unsigned long& out)
{
    out = 0;
    cJSON* m = MemberOf(obj, name, cJSON_Number);
    if (!m)
        return 0;
    // Uses the double value because cJSON's integer value is an int: 3000000000 would not fit
    // there but is kept here.
    out = ClampToUint32(m->valuedouble);
    return 1;
}

int CJsonObjParser::GetJsonItem(cJSON* obj, const char* name, double& out)
{
    out = 0.0;
    cJSON* m = MemberOf(obj, name, cJSON_Number);
    if (!m)
        return 0;
    out = m->valuedouble;
    return 1;
}

int CJsonObjParser::GetJsonItem(cJSON* obj, const char* name, CVString& out)
{
    return ReadText(Member(obj, name), out);
}

int CJsonObjParser::GetJsonItem(cJSON* obj, const char* name, char* out, int size, int dedupe)
{
    return ReadField(Member(obj, name), out, size, dedupe);
}

int CJsonObjParser::GetJsonItem(cJSON* obj, const char* name, CComplexPt& shape)
{
    return ReadGeometry(Member(obj, name), shape);
}

// Appends to the list without clearing it. Elements that are not a two-element pair are skipped,
// and the result is 1 even when none was added.
int CJsonObjParser::GetJsonItem(cJSON* obj, const char* name, CVArray<tag_PoiClaInfo, tag_PoiClaInfo&>& classes)
{
    cJSON* m = MemberOf(obj, name, cJSON_Array);
    if (!m)
        return 0;
    for (cJSON* e = m->child; e; e = e->next) {
        tag_PoiClaInfo cla;
        if (GetClaFromJson(e, cla))
            classes.Add(cla);
    }
    return 1;
}

int CJsonObjParser::GetJsonArrayItem(cJSON* array, int index, int& out)
{
    // Unlike the look-ups by name, this one leaves the output unchanged on failure, so the caller
    // must check the result or preset the value.
    if (!IsKind(array, cJSON_Array))
        return 0;
    cJSON* e = cJSON_GetArrayItem(array, index);
    if (!IsKind(e, cJSON_Number))
        return 0;
    out = e->valueint;
    return 1;
}

int CJsonObjParser::GetResultType(cJSON* root, EN_APP_RESULT_TYPE& out)
{
    // No check is needed between the two look-ups, as the outer one accepts the null that a
    // missing "result" produces.
    cJSON* type = MemberOf(MemberOf(root, "result", cJSON_Object), "type", cJSON_Number);
    if (!type)
        return 0;
    // The low 16 bits are kept before the conversion to the enum, so 65537 would read as 1.
    out = (EN_APP_RESULT_TYPE)(uint16_t)type->valueint;
    return 1;
}

// The output is 0 both for a stored error of 0 and for a missing one; the return value tells the
// two apart.
int CJsonObjParser::GetErrNo(cJSON* root, int& out)
{
    out = 0;
    cJSON* error = MemberOf(MemberOf(root, "result", cJSON_Object), "error", cJSON_Number);
    if (!error)
        return 0;
    out = error->valueint;
    return 1;
}

// ---- record readers ----

int CJsonObjParser::GetPoiContentFromJson(cJSON* obj, tag_PoiInfo& poi)
{
    // Any object is accepted. Missing numbers are stored as 0 and missing texts keep what the
    // record had, so the caller should pass a fresh record.
    if (!IsKind(obj, cJSON_Object))
        return 0;
    static const char* const kNames[] = {"geo", "poiType", "acc_flag", "name", "uid",
                                         "dis", "addr",    "tel",      "detail", "ext"};
    // The enumerators are indexes into the result of the name look-up and must stay in the same
    // order and number as kNames.
    enum { GEO, POI_TYPE, ACC_FLAG, NAME, UID, DIS, ADDR, TEL, DETAIL, EXT };
    Members<10> m(obj, kNames);
    ReadGeometry(m.at[GEO], poi.geo);
    int v = 0;
    ReadInt(m.at[POI_TYPE], v);
    poi.poiType = v;
    ReadInt(m.at[ACC_FLAG], v);
    poi.accFlag = v;
    ReadField(m.at[NAME], poi.name, sizeof(poi.name), 0);
    ReadField(m.at[UID], poi.uid, sizeof(poi.uid), 0);
    long dis = 0;
    ReadLong(m.at[DIS], dis);
    poi.distance = (int32_t)dis;
    // The address is the one field here read with duplicate segments removed.
    ReadField(m.at[ADDR], poi.addr, sizeof(poi.addr), 1);
    if (ReadField(m.at[TEL], poi.tel, sizeof(poi.tel), 0))
        ProcessTelNum(poi.tel);
    ReadInt(m.at[DETAIL], v);
    poi.detailFlag = v == 1 ? 1 : 0;
    // Has to follow the assignment of poiType, from which it is derived.
    poi.mappedType = int2PoiType(poi.poiType);

    cJSON* ext = m.at[EXT];
    if (!IsKind(ext, cJSON_Object))
        return 1;
    static const char* const kExtNames[] = {"src_name", "detail_info"};
    Members<2> e(ext, kExtNames);
    // A non-empty "src_name" is the condition for the rest: without it "detail_info" is not read.
    // The place itself still counts as read, so the result is 1.
    if (!IsKind(e.at[0], cJSON_String) || !SetEntry(poi.extMap, Units(u"src_name"), e.at[0]->valuestring))
        return 1;

    cJSON* detail = e.at[1];
    if (IsKind(detail, cJSON_Object)) {
        static const char* const kKeys[] = {"overall_rating", "image", "comment_num", "price", "tag", "premium_flag"};
        // These must match the first five entries of kKeys in order, since one index serves both.
        // The sixth key is a number and is handled after the loop.
        static const char16_t* const kWideKeys[] = {u"overall_rating", u"image", u"comment_num", u"price", u"tag"};
        Members<6> d(detail, kKeys);
        for (int i = 0; i < 5; ++i) {
            if (IsKind(d.at[i], cJSON_String))
                SetEntry(poi.extMap, Units(kWideKeys[i]), d.at[i]->valuestring);
        }
        int premium = 0;
        ReadInt(d.at[5], premium);
        // The map holds strings, so the number is stored as its decimal text. The entry is written
        // whenever "detail_info" is an object, with "0" when the flag is missing.
        poi.extMap[Units(u"premium_flag")] = DecimalUnits(premium).text;
    }
    return 1;
}

int CJsonObjParser::GetAddrContentFromJson(cJSON* obj, tag_AddrInfo& addr)
{
    if (!IsKind(obj, cJSON_Object))
        return 0;
    GetJsonItem(obj, "addr", addr.addr, sizeof(addr.addr), 0);
    GetJsonItem(obj, "geo", addr.geo);
    GetJsonItem(obj, "name", addr.name, sizeof(addr.name), 0);
    int v = 0;
    GetJsonItem(obj, "precise", v);
    addr.precise = v;
    return 1;
}

int CJsonObjParser::GetCurrentCityFromJson(cJSON* obj, tag_CityQueryRst& city)
{
    // One variable serves all the numbers below. That works because the reader resets it to 0 when
    // a member is missing.
    if (!IsKind(obj, cJSON_Object))
        return 0;
    int v = 0;
    GetJsonItem(obj, "code", v);
    city.code = v;
    GetJsonItem(obj, "geo", city.geo);
    GetJsonItem(obj, "level", v);
    city.level = v;
    GetJsonItem(obj, "name", city.name, sizeof(city.name), 0);
    GetJsonItem(obj, "sup_bus", v);
    // Exactly 1 means supported; other values and a missing member give false.
    city.busFlag = v == 1;
    GetJsonItem(obj, "sup_subway", v);
    city.subwayFlag = v == 1;
    GetJsonItem(obj, "sup_lukuang", v);
    city.trafficFlag = v == 1;
    GetJsonItem(obj, "type", v);
    city.cityType = v;
    return 1;
}

// Serves several lists that differ in the name of the text member, which is "info" or "link". An
// object without title or text still adds an item, with empty strings.
void CJsonObjParser::ReadExtItems(cJSON* array, const char* textName, CVArray<tag_PoiExtItem, tag_PoiExtItem&>& items)
{
    if (!IsKind(array, cJSON_Array))
        return;
    for (cJSON* e = array->child; e; e = e->next) {
        if (!IsKind(e, cJSON_Object))
            continue;
        tag_PoiExtItem item;
        GetJsonItem(e, "title", item.title);
        GetJsonItem(e, textName, item.text);
        items.Add(item);
    }
}

// The array must not be null; the caller checks this. An object without an exit name is skipped.
void CJsonObjParser::ReadSubwayExits(cJSON* array, CVArray<tag_SubWayAroundInfo, tag_SubWayAroundInfo&>& exits)
{
    // Nesting is bounded by the reader's own limit on the tree's depth.
    for (cJSON* e = array->child; e; e = e->next) {
        if (IsKind(e, cJSON_Object)) {
            tag_SubWayAroundInfo exit;
            if (!GetJsonItem(e, "exit_name", exit.exitName))
                continue;
            GetJsonItem(e, "exit_round", exit.exitRound);
            GetJsonItem(e, "bs_info", exit.bsInfo);
            exits.Add(exit);
        } else if (IsKind(e, cJSON_Array)) {
            // A nested array is read into its own list and then appended, so the exits end up in
            // the order in which they stand in the tree.
            CVArray<tag_SubWayAroundInfo, tag_SubWayAroundInfo&> scratch;
            ReadSubwayExits(e, scratch);
            exits.Append(scratch);
        }
    }
}

int CJsonObjParser::GetPoiExtFromJson(cJSON* obj, tag_PoiExtInfo& ext)
{
    if (!IsKind(obj, cJSON_Object))
        return 0;
    cJSON* src = MemberOf(obj, "src_name", cJSON_String);
    // The type is set first because it decides below how "around_info" is read. Without a source
    // name it is -1.
    ext.extType = (int8_t)(src ? String2ExtType(src->valuestring) : -1);
    ReadExtItems(Member(obj, "detail_info"), "info", ext.details);
    ReadExtItems(Member(obj, "title_link"), "link", ext.titleLinks);
    cJSON* pic = MemberOf(obj, "pic", cJSON_Array);
    if (pic) {
        for (cJSON* e = pic->child; e; e = e->next) {
            if (IsKind(e, cJSON_String) && e->valuestring) {
                CVString text(e->valuestring);
                ext.pictures.Add(text);
            }
        }
    }
    GetJsonItem(obj, "price", ext.price);
    // "around_info" has two forms: for this type it lists subway exits, possibly nested, and for
    // the others it holds plain title and info items.
    if (ext.extType == POI_EXT_DT_STOP) {
        cJSON* lines = MemberOf(obj, "line_info", cJSON_Array);
        if (lines) {
            for (cJSON* e = lines->child; e; e = e->next) {
                if (!IsKind(e, cJSON_Object))
                    continue;
                tag_SubWayLineInfo line;
                GetJsonItem(e, "line_name", line.lineName, sizeof(line.lineName), 0);
                GetJsonItem(e, "terminals", line.terminals, sizeof(line.terminals), 0);
                GetJsonItem(e, "first_time", line.firstTime, sizeof(line.firstTime), 0);
                GetJsonItem(e, "last_time", line.lastTime, sizeof(line.lastTime), 0);
                GetJsonItem(e, "uid", line.uid, sizeof(line.uid), 0);
                ext.subwayLines.Add(line);
            }
        }
        cJSON* around = MemberOf(obj, "around_info", cJSON_Array);
        if (around)
            ReadSubwayExits(around, ext.subwayExits);
    } else {
        ReadExtItems(Member(obj, "around_info"), "info", ext.surroundings);
    }
    return 1;
}

int CJsonObjParser::GetBlinfoFromJson(cJSON* obj, tag_BusLineInfo& line)
{
    if (!IsKind(obj, cJSON_Object))
        return 0;
    GetJsonItem(obj, "addr", line.addr, sizeof(line.addr), 1);
    GetJsonItem(obj, "name", line.name, sizeof(line.name), 0);
    GetJsonItem(obj, "uid", line.uid, sizeof(line.uid), 0);
    return 1;
}

int CJsonObjParser::GetPsrsFromJson(cJSON* obj, tag_Psrs& psrs)
{
    if (!IsKind(obj, cJSON_Object))
        return 0;
    psrs.count = 0;
    int v = 0;
    GetJsonItem(obj, "SENum", v);
    // The count is the number the answer states, not the number of texts added below. It is stored
    // even when the list is missing and 0 is returned.
    psrs.count = v;
    cJSON* list = MemberOf(obj, "SEResult", cJSON_Array);
    if (!list)
        return 0;
    for (cJSON* e = list->child; e; e = e->next) {
        if (IsKind(e, cJSON_String) && e->valuestring) {
            CVString text(e->valuestring);
            psrs.texts.Add(text);
        }
    }
    return 1;
}

int CJsonObjParser::GetSuggestQueryFromJson(cJSON* array, tag_Psrs& psrs)
{
    if (!IsKind(array, cJSON_Array))
        return 0;
    psrs.count = 0;
    // The count is the length of the array, including elements that are not objects and are
    // skipped below. ParsePlaceList uses it to decide whether there are suggestions.
    psrs.count = cJSON_GetArraySize(array);
    for (cJSON* e = array->child; e; e = e->next) {
        if (!IsKind(e, cJSON_Object))
            continue;
        CVString query;
        GetJsonItem(e, "query", query);
        // An object without "query" adds an empty text.
        psrs.texts.Add(query);
    }
    return 1;
}

int CJsonObjParser::GetCityInfoFromJson(cJSON* obj, tag_CityInfo& city)
{
    if (!IsKind(obj, cJSON_Object))
        return 0;
    int v = 0;
    GetJsonItem(obj, "code", v);
    city.code = v;
    GetJsonItem(obj, "name", city.name, sizeof(city.name), 0);
    GetJsonItem(obj, "num", v);
    city.num = v;
    return 1;
}

// Appends the cities it can read to the list; elements that are not objects are left out.
int CJsonObjParser::GetCityInfoArrayFromJson(cJSON* array, CVArray<tag_CityInfo, tag_CityInfo&>& cities)
{
    if (!IsKind(array, cJSON_Array))
        return 0;
    for (cJSON* e = array->child; e; e = e->next) {
        tag_CityInfo city;
        if (GetCityInfoFromJson(e, city))
            cities.Add(city);
    }
    return 1;
}

int CJsonObjParser::GetClaFromJson(cJSON* array, tag_PoiClaInfo& cla)
{
    // Exactly two elements are required. They are told apart by kind and not by position, so
    // [3,"x"] and ["x",3] give the same record.
    if (!IsKind(array, cJSON_Array) || cJSON_GetArraySize(array) != 2)
        return 0;
    for (cJSON* e = array->child; e; e = e->next) {
        if (IsKind(e, cJSON_Number))
            cla.code = e->valueint;
        else if (IsKind(e, cJSON_String) && e->valuestring)
            CopyField(cla.text, sizeof(cla.text), e->valuestring);
    }
    return 1;
}

// ---- place lists ----

void CJsonObjParser::AppendPlaces(cJSON* array, CVArray<tag_PoiInfo, tag_PoiInfo&>& pois)
{
    // Each place is filled where it will stay: the array grows once by the number of elements the
    // place reader accepts (objects), so no place is copied or moved.
    int objects = 0;
    for (cJSON* e = array->child; e; e = e->next)
        objects += IsKind(e, cJSON_Object);
    int n = pois.GetSize();
    // Tests the sum before it is formed, because n + objects could overflow an int. With no
    // objects the array is left alone.
    if (objects == 0 || objects > INT32_MAX - n)
        return;
    pois.SetSize(n + objects);
    // If the array could not grow, no place is read, since the slots written below would not
    // exist.
    if (pois.GetSize() != n + objects)
        return;
    for (cJSON* e = array->child; e; e = e->next) {
        // n begins at the old size and moves on by one per object. Both loops use the same test,
        // so it stays within the slots counted above.
        if (IsKind(e, cJSON_Object))
            GetPoiContentFromJson(e, pois[n++]);
    }
}

int CJsonObjParser::ParsePlaceList(cJSON* root, tag_PoiRst& rst, ListKind kind)
{
    // Shared by three kinds of list. The keyword list also reads the address match and the search
    // word, the nearby list leaves out "place_info" and needs a centre place, and the area list
    // has neither extra. A missing "result" fails before the record is touched.
    cJSON* result = MemberOf(root, "result", cJSON_Object);
    if (!result)
        return 0;
    rst.searchKind = kind == LIST_KEYWORD ? POI_SEARCH_KEYWORD : kind == LIST_NEARBY ? POI_SEARCH_NEARBY : POI_SEARCH_AREA;
    int v = 0;
    GetJsonItem(result, "total", v);
    rst.total = v;
    GetJsonItem(result, "op_gel", v);
    rst.commonSearchFlag = v != 0;
    GetJsonItem(result, "op_addr", v);
    rst.addrSearchFlag = v != 0;

    if (kind == LIST_KEYWORD) {
        if (rst.addrSearchFlag) {
            // When the answer announces an address match, the "addrs" array is required and the
            // call fails without it. An empty array is accepted and leaves the match unfilled.
            cJSON* addrs = MemberOf(root, "addrs", cJSON_Array);
            if (!addrs)
                return 0;
            GetAddrContentFromJson(addrs->child, rst.addrMatch);
        }
        GetJsonItem(result, "wd", rst.keyword, sizeof(rst.keyword), 0);
    }

    cJSON* psrs = Member(root, "psrs");
    if (kind == LIST_KEYWORD || IsKind(psrs, cJSON_Object))
        GetPsrsFromJson(psrs, rst.pinyinSuggest);
    // The results of these readers are ignored on purpose of the flow: suggestions and the current
    // city are optional and their absence does not fail the list.
    GetSuggestQueryFromJson(Member(root, "suggest_query"), rst.querySuggest);
    // For a keyword list, query suggestions take the place of the pinyin ones read just before, so
    // this must come after both readers.
    if (kind == LIST_KEYWORD && rst.querySuggest.count != 0)
        rst.pinyinSuggest = rst.querySuggest;

    GetCurrentCityFromJson(Member(root, "current_city"), rst.currentCity);

    if (kind != LIST_NEARBY) {
        cJSON* place = Member(root, "place_info");
        if (place) {
            GetJsonItem(place, "d_data_type", rst.placeParams.dataType);
            GetJsonItem(place, "d_sort_type", rst.placeParams.sortType);
            cJSON* rule = MemberOf(place, "d_sort_rule", cJSON_String);
            // An empty rule differs by kind: the keyword list reads it as 0, the area list leaves
            // the old value in place.
            if (rule && rule->valuestring && (kind == LIST_KEYWORD || rule->valuestring[0] != 0))
                rst.placeParams.sortRule = LeadingInt(rule->valuestring);
        }
    }

    cJSON* content = MemberOf(root, "content", cJSON_Array);
    if (content) {
        // The count covers every element of the array, while only objects become places, so it can
        // be larger than the number of places.
        rst.count = cJSON_GetArraySize(content);
        AppendPlaces(content, rst.pois);
    } else if (kind != LIST_NEARBY) {
        return 1;
    }

    if (kind != LIST_NEARBY)
        return 1;
    cJSON* pois = MemberOf(MemberOf(root, "center", cJSON_Object), "poi", cJSON_Array);
    // A nearby list needs its centre, so this fails even though the other places are already in
    // the record.
    if (!pois)
        return 0;
    AppendPlaces(pois, rst.centerPois);
    return 1;
}

int CJsonObjParser::ParsePoiListRst(cJSON* root, tag_PoiRst& rst)
{
    return ParsePlaceList(root, rst, LIST_KEYWORD);
}

int CJsonObjParser::ParseCircumSearchRst(cJSON* root, tag_PoiRst& rst)
{
    return ParsePlaceList(root, rst, LIST_NEARBY);
}

int CJsonObjParser::ParseAreaSearchRst(cJSON* root, tag_PoiRst& rst)
{
    return ParsePlaceList(root, rst, LIST_AREA);
}

// Works all or nothing: the answer is built in a local record and copied out at the end, so the
// caller's record is unchanged when any check fails.
int CJsonObjParser::ParseRGCRst(cJSON* root, tag_PoiRst& rst)
{
    cJSON* result = MemberOf(root, "result", cJSON_Object);
    if (!result)
        return 0;
    int error = 0;
    GetJsonItem(result, "error", error);
    cJSON* content = MemberOf(root, "content", cJSON_Object);
    // A missing "error" was read as 0 and therefore counts as no error.
    if (error != 0 || !content)
        return 0;

    tag_PoiRst fresh;
    if (!GetJsonItem(content, "address", fresh.rgcAddress, sizeof(fresh.rgcAddress), 0))
        return 0;
    cJSON* detail = Member(content, "address_detail");
    int code = 0;
    if (!detail || !GetJsonItem(detail, "city_code", code))
        return 0;
    fresh.currentCity.code = code;
    cJSON* point = MemberOf(content, "point", cJSON_Object);
    cJSON* px = MemberOf(point, "x", cJSON_String);
    cJSON* py = MemberOf(point, "y", cJSON_String);
    if (!px || !py || !px->valuestring || !py->valuestring)
        return 0;
    // The coordinates arrive as strings and keep their whole part: "12345.6" becomes 12345.
    fresh.pointX = LeadingInt(px->valuestring);
    fresh.pointY = LeadingInt(py->valuestring);
    cJSON* around = MemberOf(content, "surround_poi", cJSON_Array);
    if (!around)
        return 0;

    for (cJSON* e = around->child; e; e = e->next) {
        // One place that is not an object or lacks a required member fails the whole answer, where
        // the other place lists skip or tolerate it.
        if (!IsKind(e, cJSON_Object))
            return 0;
        tag_PoiInfo poi;
        if (!GetJsonItem(e, "name", poi.name, sizeof(poi.name), 0) ||
            !GetJsonItem(e, "addr", poi.addr, sizeof(poi.addr), 0) ||
            !GetJsonItem(e, "tel", poi.tel, sizeof(poi.tel), 0))
            return 0;
        ProcessTelNum(poi.tel);
        if (!GetJsonItem(e, "zip", poi.zip, sizeof(poi.zip), 0) ||
            !GetJsonItem(e, "uid", poi.uid, sizeof(poi.uid), 0))
            return 0;
        cJSON* distance = MemberOf(e, "distance", cJSON_String);
        cJSON* at = MemberOf(e, "point", cJSON_Object);
        cJSON* ax = MemberOf(at, "x", cJSON_String);
        cJSON* ay = MemberOf(at, "y", cJSON_String);
        if (!distance || !distance->valuestring || !ax || !ay || !ax->valuestring || !ay->valuestring)
            return 0;
        // The type is fixed here rather than read from the element.
        poi.poiType = 10;
        poi.detailFlag = 0;
        poi.distance = DecimalInt(distance->valuestring);
        _VPoint pt;
        // Scaling comes before truncation so that two decimals survive: "123.456" becomes 12345.
        // ParseDistrictRst divides by the same 100 to get back.
        pt.x = VTruncToInt32(DecimalDouble(ax->valuestring) * 100.0);
        pt.y = VTruncToInt32(DecimalDouble(ay->valuestring) * 100.0);
        poi.geo = CComplexPt(pt);
        fresh.pois.Add(poi);
    }
    fresh.searchKind = 0;
    fresh.addrSearchFlag = 0;
    // The whole record is replaced, including members this answer does not carry.
    rst = fresh;
    return 1;
}

int CJsonObjParser::ParsePoiDeInfo(cJSON* root, tag_PoiDeInfo& de)
{
    cJSON* content = Member(root, "content");
    if (!content)
        return 0;
    int v = 0;
    GetJsonItem(content, "poiType", v);
    de.poiType = v;
    GetJsonItem(content, "uid", de.uid, sizeof(de.uid), 0);
    GetJsonItem(content, "name", de.name, sizeof(de.name), 0);
    GetJsonItem(content, "addr", de.addr, sizeof(de.addr), 1);
    if (GetJsonItem(content, "tel", de.tel, sizeof(de.tel), 0))
        ProcessTelNum(de.tel);
    GetJsonItem(content, "zip", de.zip, sizeof(de.zip), 0);
    GetJsonItem(content, "geo", de.geo);
    cJSON* ext = MemberOf(content, "ext", cJSON_Object);
    if (ext)
        GetPoiExtFromJson(ext, de.extInfo);
    de.mappedType = int2PoiType(de.poiType);
    // For these two mapped types the list of lines is required. Without it the result is 0,
    // although the fields above are already filled.
    if (de.mappedType == 1 || de.mappedType == 3) {
        cJSON* lines = MemberOf(content, "blinfo", cJSON_Array);
        if (!lines)
            return 0;
        for (cJSON* e = lines->child; e; e = e->next) {
            tag_BusLineInfo line;
            if (GetBlinfoFromJson(e, line))
                de.passLines.Add(line);
        }
    }
    return 1;
}

// ---- cities ----

int CJsonObjParser::ParseCityQueryRst(cJSON* root, tag_CityQueryRst& city)
{
    cJSON* content = Member(root, "content");
    if (!content)
        return 0;
    int v = 0;
    GetJsonItem(content, "cname", city.name, sizeof(city.name), 0);
    GetJsonItem(content, "city_type", v);
    city.cityType = v;
    GetJsonItem(content, "code", v);
    city.code = v;
    GetJsonItem(content, "level", v);
    city.level = v;
    GetJsonItem(content, "uid", city.uid, sizeof(city.uid), 0);
    GetJsonItem(content, "geo", city.geo);
    GetJsonItem(content, "sup_bus", v);
    city.busFlag = v == 1;
    GetJsonItem(content, "sup_subway", v);
    city.subwayFlag = v == 1;
    GetJsonItem(content, "sup_lukuang", v);
    city.trafficFlag = v == 1;
    // A level that is 0 or missing is derived from the city type, so the type must be read first:
    // type 2 gives level 12. A type outside 0 to 3 leaves the level at 0.
    if (city.level == 0) {
        static const int kLevelOfType[] = {4, 11, 12, 13};
        if (city.cityType >= 0 && city.cityType <= 3)
            city.level = kLevelOfType[city.cityType];
    }
    return 1;
}

int CJsonObjParser::ParseCenterCityRst(cJSON* root, tag_CityQueryRst& city)
{
    cJSON* content = MemberOf(root, "content", cJSON_Object);
    if (!content)
        return 0;
    int v = 0;
    GetJsonItem(content, "name", city.name, sizeof(city.name), 0);
    GetJsonItem(content, "sup_bus", v);
    city.busFlag = v == 1;
    GetJsonItem(content, "sup_subway", v);
    city.subwayFlag = v == 1;
    GetJsonItem(content, "sup_lukuang", v);
    city.trafficFlag = v == 1;
    GetJsonItem(content, "type", v);
    city.cityType = v;
    // In this answer "uid" is a number and becomes the city's code, whereas ParseCityQueryRst
    // reads a text "uid" and a separate "code".
    GetJsonItem(content, "uid", v);
    city.code = v;
    return 1;
}

int CJsonObjParser::ParseCityList(cJSON* root, tag_CityListRst& list)
{
    cJSON* result = MemberOf(root, "result", cJSON_Object);
    if (!result)
        return 0;
    GetCurrentCityFromJson(Member(root, "current_city"), list.currentCity);
    int v = 0;
    GetJsonItem(result, "current_null", v);
    list.noCurrentCity = v == 1;
    GetCityInfoArrayFromJson(Member(root, "content"), list.cities);
    // Taken from the list after reading, so it counts accepted cities plus any the list held
    // before the call.
    list.count = list.cities.GetSize();
    return 1;
}

int CJsonObjParser::ParseEspecialQueryRst(cJSON* root, tag_EspecailQueryRst& sq)
{
    cJSON* content = MemberOf(root, "content", cJSON_Array);
    // Two elements are expected: a string "x,y" and a string with the level.
    if (!content || cJSON_GetArraySize(content) < 2)
        return 0;
    cJSON* first = content->child;
    if (!IsKind(first, cJSON_String) || !first->valuestring)
        return 0;
    char num[20];
    // At most 19 bytes are taken for x, which with the terminator fills the buffer. y is read from
    // behind the comma in the original string and is 0 when there is no comma.
    const char* comma = TakeBefore(first->valuestring, ',', num, 19);
    sq.x = DecimalDouble(num);
    sq.y = comma ? DecimalDouble(comma + 1) : 0.0;
    cJSON* second = first->next;
    sq.level = IsKind(second, cJSON_String) ? LeadingInt(second->valuestring) : 0;
    return 1;
}

int CJsonObjParser::ParseDistrictRst(cJSON* root, tag_EspecailQueryRst& sq, tag_CityQueryRst& city)
{
    if (!MemberOf(root, "result", cJSON_Object))
        return 0;
    // Fills the caller's city before the content is checked, so it can be changed even when 0 is
    // returned. The level used below comes from here.
    GetCurrentCityFromJson(Member(root, "current_city"), city);
    cJSON* content = MemberOf(root, "content", cJSON_Array);
    if (!content || !content->child)
        return 0;
    tag_PoiInfo scratch;
    // The shape must have at least one point in its first part before that point may be fetched.
    if (!GetPoiContentFromJson(content->child, scratch) || scratch.geo.GetPartContentSize(0) < 1)
        return 0;
    _VPoint pt = scratch.geo.GetPartPt(0, 0);
    sq.level = city.level;
    // Divides as integers before the conversion, which drops the last two digits: 12345 becomes
    // 123.0 and not 123.45.
    sq.x = (double)(pt.x / 100);
    sq.y = (double)(pt.y / 100);
    return 1;
}

// ---- service answers ----

int CJsonObjParser::ParseShortUrl(cJSON* root, CVString& url)
{
    cJSON* state = MemberOf(root, "state", cJSON_String);
    cJSON* link = MemberOf(root, "url", cJSON_String);
    // The link is accepted only with the state "success"; otherwise the caller's string is not
    // changed.
    if (!state || !state->valuestring || strcmp(state->valuestring, "success") != 0 || !link || !link->valuestring)
        return 0;
    url = CVString(link->valuestring);
    return 1;
}

int CJsonObjParser::ParseSuggestRst(cJSON* root, tag_SuggestionResult& sug)
{
    if (!IsKind(root, cJSON_Object))
        return 0;
    cJSON* q = MemberOf(root, "q", cJSON_String);
    // An object without a query text is a valid answer with no suggestions, so the result is 1 and
    // nothing is stored.
    if (!q || !q->valuestring)
        return 1;
    sug.query = CVString(q->valuestring);
    int v = 0;
    GetJsonItem(root, "p", v);
    sug.p = v;
    GetJsonItem(root, "t", v);
    sug.t = v;
    cJSON* list = MemberOf(root, "s", cJSON_Array);
    if (!list || !list->child)
        return 1;

    for (cJSON* e = list->child; e; e = e->next) {
        if (!IsKind(e, cJSON_String) || !e->valuestring)
            continue;
        CVString text(e->valuestring);
        int d[4];
        int from = 0;
        int found = 0;
        // Finds the first four '$'. In "A$B$$D$131$" they are at 1, 3, 4 and 6, which gives the
        // segments "A", "B", "" and "D".
        for (; found < 4; ++found) {
            d[found] = text.Find('$', from);
            if (d[found] < 0)
                break;
            from = d[found] + 1;
        }
        if (found < 4)
            continue;
        // Index 0 stays unused so that the index equals the segment's number and match can use 0
        // for no match.
        CVString seg[5];  // 1..4
        seg[1] = Slice(text, 0, d[0]);
        seg[2] = Slice(text, d[0] + 1, d[1]);
        seg[3] = Slice(text, d[1] + 1, d[2]);
        seg[4] = Slice(text, d[2] + 1, d[3]);

        // The number is the field just before the last "$".
        int last = text.ReverseFind('$');
        CVString head = text.Left(last);
        int before = head.ReverseFind('$');
        // Without the last '$' the example reads "A$B$$D$131", and the text behind the '$' at 6 is
        // "131". An empty field gives 0.
        CVString numText = head.Mid(before + 1);
        int number = numText.IsEmpty() ? 0 : _wtoi((const unsigned short*)numText);
        sug.numbers.Add(number);

        int match = 0;
        // Searches from the last segment back, so the latest one containing the query wins. With
        // the segments "A", "B", "", "D" and the query "B", the match is 2, the leading text "A"
        // and the matched text "BD".
        for (int i = 4; i >= 1; --i) {
            if (!seg[i].IsEmpty() && ContainsUnits(seg[i], sug.query)) {
                match = i;
                break;
            }
        }
        if (match == 0) {
            if (seg[4].IsEmpty())
                continue;
            // When no segment contains the query, the fourth is treated as the match and the first
            // three form the leading text.
            match = 4;
        }
        CVString leading, matched;
        for (int i = 1; i < match; ++i)
            leading += seg[i];
        for (int i = match; i <= 4; ++i)
            matched += seg[i];
        // These five lists grow together, so one index refers to the same suggestion in each of
        // them.
        sug.matched.Add(matched);
        sug.leading.Add(leading);
        sug.segment1.Add(seg[1]);
        sug.segment2.Add(seg[2]);
        sug.segment3.Add(seg[3]);
    }
    return 1;
}

int CJsonObjParser::ParsePoiBkgDataRst(cJSON* root, tag_PoiBkgDataRst& bkg)
{
    cJSON* result = MemberOf(root, "result", cJSON_Object);
    if (!result)
        return 0;
    // Clears what an earlier answer left, since tiles are appended and the text reader would keep
    // an old keyword if "wd" is missing. This happens after the check, so an answer without
    // "result" changes nothing.
    bkg.tiles.RemoveAll();
    bkg.keyword.Empty();
    int v = 0;
    GetJsonItem(result, "count", v);
    bkg.count = v;
    GetJsonItem(result, "error", v);
    bkg.error = v;
    GetJsonItem(result, "wd", bkg.keyword);
    cJSON* content = MemberOf(root, "content", cJSON_Array);
    if (!content)
        return 0;
    for (cJSON* e = content->child; e; e = e->next) {
        if (!IsKind(e, cJSON_Object))
            continue;
        cJSON* id = MemberOf(e, "tileid", cJSON_String);
        if (!id || !id->valuestring)
            continue;
        const char* u1 = strchr(id->valuestring, '_');
        const char* u2 = u1 ? strchr(u1 + 1, '_') : nullptr;
        // The id must have the form of three numbers joined by '_', such as "12_345_678", which
        // gives the keys 12, 345 and 678. LeadingInt stops at the underscore, so the parts need
        // not be cut out. An id with fewer underscores skips the tile.
        if (!u2)
            continue;
        tag_PoiBkgDataElem tile;
        tile.key1 = LeadingInt(id->valuestring);
        tile.key2 = LeadingInt(u1 + 1);
        tile.key3 = LeadingInt(u2 + 1);
        cJSON* uids = MemberOf(e, "uids", cJSON_Array);
        // A tile without its place list ends the call with 0, and the tiles added before it stay
        // in the record.
        if (!uids)
            return 0;
        for (cJSON* u = uids->child; u; u = u->next) {
            tag_PoiBkgBaseData place;
            // The same variable is used for both coordinates; the reader resets it when a member
            // is missing or the element is not an object.
            long n = 0;
            GetJsonItem(u, "x", n);
            place.x = (int32_t)n;
            GetJsonItem(u, "y", n);
            place.y = (int32_t)n;
            GetJsonItem(u, "uid", place.uid, sizeof(place.uid), 0);
            GetJsonItem(u, "name", place.name, sizeof(place.name), 0);
            GetJsonItem(u, "addr", place.addr, sizeof(place.addr), 0);
            GetJsonItem(u, "tel", place.tel, sizeof(place.tel), 0);
            tile.pois.Add(place);
        }
        bkg.tiles.Add(tile);
    }
    return 1;
}

int CJsonObjParser::ParseRecommandLinkResult(cJSON* root, CVArray<tag_RecommandLinkInfo, tag_RecommandLinkInfo&>& links)
{
    if (!IsKind(root, cJSON_Array))
        return 0;
    for (cJSON* e = root->child; e; e = e->next) {
        // All three members must be present for the link to be added. The test is for presence
        // alone, so a member that is not a string leaves its text empty.
        if (!Member(e, "name") || !Member(e, "url") || !Member(e, "summary"))
            continue;
        tag_RecommandLinkInfo link;
        GetJsonItem(e, "name", link.name);
        GetJsonItem(e, "url", link.url);
        GetJsonItem(e, "summary", link.summary);
        links.Add(link);
    }
    return 1;
}

int CJsonObjParser::ParsePoiRGCInfo(cJSON* root, tag_PoiInfo& poi)
{
    cJSON* content = MemberOf(root, "content", cJSON_Object);
    cJSON* point = MemberOf(content, "point", cJSON_String);
    if (!point || !point->valuestring)
        return 0;
    char num[20];
    const char* bar = TakeBefore(point->valuestring, '|', num, 19);
    double x = DecimalDouble(num);
    double y = bar ? DecimalDouble(bar + 1) : 0.0;
    _VPoint pt;
    // The fraction is dropped before scaling, so "123.9" gives 12300, while ParseRGCRst scales
    // first and keeps two decimals. The outer call clamps a product that is too large for an int.
    pt.x = VTruncToInt32((double)VTruncToInt32(x) * 100.0);
    pt.y = VTruncToInt32((double)VTruncToInt32(y) * 100.0);
    poi.geo = CComplexPt(pt);

    // These two texts come encoded in UTF-8 once more, inside the already converted answer.
    struct {
        const char* member;
        char* field;
        int size;
    } texts[] = {{"title", poi.name, (int)sizeof(poi.name)}, {"content", poi.addr, (int)sizeof(poi.addr)}};
    for (auto& t : texts) {
        if (!GetJsonItem(content, t.member, t.field, t.size, 0))
            continue;
        int size = 0;
        // Converts the text already copied into the field and writes the result back over it. The
        // converted text is in a buffer of its own, so the copy does not overlap, and that buffer
        // must be released. If the conversion fails, the field keeps its first form.
        char* gbk = Utf8ToAnsic(t.field, (int)strlen(t.field), size);
        if (gbk) {
            CopyField(t.field, t.size, gbk);
            VFreeCounted(gbk);
        }
    }
    return 1;
}

int CJsonObjParser::ParseNewVerInfo(cJSON* root, tag_NewVerinfo& ver)
{
    cJSON* result = MemberOf(root, "result", cJSON_Object);
    if (!result)
        return 0;
    int v = 0;
    GetJsonItem(result, "error", v);
    ver.error = v;
    // An error reported by the service counts as a successful parse, as does missing content. The
    // caller has to look at ver.error and not just at the result.
    if (ver.error != 0)
        return 1;
    cJSON* content = MemberOf(root, "content", cJSON_Object);
    if (!content)
        return 1;
    GetJsonItem(content, "version", ver.version, sizeof(ver.version), 0);
    unsigned long stamp = 0;
    GetJsonItem(content, "timestamp", stamp);
    // The reader has already limited the value to 32 bits, so the cast loses nothing where
    // unsigned long is wider.
    ver.timestamp = (uint32_t)stamp;
    // The package address is refused rather than cut when it does not fit: a cut address names
    // another file.
    cJSON* file = MemberOf(content, "file", cJSON_String);
    // The strict comparison leaves room for the terminator. When the address is too long the field
    // keeps its earlier content and the result is still 1.
    if (file && file->valuestring && strlen(file->valuestring) < sizeof(ver.file))
        CopyField(ver.file, sizeof(ver.file), file->valuestring);
    GetJsonItem(content, "frag_num", v);
    ver.fragNum = v;
    GetJsonItem(content, "filesize", v);
    ver.fileSize = v;
    GetJsonItem(content, "md5sum", ver.md5sum, sizeof(ver.md5sum), 0);
    GetJsonItem(content, "desc", ver.desc, sizeof(ver.desc), 0);
    GetJsonItem(content, "interval", v);
    ver.interval = v;
    GetJsonItem(content, "force", v);
    ver.force = v;
    return 1;
}

int CJsonObjParser::ParseLoctionInfo(cJSON* root, tag_LocReqRst& loc, int& ssid)
{
    cJSON* result = MemberOf(root, "result", cJSON_Object);
    if (!result)
        return 0;
    // In this answer the numbers arrive as strings, so GetErrNo, which asks for a number, would
    // not find this error.
    cJSON* error = MemberOf(result, "error", cJSON_String);
    if (error && error->valuestring) {
        loc.error = LeadingInt(error->valuestring);
        // Code 168 is reported as 161, so callers see one code for both.
        if (loc.error == 168)
            loc.error = 161;
    }
    cJSON* content = MemberOf(root, "content", cJSON_Object);
    if (!content)
        return 0;
    cJSON* radius = MemberOf(content, "radius", cJSON_String);
    if (radius && radius->valuestring)
        loc.radius = LeadingInt(radius->valuestring);
    cJSON* id = MemberOf(content, "ssid", cJSON_String);
    // The caller's id is changed only when the answer carries one. Like the error and the radius,
    // it is written before the coordinates are checked and stays set if they are missing.
    if (id && id->valuestring)
        ssid = LeadingInt(id->valuestring);
    cJSON* point = MemberOf(content, "point", cJSON_Object);
    cJSON* px = MemberOf(point, "x", cJSON_String);
    cJSON* py = MemberOf(point, "y", cJSON_String);
    if (!px || !py || !px->valuestring || !py->valuestring)
        return 0;
    loc.x = DecimalDouble(px->valuestring);
    loc.y = DecimalDouble(py->valuestring);
    return 1;
}

int CJsonObjParser::ParseArInfo(const char* text, _VDPoint& p1, _VDPoint& p2)
{
    if (!text)
        return 0;
    // The expected form is "(x1,y1;x2,y2)". Each separator is searched behind the one before, so
    // the order is enforced, and text before '(' or after ')' is ignored.
    static const char kSeparators[] = {'(', ',', ';', ',', ')'};
    const char* at[5];
    const char* from = text;
    for (int i = 0; i < 5; ++i) {
        at[i] = strchr(from, kSeparators[i]);
        if (!at[i])
            return 0;
        from = at[i] + 1;
    }
    double values[4];
    for (int i = 0; i < 4; ++i) {
        size_t n = (size_t)(at[i + 1] - at[i] - 1);
        // A number may have 28 characters, which with the terminator fills the buffer. A longer
        // one fails the call, because a cut number would be a different value.
        if (n > 28)
            return 0;
        char num[29];
        memcpy(num, at[i] + 1, n);
        num[n] = 0;
        values[i] = strtod(num, nullptr);
    }
    // The points are written after all four numbers have been read, so on failure they keep their
    // old values. "(1.5,2;3,4)" gives p1 as 1.5 and 2, and p2 as 3 and 4.
    p1.x = values[0];
    p1.y = values[1];
    p2.x = values[2];
    p2.y = values[3];
    return 1;
}
