// CBaseLayer: base of every map layer: its type and flags, the reload decision IsNeedLoad, and
// the texture group through which the loader thread names the textures a load needs and the GL
// thread creates and deletes them.
//
// Threads and locks: the loader thread runs Req, IsNeedLoad and the loader-side group operations
// (Add*, ReleaseTextrueFromGroup), waiting for the group lock; the GL thread runs Draw and the
// GL-side group operations (Attach*, ReleaseGLRes), which only try the group lock for texture
// creation, so a frame never waits on the loader. Every GL call stays on the GL thread: the
// loader only counts references; a texture is deleted by ReleaseGLRes after the buffer switch
// that follows its last release. Icons are decoded outside the group lock, so that the GL thread
// (which waits for it in GetImageFromGroup and ReleaseGLRes) never waits on a decoder.
// The flags that the Java caller's thread writes while the loader and GL threads read them
// (shown, clickable, reload reason) are atomic; type, alignment and reload rule change only
// under the map view's three structural locks, which exclude the loader, the frame and lookups.
#ifndef RENDER_CBASELAYER_H
#define RENDER_CBASELAYER_H

#include <stdint.h>

#include <atomic>

#include "CMapStatus.h"
#include "CVArray.h"
#include "CVMap.h"
#include "CVMutex.h"
#include "CVString.h"
#include "MapLayerTypes.h"
#include "StyleRecords.h"

class CLayerObjID;

// One texture of a layer's group: sizes (the texture sizes are powers of two for icons and
// images), the GL name (0 while none exists), the right edge of each character of a text
// texture, and the references of the loaded data.
struct tagImageTextrueRes {
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t nTexWidth;
    uint32_t nTexHeight;
    uint32_t nTextrueID;
    CVArray<unsigned short, unsigned short> arrCharRight;
    int32_t nRef;
};

// A picture handed to a layer by its owner, who keeps the pixels.
struct tagImageRes {
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t nTexWidth;
    uint32_t nTexHeight;
    uint32_t nBits;
    char* pBits;
};

class CBaseLayer {
public:
    CBaseLayer();
    virtual ~CBaseLayer();
    CBaseLayer(const CBaseLayer&) = delete;
    CBaseLayer& operator=(const CBaseLayer&) = delete;

    virtual int Draw(CMapStatus& status) = 0;
    virtual int Req(CMapStatus& status) = 0;
    // The reload reason for this status (0: nothing to load).
    virtual int IsNeedLoad(CMapStatus& status);
    virtual void SetFocus(unsigned long id, int focus, CLayerObjID* result) = 0;
    virtual int GetNearlyObjID(CLayerObjID& result, CVPoint& point, unsigned long radius) = 0;
    virtual int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>& results, CVPoint& point,
                               unsigned long radius) = 0;
    virtual void ClearLayer() = 0;

    void SetLayerType(ELAYERTYPE type, ELAYEROBJALIGNMENT alignment);
    void SetDataUpdataType(EEXTENSIONUPDATATYPE flags, unsigned long interval);

    // Loader side.
    tagImageTextrueRes* AddTextrueToGroup(CVString& name, tagMapDisStyle* style, CVString* text);
    tagImageTextrueRes* AddImageToGroup(CVString& name, tagImageRes* image);
    void ReleaseTextrueFromGroup(CVString& name);
    // A record the loader holds a reference to, its height read under the group lock: the GL
    // thread writes a record's sizes again when it makes the texture.
    uint32_t GetTextrueHeight(tagImageTextrueRes* record);
    // Either side; waits for the group lock.
    tagImageTextrueRes* GetImageFromGroup(CVString& name);
    // GL side.
    tagImageTextrueRes* AttachTextrueToGroup(CVString& name, tagMapDisStyle* style, CVString* text);
    tagImageTextrueRes* AttachImageToGroup(CVString& name, tagImageRes* image);
    void ReleaseGLRes();
    // After the GL context was lost: forget every texture name without deleting it.
    void ResetGLRes();

    // The size a text texture is expected to have before the GL side made it: lines split at
    // backslashes, every line counted (the last one too).
    static void EstimateTextSize(const CVString& text, uint32_t fontSize, uint32_t& width, uint32_t& height);

    CVMutex m_groupLock;
    uint8_t m_nType;       // ELAYERTYPE; 0 marks a free extension slot
    uint8_t m_nDrawType;   // ELAYERDRAWTYPE
    uint8_t m_nAlignment;  // ELAYEROBJALIGNMENT
    uint8_t m_nUpdataFlags;  // EEXTENSIONUPDATATYPE bits
    CVMapStringToPtr m_textrueGroup;  // name -> tagImageTextrueRes*
    std::atomic<int32_t> m_bShow;
    std::atomic<int32_t> m_nReloadReason;
    std::atomic<int32_t> m_bClickable;
    CMapStatus m_lastStatus;
    uint32_t m_nInterval;
    uint32_t m_nReloadTime;

private:
    template <class F>
    void ForEachRecord(F f);
    tagImageTextrueRes* FindLocked(CVString& name);
    // Under the group lock: one more reference to a present name, else a new record of count 1.
    tagImageTextrueRes* ReferenceOrAdd(CVString& name, uint32_t width, uint32_t height, uint32_t texWidth,
                                       uint32_t texHeight);
};

#endif
