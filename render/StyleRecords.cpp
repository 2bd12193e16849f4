#include "StyleRecords.h"

int RenderLoadIconImage(tagMapDisIconStyle* icon)
{
    return icon && icon->pPixels ? 1 : 0;
}

void RenderFreeIconImage(tagMapDisIconStyle*) {}
