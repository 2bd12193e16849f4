// The Python peer of the user-file tests: tests/userdata/userfiles.py writes and reads every user
// file with the struct module, from the formats alone. A test describes a file as JSON, has the peer
// write it, runs the engine on it, and has the peer read what the engine wrote.
#ifndef TESTS_USERDATA_USERFILESPEER_H
#define TESTS_USERDATA_USERFILESPEER_H

#include <string>

#include "CVString.h"
#include "cJSON.h"

namespace userfiles {

// Writes the file of the kind (poihis, pathhis, hotkey, verdatset, cmrequire) from the description.
bool Write(const std::string& kind, const std::string& path, const std::string& json);
// The peer's reading of the file as a JSON text; {"error": ...} when it refuses the file.
std::string Read(const std::string& kind, const std::string& path);
// The same parsed; the caller frees it with cJSON_Delete.
cJSON* ReadTree(const std::string& kind, const std::string& path);
// The peer's answer key of a text: {"digits": ..., "units": [...]}.
std::string Key(const std::string& text);

// The engine folder form of a test folder (with the trailing '/').
CVString Folder(const std::string& dir);
// The UTF-16 text of an ASCII text, for names.
CVString Text(const char* ascii);
// A file's size, -1 when it is missing.
long long FileSize(const std::string& path);
bool Exists(const std::string& path);

// The engine's byte form of a place with a name, classes, passing lines and (with pairs) two place
// pairs; without classes, lines and pairs it is the 356-byte fixed part alone.
std::string PlaceBytes(const char* name, int classes, int lines, bool pairs = false);

}  // namespace userfiles

#endif
