/*
 * Joins the sharing engine to the location control and to the marker layer of the map. A timer
 * tick reads the current fix and hands it to the engine for upload; other messages go straight to
 * the engine, which updates its friend table. The markers follow that table only when GetLSData is
 * called, so until then the callback hands out the previous set. Init has to run first, since it
 * supplies the device id and the location control and publishes the instance that the static
 * callback uses.
 */
#include "CLSControl.h"

#include "CLocationControl.h"
#include "CSysInfo.h"
#include "LocationMarker.h"
#include "CVMainGlobalMan.h"
#include "VNumeric.h"

std::atomic<CLSControl*> CLSControl::m_pInstance(nullptr);

namespace {
void FillFriendMarker(tagLocationDrawParam& m, const tagFLSFriend& f)
{
    m.x = VTruncToInt32(f.x);
    m.y = VTruncToInt32(f.y);
    m.z = 0;
    m.fHeading = -1;
    m.fAccuracy = f.fAccuracy;
    m.strLabel = f.strLabel;
    static const int32_t styles[4] = {20, 20, 20, 20};
    SetMarkerLook(m, "", styles, 0);
}
}  // namespace

CLSControl::CLSControl() : m_markers(new CLocationParamArray), m_pLocation(nullptr)
{
    m_lock.Create();
}

CLSControl::~CLSControl()
{
    CLSControl* self = this;
    // Clears the shared pointer only while it still names this object, so destroying an older
    // control leaves a newer one published.
    m_pInstance.compare_exchange_strong(self, nullptr);
}

int CLSControl::Init(CLocationControl* location)
{
    CVMainGlobalMan* g = GetGlobalMan();
    m_strDeviceId = (g && g->m_pSysInfo) ? g->m_pSysInfo->m_strIMSI : CVString();
    m_pLocation = location;
    m_pInstance.store(this);
    return m_engine.Init();
}

void CLSControl::UnInit()
{
    m_engine.KeepUpdate(0);
    m_engine.UnInit();
}

int CLSControl::MsgProc(unsigned int message, unsigned int wParam, int32_t lParam)
{
    if (message == MSG_TIMER) {
        if (wParam == CLSEngine::TIMER_ID)
            PostLSUpdateUrl();
        return 0;
    }
    m_engine.MsgProc(message, wParam, lParam);
    return 0;
}

int CLSControl::PostLSUpdateUrl()
{
    // Without a valid fix this stays all zero and is still passed on.
    tagFLSLocation position = {0, 0, 0, 0, 0};
    if (m_pLocation) {
        tagLocationInfo info = m_pLocation->GetLocationInfo();
        if (info.nState == CAppLocation::FIX_STATE) {
            position.lon = (float)info.x;
            position.lat = (float)info.y;
            position.dir = info.fDirection;
            position.speed = info.fSpeed;
            position.accuracy = (float)info.nRadius;
        }
    }
    return m_engine.PostLSUpdateUrl(m_strDeviceId, position);
}

int CLSControl::PostLSConfigUrl(CLSTextList* show, CLSTextList* hide, CLSTextList* add, CLSTextList* del,
                                CLSTextList* accept, CLSTextList* acceptId, CVString* geo, CVString* t,
                                CVString* cnt)
{
    return m_engine.PostLSConfigUrl(m_strDeviceId, show, hide, add, del, accept, acceptId, geo, t, cnt);
}

CVMapStringToPtr& CLSControl::GetLSData()
{
    // Filled without the lock, since the loader thread cannot see it before the swap.
    std::unique_ptr<CLocationParamArray> fresh(new CLocationParamArray);
    CVMapStringToPtr& friends = m_engine.GetLSData();
    void* pos = friends.GetStartPosition();
    while (pos) {
        CVString key;
        void* value = nullptr;
        friends.GetNextAssoc(pos, key, value);
        const tagFLSFriend* f = static_cast<const tagFLSFriend*>(value);
        // Friends in other states, such as 0 after a long failure or for want of a position, get
        // no marker.
        if (f->nState != 1 && f->nState != 99)
            continue;
        tagLocationDrawParam marker;
        FillFriendMarker(marker, *f);
        fresh->Add(marker);
    }
    {
        CVMutexHold hold(m_lock);
        m_markers.swap(fresh);
    }
    // The old array goes here, outside the lock.
    return friends;
}

int CLSControl::GetLSDataCallBack(CLocationParamArray& markers, uint32_t&)
{
    CLSControl* self = m_pInstance.load();
    if (!self)
        return 0;
    // Held for the whole copy, so GetLSData cannot swap the array and free it midway.
    CVMutexHold hold(self->m_lock);
    const CLocationParamArray& current = *self->m_markers;
    for (int i = 0; i < current.GetSize(); ++i) {
        tagLocationDrawParam copy = current[i];
        markers.Add(copy);
    }
    return 1;
}
