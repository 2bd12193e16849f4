/*
 * Forwards status, connection and name-list calls to the socket manager, looking it up anew
 * through GetGlobalMan each time, so a manager that appears or goes between calls is noticed.
 */
#include "CSysInfoNet.h"

#include "CVMainGlobalMan.h"
#include "CVSocketMan.h"

namespace {

CVSocketMan* Sockets()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pSocketMan : nullptr;
}

} // namespace

int CSysInfoNet::GetStatus()
{
    CVSocketMan* s = Sockets();
    return s ? s->GetConnectStatus() : 0;
}

int CSysInfoNet::SetOption(int connection)
{
    CVSocketMan* s = Sockets();
    return s ? s->EstablishConnection(connection) : 0;
}

int CSysInfoNet::GetOption(CVArray<CVString, CVString&>& names)
{
    CVSocketMan* s = Sockets();
    return s ? s->EnumConnectionNames(names) : 0;
}
