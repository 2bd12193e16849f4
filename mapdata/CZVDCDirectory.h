// CZVDCDirectory: the service's city directory (DVDirectory.cfg in the configuration folder), a tree
// of provinces and their cities. It finds cities by id, spelling or search text, lists the cities
// that cover a map rectangle at a level, and says whether satellite images or traffic exist there.
// The hot city list (CZVDCHotcity) shares its file reader and its update.
//
// File: GBK JSON {"fver":1,"dver":N,"cities":[...]}; every key of a city object but "c" is required.
// A replacement arrives as DVDirectory.cfg_svc and is moved over the file by Update once its format
// version reads 1; Update then reads the installed file, so a city that only the new directory
// lists can be added at once rather than after the next start.
//
// Threads. Init and Release run on the Java caller's thread at start-up and shut-down; Update runs
// on the socket thread (the offline package manager) or the Java caller's thread (command 103),
// while the loader thread and the Java caller's thread read. Readers take no lock: the records are
// published as a whole. Update reads the new file aside and then switches one atomic pointer, so a
// reader sees either the old records or the new ones, never a half-built array, and never waits.
// The replaced records stay alive until Release, because record pointers handed out earlier (the
// record of a city id, query results) may still be in use. Writers take guards of their own (not
// engine locks, and nothing is called under them): one update at a time moves and reads the file,
// and the list of held records changes under a short guard. Find writes the search result and
// runs on the Java caller's thread only; it forgets its last text when the records changed.
#ifndef MAPDATA_CZVDCDIRECTORY_H
#define MAPDATA_CZVDCDIRECTORY_H

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "CZVDBMission.h"
#include "CZVDCDirectoryRecord.h"

class CZVDCDirectory {
public:
    CZVDCDirectory();
    ~CZVDCDirectory();
    CZVDCDirectory(const CZVDCDirectory&) = delete;
    CZVDCDirectory& operator=(const CZVDCDirectory&) = delete;

    int Init(const CVString& cfgFolder);
    void Release();
    int Update();
    int GetMission(CZVDBMission& mission);

    CZVDCDirectoryRecord* GetAt(int id);
    CZVDCDirectoryRecord* GetAt(const CVString& pinyin);
    CZVDCDirectoryRecordArray* Find(const CVString& text);
    int Query(int type, unsigned short level, const CVRect* rect, CZVDCDirectoryRecordPtrArray& result);
    int IsHasMap(unsigned short level, const CVRect* rect);
    int IsHasDOM(unsigned short level, const CVRect* rect);
    int IsHasITS(unsigned short level, const CVRect* rect);

    // The list file rules shared with the hot cities: reads folder + name + ".cfg" into records.
    static int ReadList(const CVString& path, int& fver, int& dver, CZVDCDirectoryRecordArray& records);
    // Moves folder + name + ".cfg_svc" over the file when it passes the format check; *moved
    // (when given) says whether a file was moved.
    static int SwapIn(const CVString& folder, const char* name, int* moved = nullptr);

    int FormatVersion() const { return Current().fver; }
    int DataVersion() const { return Current().dver; }
    const CZVDCDirectoryRecordArray& Records() const { return Current().records; }

    CVString m_strFolder;

private:
    struct Contents {
        int fver = 0;
        int dver = 0;
        CZVDCDirectoryRecordArray records;
    };
    Contents& Current() const { return *m_pCurrent.load(std::memory_order_acquire); }
    // Replaces every contents held by one empty one.
    void Reset();
    // Makes contents the current ones; the earlier stay held until Reset.
    void Publish(std::unique_ptr<Contents> contents);

    // Not engine locks: leaves that guard m_held, and one update's move and read of the file.
    std::mutex m_writeGuard;
    std::mutex m_updateGuard;
    std::atomic<Contents*> m_pCurrent;
    std::vector<std::unique_ptr<Contents>> m_held;  // every contents read since Release; the last is current
    CVString m_strLastText;
    const Contents* m_pFound;  // the contents the search result was taken from
    CZVDCDirectoryRecordArray m_aFindResult;
};

#endif
