// CVGlobalMan: base of the process-wide global manager.
//
// It owns the code-page map and the two pool allocators, points at the engine window, and keeps a
// small array of values; CVMainGlobalMan (the application core's record) derives from it and adds the
// shared-service slots. Written only during start-up and shut-down on the Java caller's thread, read
// from every thread afterwards without a lock.
//
// The GL wrapper belongs to the graphics layer, above this one, so the record does not embed it: it
// holds a pointer that the start-up sets once the wrapper exists (null before), and it keeps the
// screen bit depth itself (32 after InitGlobalData), where the image conversion and the software
// raster read it. The platform layer therefore builds and tests without the graphics layer.
#ifndef VI_CVGLOBALMAN_H
#define VI_CVGLOBALMAN_H

#include <stddef.h>

#include "CVArray.h"

class CVCMMap;
class CVAllocData;
class CVMemData;
class CVWnd;
class CVZGL;

class CVGlobalMan {
public:
    // The creator has zero-filled the object; this constructs the embedded array.
    CVGlobalMan();
    virtual ~CVGlobalMan();

    // Keeps region, creates the allocator, the memory pool and the code-page map, and makes this
    // object the global manager. 1 when the allocator and the pool exist, else 0. size is not used.
    int InitCVGlobalMan(char* region, unsigned long size);
    // Destroys and frees the code-page map, the pool and the allocator, frees the region and clears
    // their fields; m_pGlobalMan keeps its value. 1.
    int UnInitCVGlobalMan();
    static CVGlobalMan* GetGlobalMan() { return m_pGlobalMan; }

    static CVGlobalMan* m_pGlobalMan;

    CVCMMap* m_pCMMap;          // code-page map, loaded later by CVCMMap::InitVCMMap
    CVAllocData* m_pAllocData;  // region allocator
    CVMemData* m_pMemData;      // size-class pool
    CVWnd* m_pVWnd;             // engine window, a counted block of one, set by the start-up
    CVZGL* m_pZGL;              // GL wrapper, set by the start-up once it exists
    int m_nScreenBitDepth;      // bits per pixel of screen images, 32 after InitGlobalData
    CVArray<unsigned int, unsigned int> m_arrValues;
    char* m_pRegion;            // region given to InitCVGlobalMan, freed by UnInitCVGlobalMan
};

#endif
