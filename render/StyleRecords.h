// The map resources as the layers' texture groups and the frame's default textures reach them:
// the style records of mapdata/ and the icon loader of the global manager's map resources.
#ifndef RENDER_STYLERECORDS_H
#define RENDER_STYLERECORDS_H

#include "tagMapDisStyle.h"

// Makes sure the icon's pixels are loaded through the map resources; 1 when it has pixels
// (0 without map resources or icon).
int RenderLoadIconImage(tagMapDisIconStyle* icon);
// Frees the icon's pixels once a texture holds them.
void RenderFreeIconImage(tagMapDisIconStyle* icon);

#endif
