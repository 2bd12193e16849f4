// CVMutex: the engine's recursive lock.
//
// Lock(timeout): -1 (all bits set) waits for ever; any other value, taken as signed milliseconds,
// waits at most that long and returns 0 when the lock stayed held elsewhere (0 only tries once);
// a lock already held by the calling thread is taken again at once and needs one Unlock per Lock.
// Create must run before the first Lock.
//
// Every lock level taken by a thread is counted for that thread (a thread-local count: Lock that
// succeeds adds one, Unlock takes one away). The two message calls into Java check it, because a
// message to Java made while an engine lock is held can deadlock when Java calls back into the
// engine on another thread that needs the same lock.
#ifndef VI_CVMUTEX_H
#define VI_CVMUTEX_H

#include <pthread.h>

#define V_INFINITE 0xFFFFFFFFu

class CVMutex {
public:
    CVMutex();
    virtual ~CVMutex();
    CVMutex(const CVMutex&) = delete;
    CVMutex& operator=(const CVMutex&) = delete;

    // Initialises the lock as recursive; the name is only a label. 0 on success.
    int Create(const unsigned short* name = nullptr);
    // 1 when locked, 0 when the time-out ran out.
    int Lock(unsigned int timeout = V_INFINITE);
    // Releases one level; 1.
    int Unlock();
    pthread_mutex_t* GetHandle() { return &m_mutex; }

    // Lock levels of every CVMutex that the calling thread holds now.
    static int HeldByThisThread();

private:
    pthread_mutex_t m_mutex;
    bool m_bCreated;
};

// Holds a lock (waiting) for the scope it lives in.
class CVMutexHold {
public:
    explicit CVMutexHold(CVMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~CVMutexHold() { m_mutex.Unlock(); }
    CVMutexHold(const CVMutexHold&) = delete;
    CVMutexHold& operator=(const CVMutexHold&) = delete;

private:
    CVMutex& m_mutex;
};

#endif
