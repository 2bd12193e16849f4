// CZVDCDirectoryList: one list file of directory records as it is held in memory, the city
// directory's (DVDirectory.cfg) or the hot cities' (DVHotcity.cfg): the format version, the data
// version and the top-level records, read as a whole and replaced as a whole.
//
// File: GBK JSON {"fver":1,"dver":N,"cities":[...]}; every key of a city object but "c" is required.
// A replacement arrives as <name>.cfg_svc and is moved over the file by Update once its format
// version reads 1; Update then takes the list from that same parse of the installed file, so what
// only the new list holds is in use at once rather than after the next start.
//
// Threads. Init and Release run on the Java caller's thread at start-up and shut-down; Update runs
// on the socket thread (the offline package manager) or the Java caller's thread (the swap
// commands), while the loader thread and the Java caller's thread read. Readers take no lock: a
// list is published as a whole. Update reads the new file aside and then switches one atomic
// pointer, so a reader sees either the old list or the new one, never a half-built array, and never
// waits. A replaced list stays alive until Release, because what was handed out earlier (the record
// of a city id, query results, the hot city array given to Java) may still be in use. Writers take
// guards of their own (not engine locks, and nothing is called under them): one update at a time
// moves and reads the file, and the lists held change under a short guard.
#ifndef MAPDATA_CZVDCDIRECTORYLIST_H
#define MAPDATA_CZVDCDIRECTORYLIST_H

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "CZVDCDirectoryRecord.h"

class CZVDCDirectoryList {
public:
    struct Contents {
        int fver = 0;
        int dver = 0;
        CZVDCDirectoryRecordArray records;
    };

    CZVDCDirectoryList();
    CZVDCDirectoryList(const CZVDCDirectoryList&) = delete;
    CZVDCDirectoryList& operator=(const CZVDCDirectoryList&) = delete;

    // Forgets every list held and publishes an empty one.
    void Release();
    // Reads folder + name + ".cfg" and publishes what it read (an empty list when it is missing).
    int Init(const CVString& folder, const char* name);
    // Moves folder + name + ".cfg_svc" over the file and publishes the installed file.
    int Update(const CVString& folder, const char* name);

    // The list in use; it stays valid until Release.
    Contents& Current() const { return *m_pCurrent.load(std::memory_order_acquire); }

private:
    // The list file rules: reads path into records.
    static int ReadList(const CVString& path, int& fver, int& dver, CZVDCDirectoryRecordArray& records);
    // The same rules on a parsed file.
    static int ReadTree(cJSON* root, int& fver, int& dver, CZVDCDirectoryRecordArray& records);
    // Moves folder + name + ".cfg_svc" over the file when it passes the format check; *moved says
    // whether a file was moved, and then root holds its parsed tree (the caller deletes it).
    static int SwapIn(const CVString& folder, const char* name, int* moved, cJSON*& root);
    // Makes contents the list in use; the earlier stay held until Release.
    void Publish(std::unique_ptr<Contents> contents);

    // Not engine locks: leaves that guard m_held, and one update's move and read of the file.
    std::mutex m_writeGuard;
    std::mutex m_updateGuard;
    std::atomic<Contents*> m_pCurrent;
    std::vector<std::unique_ptr<Contents>> m_held;  // every list read since Release; the last is in use
};

#endif
