// Shared set-up of the location tests: the engine window of the global record (posting into a
// capture instead of Java), a tick source that tests can move forward, the GPS words the Java side
// feeds, and the sharing routes of the local map service (its log, scripted answers, friend model).
// The service, the socket thread and the URL builder come from LogsPeer.
#ifndef TESTS_SERVICES_SHAREPEER_H
#define TESTS_SERVICES_SHAREPEER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "CVWnd.h"
#include "cJSON.h"

namespace sharepeer {

struct Posted {
    unsigned int message;
    unsigned int wParam;
    int32_t lParam;
    bool operator==(const Posted& o) const
    {
        return message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};

// Installs the window (posts go to the capture) and the movable clock; Detach undoes both.
void Attach();
void Detach();
CVWnd& Window();
// The UI messages posted since the last call, in order.
std::vector<Posted> TakePosted();
// Moves the engine's tick forward.
void AdvanceClock(uint32_t ms);
// The interval of a timer in the window's table; 0 when it is not set.
uint32_t TimerInterval(uint32_t id);

// The Java side's last fix (as the device-position export writes it).
void FeedFix(float x, float y, float speed, float direction, float radius, int source);

// The sharing routes: forget everything; queue a scripted answer (JSON text); the decoded request
// objects ("v") in order, as JSON texts ("null" for one that did not decode); the "/loc" uploads.
void ResetShare();
void Push(const std::string& json);
void SetConfig(const std::string& query);
std::vector<std::string> Requests();
// The i-th decoded request; the caller frees it.
cJSON* Request(int i);
int UploadCount();
cJSON* Uploads();

}  // namespace sharepeer

#endif
