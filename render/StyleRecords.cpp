#include "StyleRecords.h"

#include "CMapResMan.h"
#include "CVMainGlobalMan.h"

int RenderLoadIconImage(tagMapDisIconStyle* icon)
{
    CVMainGlobalMan* global = GetGlobalMan();
    if (!icon || !global || !global->m_pMapResMan)
        return 0;
    return global->m_pMapResMan->LoadIconImage(icon);
}

void RenderFreeIconImage(tagMapDisIconStyle* icon)
{
    CVMainGlobalMan* global = GetGlobalMan();
    if (icon && global && global->m_pMapResMan)
        global->m_pMapResMan->FreeIconImage(icon);
}
