// CZVIDDataEVTElement: one city's traffic event list: the city, the event time the service sent,
// when it was received, the refresh interval it brought, and its labels in service order.
//
// Threads and locks: its list lock guards the labels and times. RstParse (socket thread) writes under
// it, the label query (loader thread) and the details command (Java caller's thread) read under it;
// every one of them only tries it once. The event store keeps elements in shared ownership, so a list
// that the store drops (the oldest, when a twelfth city arrives) stays whole for a reader holding it.
//
// What Read keeps safe: a malformed answer leaves the list empty, never half filled; the content
// array is capped at MAX_LABELS.
#ifndef MAPDATA_CZVIDDATAEVTELEMENT_H
#define MAPDATA_CZVIDDATAEVTELEMENT_H

#include <stdint.h>

#include "CVArray.h"
#include "CVMutex.h"
#include "CZVDBGeoMEventLable.h"

class CZVIDDataEVTElement {
public:
    enum { MAX_LABELS = 2000 };
    enum { READ_NEW = 0, READ_UNCHANGED = 1, READ_FAILED = -1 };

    CZVIDDataEVTElement();
    virtual ~CZVIDDataEVTElement();
    CZVIDDataEVTElement(const CZVIDDataEVTElement&) = delete;
    CZVIDDataEVTElement& operator=(const CZVIDDataEVTElement&) = delete;

    // A zero-terminated UTF-8 answer (length bytes): 0 a new list, 1 unchanged, -1 failed (error 3 or
    // 102; the list is then empty). The caller holds the list lock.
    int Read(const char* text, unsigned int length, int& error);
    // The label with that key, or null. The caller holds the list lock.
    CZVDBGeoMEventLable* GetAt(const char* key);
    void Release();

    CVMutex& GetLock() { return m_lock; }
    int GetCount() const { return m_aLabels.GetSize(); }
    CZVDBGeoMEventLable* GetLabel(int i) { return m_aLabels[i]; }

    int32_t m_nCity;          // -1 when empty
    uint32_t m_ulEventTime;
    uint32_t m_ulReceived;    // seconds
    uint32_t m_ulInterval;    // seconds, 0 when the list brought none

private:
    void FreeLabels();

    CVMutex m_lock;
    CVArray<CZVDBGeoMEventLable*, CZVDBGeoMEventLable*&> m_aLabels;
    CZVDBGeoMEventLable* m_pBlock;
};

#endif
