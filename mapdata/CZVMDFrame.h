// CZVMDFrame: the reader of offline city packages. It keeps one package open (its header, layers
// and a cache of the index records it loaded) and answers which tile covers a rectangle at a level,
// decoding that tile's entity for the vector data set.
//
// What it keeps safe: a package is outside input. Every offset is checked against the file's length
// before it is read, every count and division against the record it indexes (a division byte of 0
// or an index record over 65535 bytes is refused), an entity's raw length is capped before anything
// is allocated for it and its stored bytes must lie inside the file, and a bad record fails only the
// tile that needs it. Reading a package never writes it.
//
// Threads and locks: none of its own. The offline package manager holds its frame lock around every
// call: the loader thread only tries it, the import waits for it before it replaces a package file.
// It shares the data engine's scratch buffer with the loader thread's other users.
#ifndef MAPDATA_CZVMDFRAME_H
#define MAPDATA_CZVMDFRAME_H

#include "CVFile.h"
#include "CZVDBEntiy.h"
#include "CZVMDIdxObj.h"
#include "CZVMDInfo.h"
#include "CZVMDLayer.h"
#include "CZVObjectCache.h"
#include "ZVIDGrids.h"

class CZVDBBuffer;

class CZVMDFrame {
public:
    // The first read of an entity takes ENTITY_READ bytes (the head and, for most tiles, the whole
    // record) so that one call usually suffices; a longer record is read again in full.
    enum { ENTITY_READ = 32768, ENTITY_HEAD = 16, MAX_RAW_BYTES = 8 * 1024 * 1024 };

    CZVMDFrame();
    // A copy is an empty frame: an open file is never shared.
    CZVMDFrame(const CZVMDFrame&) : CZVMDFrame() {}
    CZVMDFrame& operator=(const CZVMDFrame&) = delete;
    virtual ~CZVMDFrame();

    int Init(const CVString& folder, int capacity, CZVDBBuffer* buffer);
    void Release();
    // Closes the open package; folder, buffer and cache capacity stay.
    void Close();
    int LoadStorage(const CVString& name, int kind);
    // maxKeys above 0 stops at that many keys (a lookup that wants one tile asks for 2: enough to
    // tell one from several without walking a hostile grid).
    int LoadIDTab(unsigned short level, const CVRect* rect, CZVDBIDArray& ids, int maxKeys = 0);
    CZVMDIdxBlockSet* LoadIndex(const CZVDBID& key);
    CZVMDIdxBlock* LoadIndex(const CZVDBID& key, CZVMDIdxBlockSet* set);
    CZVMDIdxParcel* LoadIndex(const CZVDBID& key, CZVMDIdxBlock* block);
    int LoadEntiy(CZVDBID* key, CZVMDIdxParcel* parcel, CZVDBEntiy*& entity, int presenceOnly);
    // A new entity (the caller destroys it with VDelete) or null.
    CZVDBEntiy* Query(const CVString& name, int kind, unsigned short level, const CVRect* rect, int presenceOnly);

    const CVString& GetOpenName() const { return m_strName; }
    int GetOpenKind() const { return m_nKind; }
    uint32_t GetSaveFlax() const { return m_ulSaveFlax; }
    // The index cache key of a record kind (1 block set, 2 block, 3 parcel, 4 entity) for a tile key.
    static CZVDBID IndexKey(const CZVDBID& key, int kind);

    CVString m_strName;
    int m_nKind;
    CVString m_strFolder;
    CVFile m_file;
    int32_t m_nFileLength;
    CZVDBBuffer* m_pBuffer;
    CZVMDCache m_cache;
    uint32_t m_ulSaveFlax;
    CZVMDInfo m_info;
    CVArray<CZVMDLayer*, CZVMDLayer*> m_aLayers;

private:
    // Reads n bytes at offset into dst; 0 unless all of them lie inside the file and were read.
    int ReadAt(uint32_t offset, char* dst, uint32_t n);
    template <class Record>
    Record* LoadCells(const CZVDBID& key, int kind, const uint32_t* entry, int across, int down);
};

#endif
