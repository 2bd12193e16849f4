// The style records that the layers' texture groups use are the map resources' own
// (mapdata/tagMapDisStyle.h); the layers load and free icon pixels through the map resources of the
// global manager (under its icon lock), and with none there an icon has only the pixels it came with.
#ifndef RENDER_STYLERECORDS_H
#define RENDER_STYLERECORDS_H

#include "tagMapDisStyle.h"

// 1 when the icon has pixels afterwards.
int RenderLoadIconImage(tagMapDisIconStyle* icon);
void RenderFreeIconImage(tagMapDisIconStyle* icon);

#endif
