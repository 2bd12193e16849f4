// DrawUprightIcon: an icon of a layer's texture group drawn as one quad that faces the viewer on
// its map point, whatever the map's rotation and tilt: the overlay points and the traffic events.
// The image sits in the top-left corner of its power-of-two texture. GL thread only.
#ifndef RENDER_UPRIGHTICON_H
#define RENDER_UPRIGHTICON_H

#include <stdint.h>

#include "CBaseLayer.h"
#include "CMapStatus.h"

// dx, dy: map units from the view centre. centred: the icon's centre on the point, else its
// bottom centre. turn: degrees about the viewing axis after the map's turn is undone (0 for
// none). statesSet: the caller has set TextrueFanStates(true) for a run of icons (Textrue.h), else
// the icon sets and takes back its states itself. False when the record has no texture size.
bool DrawUprightIcon(const tagImageTextrueRes& rec, int32_t dx, int32_t dy, const CMapStatus& status, bool centred,
                     float turn, bool statesSet = false);

#endif
