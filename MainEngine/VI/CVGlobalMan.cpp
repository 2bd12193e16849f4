/*
 * Creates and destroys the parts the global record owns, building each as a zero-filled heap
 * object and undoing that in reverse order. InitCVGlobalMan fills only empty slots, so existing
 * parts survive a second call. UnInitCVGlobalMan leaves the slots null, ready for another start.
 */
#include "CVGlobalMan.h"

#include <stdlib.h>
#include <string.h>
#include <new>

#include "CVAllocData.h"
#include "CVCMMap.h"
#include "CVMem.h"
#include "CVMemData.h"

CVGlobalMan* CVGlobalMan::m_pGlobalMan = nullptr;

CVGlobalMan::CVGlobalMan()
    : m_pCMMap(nullptr), m_pAllocData(nullptr), m_pMemData(nullptr), m_pVWnd(nullptr), m_pZGL(nullptr),
      m_nScreenBitDepth(0), m_pRegion(nullptr)
{
}

CVGlobalMan::~CVGlobalMan() {}

namespace {

template <class T>
T* CreateZeroed()
{
    void* p = malloc(sizeof(T));
    if (!p)
        return nullptr;
    VMemZero(p, sizeof(T));
    // Global placement new constructs T in the cleared block, so DestroyFree must pair an explicit
    // destructor call with free.
    return ::new (p) T;
}

template <class T>
void DestroyFree(T*& p)
{
    if (!p)
        return;
    p->~T();
    free(p);
    p = nullptr;
}

}  // namespace

int CVGlobalMan::InitCVGlobalMan(char* region, unsigned long)
{
    m_pRegion = region;
    if (!m_pAllocData)
        m_pAllocData = CreateZeroed<CVAllocData>();
    if (!m_pMemData)
        m_pMemData = CreateZeroed<CVMemData>();
    if (!m_pCMMap)
        m_pCMMap = CreateZeroed<CVCMMap>();  // loaded later with CVCMMap::InitVCMMap
    m_pGlobalMan = this;
    return (m_pAllocData && m_pMemData) ? 1 : 0;
}

int CVGlobalMan::UnInitCVGlobalMan()
{
    DestroyFree(m_pCMMap);
    DestroyFree(m_pMemData);
    DestroyFree(m_pAllocData);
    free(m_pRegion);
    m_pRegion = nullptr;
    return 1;
}
