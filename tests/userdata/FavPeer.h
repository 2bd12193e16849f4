// Shared helpers of the favourite tests: the Python reader of the record byte forms
// (favrecords.py), records with known fields, and a place detail of an exact byte size.
#ifndef TESTS_USERDATA_FAVPEER_H
#define TESTS_USERDATA_FAVPEER_H

#include <string>

#include "ResultRecords.h"
#include "cJSON.h"
#include "tagFavPoiInfo.h"

namespace favpeer {

// The peer's reading of a record blob ("poi" or "path"); the caller frees it with cJSON_Delete.
cJSON* ReadRecord(const std::string& kind, const std::string& dir, const unsigned char* data, int n);
// A place detail whose byte form is exactly bytes long (at least 364).
tag_PoiInfo DetailOfSize(int bytes);
tagFavPoiInfo Place(const char* name, const char* uid = "");
tagFavPathInfo Route(const char* name, int pathtype, const char* startUid, const char* goalUid);
// A member of a peer's JSON reading (the history tests read theirs with these too): -99999 or ""
// when it is missing.
int Int(cJSON* obj, const char* name);
std::string Str(cJSON* obj, const char* name);

}  // namespace favpeer

#endif
