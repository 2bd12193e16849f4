#include "CVThread.h"

#include <stdint.h>

#include "CVMem.h"

namespace {

// Handed to the new thread, which frees it: the object's own record may be gone before the thread
// runs, because the engine frees it without waiting.
struct VThreadStart {
    VTHREAD_ROUTINE routine;
    void* argument;
};

void* VThreadMain(void* p)
{
    VThreadStart start = *(VThreadStart*)p;
    VDelete((VThreadStart*)p);
    uint32_t code = start.routine(start.argument);
    return (void*)(uintptr_t)code;
}

}  // namespace

CVThread::~CVThread()
{
    VThreadRecord* rec = m_pThread;
    if (!rec)
        return;
    if (!rec->bReleased)
        pthread_detach(rec->hThread);
    if (rec->bAttrInit)
        pthread_attr_destroy(&rec->attr);
    VDelete(rec);
    m_pThread = nullptr;
}

int CVThread::CreateThread(VTHREAD_ROUTINE routine, void* argument, EThreadCreateStatus)
{
    if (m_pThread || !routine)
        return 0;
    VThreadRecord* rec = VNew<VThreadRecord>();
    if (!rec)
        return 0;
    VThreadStart* start = VNew<VThreadStart>();
    if (!start) {
        VDelete(rec);
        return 0;
    }
    start->routine = routine;
    start->argument = argument;
    rec->bAttrInit = pthread_attr_init(&rec->attr) == 0;
    // Set before the start: the new thread may already ask this object (TerminateThread).
    m_pThread = rec;
    if (pthread_create(&rec->hThread, nullptr, VThreadMain, start) != 0) {
        m_pThread = nullptr;
        VDelete(start);
        if (rec->bAttrInit)
            pthread_attr_destroy(&rec->attr);
        VDelete(rec);
        return 0;
    }
    return 1;
}

void CVThread::TerminateThread(unsigned long)
{
    if (m_pThread)
        pthread_exit(nullptr);
}

int CVThread::Join(uint32_t* code)
{
    VThreadRecord* rec = m_pThread;
    if (!rec || rec->bReleased || pthread_equal(rec->hThread, pthread_self()))
        return 0;
    void* result = nullptr;
    if (pthread_join(rec->hThread, &result) != 0)
        return 0;
    rec->bReleased = 1;
    if (code)
        *code = (uint32_t)(uintptr_t)result;
    return 1;
}
