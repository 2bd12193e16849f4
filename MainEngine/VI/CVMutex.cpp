#include "CVMutex.h"

#include <string.h>
#include "VTime.h"

namespace {
thread_local int t_heldLocks = 0;
}

int CVMutex::HeldByThisThread()
{
    return t_heldLocks;
}

CVMutex::CVMutex() : m_bCreated(false)
{
    memset(&m_mutex, 0, sizeof(m_mutex));
}

CVMutex::~CVMutex()
{
    if (m_bCreated)
        pthread_mutex_destroy(&m_mutex);
    memset(&m_mutex, 0, sizeof(m_mutex));
    m_bCreated = false;
}

int CVMutex::Create(const unsigned short*)
{
    if (m_bCreated) {
        pthread_mutex_destroy(&m_mutex);
        m_bCreated = false;
    }
    pthread_mutexattr_t attr;
    int rc = pthread_mutexattr_init(&attr);
    if (rc != 0)
        return rc;
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    rc = pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc == 0)
        m_bCreated = true;
    return rc;
}

// -1 blocks until the lock is free (no poll delay for the engine's ordinary critical sections).
// A finite time-out polls: one try, then every 10 ms while the rest of the time-out lasts, so
// Lock(0) is a single try and Lock(25) tries at about 0, 10 and 20 ms.
int CVMutex::Lock(unsigned int timeout)
{
    if (timeout == V_INFINITE) {
        if (pthread_mutex_lock(&m_mutex) != 0)
            return 0;
        ++t_heldLocks;
        return 1;
    }
    long long remaining = (int)timeout;
    for (;;) {
        if (pthread_mutex_trylock(&m_mutex) == 0) {
            ++t_heldLocks;
            return 1;
        }
        remaining -= 10;
        if (remaining < 0)
            return 0;
        V_Sleep(10);
    }
}

int CVMutex::Unlock()
{
    if (pthread_mutex_unlock(&m_mutex) == 0)
        --t_heldLocks;
    return 1;
}
