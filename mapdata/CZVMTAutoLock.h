// CZVMTAutoLock: holds a CVMutex for one scope. The constructor waits for the lock without limit
// (nothing when the pointer is null); the destructor releases it. The download mission queue wraps
// every operation in one so that no early return leaves the queue locked.
#ifndef MAPDATA_CZVMTAUTOLOCK_H
#define MAPDATA_CZVMTAUTOLOCK_H

#include "CVMutex.h"

class CZVMTAutoLock {
public:
    explicit CZVMTAutoLock(CVMutex* mutex) : m_pMutex(nullptr)
    {
        if (mutex && mutex->Lock(V_INFINITE))
            m_pMutex = mutex;
    }
    virtual ~CZVMTAutoLock()
    {
        if (m_pMutex)
            m_pMutex->Unlock();
    }
    CZVMTAutoLock(const CZVMTAutoLock&) = delete;
    CZVMTAutoLock& operator=(const CZVMTAutoLock&) = delete;

private:
    CVMutex* m_pMutex;
};

#endif
