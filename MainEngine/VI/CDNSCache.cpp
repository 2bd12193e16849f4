/*
 * Remembers resolved addresses in two parallel arrays, with a map that gives each host-and-port
 * key its index in both. A lookup builds the key, finds the index and checks it against both array
 * sizes before reading; adding overwrites an existing slot or appends one. The index travels
 * inside the map's pointer value, so nothing is allocated per entry.
 */
#include "CDNSCache.h"

#include <arpa/inet.h>
#include <stdint.h>
#include <stdio.h>

CDNSCache::CDNSCache() : m_mapHost(10)
{
    m_lock.Create();
}

CDNSCache::~CDNSCache() {}

CVString CDNSCache::MakeKey(CVString& host, unsigned port)
{
    char digits[16];
    // Network-order port 80 becomes ":80"; at most a colon, five digits and the zero are written.
    snprintf(digits, sizeof(digits), ":%u", (unsigned)ntohs((uint16_t)port));
    CVString key(host);
    key += digits;
    return key;
}

int CDNSCache::GetHostByName(CVString& host, unsigned& address, unsigned& port)
{
    CVString key = MakeKey(host, port);
    m_lock.Lock();
    int found = 0;
    void* value = nullptr;
    if (m_mapHost.Lookup(key, value)) {
        intptr_t index = (intptr_t)value;
        if (index >= 0 && index < m_aAddress.GetSize() && index < m_aPort.GetSize()) {
            address = m_aAddress[(int)index];
            port = m_aPort[(int)index];
            found = 1;
        } else {
            m_mapHost.RemoveKey(key);
        }
    }
    m_lock.Unlock();
    return found;
}

int CDNSCache::AddHostAndName(CVString& host, unsigned address, unsigned port)
{
    CVString key = MakeKey(host, port);
    m_lock.Lock();
    void* value = nullptr;
    if (m_mapHost.Lookup(key, value)) {
        intptr_t index = (intptr_t)value;
        if (index >= 0 && index < m_aAddress.GetSize() && index < m_aPort.GetSize()) {
            m_aAddress[(int)index] = address;
            m_aPort[(int)index] = port;
            m_lock.Unlock();
            return 1;
        }
        m_mapHost.RemoveKey(key);
    }
    // Both arrays grow at this same index, which keeps each address beside its port.
    int index = m_aAddress.GetSize();
    m_mapHost.SetAt(key, (void*)(intptr_t)index);
    m_aAddress.SetAtGrow(index, address);
    m_aPort.SetAtGrow(index, port);
    m_lock.Unlock();
    return 1;
}

int CDNSCache::GetCount()
{
    m_lock.Lock();
    int n = m_mapHost.GetCount();
    m_lock.Unlock();
    return n;
}
