/*
 * Turns the event labels of an entity set into point elements and later takes them back. AddEvent
 * goes down from entities through layers and object sets to the single label, looks up its icon
 * style and registers the icon's texture name with the owner layer. Release returns those names
 * before it drops the elements, so the owner must still exist while the buffer holds any.
 */
#include "CTrafficEventData.h"

#include "CBaseLayer.h"
#include "CMapResMan.h"
#include "CVMainGlobalMan.h"
#include "CZVDBGeoMEventLable.h"
#include "CZVDBGeoObjSet.h"

void CTrafficEventData::Release()
{
    for (int i = 0; i < m_events.arrElements.GetSize(); ++i) {
        CGeoElement3D& e = m_events.arrElements[i];
        // AddEvent registered the name once for this element, so it is given back once here, even
        // when several elements share an icon.
        if (m_pOwner && !e.m_strTextrue.IsEmpty())
            m_pOwner->ReleaseTextrueFromGroup(e.m_strTextrue);
        e.m_geo.Clean();
    }
    m_events.arrElements.SetSize(0);
    m_events.rcBound = CVRect(0, 0, 0, 0);
}

void CTrafficEventData::AddEvent(CZVDBEntiySet* set)
{
    CVMainGlobalMan* global = GetGlobalMan();
    CMapResMan* res = global ? global->m_pMapResMan : nullptr;
    if (!set || !res || !m_pOwner)
        return;
    const unsigned int level = set->GetLevel();
    CZVDBEntiyList& entities = set->GetData();
    CZVDBGeoLayerList layers;
    for (int e = 0; e < entities.GetSize(); ++e) {
        if (!entities[e])
            continue;
        // Cleared for each entity, so that labels of the one before cannot be added a second time.
        layers.SetSize(0);
        entities[e]->GetLabel(layers);
        for (int l = 0; l < layers.GetSize(); ++l) {
            if (!layers[l] || layers[l]->GetType() != ZVDB_GEO_MEVENTLABLE)
                continue;
            CZVDBGeoObjSetList& sets = layers[l]->GetData();
            for (int s = 0; s < sets.GetSize(); ++s) {
                CZVDBGeoObjList& objs = sets[s]->GetData();
                for (int o = 0; o < objs.GetSize(); ++o) {
                    if (!objs[o] || objs[o]->GetType() != ZVDB_GEO_MEVENTLABLE)
                        continue;
                    const CZVDBGeoMEventLable* label = static_cast<const CZVDBGeoMEventLable*>(objs[o]);
                    tagMapDisIconStyle* icon = static_cast<tagMapDisIconStyle*>(
                        res->GetResParam((uint32_t)label->m_nStyle, level, MAPDIS_POINT, MAPSTYLE_TRAFFIC));
                    // The last test that can skip a label: once the name is registered the element
                    // is always appended, and Release finds it there to give the name back.
                    if (!icon || !m_pOwner->AddTextrueToGroup(icon->strName, icon, nullptr))
                        continue;
                    CGeoElement3D element;
                    element.m_attr.SetID(label->GetKey());
                    element.m_attr.m_nDrawStyle = EVENT_DRAW_STYLE;
                    element.m_attr.m_nKind = 1;
                    // Kept so that the layer can look the icon up again for its texture and its
                    // height.
                    element.m_attr.m_nSecondIconStyle = (int16_t)label->m_nStyle;
                    element.m_attr.m_strName = label->m_strTitle;
                    element.m_strTextrue = icon->strName;
                    CVPoint3Array part;
                    _VPoint3 p = {label->m_lX, label->m_lY, 0};
                    part.Add(p);
                    element.m_geo.AddPart(&part);
                    m_events.arrElements.Add(element);
                }
            }
        }
    }
}
