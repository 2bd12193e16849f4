// The local map service and the engine's network globals for the tests of the user-data clients
// that talk to it (favourites synchronisation, update checks): one call wires the socket manager,
// DNS cache, URL builder (and, when asked, the device information and a window whose posts go to
// a sink), starts the service and points every service address at it; notices of the clients'
// socket thread queue up here for the test thread, which hands them to the client under test.
#ifndef TESTS_USERDATA_SERVICEPEER_H
#define TESTS_USERDATA_SERVICEPEER_H

#include <stdint.h>

#include <deque>
#include <string>
#include <utility>

#include "CVWnd.h"
#include "TestService.h"

namespace servicepeer {

// Wires the globals and starts the service; sink, when given, takes every posted UI message.
bool Start(std::string* error, bool sysInfo, PFN_VPOSTSINK sink);
void Stop();
testservice::TestService& Service();
// A GET of the service; its body (the status is checked to be 200).
std::string Get(const std::string& path);
// A POST of bytes to the path.
bool Post(const std::string& path, const std::string& bytes);

// The client's event callback: queues every notice of the request type (all types for -1).
struct Notice {
    unsigned int message;
    unsigned int wParam;
    uint32_t lParam;
};
void ListenTo(int requestType);
int32_t OnNotice(EMSGTYPE type, unsigned int message, unsigned int wParam, uint32_t lParam);
void ClearNotices();
// Waits up to ms for the next notice; false when none came.
bool NextNotice(Notice& out, int ms);

}  // namespace servicepeer

#endif
