/*
 * Stores answer texts in m_grid under digest keys and turns them into typed records on request. A
 * text goes in through AddCache, which yields its key; SaveCache and RemoveAt then move that entry
 * between the file level and memory by copying it out, removing it and adding it again. The typed
 * AskCache parses the stored text and passes the record through m_parsed to get a counted
 * reference. Until init succeeds with a folder that is not empty, stores do nothing and lookups
 * come back empty.
 */
#include "CHisCacheEngine.h"

#include <string.h>

#include <vector>

#include "CJsonObjParser.h"
#include "CVCMMap.h"
#include "CVMem.h"
#include "MD5.h"
#include "RouteParser.h"
#include "RouteResult.h"

namespace {

// Parses the answer into a new counted record; null when it does not count as a result.
template <class T, class Parse, class Counts>
void* ParseRecord(cJSON* root, const CVString& key, Parse parse, Counts counts)
{
    // The record leaves as a void pointer, so T must be the type that belongs to the kind later
    // given to the cache and to APPDataDestructCallBack. The counts test runs only on a record
    // that parsed.
    T* rec = VNew<T>();
    if (!rec)
        return nullptr;
    if (!parse(root, *rec) || !counts(*rec)) {
        VDelete(rec);
        return nullptr;
    }
    rec->cacheKey = key;
    return rec;
}

}  // namespace

CHisCacheEngine::CHisCacheEngine() : m_nMem(0), m_nFile(0) { m_parsed.SetCacheSize(1); }

CHisCacheEngine::~CHisCacheEngine()
{
    // Drops only the cache's own references; a record still held through a CAppDataRef stays
    // alive.
    m_parsed.Clear();
    m_grid.UnInitGridDataCache();
}

CVString CHisCacheEngine::MakeKey(const CVString& text)
{
    int units = text.GetLength();
    if (units <= 0)
        return CVString();
    const unsigned short* u = text;
    // The first call only measures. The unit count is passed explicitly, so n covers the text
    // without a terminator; a zero byte included in the digest would change the key.
    int need = VUtil_WideCharToMultiByte(0, u, units, nullptr, 0, nullptr, nullptr);
    if (need <= 0)
        return CVString();
    std::vector<char> gbk((size_t)need + 1);
    int n = VUtil_WideCharToMultiByte(0, u, units, gbk.data(), need, nullptr, nullptr);
    if (n <= 0)
        return CVString();
    unsigned char digits[MD5::TEXT_SIZE] = {0};
    MD5::MD5Check(digits, (unsigned char*)gbk.data(), (unsigned int)n);
    return KeyFromField(digits, sizeof digits);
}

CVString CHisCacheEngine::KeyFromField(const unsigned char* field, int bytes)
{
    unsigned short units[KEY_FIELD_BYTES / 2 + 1];
    int n = 0;
    for (int i = 0; i + 1 < bytes && n < KEY_FIELD_BYTES / 2; i += 2) {
        // Digits "a1" (0x61, 0x31) become the unit 0x3161, so 32 digits give 16 units. A zero pair
        // ends the key, and at most 34 units are read, which leaves room in the array for the
        // terminator.
        unsigned short u = (unsigned short)(field[i] | (field[i + 1] << 8));
        if (u == 0)
            break;
        units[n++] = u;
    }
    units[n] = 0;
    return CVString(units);
}

void CHisCacheEngine::KeyToField(const CVString& key, unsigned char* field, int bytes)
{
    memset(field, 0, (size_t)bytes);
    const unsigned short* u = key;
    // The bound keeps the last unit of the field zero: with 68 bytes at most 33 units are written,
    // bytes 0 to 65, so KeyFromField finds an end.
    for (int i = 0; u && u[i] && 2 * i + 1 < bytes - 1; ++i) {
        field[2 * i] = (unsigned char)(u[i] & 0xFF);
        field[2 * i + 1] = (unsigned char)(u[i] >> 8);
    }
}

int CHisCacheEngine::init(const CVString& folder, const CVString& indexName, const CVString& dataName,
                          int memEntries, int fileEntries)
{
    CVString index = folder + indexName, data = folder + dataName;
    // A history loaded again keeps its open cache: reopening would write and reread the index.
    if (IsPrepared() && m_strIndex.Compare((const unsigned short*)index) == 0 &&
        m_strData.Compare((const unsigned short*)data) == 0 && m_nMem == memEntries && m_nFile == fileEntries)
        return 1;
    // A parsed record belongs to the files used before, so it goes before the new ones are opened.
    m_parsed.Clear();
    m_strFolder = folder;
    m_strIndex = index;
    m_strData = data;
    m_nMem = memEntries;
    m_nFile = fileEntries;
    if (!m_grid.InitGridDataCache(index, data, memEntries, fileEntries, FILE_BYTES)) {
        // The folder doubles as the prepared mark, so emptying it makes IsPrepared answer 0 after
        // a failed open.
        m_strFolder.Empty();
        return 0;
    }
    return 1;
}

int CHisCacheEngine::AddCache(const CVString& text, const unsigned char* data, int length, CVString& key)
{
    // The result tells only whether a key was derived: with a valid text but empty data the caller
    // still gets 1 and the key, though nothing is stored.
    key = MakeKey(text);
    if (key.IsEmpty())
        return 0;
    AddCache(key, data, length);
    return 1;
}

int CHisCacheEngine::AddCache(const CVString& key, const unsigned char* data, int length)
{
    if (!IsPrepared() || key.IsEmpty() || !data || length <= 0)
        return 1;
    if (m_grid.IsExistGridDataCache(key))
        m_grid.RemoveAtGridData(key, 0);  // the newer answer wins in memory
    m_grid.AddToGridDataCache(key, data, length, 0);
    return 1;
}

int CHisCacheEngine::SaveCache(const CVString& key)
{
    if (!IsPrepared() || key.IsEmpty())
        return 0;
    int length = 0;
    // The copy has to be taken before the removal, which drops the entry from both levels; it is
    // the source for adding the entry again.
    unsigned char* data = m_grid.AskForGridDataCache(key, length);
    if (!data)
        return 0;
    m_grid.RemoveAtGridData(key, 1);
    m_grid.AddToGridDataCache(key, data, length, 1);
    CVMem::Deallocate(data);
    return 1;
}

void CHisCacheEngine::RemoveAt(const CVString& key)
{
    if (!IsPrepared() || key.IsEmpty())
        return;
    int length = 0;
    unsigned char* data = m_grid.AskForGridDataCache(key, length);
    if (!data)
        return;
    // The mirror of SaveCache: removed with 1 from the file as well, then added with 0 so that it
    // lives in memory only.
    m_grid.RemoveAtGridData(key, 1);
    m_grid.AddToGridDataCache(key, data, length, 0);
    CVMem::Deallocate(data);
}

int CHisCacheEngine::HasCache(const CVString& key)
{
    return IsPrepared() && !key.IsEmpty() && m_grid.IsExistGridDataCache(key) ? 1 : 0;
}

unsigned char* CHisCacheEngine::AskCache(const CVString& key, int& length)
{
    length = 0;
    if (!IsPrepared() || key.IsEmpty())
        return nullptr;
    return m_grid.AskForGridDataCache(key, length);
}

char* CHisCacheEngine::AskCacheForJsonData(const CVString& key, int& length)
{
    unsigned char* data = AskCache(key, length);
    if (!data)
        return nullptr;
    // A 10 byte answer takes 11 bytes, with the zero at index 10, while length stays 10. If the
    // allocation fails, length goes back to 0 because AskCache has already set it.
    char* text = (char*)CVMem::Allocate((size_t)length + 1);
    if (text) {
        memcpy(text, data, (size_t)length);
        text[length] = 0;
    } else {
        length = 0;
    }
    CVMem::Deallocate(data);
    return text;
}

CAppDataRef CHisCacheEngine::AskCache(const CVString& key, EN_APP_RESULT_TYPE kind)
{
    CAppDataRef ref;
    if (kind != APP_RESULT_BUS_ROUTE && kind != APP_RESULT_CAR_ROUTE && kind != APP_RESULT_FOOT_ROUTE &&
        kind != APP_RESULT_RGC)
        return ref;
    int length = 0;
    unsigned char* data = AskCache(key, length);
    if (!data)
        return ref;
    // The text is parsed on each call that finds one; m_parsed is not searched first.
    cJSON* root = CJsonObjParser::ParseAnswerText((const char*)data, length);
    CVMem::Deallocate(data);
    if (!root)
        return ref;
    CJsonRouteParser parser;
    int error = 0;
    parser.GetErrNo(root, error);
    void* rec = nullptr;
    switch (kind) {
    case APP_RESULT_BUS_ROUTE:
        if (error == 0)
            rec = ParseRecord<tag_BusRouteRst>(
                root, key, [&](cJSON* r, tag_BusRouteRst& x) { return parser.ParseBusRouteRst(r, x); },
                [](tag_BusRouteRst& x) { return x.schemes.GetSize() > 0; });
        break;
    case APP_RESULT_CAR_ROUTE:
        if (error == 0)
            rec = ParseRecord<tag_CarRouteRst>(
                root, key, [&](cJSON* r, tag_CarRouteRst& x) { return parser.ParseCarRouteRst(r, x); },
                [](tag_CarRouteRst& x) { return x.total > 0; });
        break;
    case APP_RESULT_FOOT_ROUTE:
        // Foot answers use the car record type, so only the kind tells the two apart.
        if (error == 0)
            rec = ParseRecord<tag_CarRouteRst>(
                root, key, [&](cJSON* r, tag_CarRouteRst& x) { return parser.ParseFootRouteRst(r, x); },
                [](tag_CarRouteRst& x) { return x.total > 0; });
        break;
    default:
        // This kind ignores error: the parser's own result alone decides whether there is a
        // record.
        rec = ParseRecord<tag_PoiRst>(
            root, key, [&](cJSON* r, tag_PoiRst& x) { return parser.ParseRGCRst(r, x); },
            [](tag_PoiRst&) { return true; });
        break;
    }
    cJSON_Delete(root);
    // The cache owns the record only once AddCacheElem succeeds; until then it has to be destroyed
    // here. The lookup that follows fills ref with a counted reference.
    if (!rec || !m_parsed.AddCacheElem(key, rec, kind, APPDataDestructCallBack)) {
        APPDataDestructCallBack(rec, kind);
        return ref;
    }
    EN_APP_RESULT_TYPE found;
    m_parsed.FindCacheElem(key, ref, found);
    return ref;
}
