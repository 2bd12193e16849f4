// CUILayerControl: the data of the on-map overlays that are not map content: the popup bubble of a
// selected place (layer 19), the popups of location-sharing friends (20), the popup of the own
// position (21) and the compass (18). It fills popup and compass records, hands them to the map
// view's popup and compass layers through the data callbacks, owns the popup image map, turns
// popup clicks into UI messages (512, 514) and answers the press tests of the JNI exports.
//
// Threads and lock: AddPopupData, AddFLSPopupData, SyncLSData, the press tests and UnInit run on
// the Java thread; the data callbacks on the loader thread, under the calling layer's data lock.
// The Java thread replaces the three popup arrays while the loader copies them, so one lock (the
// control's) guards them: changes are made under it, and the callbacks copy under it and call
// nothing else there. Work on the map view (its layers' image set-up and hit tests) is done
// outside that lock, so the order is always layer locks first. The image map is only touched
// under the popup layer's class-wide image lock, as the layer itself does. The compass position
// is one class-wide point under a class-wide lock (written at start-up, read by the loader).
//
// What it keeps safe: pictures come with their byte length and a popup whose picture is shorter
// than width x height x 4 bytes is refused (nothing added, every buffer freed), because the popup
// layer reads that many bytes of each. A friend's position (doubles) is clamped to the 32-bit
// range before truncation.
//
// The static callbacks find the control registered by Attach, and answer 0 when there is none.
#ifndef APP_CUILAYERCONTROL_H
#define APP_CUILAYERCONTROL_H

#include <stdint.h>

#include <atomic>

#include "CCompassData.h"
#include "CPopupData.h"
#include "CVArray.h"
#include "CVMap.h"
#include "CVMutex.h"
#include "CVRect.h"
#include "CVString.h"

class CMapCore;

class CUILayerControl {
public:
    CUILayerControl();
    virtual ~CUILayerControl();
    CUILayerControl(const CUILayerControl&) = delete;
    CUILayerControl& operator=(const CUILayerControl&) = delete;

    // The map view whose popup layers the control serves; registers the control for the static
    // callbacks.
    void Attach(CMapCore* mapCore);
    // Map view null, the three arrays emptied, the images freed; unregisters.
    int UnInit();

    // Stores the compass position scaled by the screen density (below 160 x 0.75, up to 239 as
    // it is, up to 319 x 1.5, else x 2; truncated).
    static void SetCompassPos(const int& x, const int& y);
    static CVPoint GetCompassPos();

    // The place popup: kind 9 replaces the own-position popup (21), any other the place popup
    // (19). images[i] holds lengths[i] bytes; the control takes over every buffer. 1 when shown,
    // 0 when refused (no map view, no layer, a short picture).
    int AddPopupData(CVArray<char*, char*&>& images, const CVArray<uint32_t, uint32_t>& lengths, int x, int y,
                     int width, int height, int sideWidth, const CVString& name, int kind);
    // Adds or updates the popup of one friend (layer 20), anchored at the friend's position in the
    // friend table (0, 0 for an unknown friend). 1 when added or updated, else 0.
    int AddFLSPopupData(CVArray<char*, char*&>& images, const CVArray<uint32_t, uint32_t>& lengths, int unused1,
                        int unused2, int width, int height, const CVString& name, int shown, int kind);
    // The index + 1 of the friend popup of p's name after copying p's shown word into it, else 0.
    int UpdateFLSPopupData(const tagPopupDrawParam& p);
    // The shown word of every friend popup from the friend table (tagFLSFriend values): not
    // found or state 0 hides, 1 or 99 shows, any other state keeps the word.
    int SyncLSData(const CVMapStringToPtr* friends);
    // The state word of a friend table record, the reader the renderer's popups take.
    static int32_t FriendState(const void* record);
    // Index of the first place popup of p's name, -1 when none.
    int HasSameItem(const tagPopupDrawParam& p);

    static int GetPopupDrawDataCallBack(CPopupParamArray& out, uint32_t& word);
    static int GetFLSPopupDataCallBack(CPopupParamArray& out, uint32_t& word);
    static int GetLocPopupDataCallBack(CPopupParamArray& out, uint32_t& word);
    static int GetCompassDrawDataCallBack(CCompassParamArray& out, uint32_t& word);
    // The popup image map of the registered control (the map view reads it under its image lock).
    static CVMapPtrToPtr* GetPopupImageMap();

    static void ClickPopupCallBack(int part, CVString name);
    static void ClickFLSPopupCallBack(int part, CVString name);
    static CVString GetPressedFLSPopupName();

    // 1 when the screen point lies on a shown popup of layer 19, 20 or 21.
    int IsPressedOnPopup(CVPoint point);
    // A map tap against the shown popups (19, then 21, then 20); 1 as soon as one takes it.
    int ClickPopupProc(CVPoint point);
    // The own position's state for its popup: stored in layer 21's state word while that layer
    // is shown; nothing when it is hidden or missing.
    void UpdateLocPopup(int value);
    // Frees every image of the map and empties it.
    void ReleasePopupImgRes();
    // Empties the popup list of layer 19, 20 or 21; the images stay in the image map (the map
    // view may be drawing them) until ReleasePopupImgRes.
    // Empties a layer's popups and frees their pictures.
    void ClearPopups(int layer);

    // Copies of the arrays, for the press tests and the JNI side.
    CPopupParamArray GetPopups(int layer);

    // The map view; null until Attach (the application manager may also set it directly).
    CMapCore* m_pMapControl;

private:
    // Frees the pictures of popups taken out of the arrays (called with no lock held).
    static void ReleaseImagesOf(CPopupParamArray& dropped);
    static CUILayerControl* Registered() { return m_pInstance; }
    CPopupParamArray* ArrayOf(int layer);
    int CopyOut(int layer, CPopupParamArray& out);

    CVMutex m_lock;
    CPopupParamArray m_arrPopups;       // layer 19, at most one
    CPopupParamArray m_arrFLSPopups;    // layer 20, one per shown friend
    CPopupParamArray m_arrLocPopups;    // layer 21, at most one
    CVMapPtrToPtr m_imageRes;           // under CPopupLayer::ImageLock()

    static std::atomic<CUILayerControl*> m_pInstance;
    static CVPoint m_ptCompass;
    static CVString m_strPressedFLSName;
};

#endif
