// Shared set-up of the log tests: a global record with the code pages, the device information, the
// socket manager and the URL builder, the local map service with every endpoint pointed at it, and
// a queue of the HTTP notifications that the engines' clients report on the socket thread, which
// the test thread hands to the engine under test as engine messages.
#ifndef TESTS_SERVICES_LOGSPEER_H
#define TESTS_SERVICES_LOGSPEER_H

#include <stdint.h>

#include <string>

#include "CHttpClient.h"
#include "CSysInfo.h"
#include "TestService.h"
#include "cJSON.h"

namespace logspeer {

// Starts everything once per test program (a gtest environment).
void InstallEnvironment();
testservice::TestService& Service();
CSysInfo& Device();

// A GET to the service that must answer 200; its body.
std::string Get(const std::string& pathAndQuery);
// The log service's record (/_logs/state); the caller frees it.
cJSON* State();
// The same, one list of it ("gif", "up", "c") as JSON text of each item, for messages.
int Count(const char* list);

// Attaches the notice queue to a client and empties the queue.
void Watch(CHttpClient& client);
// The next notice of a request type (message and request id); false after 30 s without one.
bool NextNotice(int requestType, unsigned int& message, uint32_t& id);

// Hands notices of the engine's request type to its MsgProc until one completes or fails the
// request with the given id; that message, or 0 when none came.
template <class Engine>
unsigned int Deliver(Engine& engine, int requestType, uint32_t id)
{
    unsigned int message = 0;
    uint32_t got = 0;
    while (NextNotice(requestType, message, got)) {
        engine.MsgProc(message, (unsigned int)requestType, (int32_t)got);
        if (got == id && message != HTTP_NOTIFY_PROGRESS)
            return message;
    }
    return 0;
}

}  // namespace logspeer

#endif
