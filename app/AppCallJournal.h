// The journal of calls made on the stand-ins of services that are not built yet (route alerts).
// Each stand-in method enters one line, "Class::Method args",
// so that the application core's routing through them can be followed; the real classes replace
// the stand-ins and their lines.
//
// Any thread: one mutex guards the lines.
#ifndef APP_APPCALLJOURNAL_H
#define APP_APPCALLJOURNAL_H

#include <string>
#include <vector>

// printf-style; the line is cut at 255 bytes.
void JournalCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The lines entered since the last call, oldest first.
std::vector<std::string> TakeJournal();

#endif
