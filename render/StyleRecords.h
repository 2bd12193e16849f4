// The style records the layers' texture groups use come from the map styles (mapdata/); this header
// adds the icon loader the layers call, which asks the global map resources when they exist.
#ifndef RENDER_STYLERECORDS_H
#define RENDER_STYLERECORDS_H

#include "tagMapDisStyle.h"

// The map resources' icon loader (1 when the icon has pixels) and the matching release. Without
// map resources an icon counts as loaded when it already holds pixels.
int RenderLoadIconImage(tagMapDisIconStyle* icon);
void RenderFreeIconImage(tagMapDisIconStyle* icon);

#endif
