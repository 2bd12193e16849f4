/*
 * Keeps tiles of places per keyword by appending them to the keyword's file and remembering each
 * tile's offset in memory. AddPoiBkgDataToCache writes the blocks and fills the index;
 * GetPoiBkgData turns a tile's three numbers into the same text key, seeks to the stored offset
 * and reads the block back. New keywords enter the list at the front and room is made at the back.
 * The private helpers take no lock and rely on the public methods holding it.
 */
#include "CPoiBkgDataCache.h"

#include <stdint.h>
#include <string.h>

#include <vector>

#include "CVFile.h"

namespace {

void PutWord(unsigned char* p, int32_t v)
{
    // The unsigned copy makes the byte order and the shifts well defined for negative values too:
    // -2 is stored as FE FF FF FF.
    uint32_t u = (uint32_t)v;
    p[0] = (unsigned char)u;
    p[1] = (unsigned char)(u >> 8);
    p[2] = (unsigned char)(u >> 16);
    p[3] = (unsigned char)(u >> 24);
}

int32_t GetWord(const unsigned char* p)
{
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

// A count read from the file is trusted only as far as the file has bytes for it.
const int32_t kMaxPlacesPerTile = 100000;

}  // namespace

tag_PoiBkgCacheElem& tag_PoiBkgCacheElem::operator=(const tag_PoiBkgCacheElem& o)
{
    // Without this test, self-assignment would empty the index before copying from it.
    if (this == &o)
        return *this;
    keyword = o.keyword;
    path = o.path;
    index.RemoveAll();
    void* pos = o.index.GetStartPosition();
    while (pos) {
        CVString key;
        void* value = nullptr;
        o.index.GetNextAssoc(pos, key, value);
        // The values are offsets stored in pointer form, not addresses, so copying them duplicates
        // everything there is to copy.
        index.SetAt(key, value);
    }
    return *this;
}

CPoiBkgDataCache::CPoiBkgDataCache() : m_nNextFile(0)
{
    m_lock.Create();
}

CPoiBkgDataCache::~CPoiBkgDataCache()
{
    RemoveAllCache();
}

void CPoiBkgDataCache::SetFolder(const CVString& folder)
{
    CVMutexHold hold(m_lock);
    m_strFolder = folder;
}

void CPoiBkgDataCache::FormatLocalKey(CVString& key, int level, int column, int row)
{
    key.Format((const unsigned short*)u"%d_%d_%d", level, column, row);
}

// Splits the key at its first two underscores: "12_-3_45" has them at 2 and 5 and gives 12, -3 and
// 45. Returns 0 with the outputs untouched when either is absent.
int CPoiBkgDataCache::UnFormatLocalKey(const CVString& key, int& level, int& column, int& row)
{
    int a = key.Find((int)'_');
    if (a < 0)
        return 0;
    int b = key.Find((int)'_', a + 1);
    if (b < 0)
        return 0;
    auto toInt = [](const CVString& s) {
        long v = 0;
        int i = 0, neg = 0;
        if (s.GetLength() > 0 && s[0] == '-') {
            neg = 1;
            i = 1;
        }
        // Parsing ends at the first character that is not a digit, and a text without digits gives
        // 0. The limit is checked before each step, so the largest result is 99999999 * 10 + 9 =
        // 999999999, which still fits an int.
        for (; i < s.GetLength() && s[i] >= '0' && s[i] <= '9' && v < 100000000; ++i)
            v = v * 10 + (s[i] - '0');
        return (int)(neg ? -v : v);
    };
    level = toInt(key.Left(a));
    column = toInt(key.Mid(a + 1, b - a - 1));
    row = toInt(key.Mid(b + 1));
    return 1;
}

// Needs 320 writable bytes in out. The texts take 100 + 32 + 100 + 80 = 312 bytes and the two
// coordinates the last 8, so the file layout does not depend on padding in the struct. ReadRecord
// must use the same offsets.
void CPoiBkgDataCache::WriteRecord(const tag_PoiBkgBaseData& rec, unsigned char* out)
{
    memcpy(out, rec.name, 100);
    memcpy(out + 100, rec.uid, 32);
    memcpy(out + 132, rec.addr, 100);
    memcpy(out + 232, rec.tel, 80);
    PutWord(out + 312, rec.x);
    PutWord(out + 316, rec.y);
}

void CPoiBkgDataCache::ReadRecord(const unsigned char* in, tag_PoiBkgBaseData& rec)
{
    memcpy(rec.name, in, 100);
    memcpy(rec.uid, in + 100, 32);
    memcpy(rec.addr, in + 132, 100);
    memcpy(rec.tel, in + 232, 80);
    // Texts from the file keep their last byte zero, whatever the file holds.
    rec.name[99] = rec.uid[31] = rec.addr[99] = rec.tel[79] = 0;
    rec.x = GetWord(in + 312);
    rec.y = GetWord(in + 316);
}

int CPoiBkgDataCache::GetCacheIndexByKeyWd(const CVString& keyword)
{
    for (int i = 0; i < m_entries.GetSize(); ++i)
        if (m_entries[i].keyword.Compare((const unsigned short*)keyword) == 0)
            return i;
    return -1;
}

// The file is removed first because its path is stored in the entry. Later entries move down by
// one, so indexes obtained before this call are stale.
int CPoiBkgDataCache::RemoveCacheByIndex(int index)
{
    if (index < 0 || index >= m_entries.GetSize())
        return 0;
    CVFile::Remove((const unsigned short*)m_entries[index].path);
    m_entries.RemoveAt(index);
    return 1;
}

int CPoiBkgDataCache::AddPoiBkgDataToCache(const CVString& keyword, CPoiBkgTiles& tiles)
{
    CVMutexHold hold(m_lock);
    if (tiles.GetSize() == 0)
        return 0;
    if (m_entries.GetSize() >= MAX_ENTRIES)
        RemoveCacheByIndex(m_entries.GetSize() - 1);
    int at = GetCacheIndexByKeyWd(keyword);
    if (at < 0) {
        // File numbers run from 0 to 4 and start over. Entries are inserted at the front and
        // evicted from the back, so by the time a number comes round again its former entry is
        // gone and two live keywords never share a file.
        if (m_nNextFile > MAX_ENTRIES - 1)
            m_nNextFile = 0;
        tag_PoiBkgCacheElem e;
        e.keyword = keyword;
        CVString name;
        name.Format((const unsigned short*)u"POIBKGDATA%d.TMP", m_nNextFile++);
        e.path = m_strFolder;
        e.path += name;
        m_entries.InsertAt(0, e);
        at = 0;
    }
    tag_PoiBkgCacheElem& entry = m_entries[at];
    CVFile file;
    // Opening without the create flag comes first so that blocks written earlier for this keyword
    // survive; the file is created only when that fails.
    if (!file.Open(entry.path, VFILE_READWRITE) && !file.Open(entry.path, VFILE_READWRITE | VFILE_CREATE))
        return 0;
    // Offsets count from the current end, so they are right even when the file already holds data.
    int32_t pos = file.SeekToEnd();
    std::vector<unsigned char> block;
    for (int i = 0; i < tiles.GetSize(); ++i) {
        tag_PoiBkgDataElem& t = tiles[i];
        int n = t.pois.GetSize();
        // A tile with 2 places takes 4 + 2 * 320 = 644 bytes, so after a block at offset 0 the
        // next one starts at 644. An empty tile still gets a block of 4 bytes with count 0, which
        // lets GetPoiBkgData tell a known empty tile from a missing one.
        block.assign(4 + (size_t)n * RECORD_BYTES, 0);
        PutWord(block.data(), n);
        for (int k = 0; k < n; ++k)
            WriteRecord(t.pois[k], block.data() + 4 + (size_t)k * RECORD_BYTES);
        // A short write stops before the index is updated, so a partly written block is never
        // looked up.
        if (file.Write(block.data(), (uint32_t)block.size()) != block.size())
            break;
        CVString key;
        FormatLocalKey(key, t.key1, t.key2, t.key3);
        // For a tile added again the newer offset takes over; its older block stays in the file
        // unreferenced.
        entry.index.SetAt(key, (void*)(intptr_t)pos);
        pos += (int32_t)block.size();
    }
    file.Close();
    return 1;
}

// Fills the places of the tiles found in the cache and lists in missing those the index does not
// know. An unknown keyword puts every requested tile there and returns 0.
int CPoiBkgDataCache::GetPoiBkgData(const CVString& keyword, CPoiBkgTiles& tiles, CPoiBkgTiles& missing)
{
    CVMutexHold hold(m_lock);
    missing.RemoveAll();
    int at = GetCacheIndexByKeyWd(keyword);
    if (at < 0) {
        for (int i = 0; i < tiles.GetSize(); ++i)
            missing.Add(tiles[i]);
        return 0;
    }
    tag_PoiBkgCacheElem& entry = m_entries[at];
    CVFile file;
    if (!file.Open(entry.path, VFILE_READ))
        return 0;
    int32_t length = file.GetLength();
    std::vector<unsigned char> block;
    for (int i = 0; i < tiles.GetSize(); ++i) {
        tag_PoiBkgDataElem& t = tiles[i];
        CVString key;
        FormatLocalKey(key, t.key1, t.key2, t.key3);
        void* value = nullptr;
        if (!entry.index.Lookup(key, value)) {
            missing.Add(t);
            continue;
        }
        int32_t offset = (int32_t)(intptr_t)value;
        unsigned char word[4];
        if (file.Seek(offset, VFILE_SEEK_BEGIN) < 0 || file.Read(word, 4) != 4)
            continue;
        int32_t n = GetWord(word);
        // Cleared before the count is judged, so a tile with count 0 comes back empty instead of
        // keeping what the caller had in it.
        t.pois.RemoveAll();
        // The sum is made in 64 bits so that a large offset cannot wrap. A block at 644 with 2
        // places needs a file of at least 644 + 4 + 640 = 1288 bytes.
        if (n <= 0 || n > kMaxPlacesPerTile || (int64_t)offset + 4 + (int64_t)n * RECORD_BYTES > length)
            continue;
        block.resize((size_t)n * RECORD_BYTES);
        if (file.Read(block.data(), (uint32_t)block.size()) != block.size())
            continue;
        t.pois.SetSize(n);
        for (int k = 0; k < n; ++k)
            ReadRecord(block.data() + (size_t)k * RECORD_BYTES, t.pois[k]);
    }
    file.Close();
    return 1;
}

// Deletes the files along with the entries. The file counter is not reset, so numbering goes on
// from where it was.
int CPoiBkgDataCache::RemoveAllCache()
{
    CVMutexHold hold(m_lock);
    while (m_entries.GetSize() > 0)
        RemoveCacheByIndex(0);
    return 1;
}

int CPoiBkgDataCache::GetCount()
{
    CVMutexHold hold(m_lock);
    return m_entries.GetSize();
}

CVString CPoiBkgDataCache::GetFilePath(const CVString& keyword)
{
    CVMutexHold hold(m_lock);
    int at = GetCacheIndexByKeyWd(keyword);
    return at < 0 ? CVString() : m_entries[at].path;
}
