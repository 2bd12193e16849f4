#include "CCalDisMan.h"

CCalDisMan::CCalDisMan()
{
    m_lock.Create();
}

CCalDisMan::~CCalDisMan() {}

int CCalDisMan::OnCommand(int command, _VPoint* point)
{
    if (command != 7 || !point)
        return 0;
    m_lock.Lock();
    m_points.push_back(*point);
    m_lock.Unlock();
    return 1;
}

int CCalDisMan::GetPointCount()
{
    m_lock.Lock();
    int n = (int)m_points.size();
    m_lock.Unlock();
    return n;
}

int CCalDisMan::GetCalDisVectorDataCallBack(tagDataset&, uint32_t&)
{
    return 0;
}
