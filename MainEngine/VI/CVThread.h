// CVThread: one worker thread per object.
//
// The engine never joins its worker threads (timer, loader and socket threads run until the
// process ends). The destructor frees the record without waiting; a thread that was not joined is
// detached then, so that its resources go back when it ends. Tests and orderly shut-downs that must
// not leave a thread running ask it to stop by their own means and then call Join.
#ifndef VI_CVTHREAD_H
#define VI_CVTHREAD_H

#include <pthread.h>
#include <stdint.h>

// A thread routine: takes the argument given to CreateThread and returns a 32-bit code.
typedef uint32_t (*VTHREAD_ROUTINE)(void* argument);

// The start state asked for by the creator; threads always start running.
enum EThreadCreateStatus {
    VTHREAD_CREATE_RUN = 0,
    VTHREAD_CREATE_SUSPENDED = 1
};

struct VThreadRecord {
    pthread_t hThread;
    pthread_attr_t attr;
    int bAttrInit;   // attr was initialised
    int bReleased;   // the thread was joined or detached
};

class CVThread {
public:
    CVThread() : m_pThread(nullptr) {}
    virtual ~CVThread();
    CVThread(const CVThread&) = delete;
    CVThread& operator=(const CVThread&) = delete;

    // Starts routine(argument). 0 when this object already started a thread or the thread could
    // not be started; 1 when it runs. The status takes no part.
    int CreateThread(VTHREAD_ROUTINE routine, void* argument,
                     EThreadCreateStatus status = VTHREAD_CREATE_RUN);
    // The thread record; null while no thread was started.
    VThreadRecord* GetHandle() { return m_pThread; }
    int SetThreadPriority(int) { return 0; }
    int GetThreadPriority() { return 1; }
    // When this object holds a thread, ends the calling thread; the code takes no part.
    void TerminateThread(unsigned long code);
    // Waits for the started thread to end and returns 1 with its routine's result in *code (when
    // code is not null); 0 when no thread was started, it was already joined, or it is the caller.
    int Join(uint32_t* code = nullptr);

private:
    VThreadRecord* m_pThread;
};

#endif
