/*
 * Holds the screen type in one atomic word; relaxed order is enough, as the word publishes no
 * other data.
 */
#include "CZVDCPhone.h"

std::atomic<int> CZVDCPhone::s_iPhoneScreensType(0);

int CZVDCPhone::SetScreenType(int type)
{
    s_iPhoneScreensType.store(type, std::memory_order_relaxed);
    return 1;
}

int CZVDCPhone::GetScreenType()
{
    return s_iPhoneScreensType.load(std::memory_order_relaxed);
}
