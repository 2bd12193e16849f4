// CSysInfoPOI: the POI search system of the UI model. Only its frame is here: the start of a
// search (handed on to the search control) and one result view per result kind, whose address is
// what the result commands return. The views' preparation and rows come with the POI search work.
//
// Java thread.
#ifndef APP_CSYSINFOPOI_H
#define APP_CSYSINFOPOI_H

#include <stdint.h>

#include <map>

// A cursor over one search answer of a kind.
struct CSysInfoPOI_Result {
    int m_nKind = 0;
};

class CSysInfoPOI {
public:
    virtual ~CSysInfoPOI() {}
    // Starts a search with the parameters params points at; 0 (the result comes by message 2000).
    int OnSearch(void* params, uint8_t option);
    // The view of a result kind.
    intptr_t OnResult(int kind);

    int m_nSearches = 0;
    uint8_t m_nLastOption = 0;

private:
    std::map<int, CSysInfoPOI_Result> m_views;
};

#endif
