/*
 * Builds favourite records with known fields and gets an independent reading of their byte form.
 * ReadRecord saves the bytes to a file, runs the Python reader on it and parses what it prints;
 * Int and Str then take single members out of that tree, with fallbacks for missing ones.
 */
#include "FavPeer.h"

#include <stdio.h>

#include "CommandOutput.h"
#include "NetPeer.h"

namespace favpeer {

cJSON* ReadRecord(const std::string& kind, const std::string& dir, const unsigned char* data, int n)
{
    // The name is fixed, so each call with the same dir overwrites the blob of the call before.
    std::string file = dir + "/record.bin";
    if (!WriteFile(file, std::string((const char*)data, (size_t)n)))
        return nullptr;
    std::string cmd = "python3 '" + SourceDir() + "/tests/userdata/favrecords.py' " + kind + " '" + file + "'";
    // Nothing read (the reader did not start) parses as no record.
    return cJSON_Parse(CommandOutput(cmd).c_str());
}

tag_PoiInfo DetailOfSize(int bytes)
{
    tag_PoiInfo d;
    // {"k":"..."} adds 8 bytes around its value.
    std::string value((size_t)(bytes - POI_FIXED_BYTES - 8), 'v');
    d.extMap.SetAt(CVString("k"), CVString(value.c_str()));
    d.poiType = 7;
    return d;
}

tagFavPoiInfo Place(const char* name, const char* uid)
{
    tagFavPoiInfo p;
    p.SetName(CVString(name));
    FavText::Put(p.uid, tagFavPoiInfo::UID_UNITS, CVString(uid), tagFavPoiInfo::UID_UNITS);
    p.geoptx = 12958.9;
    p.geopty = 4825.5;
    p.cityid = 131;
    return p;
}

tagFavPathInfo Route(const char* name, int pathtype, const char* startUid, const char* goalUid)
{
    tagFavPathInfo r;
    r.SetName(CVString(name));
    r.pathtype = pathtype;
    FavText::Put(r.sfavnode.uid, tagFavNode::UID_UNITS, CVString(startUid), tagFavNode::UID_UNITS);
    FavText::Put(r.efavnode.uid, tagFavNode::UID_UNITS, CVString(goalUid), tagFavNode::UID_UNITS);
    return r;
}

int Int(cJSON* obj, const char* name)
{
    cJSON* i = cJSON_GetObjectItem(obj, name);
    return i ? i->valueint : -99999;
}

std::string Str(cJSON* obj, const char* name)
{
    cJSON* i = cJSON_GetObjectItem(obj, name);
    return i && i->valuestring ? i->valuestring : std::string();
}

}  // namespace favpeer
