// A data engine over temporary folders for tests on real threads: the socket thread and its global
// record, the GBK tables, the local map service serving the sample city (its vector endpoint set in
// the service-address table), a URL builder with device information for the suffix, and a stand-in of
// the application core's network routing (request types 13 and 14 to the map data set, 1100 to every
// data set, failures of request types 21 and above dropped) stored as the global record's network
// procedure. With live data it also serves the city's satellite tiles and traffic (their service
// addresses and the relay set), installs the city directory and a resource pack (for the default
// satellite image), and routes request types 15 and 16 to the satellite and traffic data sets.
#ifndef TESTS_TILESTORE_ENGINEPEER_H
#define TESTS_TILESTORE_ENGINEPEER_H

#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CVWnd.h"
#include "HttpClientPeer.h"
#include "TestService.h"

class CAppMan;
class CHttpClient;
class CZVDEDataEngine;
class CZVMDDataTMP;

class EngineEnv {
public:
    // withJvm: a JVM runs in the process (it keeps its own signal handlers).
    static bool Up(std::string* error, bool withJvm = false, bool liveData = false);
    static void Down();
    static CZVDEDataEngine* Engine();
    static CZVMDDataTMP& Store();
    static testservice::TestService& Service();
    static const std::string& Folder();
    // Until the tile client (or the given one) has been idle for 300 ms; false after ms.
    static bool WaitIdle(int ms = 30000, CHttpClient* client = nullptr);
    static int32_t Route(CAppMan* app, CVWnd* wnd, unsigned int code, unsigned int wParam, uint32_t lParam);
    // The device suffix every data URL ends with.
    static std::string Suffix();
};

// EngineEnv for the whole test program, set up once before its first test:
//   ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(EngineEnv::Up(&error)) << error;
    }
    void TearDown() override { EngineEnv::Down(); }
};

// The service's log entries of tile requests (paths under /vmap/).
std::vector<ServiceLogEntry> TileRequests(bool clear = true);
// A control route of the service; true on status 200.
bool ServiceControl(const std::string& pathAndQuery);

#endif
