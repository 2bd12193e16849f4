// A suite over the live data engine (EngineEnv with live data: satellite tiles and traffic from
// the local map service), with an engine window whose posted messages go to the suite's sink in
// place of a message loop, and the data sets reading the time from a clock the test moves (now),
// so that refresh intervals and expiry pass without waiting. Set up once a suite; a set-up that
// fails says why on standard error and leaves up false, which each test asserts first.
#ifndef TESTS_TILESTORE_LIVEDATAFIXTURE_H
#define TESTS_TILESTORE_LIVEDATAFIXTURE_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <string>

#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "EnginePeer.h"
#include "MapDataWords.h"

class LiveDataFixture : public ::testing::Test {
protected:
    // Called from the suite's SetUpTestSuite; up as it leaves it.
    static bool StartLive(PFN_VPOSTSINK sink)
    {
        std::string error;
        up = EngineEnv::Up(&error, false, true);
        if (!up) {
            fprintf(stderr, "live data set-up: %s\n", error.c_str());
            return false;
        }
        wnd = new CVWnd;
        wnd->CreateVWindow(wnd, Ignore, Ignore, 0, nullptr);
        CVWnd::SetPostSink(sink);
        GetGlobalMan()->m_pVWnd = wnd;
        ZVSetTimeSource(Now);
        return true;
    }

    static void TearDownTestSuite()
    {
        ZVSetTimeSource(nullptr);
        if (wnd) {
            GetGlobalMan()->m_pVWnd = nullptr;
            CVWnd::SetPostSink(nullptr);
        }
        EngineEnv::Down();
        delete wnd;
        wnd = nullptr;
    }

    static uint32_t Now() { return now.load(); }

    static inline bool up = false;
    static inline CVWnd* wnd = nullptr;
    static inline std::atomic<uint32_t> now{1000000};

private:
    static int Ignore(void*, unsigned int, unsigned int, unsigned int) { return 0; }
};

#endif
