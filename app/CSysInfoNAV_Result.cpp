#include "CSysInfoNAV_Result.h"

int CSysInfoNAV_Result::SetNAVListPos(int index, int, int)
{
    if (index >= 0)
        m_nListPos = index;
    return m_nListPos == index ? 1 : 0;
}
