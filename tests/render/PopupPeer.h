// Shared helpers of the popup layer's tests: the popup image map as the UI overlay control keeps
// it (installed for the popup layers while it lives, emptied and freed at the end), scripted hit
// results of the map control, a popup list handed out by the popup data callback, and popups
// built the way the UI overlay control builds them (one bubble part, images of one colour).
#ifndef TESTS_RENDER_POPUPPEER_H
#define TESTS_RENDER_POPUPPEER_H

#include <stdint.h>

#include <mutex>
#include <vector>

#include "CPopupLayer.h"

namespace popuppeer {

class ImageMap {
public:
    ImageMap();
    ~ImageMap();
    CVMapPtrToPtr map;
    int Count();
    // The map of the living ImageMap, as the application core's image map function answers.
    static CVMapPtrToPtr* Get();
};

// What the map control's hit results say while set.
void SetHits(const tagHitBrief& click, const tagHitBrief& stored);
int CopyHits(tagHitBrief& click, tagHitBrief& stored);

// The popups the callback hands out (copied under a lock, so a test thread may change them).
void SetPopups(const std::vector<tagPopupDrawParam>& popups);
int PopupCallback(CPopupParamArray& popups, uint32_t& id);

// A popup of w x h with one part (the whole bubble) and images of the given RGBA colours (one for
// the normal bubble, one for the pressed part), registered in the image map through the layer.
tagPopupDrawParam MakePopup(CPopupLayer& layer, const char* name, int32_t x, int32_t y, int w, int h,
                            uint32_t normal, uint32_t pressed, PFN_POPUPCLICK click = nullptr);

}  // namespace popuppeer

#endif
