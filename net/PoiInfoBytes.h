// The place-info text of a place (the extension map as a flat JSON object of URL-encoded string
// values) read from bytes that need not be terminated: the history reads its cached copies straight
// from the answer cache's buffers. The same reading as tag_PoiInfo::DeserialisePalceInfo.
#ifndef NET_POIINFOBYTES_H
#define NET_POIINFOBYTES_H

#include <stddef.h>

#include "CVMap.h"

// Reads the text in the first n bytes at text (fewer when a zero byte comes first). 1 with every
// string member set in map, in the text's order, when it is a JSON object; else 0 with map
// unchanged.
int ReadPlaceInfoText(const unsigned char* text, size_t n, CVMapStringToString& map);

#endif
