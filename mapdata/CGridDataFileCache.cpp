#include "CGridDataFileCache.h"

#include <limits.h>
#include <string.h>

#include <new>

#include "CVMem.h"
#include "VBytes.h"

namespace {

// The 64-byte key field of an entry or a first block.
void PutKeyField(unsigned char* out, const tagMemIndex& e)
{
    for (int i = 0; i < tagMemIndex::KEY_UNITS; ++i) {
        out[2 * i] = (unsigned char)(e.szKey[i] & 0xFF);
        out[2 * i + 1] = (unsigned char)(e.szKey[i] >> 8);
    }
}

void GetKeyField(const unsigned char* in, tagMemIndex& e)
{
    int i = 0;
    for (; i < tagMemIndex::KEY_UNITS; ++i) {
        e.szKey[i] = (unsigned short)(in[2 * i] | (in[2 * i + 1] << 8));
        if (!e.szKey[i])
            break;
    }
    for (; i <= tagMemIndex::KEY_UNITS; ++i)
        e.szKey[i] = 0;
}

void PutEntry(unsigned char* out, const tagMemIndex& e)
{
    memset(out, 0, CGridDataFileCache::ENTRY_BYTES);
    PutKeyField(out, e);
    VPutLE32(out + 64, e.nFirstBlock);
    VPutLE32(out + 72, (uint32_t)e.nLength);
}

}  // namespace

CGridDataFileCache::CGridDataFileCache()
    : m_mapKeys(10),
      m_pTable(nullptr),
      m_nUsed(0),
      m_nCapacity(0),
      m_nBlockCapacity(0),
      m_pBlock(nullptr),
      m_nBlockCount(0),
      m_bDurable(0),
      m_bMarked(0),
      m_bChanged(0),
      m_bReordered(0),
      m_nDataPos(-1),
      m_nDataWriting(0),
      m_nWindowFirst(0),
      m_nWindowBlocks(0),
      m_nWindowRoom(0)
{
    m_lock.Create();
}

CGridDataFileCache::~CGridDataFileCache()
{
    UnInitGridDataCache();
}

int CGridDataFileCache::FileLength(const CVString& path)
{
    CVFile f;
    if (path.IsEmpty() || !f.Open(path, VFILE_READ))
        return 0;
    int n = f.GetLength();
    f.Close();
    return n < 0 ? 0 : n;
}

uint32_t CGridDataFileCache::BlockLimit() const
{
    uint32_t cap = m_nBlockCapacity > 0 ? (uint32_t)m_nBlockCapacity : 0;
    return cap > m_nBlockCount ? cap : m_nBlockCount;
}

int CGridDataFileCache::SeekData(int64_t pos, int writing)
{
    if (pos > INT_MAX || !m_dataFile.IsOpened())
        return 0;
    // A seek empties the stream's buffer: a read that goes on where the last one ended needs none.
    // Switching between reading and writing always seeks, as the stream requires.
    if (pos == m_nDataPos && writing == m_nDataWriting)
        return 1;
    m_nDataPos = -1;
    if (m_dataFile.Seek((int32_t)pos, VFILE_SEEK_BEGIN) != (int32_t)pos)
        return 0;
    m_nDataPos = pos;
    m_nDataWriting = writing;
    return 1;
}

int CGridDataFileCache::ReadAt(uint32_t block, int offset, unsigned char* out, int n)
{
    if (offset >= 0 && n >= 0 && offset + n <= BLOCK_SIZE) {
        // Blobs asked in turn (a history's details, the chains checked at start-up) lie in nearby
        // blocks, often in falling order, where every seek would cost a system call: a window of
        // blocks read at once serves them.
        if (block < m_nWindowFirst || block >= m_nWindowFirst + m_nWindowBlocks)
            FillWindow(block);
        if (block >= m_nWindowFirst && block < m_nWindowFirst + m_nWindowBlocks) {
            memcpy(out, m_aWindow.get() + (size_t)(block - m_nWindowFirst) * BLOCK_SIZE + offset, (size_t)n);
            return 1;
        }
    }
    int64_t pos = (int64_t)block * BLOCK_SIZE + offset;
    if (!SeekData(pos, 0))
        return 0;
    m_nDataPos = -1;
    if (m_dataFile.Read(out, (uint32_t)n) != (uint32_t)n)
        return 0;
    m_nDataPos = pos + n;
    return 1;
}

void CGridDataFileCache::FillWindow(uint32_t block, int whole)
{
    m_nWindowBlocks = 0;
    uint32_t first = whole ? 0 : block - block % WINDOW_BLOCKS;
    size_t room = (size_t)(whole ? m_nBlockCount : (uint32_t)WINDOW_BLOCKS) * BLOCK_SIZE;
    if (room > m_nWindowRoom) {
        m_aWindow.reset(new (std::nothrow) unsigned char[room]);
        m_nWindowRoom = m_aWindow ? room : 0;
        if (!m_aWindow)
            return;
    }
    if (!SeekData((int64_t)first * BLOCK_SIZE, 0))
        return;
    m_nDataPos = -1;
    uint32_t got = m_dataFile.Read(m_aWindow.get(), (uint32_t)room);
    m_nWindowFirst = first;
    m_nWindowBlocks = got / BLOCK_SIZE;
    m_nDataPos = (int64_t)first * BLOCK_SIZE + got;
}

void CGridDataFileCache::DropWindow()
{
    m_nWindowBlocks = 0;
    // The whole small file read at start-up serves look-ups only until the first write; nothing
    // reads that buffer again, and a later window needs no more than WINDOW_BLOCKS.
    if (m_nWindowRoom > (size_t)WINDOW_BLOCKS * BLOCK_SIZE) {
        m_aWindow.reset();
        m_nWindowRoom = 0;
    }
}

int CGridDataFileCache::WriteAt(uint32_t block, int offset, const unsigned char* in, int n)
{
    DropWindow();  // what the window holds may be about to change
    int64_t pos = (int64_t)block * BLOCK_SIZE + offset;
    if (!SeekData(pos, 1))
        return 0;
    m_nDataPos = -1;
    if (m_dataFile.Write(in, (uint32_t)n) != (uint32_t)n)
        return 0;
    m_nDataPos = pos + n;
    return 1;
}

void CGridDataFileCache::AddFree(uint32_t block)
{
    if (block < 1 || block >= m_nBlockCount || m_aBlockState[block] == BLOCK_FREE)
        return;
    m_aBlockState[block] = BLOCK_FREE;
    m_aFreeBlocks.Add(block);
}

void CGridDataFileCache::FreeTable()
{
    if (m_pTable) {
        for (int i = 0; i < m_nCapacity; ++i)
            CVMem::Deallocate(m_pTable[i].pData);
        CVMem::Deallocate(m_pTable);
    }
    m_pTable = nullptr;
    CVMem::Deallocate(m_pBlock);
    m_pBlock = nullptr;
}

int CGridDataFileCache::InitGridDataCache(const CVString& indexPath, const CVString& dataPath, int entries,
                                          int byteLimit)
{
    if (entries < 1)
        return 0;
    m_lock.Lock();
    if (m_pTable)
        UnInitGridDataCache();
    m_strIndexPath = indexPath;
    m_strDataPath = dataPath;
    m_pTable = (tagMemIndex*)CVMem::Allocate((size_t)entries * sizeof(tagMemIndex));
    m_pBlock = (unsigned char*)CVMem::Allocate(BLOCK_SIZE);
    if (!m_pTable || !m_pBlock) {
        FreeTable();
        m_lock.Unlock();
        return 0;
    }
    memset((void*)m_pTable, 0, (size_t)entries * sizeof(tagMemIndex));
    m_nCapacity = entries;
    m_nUsed = 0;
    m_mapKeys.InitHashTable((unsigned)entries);
    m_mapKeys.RemoveAll();
    m_aFreeBlocks.SetSize(0, entries / 2 > 0 ? entries / 2 : 1);
    m_nBlockCapacity = byteLimit > 0 ? (byteLimit >> 11) : 0;

    m_bMarked = m_bChanged = m_bReordered = 0;
    int tidy = 0;
    int loaded = LoadIndex(tidy);
    if (!loaded) {
        if (m_bDurable)
            SetAsideFiles();
        RebuildDataTab();
    }
    OpenData();
    m_chain.LinkInOrder(m_pTable, m_nCapacity);
    // A durable index is always whole and keeps its mark; it is written again only when the load
    // had to drop something. The other index loses its mark with the first change (MarkInUse).
    if (m_bDurable && (!loaded || !tidy))
        WriteIndexAtomic();
    else if (m_bDurable)
        m_bChanged = 0;
    m_lock.Unlock();
    return 1;
}

int CGridDataFileCache::OpenData()
{
    if (m_dataFile.IsOpened())
        return 1;
    m_nDataPos = -1;
    m_nWindowBlocks = 0;
    return m_dataFile.Open(m_strDataPath, VFILE_READWRITE);
}

void CGridDataFileCache::MarkInUse()
{
    m_bChanged = 1;
    if (m_bMarked || m_bDurable)
        return;
    // The files are about to differ from the index on disk: a crash before the next shut-down must
    // make them unusable. The mark reaches the file (closed) before any block is written.
    m_bMarked = 1;
    if (m_indexFile.Open(m_strIndexPath, VFILE_READWRITE)) {
        unsigned char zero[4] = {0, 0, 0, 0};
        if (m_indexFile.Seek(4, VFILE_SEEK_BEGIN) == 4)
            m_indexFile.Write(zero, 4);
        m_indexFile.Close();
    }
}

int CGridDataFileCache::InLoadOrder() const
{
    // Without other changes the entries still sit where the load put them, newest first.
    int k = 0;
    for (const tagMemIndex* e = m_chain.pNewest; e && k < m_nUsed; e = e->pOlder) {
        if (e != &m_pTable[k])
            return 0;
        ++k;
    }
    return k == m_nUsed;
}

int CGridDataFileCache::LoadIndex(int& tidy)
{
    tidy = 0;
    if (!m_indexFile.Open(m_strIndexPath, VFILE_READWRITE))
        return 0;
    int ok = 0;
    int64_t indexLength = m_indexFile.GetLength();
    unsigned char header[HEADER_BYTES];
    uint32_t n = 0, take = 0, freeCount = 0;
    std::vector<unsigned char> bytes;
    do {
        if (m_indexFile.Read(header, HEADER_BYTES) != HEADER_BYTES || VGetLE32(header + 4) != CLEAN_MARK)
            break;
        n = VGetLE32(header + 8);
        if ((int64_t)HEADER_BYTES + (int64_t)ENTRY_BYTES * n + 4 > indexLength)
            break;
        take = n < (uint32_t)m_nCapacity ? n : (uint32_t)m_nCapacity;
        bytes.resize((size_t)take * ENTRY_BYTES);
        if (take && m_indexFile.Read(bytes.data(), (uint32_t)bytes.size()) != bytes.size())
            break;
        int32_t at = (int32_t)(HEADER_BYTES + (int64_t)ENTRY_BYTES * n);
        unsigned char word[4];
        if (m_indexFile.Seek(at, VFILE_SEEK_BEGIN) != at || m_indexFile.Read(word, 4) != 4)
            break;
        freeCount = VGetLE32(word);
        ok = 1;
    } while (0);
    std::vector<unsigned char> freeBytes;
    if (ok && !OpenData())
        ok = 0;
    if (ok) {
        int dataLength = m_dataFile.GetLength();
        m_nDataPos = -1;
        uint32_t blocks = dataLength > 0 ? (uint32_t)(dataLength / BLOCK_SIZE) : 0;
        if (blocks == 0 || freeCount > blocks) {
            ok = 0;
        } else {
            freeBytes.resize((size_t)freeCount * 4);
            if (freeCount && m_indexFile.Read(freeBytes.data(), (uint32_t)freeBytes.size()) != freeBytes.size())
                ok = 0;
            m_nBlockCount = blocks;
        }
    }
    m_indexFile.Close();
    if (!ok) {
        m_dataFile.Close();  // a refused pair of files may be set aside or rebuilt next
        return 0;
    }

    m_aBlockState.assign(m_nBlockCount, BLOCK_UNKNOWN);
    // A small data file is read in one go: the chain check and the look-ups that follow it read
    // every block anyway.
    if (m_nBlockCount <= WHOLE_FILE_BLOCKS)
        FillWindow(0, 1);
    int kept = 0;
    for (uint32_t i = 0; i < take; ++i) {
        const unsigned char* p = bytes.data() + (size_t)i * ENTRY_BYTES;
        tagMemIndex e;
        memset((void*)&e, 0, sizeof(e));
        GetKeyField(p, e);
        e.nFirstBlock = VGetLE32(p + 64);
        uint32_t length = VGetLE32(p + 72);
        void* found = nullptr;
        if (!e.HasKey() || length > (uint32_t)INT_MAX || m_mapKeys.Lookup(e.szKey, found))
            continue;
        e.nLength = (int)length;
        if (!CheckChain(e))
            continue;
        m_pTable[kept] = e;
        m_mapKeys.SetAt(m_pTable[kept].szKey, &m_pTable[kept]);
        ++kept;
    }
    m_nUsed = kept;
    uint32_t freed = 0;
    for (uint32_t i = 0; i < freeCount; ++i) {
        uint32_t b = VGetLE32(freeBytes.data() + 4 * (size_t)i);
        if (b >= 1 && b < m_nBlockCount && m_aBlockState[b] == BLOCK_UNKNOWN) {
            AddFree(b);
            ++freed;
        }
    }
    // Blocks of forgotten chains belong to nobody: give them back.
    uint32_t unowned = 0;
    for (uint32_t b = 1; b < m_nBlockCount; ++b) {
        if (m_aBlockState[b] == BLOCK_UNKNOWN) {
            AddFree(b);
            ++unowned;
        }
    }
    // The index on disk says exactly what is held only when nothing had to be dropped or found.
    tidy = (uint32_t)kept == n && freed == freeCount && unowned == 0;
    return 1;
}

int CGridDataFileCache::CheckChain(const tagMemIndex& e)
{
    uint32_t need = BlocksFor(e.nLength);
    if (need + 1 > m_nBlockCount)
        return 0;
    // The blocks walked, to be marked when the walk ends; short chains (most blobs) need no
    // allocation.
    uint32_t near[8];
    std::vector<uint32_t> far;
    uint32_t count = 0;
    unsigned char key[64];
    PutKeyField(key, e);
    unsigned char head[72];
    uint32_t b = e.nFirstBlock;
    int ok = 1;
    for (uint32_t k = 0; k < need; ++k) {
        if (b < 1 || b >= m_nBlockCount || m_aBlockState[b] != BLOCK_UNKNOWN) {
            ok = 0;
            break;
        }
        m_aBlockState[b] = BLOCK_WALKING;
        if (count < 8)
            near[count] = b;
        else
            far.push_back(b);
        ++count;
        int n = k == 0 ? 72 : 8;
        if (!ReadAt(b, 0, head, n) || (k > 0 && VGetLE32(head) != 0) ||
            (k == 0 && (VGetLE32(head) != (uint32_t)e.nLength || memcmp(head + 8, key, 64) != 0))) {
            ok = 0;
            break;
        }
        uint32_t next = VGetLE32(head + 4);
        if (k + 1 == need) {
            if (next != END_OF_CHAIN)
                ok = 0;
        } else {
            b = next;
        }
    }
    unsigned char state = ok ? BLOCK_IN_CHAIN : BLOCK_UNKNOWN;
    for (uint32_t k = 0; k < count; ++k)
        m_aBlockState[k < 8 ? near[k] : far[k - 8]] = state;
    return ok;
}

void CGridDataFileCache::RebuildDataTab()
{
    m_nUsed = 0;
    m_indexFile.Close();
    m_dataFile.Close();
    CVFile::Remove(m_strDataPath);
    CVFile::Remove(m_strIndexPath);
    m_nDataPos = -1;
    m_nWindowBlocks = 0;
    if (m_dataFile.Open(m_strDataPath, VFILE_READWRITE | VFILE_CREATE)) {
        unsigned char zero[BLOCK_SIZE];
        memset(zero, 0, sizeof(zero));
        m_dataFile.Write(zero, BLOCK_SIZE);
        m_dataFile.Flush();  // stays open for the session
    }
    if (m_pTable)
        memset((void*)m_pTable, 0, (size_t)m_nCapacity * sizeof(tagMemIndex));
    m_mapKeys.RemoveAll();
    m_aFreeBlocks.RemoveAll();
    m_nBlockCount = 1;
    m_aBlockState.assign(1, BLOCK_UNKNOWN);
    if (m_indexFile.Open(m_strIndexPath, VFILE_READWRITE | VFILE_CREATE)) {
        std::vector<unsigned char> empty((size_t)HEADER_BYTES + (size_t)ENTRY_BYTES * m_nCapacity, 0);
        m_indexFile.Write(empty.data(), (uint32_t)empty.size());
        m_indexFile.Close();
    }
    // The new index holds no clean mark: the shut-down writes it.
    m_bMarked = 1;
    m_bChanged = 1;
}

void CGridDataFileCache::SetAsideFiles()
{
    m_dataFile.Close();
    const CVString* paths[2] = {&m_strIndexPath, &m_strDataPath};
    for (const CVString* path : paths) {
        CVFile f;
        if (!f.Open(*path, VFILE_READ))
            continue;
        f.Close();
        CVString bad(*path);
        bad += ".bad";
        CVFile::Remove(bad);
        CVFile::Rename(*path, bad);
    }
}

std::vector<unsigned char> CGridDataFileCache::IndexImage(uint32_t mark)
{
    std::vector<unsigned char> out((size_t)HEADER_BYTES + (size_t)ENTRY_BYTES * m_nUsed + 4 +
                                       4 * (size_t)m_aFreeBlocks.GetSize(),
                                   0);
    size_t at = HEADER_BYTES;
    int written = 0;
    for (tagMemIndex* e = m_chain.pNewest; e && written < m_nUsed; e = e->pOlder) {
        if (!e->HasKey())
            continue;
        PutEntry(out.data() + at, *e);
        at += ENTRY_BYTES;
        ++written;
    }
    VPutLE32(out.data() + 4, mark);
    VPutLE32(out.data() + 8, (uint32_t)written);
    VPutLE32(out.data() + at, (uint32_t)m_aFreeBlocks.GetSize());
    at += 4;
    for (int i = 0; i < m_aFreeBlocks.GetSize(); ++i, at += 4)
        VPutLE32(out.data() + at, m_aFreeBlocks[i]);
    out.resize(at);
    return out;
}

int CGridDataFileCache::WriteIndexAtomic()
{
    std::vector<unsigned char> image = IndexImage(CLEAN_MARK);
    CVString tmp(m_strIndexPath);
    tmp += ".tmp";
    CVFile f;
    if (!f.Open(tmp, VFILE_READWRITE | VFILE_CREATE))
        return 0;
    int ok = f.Write(image.data(), (uint32_t)image.size()) == image.size() && f.Flush() == 0;
    f.Close();
    if (!ok || !CVFile::Rename(tmp, m_strIndexPath)) {
        CVFile::Remove(tmp);
        return 0;
    }
    m_bChanged = 0;  // the index on disk says what is held again
    return 1;
}

void CGridDataFileCache::UnInitGridDataCache()
{
    m_lock.Lock();
    if (!m_pTable) {
        m_lock.Unlock();
        return;
    }
    // Every block reaches the file before the index that names it.
    m_dataFile.Close();
    int write = 0;
    // Without a change the index on disk still names exactly what is held; a new order of use
    // alone is written only when it differs from the loaded one.
    uint32_t expected = m_bChanged ? 0 : CLEAN_MARK;
    if (!m_bDurable && (m_bChanged || (m_bReordered && !InLoadOrder())) &&
        m_indexFile.Open(m_strIndexPath, VFILE_READWRITE)) {
        unsigned char mark[4];
        write = m_indexFile.Seek(4, VFILE_SEEK_BEGIN) == 4 && m_indexFile.Read(mark, 4) == 4 &&
                VGetLE32(mark) == expected;
        m_indexFile.Close();
    }
    if (m_bDurable && m_bChanged)
        WriteIndexAtomic();
    if (write && m_indexFile.Open(m_strIndexPath, VFILE_READWRITE | VFILE_CREATE)) {
        std::vector<unsigned char> out = IndexImage(0);
        int ok = m_indexFile.Write(out.data(), (uint32_t)out.size()) == out.size() && m_indexFile.Flush() == 0;
        unsigned char mark[4];
        VPutLE32(mark, CLEAN_MARK);
        if (ok && m_indexFile.Seek(4, VFILE_SEEK_BEGIN) == 4)
            m_indexFile.Write(mark, 4);
        m_indexFile.Close();
    }
    m_mapKeys.RemoveAll();
    FreeTable();
    m_nCapacity = 0;
    m_nUsed = 0;
    m_chain.Clear();
    m_aFreeBlocks.RemoveAll();
    m_aBlockState.clear();
    m_nBlockCount = 0;
    m_bMarked = m_bChanged = m_bReordered = 0;
    m_nWindowBlocks = 0;
    m_aWindow.reset();
    m_nWindowRoom = 0;
    m_lock.Unlock();
}

void CGridDataFileCache::Forget(tagMemIndex* e)
{
    MarkInUse();
    if (e->HasKey()) {
        m_mapKeys.RemoveKey(e->szKey);
        --m_nUsed;
    }
    e->ClearKey();
    e->nFirstBlock = 0;
    e->nLength = 0;
    CVMem::Deallocate(e->pData);
    e->pData = nullptr;
    m_chain.MakeOldest(e);
}

void CGridDataFileCache::FreeChain(uint32_t first, int zeroHead)
{
    uint32_t b = first;
    unsigned char head[8];
    for (uint32_t steps = 0; steps < m_nBlockCount && b >= 1 && b < m_nBlockCount &&
                             m_aBlockState[b] == BLOCK_IN_CHAIN;
         ++steps) {
        if (!ReadAt(b, 0, head, 8))
            break;
        if (steps == 0 && zeroHead) {
            unsigned char zero[4] = {0, 0, 0, 0};
            WriteAt(b, 0, zero, 4);
        }
        AddFree(b);
        uint32_t next = VGetLE32(head + 4);
        if (next == END_OF_CHAIN)
            break;
        b = next;
    }
}

void CGridDataFileCache::Evict(tagMemIndex* e)
{
    MarkInUse();
    // A durable index is the only truth: the old head stays until the blocks are reused.
    FreeChain(e->nFirstBlock, !m_bDurable);
    Forget(e);
}

int CGridDataFileCache::FreeLastBlock(uint32_t need, tagMemIndex* keep)
{
    uint32_t firstNew = m_nBlockCount;
    if (!keep && m_chain.pOldest && m_chain.pOldest->HasKey())
        Evict(m_chain.pOldest);
    int ok = 1;
    while ((uint32_t)m_aFreeBlocks.GetSize() < need) {
        if (m_nBlockCapacity > 0 && m_nBlockCount < (uint32_t)m_nBlockCapacity) {
            m_aBlockState.push_back(BLOCK_UNKNOWN);
            AddFree(m_nBlockCount++);
            continue;
        }
        tagMemIndex* victim = m_chain.pOldest;
        while (victim && (!victim->HasKey() || victim == keep))
            victim = victim->pNewer;
        if (!victim) {
            ok = 0;
            break;
        }
        Evict(victim);
    }
    if (!ok && m_nBlockCount > firstNew) {
        // The reserved new numbers were never written: take them back.
        int kept = 0;
        for (int i = 0; i < m_aFreeBlocks.GetSize(); ++i) {
            if (m_aFreeBlocks[i] < firstNew)
                m_aFreeBlocks[kept++] = m_aFreeBlocks[i];
        }
        m_aFreeBlocks.SetSize(kept, -1);
        m_nBlockCount = firstNew;
        m_aBlockState.resize(firstNew);
    }
    return ok;
}

int CGridDataFileCache::WriteGridData(tagMemIndex* e, const unsigned char* data)
{
    uint32_t need = BlocksFor(e->nLength);
    int done = 0;
    for (uint32_t k = 0; k < need; ++k) {
        memset(m_pBlock, 0, BLOCK_SIZE);
        int room = k == 0 ? FIRST_PAYLOAD : NEXT_PAYLOAD;
        int at = k == 0 ? 72 : 8;
        int n = e->nLength - done < room ? e->nLength - done : room;
        if (k == 0) {
            VPutLE32(m_pBlock, (uint32_t)e->nLength);
            PutKeyField(m_pBlock + 8, *e);
        }
        VPutLE32(m_pBlock + 4, k + 1 < need ? m_aFreeBlocks[(int)k + 1] : END_OF_CHAIN);
        if (n > 0)
            memcpy(m_pBlock + at, data + done, (size_t)n);
        done += n;
        if (!WriteAt(m_aFreeBlocks[(int)k], 0, m_pBlock, BLOCK_SIZE))
            return 0;
    }
    return 1;
}

int CGridDataFileCache::AddGridMemData(const CVString& key, tagMemIndex* entry)
{
    if (!m_pTable || !entry || !MemIndexKeyUsable(key) || entry->nLength < 0 || (entry->nLength > 0 && !entry->pData))
        return 0;
    void* found = nullptr;
    if (m_mapKeys.Lookup(key, found))
        return m_bDurable ? ReplaceGridData((tagMemIndex*)found, entry) : 1;
    uint32_t need = BlocksFor(entry->nLength);
    if (need + 1 > BlockLimit())
        return 0;
    if (!OpenData())
        return 0;
    MarkInUse();
    tagMemIndex stored;
    memset((void*)&stored, 0, sizeof(stored));
    stored.SetKey(key);
    stored.nLength = entry->nLength;
    int usedBefore = m_nUsed;
    if (!FreeLastBlock(need))
        return 0;
    // Evicted blocks may be rewritten now: the index must stop naming them first.
    if (m_bDurable && m_nUsed != usedBefore && !WriteIndexAtomic())
        return 0;
    if (!WriteGridData(&stored, entry->pData))
        return 0;
    // The blocks reach the file now, as they did when every store closed it.
    m_dataFile.Flush();
    stored.nFirstBlock = m_aFreeBlocks[0];
    for (uint32_t k = 0; k < need; ++k)
        m_aBlockState[m_aFreeBlocks[(int)k]] = BLOCK_IN_CHAIN;
    m_aFreeBlocks.RemoveAt(0, (int)need);

    // Making room left the oldest entry free.
    tagMemIndex* e = m_chain.pOldest;
    if (e->HasKey())
        Evict(e);
    memcpy(e->szKey, stored.szKey, sizeof(e->szKey));
    e->nFirstBlock = stored.nFirstBlock;
    e->nLength = stored.nLength;
    e->pData = nullptr;
    m_chain.MakeNewest(e);
    m_mapKeys.SetAt(e->szKey, e);
    ++m_nUsed;
    if (m_bDurable && !WriteIndexAtomic()) {
        // Not named by the index on disk: take it back so memory and file agree.
        Evict(e);
        return 0;
    }
    return 1;
}

int CGridDataFileCache::ReplaceGridData(tagMemIndex* e, const tagMemIndex* entry)
{
    uint32_t need = BlocksFor(entry->nLength);
    if (need + 1 > BlockLimit() || !OpenData())
        return 0;
    tagMemIndex stored;
    memset((void*)&stored, 0, sizeof(stored));
    memcpy(stored.szKey, e->szKey, sizeof(stored.szKey));
    stored.nLength = entry->nLength;
    int usedBefore = m_nUsed;
    int ok = FreeLastBlock(need, e) && (m_nUsed == usedBefore || WriteIndexAtomic()) &&
             WriteGridData(&stored, entry->pData) && m_dataFile.Flush() == 0;
    if (!ok)
        return 0;
    uint32_t oldFirst = e->nFirstBlock;
    int oldLength = e->nLength;
    e->nFirstBlock = m_aFreeBlocks[0];
    e->nLength = stored.nLength;
    for (uint32_t k = 0; k < need; ++k)
        m_aBlockState[m_aFreeBlocks[(int)k]] = BLOCK_IN_CHAIN;
    m_aFreeBlocks.RemoveAt(0, (int)need);
    CVMem::Deallocate(e->pData);
    e->pData = nullptr;
    if (!WriteIndexAtomic()) {
        // The index on disk still names the old chain: keep using it, give the new one back.
        uint32_t newFirst = e->nFirstBlock;
        e->nFirstBlock = oldFirst;
        e->nLength = oldLength;
        FreeChain(newFirst, 0);
        return 0;
    }
    // Only now that no index names the old chain may its blocks be reused.
    FreeChain(oldFirst, 0);
    return 1;
}

int CGridDataFileCache::ReadGridData(tagMemIndex* e)
{
    uint32_t need = BlocksFor(e->nLength);
    unsigned char* out = (unsigned char*)CVMem::Allocate((size_t)e->nLength);
    if (!out)
        return 0;
    unsigned char key[64];
    PutKeyField(key, *e);
    uint32_t b = e->nFirstBlock;
    int done = 0;
    int ok = 1;
    for (uint32_t k = 0; k < need && ok; ++k) {
        if (b < 1 || b >= m_nBlockCount || m_aBlockState[b] != BLOCK_IN_CHAIN || !ReadAt(b, 0, m_pBlock, BLOCK_SIZE)) {
            ok = 0;
            break;
        }
        if (k == 0 ? (VGetLE32(m_pBlock) != (uint32_t)e->nLength || memcmp(m_pBlock + 8, key, 64) != 0)
                   : VGetLE32(m_pBlock) != 0) {
            ok = 0;
            break;
        }
        int room = k == 0 ? FIRST_PAYLOAD : NEXT_PAYLOAD;
        int at = k == 0 ? 72 : 8;
        int n = e->nLength - done < room ? e->nLength - done : room;
        if (n > 0)
            memcpy(out + done, m_pBlock + at, (size_t)n);
        done += n;
        uint32_t next = VGetLE32(m_pBlock + 4);
        if (k + 1 == need)
            ok = next == END_OF_CHAIN;
        else
            b = next;
    }
    if (!ok || done != e->nLength) {
        CVMem::Deallocate(out);
        return 0;
    }
    CVMem::Deallocate(e->pData);
    e->pData = out;
    return 1;
}

tagMemIndex* CGridDataFileCache::AskForGridMemData(const CVString& key)
{
    void* found = nullptr;
    if (!m_pTable || !MemIndexKeyUsable(key) || !m_mapKeys.Lookup(key, found))
        return nullptr;
    tagMemIndex* e = (tagMemIndex*)found;
    if (e->nLength == 0)
        return nullptr;
    int ok = OpenData() && ReadGridData(e);
    if (!ok) {
        // Its blocks stay out of use until the next start-up finds them unowned.
        Forget(e);
        return nullptr;
    }
    if (!m_bDurable && m_chain.pNewest != e) {
        // The order of use is kept in the index too; a new order alone needs no clean mark
        // cleared, as the index on disk still names exactly the blobs held.
        m_bReordered = 1;
        m_chain.MakeNewest(e);
    }
    return e;
}

void CGridDataFileCache::RemoveAtGridData(const CVString& key)
{
    m_lock.Lock();
    void* found = nullptr;
    if (m_pTable && MemIndexKeyUsable(key) && m_mapKeys.Lookup(key, found)) {
        OpenData();
        Evict((tagMemIndex*)found);
        m_dataFile.Flush();
        if (m_bDurable)
            WriteIndexAtomic();
    }
    m_lock.Unlock();
}

void CGridDataFileCache::InnerCleanGridData()
{
    RebuildDataTab();
    m_chain.LinkInOrder(m_pTable, m_nCapacity);
    m_nUsed = 0;
    if (m_bDurable)
        WriteIndexAtomic();
}

int CGridDataFileCache::CleanGridData()
{
    m_lock.Lock();
    if (m_pTable)
        InnerCleanGridData();
    m_lock.Unlock();
    return 1;
}

int CGridDataFileCache::IsExistGridDataCache(const CVString& key)
{
    void* found = nullptr;
    return m_pTable && MemIndexKeyUsable(key) && m_mapKeys.Lookup(key, found) ? 1 : 0;
}

int CGridDataFileCache::GetGridKeyCount()
{
    return m_mapKeys.GetCount();
}

int CGridDataFileCache::GetGridKey(CVArray<CVString, CVString&>& keys)
{
    if (keys.GetSize() != 0 || m_mapKeys.GetCount() == 0)
        return 0;
    int left = m_mapKeys.GetCount();
    for (tagMemIndex* e = m_chain.pNewest; e && left > 0; e = e->pOlder) {
        if (!e->HasKey())
            continue;
        CVString k(e->szKey);
        keys.Add(k);
        --left;
    }
    return 1;
}

int CGridDataFileCache::GetGridSize()
{
    if (m_dataFile.IsOpened()) {
        int n = m_dataFile.GetLength();
        m_nDataPos = -1;
        return n < 0 ? 0 : n;
    }
    return FileLength(m_strDataPath);
}

int CGridDataFileCache::GetCacheSize()
{
    return FileLength(m_strIndexPath);
}
