// CPlaceFields: the place field definitions of "PlaceField.dat", a JSON array of objects each
// naming its kind of place in "type". A process-wide singleton that parses the file on first use
// and keeps the tree; the configuration-data installer calls Reload (through the hook registered
// by GetInstance) after a new file is in place.
//
// A definition handed out by GetPlaceFields points into the tree, so Reload does not free the
// tree it replaces: the old trees stay until Release, and a caller's pointer never dangles.
// Threads: the Java caller's thread; one lock guards the tree and the path all the same, as the
// installer's hook and a reader need not share a thread.
#ifndef SERVICES_CPLACEFIELDS_H
#define SERVICES_CPLACEFIELDS_H

#include <vector>

#include "CVMutex.h"
#include "CVString.h"
#include "cJSON.h"

class CPlaceFields {
public:
    // The singleton, made on the first call; it registers its reload with the installer then.
    static CPlaceFields* GetInstance();
    // Destroys the singleton with every tree it read.
    static void Release();

    void Reload();
    void SetPlaceFilePath(const CVString& path);
    // The first object whose "type" equals the text (GBK comparison), or null.
    cJSON* GetPlaceFields(const CVString& type);

private:
    CPlaceFields();
    ~CPlaceFields();
    static void ReloadHook(void* owner);
    CVString FilePath();

    cJSON* m_pRoot;
    std::vector<cJSON*> m_retired;
    CVString m_strPath;
    CVMutex m_lock;
    static CPlaceFields* m_pSingleton;
};

#endif
