// CZVDCPhone: the device's screen type for the whole process. 1 is a low-density screen (both
// densities below 181, "l/" data), 2 a high-density one ("h/"); 0 until the data engine sets it at
// start-up. Readers that test for 1 take the high-density variant while it is 0.
//
// Threads: set once on the Java caller's thread before any loader or socket work starts, read by
// every thread afterwards; the word is atomic so that a late read is never torn or racy.
#ifndef MAPDATA_CZVDCPHONE_H
#define MAPDATA_CZVDCPHONE_H

#include <atomic>

class CZVDCPhone {
public:
    CZVDCPhone() {}
    virtual ~CZVDCPhone() {}

    // Stores the type; 1.
    static int SetScreenType(int type);
    static int GetScreenType();

    static std::atomic<int> s_iPhoneScreensType;
};

#endif
