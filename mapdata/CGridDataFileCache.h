// CGridDataFileCache: the file level of the keyed blob cache. Up to a fixed number of blobs live in
// a data file of 2048-byte blocks, each blob a chain of blocks; the index (key, first block,
// length) is kept in memory and written to the index file at shut-down, read back at start-up.
// When the entries or the byte limit run out, the least recently used blobs are evicted.
// The data file stays open from start-up to shut-down (a look-up costs a seek and a read, not an
// open and a close, and nearby blocks come from one read of a window of 16 blocks that every write
// empties); the index file is touched only when something changes. A data file of at most 64
// blocks (a history's answers) is read whole at start-up into the window, so the chain check and
// the look-ups until the first write cost no read at all; that write frees the whole-file buffer.
//
// Files (little-endian, written and read field by field):
//   index: 0: 0 | 4: clean mark (1010 after a clean shut-down, 0 while open) | 8: entry count n |
//          12: 52 zero bytes | 64: n entries of 84 bytes, newest first | free count f | f numbers.
//   entry: 0: key, 64 bytes of UTF-16LE | 64: first block | 68: 0 | 72: length | 76: 8 zero bytes.
//   data:  block b at b * 2048; block 0 is never part of a chain. First block of a chain:
//          0: length | 4: next block | 8: copy of the key field | 72: up to 1976 blob bytes.
//          Following blocks: 0: 0 | 4: next | 8: up to 2040 bytes. The last block's next is
//          0xFFFFFFFF. A blob of L bytes takes (L + 2103) / 2040 blocks; every block is written
//          whole, also for a blob of 0 bytes, so the data file is always whole blocks.
//
// Threads and locks: the blob cache calls every operation under its own lock. Init, Clean and
// Remove also take this level's own recursive lock (the blob cache's lock comes first).
//
// Crash safety (the tile stores): before the first change of a session (a store, an eviction, a
// removal, a rebuild) the clean mark is cleared in the index file, which is closed again before any
// block is written; at shut-down the data file is closed (its blocks reach the file) before the
// index is rewritten with the mark cleared and the mark then set. A kill at any point after the
// first change leaves no clean mark, so the next start-up rebuilds. A session whose look-ups only
// changed the order of use keeps the mark (the index still names exactly the blobs held) and
// rewrites the index at shut-down only when the order differs from the loaded one; a session that
// changed nothing leaves both files as they were.
//
// Behaviour kept safe where a plain reading would lose or mix up blobs:
//  - the used count is exactly the number of mapped keys: it is counted at load and lowered by
//    every eviction, so the shut-down writes every mapped entry and nothing survives by chance;
//  - each block has a state (in a chain, free, or unknown). At load every chain is walked and
//    checked (numbers in range, the stated length and key in the first block, a zero head word in
//    the others, exactly the
//    expected number of blocks, the end mark in the last one, no block owned twice); an entry whose
//    chain fails is forgotten, free numbers that are out of range, repeated or owned are dropped,
//    and blocks that nobody owns are put back on the free list. At run time a chain is only
//    followed through blocks in the chain state and for at most its block count, so a damaged
//    file can neither hang a walk nor hand one block to two blobs;
//  - a chain that ends early, names block 0 or a block out of range is damaged: the blob is
//    forgotten and the look-up fails;
//  - eviction frees the whole chain (its first block included) and clears the entry, so no chain is
//    freed twice; evicted entries move to the oldest end, where the next store takes them;
//  - a blob that could never fit (more blocks than the limit allows) is refused before anything is
//    evicted; a store that still finds no room puts every block it freed back on the free list and
//    takes back the new block numbers it had reserved;
//  - a removed entry forgets its key; a clean or a rebuild starts from an empty free list;
//  - a key longer than 32 units is refused (never cut to another key).
//
// Durable mode (SetDurable before Init; the favourite stores use it, whose blobs must survive a
// kill, while the tile stores may lose everything after an unclean stop): the index is rewritten
// whole after every change (temporary file, then renamed over the index) and always carries the
// clean mark, so a kill at any point leaves the index of the last completed change; a write under
// an existing key puts the new chain into free blocks and names it in the index before the old
// chain's blocks are freed (new before old), and keeps the entry's place in the order, as reads do;
// freed blocks are never rewritten before the index that no longer names them is in place; files
// that cannot be loaded are kept under their name + ".bad" rather than removed. Every block is
// flushed to the file before the index that names it is written. The start-up writes the index
// only when the load had to drop something, and the shut-down only when a change is not yet in it
// (a write of it failed, or a blob that could not be read was forgotten).
#ifndef MAPDATA_CGRIDDATAFILECACHE_H
#define MAPDATA_CGRIDDATAFILECACHE_H

#include <stdint.h>

#include <memory>
#include <vector>

#include "CVArray.h"
#include "CVFile.h"
#include "CVMap.h"
#include "CVMutex.h"
#include "CVString.h"
#include "tagMemIndex.h"

class CGridDataFileCache {
public:
    enum {
        BLOCK_SIZE = 2048,
        FIRST_PAYLOAD = 1976,
        NEXT_PAYLOAD = 2040,
        HEADER_BYTES = 64,
        ENTRY_BYTES = 84,
        CLEAN_MARK = 1010,
        WINDOW_BLOCKS = 16,
        WHOLE_FILE_BLOCKS = 64
    };
    static const uint32_t END_OF_CHAIN = 0xFFFFFFFFu;
    // Blocks a blob of length bytes takes.
    static uint32_t BlocksFor(int length) { return (uint32_t)(((int64_t)length + 2103) / 2040); }

    CGridDataFileCache();
    virtual ~CGridDataFileCache();
    CGridDataFileCache(const CGridDataFileCache&) = delete;
    CGridDataFileCache& operator=(const CGridDataFileCache&) = delete;

    // 1, or 0 when entries is below 1 or the table cannot be allocated. Files that cannot be
    // loaded are recreated empty.
    int InitGridDataCache(const CVString& indexPath, const CVString& dataPath, int entries, int byteLimit);
    // Writes the index (when something changed since start-up) and frees everything.
    void UnInitGridDataCache();
    void SetDurable(int on) { m_bDurable = on ? 1 : 0; }
    int IsDurable() const { return m_bDurable; }

    // 1 when stored or already present, 0 when the blob could not be written. The entry gives the
    // bytes and the length; it is not kept.
    int AddGridMemData(const CVString& key, tagMemIndex* entry);
    // The entry with its blob in a new buffer (pData, which the caller takes over), or null.
    tagMemIndex* AskForGridMemData(const CVString& key);
    void RemoveAtGridData(const CVString& key);
    int CleanGridData();
    int IsExistGridDataCache(const CVString& key);
    int GetGridKeyCount();
    // 0 when keys is not empty or nothing is stored; else appends the keys newest first, 1.
    int GetGridKey(CVArray<CVString, CVString&>& keys);
    int GetGridSize();
    int GetCacheSize();
    // Bytes held for reading ahead (the window); for tests and checks.
    size_t GetReadBufferSize() const { return m_nWindowRoom; }

private:
    enum { BLOCK_UNKNOWN = 0, BLOCK_IN_CHAIN = 1, BLOCK_FREE = 2, BLOCK_WALKING = 3 };

    int WriteGridData(tagMemIndex* entry, const unsigned char* data);
    int ReadGridData(tagMemIndex* entry);
    // Makes need blocks free; keep (a replaced entry) is never evicted, and with keep set no table
    // entry is freed for a new key.
    int FreeLastBlock(uint32_t need, tagMemIndex* keep = nullptr);
    // Frees the blocks of the chain starting at first (in the chain state, at most its count).
    void FreeChain(uint32_t first, int zeroHead);
    // The index image: header with the given mark, the entries newest first, the free list.
    std::vector<unsigned char> IndexImage(uint32_t mark);
    // Durable mode: the index replaced whole through a temporary file; 1 when in place.
    int WriteIndexAtomic();
    int ReplaceGridData(tagMemIndex* e, const tagMemIndex* entry);
    void SetAsideFiles();
    void RebuildDataTab();
    void InnerCleanGridData();
    // tidy: 1 when the files held exactly what the index names (nothing dropped or found unowned).
    int LoadIndex(int& tidy);
    // Opens the data file for reading and writing unless it is open; 1 when it is open.
    int OpenData();
    // Clears the clean mark in the index file once per session, before the first change (not in
    // durable mode, whose index always carries the mark).
    void MarkInUse();
    // 1 when the order of use is still the one the index on disk gives.
    int InLoadOrder() const;
    int CheckChain(const tagMemIndex& entry);
    // Frees the chain of a mapped entry, unmaps and clears it and moves it to the oldest end.
    void Evict(tagMemIndex* entry);
    void Forget(tagMemIndex* entry);
    void AddFree(uint32_t block);
    uint32_t BlockLimit() const;
    // Reads the aligned run of WINDOW_BLOCKS blocks around block into the window (fewer at the end
    // of the file, none when the read fails); with whole set, the whole data file.
    void FillWindow(uint32_t block, int whole = 0);
    // Empties the window, freeing a whole-file buffer.
    void DropWindow();
    // Positions the data file for a read or a write at pos, skipping the seek when it is there.
    int SeekData(int64_t pos, int writing);
    int ReadAt(uint32_t block, int offset, unsigned char* out, int n);
    int WriteAt(uint32_t block, int offset, const unsigned char* in, int n);
    void FreeTable();
    static int FileLength(const CVString& path);

    CVString m_strIndexPath;
    CVString m_strDataPath;
    CVMapStringToPtr m_mapKeys;
    tagMemIndex* m_pTable;
    int m_nUsed;
    tagMemIndexChain m_chain;
    int m_nCapacity;
    int m_nBlockCapacity;
    CVFile m_indexFile;
    CVFile m_dataFile;
    CVArray<unsigned int, unsigned int> m_aFreeBlocks;
    unsigned char* m_pBlock;
    CVMutex m_lock;
    uint32_t m_nBlockCount;                    // blocks the data file holds: the next new number
    std::vector<unsigned char> m_aBlockState;  // per block number below m_nBlockCount
    int m_bDurable;
    int m_bMarked;      // the index file's clean mark is cleared
    int m_bChanged;     // the index on disk no longer says what is held
    int m_bReordered;   // a look-up changed the order of use
    int64_t m_nDataPos;  // where the data file stands after the last read or write, -1 unknown
    int m_nDataWriting;  // the last access was a write
    // A copy of the data file's blocks m_nWindowFirst .. + m_nWindowBlocks, emptied by every write.
    // Not zeroed when made: a read fills it at once.
    std::unique_ptr<unsigned char[]> m_aWindow;
    uint32_t m_nWindowFirst;
    uint32_t m_nWindowBlocks;
    size_t m_nWindowRoom;  // bytes m_aWindow holds
};

#endif
