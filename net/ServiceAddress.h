// The map service's base addresses: one table of HTTP origins, one entry per endpoint.
//
// Every entry starts on the local map service at SERVICE_DEFAULT_ORIGIN; the host overrides entries
// at start-up (the demo and the tests point them at the service they started). No other host is
// built into the engine. The URL builders read the table each time they build, so an override is
// seen by the next request.
//
// An origin is "http://" followed by a host (letters, digits, '-' and '.', at most 127 bytes) and
// an optional ":port" (1 to 65535); one trailing "/" is dropped. Anything else (a path, a query,
// spaces, line breaks, another scheme) is refused and the entry keeps its value.
//
// Reads and writes take one lock, so the loader thread may read while the Java thread sets.
#ifndef NET_SERVICEADDRESS_H
#define NET_SERVICEADDRESS_H

#include "CVString.h"

#define SERVICE_DEFAULT_ORIGIN "http://127.0.0.1:8080"

enum EServiceEndpoint {
    SVC_CLIENT_SEARCH = 0,   // "/" queries, "/net.gif"
    SVC_LOCATION = 1,        // "/loc"
    SVC_REVERSE_GEOCODING = 2,  // "/api"
    SVC_WEB_MAP = 3,         // "/su", "/userflag/share.php"
    SVC_CONFIG = 4,          // "/product/list", "/dat/"
    SVC_CONFIG_SECOND = 5,   // "/jt/"
    SVC_NAV_LOG = 6,         // "/up"
    SVC_UPDATE = 7,          // "/s/UpdateInfo.php"
    SVC_SHORT_LINK = 8,      // "/"
    SVC_SHARE_PAGE = 9,      // "/s"
    SVC_SHARING = 10,        // "/ps", "/ls"
    SVC_OFFLINE_MAP = 11,    // "/offlinemap/"
    SVC_VECTOR_MAP = 12,     // "/vmap/low/" or "/vmap/high/": tiles, offline packages, configuration files
    SVC_SATELLITE = 13,      // "/sat/" (asked through the relay of SVC_CLIENT_SEARCH)
    SVC_TRAFFIC = 14,        // "/its.php"
    SVC_ACCOUNT = 15,        // "/user/sync", "/user/upload", "/user/get_sync_status"
    SVC_DEVICE_LOG = 16,     // "/c" (device information)
    SVC_VOICE = 17,          // "/echo.fcgi?" voice search
    SVC_COUNT = 18
};

// 1 when the entry took the origin, 0 for an unknown endpoint or a refused text.
int SetServiceAddress(int endpoint, const CVString& origin);
// Points every entry at one origin (the host's local map service); 1, or 0 and nothing changed.
int SetAllServiceAddresses(const CVString& origin);
// Every entry back to SERVICE_DEFAULT_ORIGIN.
void ResetServiceAddresses();
// The origin of the endpoint without a trailing "/"; empty for an unknown endpoint.
CVString GetServiceAddress(int endpoint);

#endif
