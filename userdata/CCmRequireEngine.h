// CCmRequireEngine: the required words of each search key, from the downloaded "CMRequire.dat" (a
// JSON array of {"k": key, "e": [{"n": word}, ...]}, GBK texts), and the install of a new download.
//
// A download is installed only when it parses as a JSON array: it is written to "UpdateTmp.dat",
// synced and renamed over the target, so a bad or interrupted download leaves the previous file
// whole. After an install the updated flag makes the next query read the file again.
//
// Threads: the Java caller's thread only (queries and the configuration queue's loader); no lock.
#ifndef USERDATA_CCMREQUIREENGINE_H
#define USERDATA_CCMREQUIREENGINE_H

#include "CVArray.h"
#include "CVMap.h"
#include "CVString.h"

class CCmRequireEngine {
public:
    enum { MAX_WORDS = 5 };

    CCmRequireEngine() : m_bUpdated(0) {}
    ~CCmRequireEngine() { Release(); }

    int LoadRequireData(const CVString& folder);
    int LoadRequireData(const char* data, int length);
    int GetRequireWords(const CVString& key, CVArray<CVString, CVString&>& list);
    int SetUpdatedFlag(int value)
    {
        m_bUpdated = value;
        return 1;
    }
    int Release();

    // Writes data to folder + "UpdateTmp.dat" and renames it over folder + target; 1 or 0.
    static int InstallFile(const CVString& folder, const char* target, const char* data, int length);

private:
    CVString m_strFolder;
    int m_bUpdated;
    CVMapStringToPtr m_map;  // key -> CVArray<CVString, CVString&>*, owned
};

#endif
