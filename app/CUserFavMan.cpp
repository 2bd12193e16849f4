/*
 * Looks up a plan index by position, testing for negatives before the cast to size_t.
 */
#include "CUserFavMan.h"

int CUserFavMan::GetFavPathGenInfo(int index)
{
    if (index < 0 || (size_t)index >= m_planOfPath.size())
        return -1;
    return m_planOfPath[(size_t)index];
}
