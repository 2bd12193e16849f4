/*
 * Passes icon loading and release on to the global map resources when these exist.
 */
#include "StyleRecords.h"

#include "CMapResMan.h"
#include "CVMainGlobalMan.h"

int RenderLoadIconImage(tagMapDisIconStyle* icon)
{
    if (!icon)
        return 0;
    CVMainGlobalMan* global = GetGlobalMan();
    if (global && global->m_pMapResMan)
        return global->m_pMapResMan->LoadIconImage(icon);
    return icon->pPixels ? 1 : 0;
}

void RenderFreeIconImage(tagMapDisIconStyle* icon)
{
    CVMainGlobalMan* global = GetGlobalMan();
    // Without map resources nothing is released, so the icon's pixels stay with the caller.
    if (icon && global && global->m_pMapResMan)
        global->m_pMapResMan->FreeIconImage(icon);
}
