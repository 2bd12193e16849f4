#include "StyleRecords.h"

#include "CMapResMan.h"
#include "CVMainGlobalMan.h"

namespace {
CMapResMan* Resources()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pMapResMan : nullptr;
}
}

int RenderLoadIconImage(tagMapDisIconStyle* icon)
{
    if (CMapResMan* res = Resources())
        return res->LoadIconImage(icon);
    return icon && icon->pPixels ? 1 : 0;
}

void RenderFreeIconImage(tagMapDisIconStyle* icon)
{
    if (CMapResMan* res = Resources())
        res->FreeIconImage(icon);
}
