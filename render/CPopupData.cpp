/*
 * Fills one popup buffer and takes texture references for the images it finds, then gives them
 * back on release. SetData expects an emptied buffer, since it appends to m_arrReferenced. The
 * friend sync changes only bShow.
 */
#include "CPopupData.h"

#include "CBaseLayer.h"
#include "CPopupLayer.h"

void CPopupData::SetData(CPopupParamArray& popups, CMapStatus&)
{
    m_arrPopups.Copy(popups);
    if (!m_pOwner)
        return;
    // Held over the whole loop so that no image is freed between GetImgRes and AddImageToGroup;
    // GetImgRes takes the same lock again.
    CVMutexHold hold(CPopupLayer::ImageLock());
    for (int i = 0; i < m_arrPopups.GetSize(); ++i) {
        tagPopupDrawParam& p = m_arrPopups[i];
        const int n = p.arrImageKeys.GetSize() < p.arrImageNames.GetSize() ? p.arrImageKeys.GetSize()
                                                                          : p.arrImageNames.GetSize();
        for (int k = 0; k < n; ++k) {
            tagImageRes* image = p.arrImageKeys[k] >= 0 ? CPopupLayer::GetImgRes(p.arrImageKeys[k]) : nullptr;
            if (!image || !image->pBits)
                continue;
            if (m_pOwner->AddImageToGroup(p.arrImageNames[k], image))
                m_arrReferenced.Add(p.arrImageNames[k]);
        }
    }
}

void CPopupData::Release()
{
    if (m_pOwner)
        for (int i = 0; i < m_arrReferenced.GetSize(); ++i)
            m_pOwner->ReleaseTextrueFromGroup(m_arrReferenced[i]);
    m_arrReferenced.SetSize(0);
    m_arrPopups.SetSize(0);
}

void CPopupData::Clear()
{
    // Images go first: ReleasePopupRes reads the keys in m_arrPopups, which Release empties.
    for (int i = 0; i < m_arrPopups.GetSize(); ++i)
        CPopupLayer::ReleasePopupRes(m_arrPopups[i]);
    Release();
}

int CPopupData::SyncLSData(const CVMapStringToPtr* friends, PFN_LSFRIENDSTATE stateOf)
{
    return SyncLSShown(m_arrPopups, friends, stateOf);
}

int CPopupData::SyncLSShown(CPopupParamArray& popups, const CVMapStringToPtr* friends, PFN_LSFRIENDSTATE stateOf)
{
    if (!friends || !stateOf)
        return 0;
    // A friend popup is named by the friend's id, the key of the map.
    for (int i = 0; i < popups.GetSize(); ++i) {
        tagPopupDrawParam& p = popups[i];
        void* value = nullptr;
        const void* found = friends->Lookup((const unsigned short*)p.strName, value) ? value : nullptr;
        // An id missing from the map counts as state 0 and hides its popup; a state of 5 would
        // leave bShow alone.
        const int32_t state = found ? stateOf(found) : 0;
        if (state == 0)
            p.bShow = 0;
        else if (state == 1 || state == 99)
            p.bShow = 1;
    }
    return 1;
}
