// Shared set-up of the log tests: the socket thread of the net tests, the code pages, the device
// information, the URL builder, the local map service with every endpoint pointed at it, and a
// queue of the HTTP notifications that the engines' clients report on the socket thread, which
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
// The number of entries in one list of it ("gif", "up", "c"); -1 without an answer.
int Count(const char* list);

// Attaches the notice queue to a client and empties the queue.
void Watch(CHttpClient& client);
// The next notice of a request type (message and request id); false after 30 s without one.
bool NextNotice(int requestType, unsigned int& message, uint32_t& id);

// Waits until the request with the id of the type completed or failed (other notices of the type
// are dropped); that message, or 0 when none came. The service has seen the request by then.
unsigned int Await(int requestType, uint32_t id);

// Await, then the message handed to the engine.
template <class Engine>
unsigned int Deliver(Engine& engine, int requestType, uint32_t id)
{
    unsigned int message = Await(requestType, id);
    if (message)
        engine.MsgProc(message, (unsigned int)requestType, (int32_t)id);
    return message;
}

}  // namespace logspeer

#endif
