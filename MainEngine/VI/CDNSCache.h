// CDNSCache: the address of every host resolved so far, for the life of the process.
//
// An entry is keyed on the host name together with the port it was resolved for, so a host used on
// two ports has two entries and a hit never sends a connection to another port. Addresses and
// ports are kept in network byte order, as the resolver and connect use them. Entries are never
// aged out; an entry whose index no longer matches the arrays is dropped when met.
// Every operation takes the cache's own lock (the socket thread and the Java thread may both ask).
#ifndef VI_CDNSCACHE_H
#define VI_CDNSCACHE_H

#include "CVArray.h"
#include "CVMap.h"
#include "CVMutex.h"
#include "CVString.h"

class CDNSCache {
public:
    CDNSCache();
    virtual ~CDNSCache();
    CDNSCache(const CDNSCache&) = delete;
    CDNSCache& operator=(const CDNSCache&) = delete;

    // Looks up host for the port given in port (network order). 1 and address and port filled
    // (network order) on a hit; 0 when unknown (an entry with a stale index is removed).
    int GetHostByName(CVString& host, unsigned& address, unsigned& port);
    // Stores or replaces the address of host for port (both network order). Returns 1.
    int AddHostAndName(CVString& host, unsigned address, unsigned port);
    int GetCount();

private:
    // host, ":" and the port in decimal (host order): the port's digits end the key, so two
    // different host-port pairs never give the same key.
    static CVString MakeKey(CVString& host, unsigned port);

    CVMapStringToPtr m_mapHost;
    CVArray<uint32_t, uint32_t> m_aAddress;
    CVArray<uint32_t, uint32_t> m_aPort;
    CVMutex m_lock;
};

#endif
