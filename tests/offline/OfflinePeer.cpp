/*
 * Runs the map generator's vmp command, parses the JSON manifest it returns and copies it into a
 * Package, stored tiles first and a sample of the holes after them. RowLevels stands apart and
 * reads a row's level range from gZVMDLayer.
 */
#include "OfflinePeer.h"

#include "MapgenPeer.h"
#include "ZVIDGrids.h"

namespace {
CVRect RectOf(const cJSON* a)
{
    return CVRect(cJSON_GetArrayItem((cJSON*)a, 0)->valueint, cJSON_GetArrayItem((cJSON*)a, 1)->valueint,
                  cJSON_GetArrayItem((cJSON*)a, 2)->valueint, cJSON_GetArrayItem((cJSON*)a, 3)->valueint);
}
}  // namespace

Package MakePackage(const std::string& dir, const std::string& args)
{
    Package p;
    JsonPtr doc = ParseJson(Mapgen("vmp --city " + CityDir() + " --out " + dir + " " + args));
    // A manifest that does not parse gives a Package with length 0 and no tiles.
    if (!doc)
        return p;
    cJSON* d = doc.get();
    p.file = cJSON_GetObjectItem(d, "file")->valuestring;
    p.md5 = cJSON_GetObjectItem(d, "md5")->valuestring;
    p.length = (long)cJSON_GetObjectItem(d, "length")->valuedouble;
    p.cityId = cJSON_GetObjectItem(d, "city_id")->valueint;
    for (cJSON* t = cJSON_GetObjectItem(d, "tiles")->child; t; t = t->next) {
        PackageTile k;
        cJSON* cid = cJSON_GetObjectItem(t, "cid");
        // A cid that is not a JSON string becomes an empty one.
        k.cid = cid->type == cJSON_String ? cid->valuestring : "";
        k.row = cJSON_GetObjectItem(t, "row")->valueint;
        k.bound = RectOf(cJSON_GetObjectItem(t, "bound"));
        k.state = cJSON_GetObjectItem(t, "state")->valuestring;
        p.tiles.push_back(k);
    }
    int holes = 0;
    // The counter grows by 7 for one kept hole, so holes 0, 7, 14 and so on up to 294 are kept, at
    // most 43.
    for (cJSON* t = cJSON_GetObjectItem(d, "holes")->child; t && holes < 300; t = t->next, holes += 7) {
        PackageTile k;
        k.row = cJSON_GetObjectItem(t, "row")->valueint;
        k.bound = RectOf(cJSON_GetObjectItem(t, "bound"));
        k.state = "hole";
        p.tiles.push_back(k);
        for (int i = 0; i < 6 && t->next; ++i)
            t = t->next;  // every seventh hole is enough
    }
    return p;
}

void RowLevels(int row, int& low, int& high)
{
    low = gZVMDLayer[row][0];
    high = gZVMDLayer[row][1];
}
