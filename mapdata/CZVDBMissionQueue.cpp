/*
 * Keeps pending downloads in order and hands them out one at a time. Names are checked before the
 * lock is taken, since that reads only the caller's data; the array and the held-back type are
 * touched under the lock. The held-back type affects GetHead alone, so such missions stay queued,
 * counted and removable.
 */
#include "CZVDBMissionQueue.h"

#include "CZVMTAutoLock.h"

CZVDBMissionQueue::CZVDBMissionQueue() : m_eOmit(EZVDB_MISSION_NONE)
{
    m_lock.Create();
}

CZVDBMissionQueue::~CZVDBMissionQueue()
{
    Release();
}

int CZVDBMissionQueue::SetOmit(EZVDBMissionType type)
{
    CZVMTAutoLock hold(&m_lock);
    m_eOmit = type;
    return 1;
}

int CZVDBMissionQueue::AddTail(const CZVDBMission& mission)
{
    if (!CZVDBMission::IsUsableName(mission.m_strName))
        return 0;
    CZVMTAutoLock hold(&m_lock);
    // The array's element parameter is a non-const reference, so the const argument is copied
    // first.
    CZVDBMission copy(mission);
    m_aMissions.Add(copy);
    return 1;
}

int CZVDBMissionQueue::AddTail(const CVArray<CZVDBMission, CZVDBMission&>& missions)
{
    if (missions.GetSize() == 0)
        return 0;
    // Every name is checked before the append, so one bad name leaves the queue unchanged.
    for (int i = 0; i < missions.GetSize(); ++i) {
        if (!CZVDBMission::IsUsableName(missions[i].m_strName))
            return 0;
    }
    CZVMTAutoLock hold(&m_lock);
    m_aMissions.Append(missions);
    return 1;
}

int CZVDBMissionQueue::AddHead(const CZVDBMission& mission)
{
    if (!CZVDBMission::IsUsableName(mission.m_strName))
        return 0;
    CZVMTAutoLock hold(&m_lock);
    CZVDBMission copy(mission);
    m_aMissions.InsertAt(0, copy);
    return 1;
}

int CZVDBMissionQueue::GetHead(CZVDBMission& mission)
{
    CZVMTAutoLock hold(&m_lock);
    for (int i = 0; i < m_aMissions.GetSize(); ++i) {
        // With city packages held back and a city package ahead of a map style, the style is taken
        // and the package stays first.
        if (m_aMissions[i].m_eType == m_eOmit)
            continue;
        mission = m_aMissions[i];
        m_aMissions.RemoveAt(i);
        return 1;
    }
    return 0;
}

int CZVDBMissionQueue::RemoveAt(EZVDBMissionType type)
{
    CZVMTAutoLock hold(&m_lock);
    int removed = 0;
    // Runs backwards so that a removal shifts only entries already looked at.
    for (int i = m_aMissions.GetSize() - 1; i >= 0; --i) {
        if (m_aMissions[i].m_eType == type) {
            m_aMissions.RemoveAt(i);
            removed = 1;
        }
    }
    return removed;
}

int CZVDBMissionQueue::RemoveAt(const CVString& name)
{
    CZVMTAutoLock hold(&m_lock);
    for (int i = 0; i < m_aMissions.GetSize(); ++i) {
        if (m_aMissions[i].m_strName.Compare((const unsigned short*)name) == 0) {
            m_aMissions.RemoveAt(i);
            return 1;
        }
    }
    return 0;
}

int CZVDBMissionQueue::GetCount()
{
    CZVMTAutoLock hold(&m_lock);
    return m_aMissions.GetSize();
}

void CZVDBMissionQueue::Release()
{
    CZVMTAutoLock hold(&m_lock);
    // The hold is lifted too, so a queue used again after Release holds back no earlier type.
    m_eOmit = EZVDB_MISSION_NONE;
    m_aMissions.RemoveAll();
}
