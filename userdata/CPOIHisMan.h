// CPOIHisMan: the POI history, up to 50 places newest first, in "poihis.dat"; tagCPOIInfo: one
// place (its 208-byte slot form, and in memory the detail record it owns). The history is a legacy
// store: the running system only validates and converts an old file for the favourites migration
// (POIHisManValid) and clears the history; the rest keeps the store complete.
//
// "poihis.dat" (version 152): the user-file header (1,5,2,'b', count, completion word), 50 slots of
// 208 bytes at 64, the u32 detail-area length L at 10464 and the detail records from 10468 (the
// byte form of tag_PoiInfo, one per valid slot whose detail word is set, in slot order). Version 151
// (the same layout with 356-byte details) and versions below it (20 slots, L at 4224, details at
// 4228, 356 bytes each) are still accepted by POIHisManValid, which converts those below 151.
//
// Behaviour kept safe where a plain reading would not be:
//  - every save builds the whole image and replaces the file atomically (temporary file, sync,
//    rename), so an interrupted save leaves the previous file whole; a save still fails on a
//    missing file, as it always did;
//  - every count, L and detail record is checked against the file's size before anything is
//    allocated or read;
//  - a file that fails its checks is set aside as "poihis.dat.bad" instead of being removed or
//    left for the next save to overwrite;
//  - an empty key stores nothing; a detail's place pairs come from this history's own answer cache
//    (a cached text holding exactly the members the record's own text held is not parsed again).
//
// Threads: every operation runs on the Java caller's thread, except the map-marker callback and
// ReadSlots, which run on the loader thread (under a layer's data lock). The slot lock guards the
// slots and the count against that reader: every operation that changes them holds it for its
// whole run, the readers hold it while they copy. Nothing calls into Java or the renderer while it
// is held (the order is layer data lock, then slot lock, then the answer cache's own lock).
#ifndef USERDATA_CPOIHISMAN_H
#define USERDATA_CPOIHISMAN_H

#include <stdint.h>

#include "CGeoElement.h"
#include "CHisCacheEngine.h"
#include "CUserFile.h"
#include "CVMutex.h"
#include "CVString.h"
#include "ResultRecords.h"
#include "cJSON.h"

struct tagCPOIInfo {
    enum { SLOT_BYTES = 208, NAME_UNITS = 22, UID_UNITS = 32, KEY_BYTES = 68, MAX_NAME = 20 };
    enum { KIND_DETAIL = 1, KIND_RGC = 3 };

    uint32_t kind;
    unsigned short name[NAME_UNITS];
    unsigned short uid[UID_UNITS];
    double x;
    double y;
    uint32_t classWord;
    unsigned char key[KEY_BYTES];  // 32 lowercase digits and zero bytes, or all zero
    tag_PoiInfo* detail;           // owned; copies are deep

    tagCPOIInfo();
    tagCPOIInfo(const tagCPOIInfo& src);
    tagCPOIInfo& operator=(const tagCPOIInfo& src);
    ~tagCPOIInfo();

    void FreeDetail();
    // The answer key of the key field (16 units), empty when the field is.
    CVString Key() const;
    void SetKey(const CVString& key);
    void SetName(const unsigned short* text);

    void WriteSlot(unsigned char* p) const;
    // Fills the fields from a slot; the detail word read is returned (the detail itself is not).
    uint32_t ReadSlot(const unsigned char* p);

    // Replays a reverse-geocoding record's cached answer through the result keeper; 1 when found.
    int OnSearch();
};

class CPOIHisMan {
public:
    enum {
        MAX_RECORDS = 50, OLD_MAX_RECORDS = 20, VERSION = 152, OLD_DETAIL_BYTES = 356,
        SLOTS_AT = 64, L_AT = 64 + 50 * 208, DETAILS_AT = L_AT + 4,
        OLD_L_AT = 64 + 20 * 208, OLD_DETAILS_AT = OLD_L_AT + 4
    };

    CPOIHisMan();
    ~CPOIHisMan();

    int LoadPOIHisMan(const CVString& folder);
    int SavePOIHisMan();
    int POIHisManValid(const CVString& folder);

    int AddPOIInfo(const tagCPOIInfo* record, int index, int check);
    int ModifyPOIName(const unsigned short* oldName, const unsigned short* newName, int check);
    int ModifyPOIName(int index, const unsigned short* newName, int check);
    int CleanPOIInfo(int first, int count);
    int CleanPOIInfo(const tagCPOIInfo* record);
    int Restore();
    int GetPOIContent(tagCPOIInfo*& first);
    int DeserialisePlaceInfo(tagCPOIInfo& record);

    static int GetJsonItem(cJSON* object, const char* name, CVString& text);
    // A layer data callback: the map markers of the registered user-data manager's history, one
    // point element per valid record appended to data (index = slot, draw style 6, kind 1, icons
    // 22, the name, the point in hundredths as saturated 32-bit integers). id stays as it is.
    // Always 1. Reads under the slot lock, so a reload or change on the Java caller's thread is
    // seen whole or not at all.
    static int GetPOIVectorDataCallBack(tagDataset& data, uint32_t& id);
    // Calls read(slots, count) under the slot lock: for readers off the Java caller's thread, which
    // copy what they need and keep no pointer.
    template <class READ>
    void ReadSlots(READ read) const
    {
        CVMutexHold hold(m_slotLock);
        read((const tagCPOIInfo*)m_aSlots, m_nCount);
    }

    CHisCacheEngine& GetCache() { return m_cache; }
    const CVString& GetPath() const { return m_strPath; }

private:
    // DeserialisePlaceInfo, told which place text the record's own bytes held (the detail's reader
    // has applied it): a cached answer holding the same members would add exactly the same entries
    // again, so it is not parsed a second time.
    int DeserialisePlaceInfo(tagCPOIInfo& record, const unsigned char* applied, size_t appliedLength);
    int WriteImage();
    int CreateEmpty();
    void ClearAll();
    // Reads the slots and details of a layout; -1 when the slots are short, 0 when the details are
    // damaged (the slots stay), 1 when whole.
    int ReadBody(const CUserBytes& bytes, uint32_t count, uint32_t lAt, int fixedDetail, int deserialise);
    int FindName(const unsigned short* name, int from) const;
    // 0 when the new name may be used, else -3 (empty or too long) or -2 (taken, with check).
    int CheckNewName(const unsigned short* newName, int check) const;
    // 1 when renamed and saved; a failed save puts the old name back (0).
    int RenameAndSave(int index, const unsigned short* newName);

    CVString m_strPath;
    tagCPOIInfo m_aSlots[MAX_RECORDS];
    int m_nCount;
    CHisCacheEngine m_cache;
    tagCPOIInfo m_removed;
    int m_nRemovedIndex;
    int m_bRemoved;
    mutable CVMutex m_slotLock;
};

#endif
