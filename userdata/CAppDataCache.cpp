/*
 * Keeps parsed result records in a newest-first list and frees them by reference count.
 * AddCacheElem wraps a raw record in a counted block through Adopt, lookups hand out further
 * references, and the Release that drops the last one calls the destructor stored in the block.
 * With the shared destructor, the record's kind decides which type is destroyed, so kind and data
 * must stay together.
 */
#include "CAppDataCache.h"

#include "CVMem.h"
#include "RouteResult.h"

namespace {

// The cast gives VDelete the record type, which a void pointer does not carry.
template <class T>
void DeleteBlock(void*& data)
{
    VDelete((T*)data);
    data = nullptr;
}

}  // namespace

// Must list the same kinds as the switch in APPDataDestructCallBack. A kind added here alone would
// be accepted by the cache and then not freed; one added there alone would be refused.
int APPDataIsFreeable(EN_APP_RESULT_TYPE kind)
{
    switch ((int)kind) {
    case 6: case 11: case 12: case 14: case 20: case 21: case 22: case 31: case 44: case 503: case 506:
        return 1;
    default:
        return 0;
    }
}

void APPDataDestructCallBack(void*& data, EN_APP_RESULT_TYPE kind)
{
    if (!data)
        return;
    switch ((int)kind) {
    case 11: case 12: case 21: case 22: case 44:
        DeleteBlock<tag_PoiRst>(data);
        break;
    case 20: case 31:
        DeleteBlock<tag_CarRouteRst>(data);
        break;
    case 14:
        DeleteBlock<tag_BusRouteRst>(data);
        break;
    case 6:
        DeleteBlock<tag_PoiDeInfo>(data);
        break;
    case 506:
        DeleteBlock<tag_SuggestionResult>(data);
        break;
    case 503:
        VFreeCounted(data);
        data = nullptr;
        break;
    default:
        break;
    }
}

CAppDataRef::CAppDataRef(const CAppDataRef& other) : m_pBlock(other.m_pBlock)
{
    // Relaxed order is enough, as the reference being copied already keeps the block alive.
    if (m_pBlock)
        m_pBlock->refs.fetch_add(1, std::memory_order_relaxed);
}

CAppDataRef& CAppDataRef::operator=(const CAppDataRef& other)
{
    if (other.m_pBlock)
        other.m_pBlock->refs.fetch_add(1, std::memory_order_relaxed);
    Release();
    m_pBlock = other.m_pBlock;
    return *this;
}

// The count of 1 belongs to the returned reference. Adopt a record once: a second call would make
// a separate block, and both would run the destructor.
CAppDataRef CAppDataRef::Adopt(void* data, EN_APP_RESULT_TYPE kind, PFN_APPDATA_DESTRUCT destructor)
{
    CAppDataRef ref;
    if (!data || !destructor)
        return ref;
    ref.m_pBlock = new Block;
    ref.m_pBlock->refs.store(1, std::memory_order_relaxed);
    ref.m_pBlock->data = data;
    ref.m_pBlock->kind = kind;
    ref.m_pBlock->destructor = destructor;
    return ref;
}

void CAppDataRef::Release()
{
    Block* b = m_pBlock;
    m_pBlock = nullptr;
    // fetch_sub gives the count before the decrement. With two holders the first sees 2 and
    // returns, the second sees 1 and frees. acq_rel makes what other threads did before their
    // release visible to the one that destroys.
    if (!b || b->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    b->destructor(b->data, b->kind);
    delete b;
}

void* CAppDataRef::Get() const { return m_pBlock ? m_pBlock->data : nullptr; }
EN_APP_RESULT_TYPE CAppDataRef::Kind() const { return m_pBlock ? m_pBlock->kind : APP_RESULT_NONE; }
int CAppDataRef::UseCount() const { return m_pBlock ? m_pBlock->refs.load(std::memory_order_relaxed) : 0; }

int CAppDataCache::FindCacheElem(const CVString& key, CAppDataRef& data, EN_APP_RESULT_TYPE& kind)
{
    for (int i = 0; i < m_aElems.GetSize(); ++i) {
        if (m_aElems[i].key.Compare((const unsigned short*)key) == 0) {
            data = m_aElems[i].data;
            // Passing through uint16_t undoes the sign of the 16-bit field: a kind of 40000 is
            // stored as -25536 and comes back as 40000.
            kind = (EN_APP_RESULT_TYPE)(uint16_t)m_aElems[i].kind;
            return 1;
        }
    }
    return 0;
}

int CAppDataCache::FindAnswerKey(const CVString& key, CVString& answerKey)
{
    for (int i = 0; i < m_aElems.GetSize(); ++i) {
        if (m_aElems[i].key.Compare((const unsigned short*)key) == 0) {
            answerKey = m_aElems[i].answerKey;
            return 1;
        }
    }
    return 0;
}

int CAppDataCache::AddCacheElem(const CVString& key, void* data, EN_APP_RESULT_TYPE kind,
                                PFN_APPDATA_DESTRUCT destructor, const CVString& answerKey)
{
    // The kind is checked just for the shared destructor; a caller's own destructor is taken with
    // any kind.
    if (!data || !destructor || (destructor == APPDataDestructCallBack && !APPDataIsFreeable(kind)))
        return 0;
    unsigned int max = m_nMax ? m_nMax : 1;
    // Makes room before the insert: with a maximum of 3 and 3 entries, one goes and the new one
    // brings it back to 3. A smaller maximum set earlier takes effect here, which is why this is a
    // loop.
    while (m_aElems.GetSize() > 0 && (unsigned int)m_aElems.GetSize() >= max)
        m_aElems.RemoveAt(m_aElems.GetSize() - 1);  // drops the cache's reference only
    tag_CacheElem elem;
    elem.answerKey = answerKey;
    elem.key = key;
    elem.data = CAppDataRef::Adopt(data, kind, destructor);
    elem.kind = (int16_t)kind;
    elem.destructor = destructor;
    m_aElems.InsertAt(0, elem);
    return 1;
}

int CAppDataCache::Clear()
{
    while (m_aElems.GetSize() > 0)
        m_aElems.RemoveAt(m_aElems.GetSize() - 1);
    return 1;
}
