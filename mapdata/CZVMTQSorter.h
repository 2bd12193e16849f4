// The engine's two quicksorts over raw arrays: CZVMTQSorter hands a context pointer to its
// comparison (tile keys sorted by distance to the view centre), CZVBTQSorter does not (point labels
// by rank). Both run one non-recursive scheme: ranges of up to 8 elements by selection of the
// largest, larger ones by partitioning round the middle element, the smaller part next and the
// larger on an explicit stack. Elements are exchanged byte by byte, so any plain value (tile keys
// included) can be sorted; the sort is not stable.
//
// No state and no locks: the array belongs to the caller.
#ifndef MAPDATA_CZVMTQSORTER_H
#define MAPDATA_CZVMTQSORTER_H

#include <stddef.h>

class CZVMTQSorter {
public:
    virtual ~CZVMTQSorter() {}
    // compare(a, b, context): negative when a goes first, 0 equal, positive when a goes after b.
    static void QSort(void* base, size_t count, size_t width, const void* context,
                      int (*compare)(const void*, const void*, const void*));
};

class CZVBTQSorter {
public:
    virtual ~CZVBTQSorter() {}
    static void QSort(void* base, size_t count, size_t width, int (*compare)(const void*, const void*));
};

// a and b point to entries holding CZVDBGeoMPointLable pointers: -1 when a's rank is greater,
// 1 when smaller, 0 when equal or when an entry or a label is null (higher ranks sort first).
int CZVBTCallBack_Compare_POIRank(const void* a, const void* b);

#endif
