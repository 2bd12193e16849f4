// CVerDatsetEngine: the versions of the downloadable configuration files: the local list (what is
// on the device, "VerDatset.dat") and the server list (every version list received). A received
// list queues the download of each file whose local version differs (kind 91 "CMRequire.dat", 92
// "PlaceField.dat"); a file that the local list does not name is never fetched. CVerDatsetRecord:
// one file name and its version text.
//
// "VerDatset.dat": JSON text, "[" CRLF, one {"f":"name","a":"version"} per record separated by ","
// CRLF, CRLF, "]", in GBK with one zero byte after it; a reader takes "d" for a missing "a".
// Behaviour kept safe where a plain reading would not be: the writer escapes '"', '\' and control
// characters (a quote in a version from the service would otherwise break every later read), and
// the file is replaced atomically, so a failed save leaves the previous list; an installed file
// takes the version of the newest list that named it (the server list keeps every list received,
// and its first entry of a name may be an older version than the one just fetched).
//
// Threads: the Java caller's thread only; no lock.
#ifndef USERDATA_CVERDATSETENGINE_H
#define USERDATA_CVERDATSETENGINE_H

#include "CVArray.h"
#include "CVString.h"

class CCommonEngine;

struct CVerDatsetRecord {
    CVString name;
    CVString version;
};

class CVerDatsetEngine {
public:
    CVerDatsetEngine() : m_pQueue(nullptr) {}

    // The queue that gets the downloads of changed files; none queues nothing.
    void SetCommonEngine(CCommonEngine* queue) { m_pQueue = queue; }

    int LoadVerDatsetData(const CVString& folder);
    int LoadVerDatsetData(const char* data, int length);
    int SetUpdatedFlag(const CVString& name);
    int Save();
    int Release();

    const CVArray<CVerDatsetRecord, CVerDatsetRecord&>& GetLocal() const { return m_aLocal; }
    const CVArray<CVerDatsetRecord, CVerDatsetRecord&>& GetServer() const { return m_aServer; }
    // Replaces the local list (a first start, tests).
    void SetLocal(const CVArray<CVerDatsetRecord, CVerDatsetRecord&>& records) { m_aLocal.Copy(records); }

    // The file's text for the local list (without the zero byte).
    CVString BuildText() const;

private:
    // The records of a JSON version list; 0 when it does not parse.
    static int ParseList(const char* text, CVArray<CVerDatsetRecord, CVerDatsetRecord&>& out);

    CVString m_strFolder;
    CVArray<CVerDatsetRecord, CVerDatsetRecord&> m_aLocal;
    CVArray<CVerDatsetRecord, CVerDatsetRecord&> m_aServer;
    CCommonEngine* m_pQueue;
};

#endif
