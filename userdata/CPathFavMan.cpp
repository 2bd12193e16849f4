/*
 * Keeps the user's favourite routes on file and, beside them, the raw answers of recent route
 * searches in memory. AddCache files an answer under the digest key of its request text; a route
 * is filled with the answer of its own key when it is saved, and gives its detail text back to the
 * answer cache when it is deleted or shown. To show a stored route, its text is parsed into a new
 * record, which the result keeper takes before the window is told. InitPathFav must run first,
 * since it opens both stores.
 */
#include "CPathFavMan.h"

#include <string.h>

#include "CAppDataCache.h"
#include "CJsonObjParser.h"
#include "CResultKeeper.h"
#include "CHisCacheEngine.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "RouteParser.h"
#include "RouteResult.h"

namespace {

// Without a global object or window the message is dropped silently, so callers need no check of
// their own.
void Post(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam)
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(type, message, wParam, lParam);
}

// Gives a new record that the caller owns, or null when allocation or parsing fails or counts
// finds the result empty; a rejected record is freed here.
template <class T, class Parse, class Counts>
T* ParseNew(cJSON* root, const CVString& key, Parse parse, Counts counts)
{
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

int CPathFavMan::InitPathFav(const CVString& folder)
{
    // The folder is joined directly to the file names, so it must end with a separator.
    m_answers.InitGridDataCache(folder + "favpathjsoncache.Index", folder + "favpathjsoncache.dat", ANSWER_ENTRIES, 0,
                                0);
    return Open(folder, "favpathcache.Index", "favpathcache.dat", FILE_ENTRIES);
}

CVString CPathFavMan::MakeKey(const CVString& text)
{
    // The history's 16-unit key holds the same 32 digits two a unit, the first in the low byte.
    CVString packed = CHisCacheEngine::MakeKey(text);
    char digits[2 * CHisCacheEngine::KEY_UNITS + 1];
    int n = 0;
    // Example: a packed unit 0x3261 gives 'a' (0x61) and then '2' (0x32). Sixteen units fill 32
    // characters, and the bound then stops the loop with one place left for the zero.
    for (int i = 0; i < packed.GetLength() && n + 1 < (int)sizeof digits; ++i) {
        digits[n++] = (char)(packed[i] & 0xFF);
        digits[n++] = (char)(packed[i] >> 8);
    }
    digits[n] = 0;
    return CVString(digits);
}

int CPathFavMan::AddCache(const CVString& text, const unsigned char* data, int length, CVString& key)
{
    key = MakeKey(text);
    if (key.GetLength() != 32)
        return 0;
    // With no data the call still gives the key and 1, and leaves the cache as it is.
    if (data && length > 0) {
        // The newest answer of a request wins: the old one goes first (memory only).
        m_answers.RemoveAtGridData(key, 0);
        m_answers.AddToGridDataCache(key, data, length, 0);
    }
    return 1;
}

char* CPathFavMan::AskAnswer(const CVString& key)
{
    if (key.IsEmpty())
        return nullptr;
    int length = 0;
    unsigned char* data = m_answers.AskForGridDataCache(key, length);
    if (!data)
        return nullptr;
    // The cached bytes come with a length and are not taken to be terminated, hence the extra
    // byte. The caller frees the copy.
    char* text = (char*)CVMem::Allocate((size_t)length + 1);
    if (text) {
        memcpy(text, data, (size_t)length);
        text[length] = 0;
    }
    CVMem::Deallocate(data);
    return text;
}

// A missing or empty answer clears the detail here, whereas UpdateDetailInfo then leaves the route
// as it was and fails. The flag follows route.detail, so it tells what the route really holds.
void CPathFavMan::Preparing(tagFavPathInfo& route)
{
    char* answer = AskAnswer(route.Key());
    route.SetDetail(answer && answer[0] ? answer : nullptr);
    route.detailFlag = route.detail ? 1 : 0;
    CVMem::Deallocate(answer);
}

void CPathFavMan::PutBack(const tagFavPathInfo& route)
{
    CVString key = route.Key();
    if (!route.detail || key.IsEmpty())
        return;
    m_answers.RemoveAtGridData(key, 0);
    m_answers.AddToGridDataCache(key, (const unsigned char*)route.detail, (int)strlen(route.detail), 0);
}

void CPathFavMan::Released(tagFavPathInfo& route) { PutBack(route); }

int CPathFavMan::Renamed(tagFavPathInfo& route)
{
    // A route still waiting for its first upload stays an add.
    if (route.action != 0)
        route.action = 1;
    route.issync = 0;
    return 1;
}

int CPathFavMan::Delete(const CVString& asked)
{
    CVString key(asked);  // the caller may hand an element of the key list
    tagFavPathInfo route;
    if (!ReadItem(key, route, 1))
        return 0;
    PutBack(route);
    // A route already synchronised is only marked deleted; any other is removed from the file and
    // the pending list. If marking fails, the key stays listed.
    if (route.issync) {
        if (!MarkDeleted(key, route))
            return 0;
    } else {
        m_cache.RemoveAtGridData(key, 1);
        RemoveAll(m_aPending, key);
    }
    RemoveAll(m_aKeys, key);
    return 1;
}

int CPathFavMan::UpdateDetailInfo(tagFavPathInfo& route)
{
    char* answer = AskAnswer(route.Key());
    if (!answer || !answer[0]) {
        CVMem::Deallocate(answer);
        return 0;
    }
    route.SetDetail(answer);
    route.detailFlag = 1;
    CVMem::Deallocate(answer);
    return WriteItem(route);
}

namespace {

// The caller has already checked that both ends have the same type. Type 0 compares uids, type 1
// exact coordinates, and an end of any other type matches nothing, so such a route is never
// reported as present.
int SameEnd(const tagFavNode& a, const tagFavNode& b)
{
    if (a.type == 0)
        return FavText::Equal(a.uid, b.uid, tagFavNode::UID_UNITS);
    if (a.type == 1)
        return a.geoptx == b.geoptx && a.geopty == b.geopty;
    return 0;
}

}  // namespace

int CPathFavMan::IsFavPathExit(const tagFavPathInfo& r)
{
    for (int i = 0; i < m_aKeys.GetSize(); ++i) {
        tagFavPathInfo s;
        if (!ReadItem(m_aKeys[i], s, 0))
            continue;
        if (s.pathtype != r.pathtype || s.plankind != r.plankind || s.sfavnode.type != r.sfavnode.type ||
            s.efavnode.type != r.efavnode.type)
            continue;
        if (!SameEnd(r.sfavnode, s.sfavnode) || !SameEnd(r.efavnode, s.efavnode))
            continue;
        if (r.pathtype == 1 && s.busidx != r.busidx)
            continue;
        return 1;
    }
    return 0;
}

int CPathFavMan::GetFavPathDetailInfo(const tagFavPathInfo& asked)
{
    tagFavPathInfo route;
    if (!ReadItem(KeyOf(asked.localId), route, 1) || !route.detail)
        return 0;
    PutBack(route);
    cJSON* root = CJsonObjParser::ParseAnswerText(route.detail, (int)strlen(route.detail));
    if (!root)
        return 0;
    CJsonRouteParser parser;
    int error = 0;
    parser.GetErrNo(root, error);
    CVString key = route.Key();
    EN_APP_RESULT_TYPE kind;
    void* rec = nullptr;
    if (route.pathtype == 1) {
        kind = APP_RESULT_BUS_ROUTE;
        tag_BusRouteRst* r = error ? nullptr
                                   : ParseNew<tag_BusRouteRst>(
                                         root, key, [&](cJSON* j, tag_BusRouteRst& x) { return parser.ParseBusRouteRst(j, x); },
                                         [](tag_BusRouteRst& x) { return x.schemes.GetSize() > 0; });
        if (r && r->currentCity.code < 1)
            r->currentCity.code = route.curcityid;
        rec = r;
    } else if (route.pathtype == 2 || route.pathtype == 0) {
        kind = route.pathtype == 2 ? APP_RESULT_FOOT_ROUTE : APP_RESULT_CAR_ROUTE;
        int foot = route.pathtype == 2;
        tag_CarRouteRst* r =
            error ? nullptr
                  : ParseNew<tag_CarRouteRst>(
                        root, key,
                        [&](cJSON* j, tag_CarRouteRst& x) {
                            return foot ? parser.ParseFootRouteRst(j, x) : parser.ParseCarRouteRst(j, x);
                        },
                        [&](tag_CarRouteRst& x) { return foot ? x.total >= 1 : x.total > 0; });
        if (r && r->currentCity.code < 1)
            r->currentCity.code = route.curcityid;
        rec = r;
    } else {
        // An unknown path type ends without a message, as do a missing detail and a text that does
        // not parse; later failures post 11 to the UI.
        cJSON_Delete(root);
        return 0;
    }
    cJSON_Delete(root);
    if (rec) {
        CAppDataRef ref = CAppDataRef::Adopt(rec, kind, APPDataDestructCallBack);
        if (!ref.IsEmpty() && CResultKeeper::Keep(kind, ref)) {
            Post(EMSGTYPE_UI, 2000, kind, 0);
            Post(EMSGTYPE_ENGINE, 2000, kind, 0);
            return 1;
        }
    }
    Post(EMSGTYPE_UI, 2000, kind, 11);
    return 0;
}
