/*
 * Generates the files, loads them and swaps the global resource manager, stopping at the first
 * step that fails.
 */
#include "GeneratedStyles.h"

#include "CVMainGlobalMan.h"

GeneratedStyles::GeneratedStyles(bool withIcons)
{
    if (!stylefix::GenerateStyles(dir.Path()))
        m_failure = "styles.py failed";
    else if (withIcons && !stylefix::GenerateResPack(dir.Path()))
        m_failure = "respack.py failed";
    else if (res.LoadMapRes(stylefix::Text(dir.Path()), 0, 96) != 1)
        m_failure = "the styles did not load";
    else if (withIcons && res.InitResPackFile(stylefix::Text(dir.Path())) != 1)
        m_failure = "the resource pack did not open";
    if (!m_failure.empty())
        return;
    m_saved = GetGlobalMan()->m_pMapResMan;
    GetGlobalMan()->m_pMapResMan = &res;
    m_installed = true;
}

GeneratedStyles::~GeneratedStyles()
{
    // After a failed load nothing was installed, so the global pointer must stay as it is; m_saved
    // would still be null.
    if (m_installed)
        GetGlobalMan()->m_pMapResMan = m_saved;
}
