// CZVDBMissionQueue: the locked queue from which a data set takes its next download when its HTTP
// client is idle. One mission type can be held back (SetOmit) while the others go on.
//
// Threads and locks: one recursive lock, held for the whole of every operation, so owners may add
// missions on the Java caller's thread while the socket thread takes the next one. Missions are
// kept by value, head first.
//
// A mission whose name could not be a file name (CZVDBMission::IsUsableName) is refused by the
// adding operations, so a queued mission never names a path outside its folder.
#ifndef MAPDATA_CZVDBMISSIONQUEUE_H
#define MAPDATA_CZVDBMISSIONQUEUE_H

#include "CVArray.h"
#include "CVMutex.h"
#include "CZVDBMission.h"

class CZVDBMissionQueue {
public:
    CZVDBMissionQueue();
    virtual ~CZVDBMissionQueue();
    CZVDBMissionQueue(const CZVDBMissionQueue&) = delete;
    CZVDBMissionQueue& operator=(const CZVDBMissionQueue&) = delete;

    // Holds back missions of the type (-1: none). 1.
    int SetOmit(EZVDBMissionType type);
    // 1 when appended; 0 for a refused name.
    int AddTail(const CZVDBMission& mission);
    // 1 when all were appended; 0 for an empty array or when any name is refused (then none is).
    int AddTail(const CVArray<CZVDBMission, CZVDBMission&>& missions);
    int AddHead(const CZVDBMission& mission);
    // Copies out and removes the first mission whose type is not held back; 0 when there is none.
    int GetHead(CZVDBMission& mission);
    // Removes every mission of the type; 1 when any was removed.
    int RemoveAt(EZVDBMissionType type);
    // Removes the first mission with exactly that name; 1 when one was removed.
    int RemoveAt(const CVString& name);
    int GetCount();
    void Release();

private:
    CVMutex m_lock;
    EZVDBMissionType m_eOmit;
    CVArray<CZVDBMission, CZVDBMission&> m_aMissions;
};

#endif
