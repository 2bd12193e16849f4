#include "CZVMTQSorter.h"

namespace {

void SwapBytes(char* a, char* b, size_t width)
{
    if (a == b)
        return;
    while (width--) {
        char t = *a;
        *a++ = *b;
        *b++ = t;
    }
}

// The shared scheme; cmp(a, b) is the caller's comparison with its context bound.
template <class Compare>
void QuickSort(void* base, size_t count, size_t width, Compare cmp)
{
    if (width == 0 || count < 2 || !base)
        return;
    // Each pushed part is the larger of two, the part sorted next at most half its range, so the
    // stack never holds more ranges than the bits of a count.
    char* loStack[8 * sizeof(size_t)];
    char* hiStack[8 * sizeof(size_t)];
    int top = 0;
    char* lo = (char*)base;
    char* hi = lo + width * (count - 1);
    for (;;) {
        size_t size = (size_t)(hi - lo) / width + 1;
        if (size <= 8) {
            while (hi > lo) {
                char* max = lo;
                for (char* p = lo + width; p <= hi; p += width)
                    if (cmp(p, max) > 0)
                        max = p;
                SwapBytes(max, hi, width);
                hi -= width;
            }
        } else {
            char* mid = lo + (size / 2) * width;
            SwapBytes(mid, lo, width);
            char* loGuy = lo;
            char* hiGuy = hi + width;
            for (;;) {
                do
                    loGuy += width;
                while (loGuy <= hi && cmp(loGuy, lo) <= 0);
                do
                    hiGuy -= width;
                while (hiGuy > lo && cmp(hiGuy, lo) >= 0);
                if (hiGuy < loGuy)
                    break;
                SwapBytes(loGuy, hiGuy, width);
            }
            SwapBytes(lo, hiGuy, width);
            // Parts: [lo, hiGuy - 1] and [loGuy, hi]; the smaller goes next, the larger waits.
            if (hiGuy - 1 - lo >= hi - loGuy) {
                if (lo + width < hiGuy) {
                    loStack[top] = lo;
                    hiStack[top] = hiGuy - width;
                    ++top;
                }
                if (loGuy < hi) {
                    lo = loGuy;
                    continue;
                }
            } else {
                if (loGuy < hi) {
                    loStack[top] = loGuy;
                    hiStack[top] = hi;
                    ++top;
                }
                if (lo + width < hiGuy) {
                    hi = hiGuy - width;
                    continue;
                }
            }
        }
        if (top == 0)
            return;
        --top;
        lo = loStack[top];
        hi = hiStack[top];
    }
}

}  // namespace

void CZVMTQSorter::QSort(void* base, size_t count, size_t width, const void* context,
                         int (*compare)(const void*, const void*, const void*))
{
    if (!compare)
        return;
    QuickSort(base, count, width, [&](const void* a, const void* b) { return compare(a, b, context); });
}

void CZVBTQSorter::QSort(void* base, size_t count, size_t width, int (*compare)(const void*, const void*))
{
    if (!compare)
        return;
    QuickSort(base, count, width, compare);
}
