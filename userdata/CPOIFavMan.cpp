/*
 * Tells whether a place is already a favourite, comparing by uid when it has one and by name only
 * for places of type 5 without one.
 */
#include "CPOIFavMan.h"

int CPOIFavMan::IsFavPoiExit(const tagFavPoiInfo& item)
{
    int byUid = item.uid[0] != 0;
    if (!byUid && item.poitype != 5)
        return 0;
    for (int i = 0; i < m_aKeys.GetSize(); ++i) {
        tagFavPoiInfo it;
        if (!ReadItem(m_aKeys[i], it, 0))
            continue;
        if (byUid ? FavText::Equal(it.uid, item.uid, tagFavPoiInfo::UID_UNITS)
                  : FavText::Equal(it.name, item.name, tagFavPoiInfo::NAME_UNITS))
            return 1;
    }
    return 0;
}
