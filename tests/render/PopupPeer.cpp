/*
 * Supplies a popup layer with its image map, hit results and popup list, all kept at file level
 * because the layer reaches them through plain functions. An ImageMap must be alive before
 * MakePopup registers images, and there should be one at a time, since its destructor clears the
 * shared pointer. Hits and popups are copied in and out under one lock.
 */
#include "PopupPeer.h"

#include <string.h>

#include "CVMem.h"

namespace popuppeer {

namespace {

ImageMap* g_images = nullptr;
CVMapPtrToPtr* GetMap()
{
    return g_images ? &g_images->map : nullptr;
}

std::mutex g_lock;
tagHitBrief g_click = {0, 0, 0}, g_stored = {0, 0, 0};
std::vector<tagPopupDrawParam> g_popups;

}  // namespace

ImageMap::ImageMap()
{
    g_images = this;
    CPopupLayer::SetImageMapFunc(GetMap);
}

ImageMap::~ImageMap()
{
    {
        CVMutexHold hold(CPopupLayer::ImageLock());
        void* pos = map.GetStartPosition();
        while (pos) {
            void *key = nullptr, *value = nullptr;
            map.GetNextAssoc(pos, key, value);
            tagImageRes* image = (tagImageRes*)value;
            // The pixels go first, since the record holds the only pointer to them used here.
            CVMem::Deallocate(image->pBits);
            CVMem::Deallocate(image);
        }
        map.RemoveAll();
    }
    CPopupLayer::SetImageMapFunc(nullptr);
    g_images = nullptr;
}

CVMapPtrToPtr* ImageMap::Get()
{
    return GetMap();
}

int ImageMap::Count()
{
    CVMutexHold hold(CPopupLayer::ImageLock());
    return map.GetCount();
}

void SetHits(const tagHitBrief& click, const tagHitBrief& stored)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_click = click;
    g_stored = stored;
}

int CopyHits(tagHitBrief& click, tagHitBrief& stored)
{
    std::lock_guard<std::mutex> hold(g_lock);
    click = g_click;
    stored = g_stored;
    return 1;
}

void SetPopups(const std::vector<tagPopupDrawParam>& popups)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_popups = popups;
}

int PopupCallback(CPopupParamArray& popups, uint32_t&)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Entries are added to whatever the array already holds.
    for (tagPopupDrawParam p : g_popups)
        popups.Add(p);
    return 1;
}

tagPopupDrawParam MakePopup(CPopupLayer& layer, const char* name, int32_t x, int32_t y, int w, int h,
                            uint32_t normal, uint32_t pressed, PFN_POPUPCLICK click)
{
    tagPopupDrawParam p;
    p.x = x;
    p.y = y;
    p.strName = name;
    p.szSize = CVSize(w, h);
    // The part hangs above the popup's point, centred: 40 x 20 gives -20, -20, 20, 0.
    _VRect part = {-w / 2, -h, w / 2, 0};
    p.arrParts.Add(part);
    p.pfnClick = click;
    layer.InitPopupDrawParam(p);
    CVArray<char*, char*&> pixels;
    // The order matters: the normal image first, then the pressed one.
    for (uint32_t colour : {normal, pressed}) {
        char* px = (char*)CVMem::Allocate((size_t)w * h * 4);
        for (int i = 0; i < w * h; ++i)
            memcpy(px + 4 * i, &colour, 4);
        pixels.Add(px);
    }
    layer.InitPopupImgRes(p, pixels);
    return p;
}

}  // namespace popuppeer
