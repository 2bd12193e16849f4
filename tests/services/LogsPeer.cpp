/*
 * Brings up the network, the global objects and the local map service for the log tests, and turns
 * the HTTP clients' callbacks into something a test can wait for. OnNotice queues a notification
 * under g_lock and wakes g_cv, NextNotice takes the oldest one of a request type, and Await
 * repeats that until one request ends. Call Watch before sending a request, because it also clears
 * the queue. Service and Device are usable from SetUp until TearDown.
 */
#include "LogsPeer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <tuple>

#include "CUrlTranslater.h"
#include "CVMainGlobalMan.h"
#include "CodePageEnv.h"
#include "HttpClientPeer.h"
#include "ServiceAddress.h"

namespace logspeer {
namespace {

testservice::TestService* g_service = nullptr;
CUrlTranslater* g_urls = nullptr;
CodePageEnv* g_codes = nullptr;
CSysInfo* g_info = nullptr;

std::mutex g_lock;
std::condition_variable g_cv;
std::deque<std::tuple<unsigned int, unsigned int, uint32_t>> g_notices;

int32_t OnNotice(EMSGTYPE, unsigned int message, unsigned int wParam, uint32_t lParam)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_notices.emplace_back(message, wParam, lParam);
    }
    // Notified after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    g_cv.notify_all();
    return 0;
}

class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        SocketThreadEnv::Up();
        g_codes = new CodePageEnv;
        ASSERT_TRUE(g_codes->Loaded());
        g_urls = new CUrlTranslater;
        g_info = new CSysInfo;
        CVMainGlobalMan* g = GetGlobalMan();
        g->m_pUrlTranslater = g_urls;
        g->m_pSysInfo = g_info;
        // Set ahead of Start, so the variable is in the environment when the service comes up; the
        // 1 replaces an inherited value.
        setenv("ME_DES_BLOCK", ME_DES_BLOCK, 1);
        g_service = new testservice::TestService;
        std::string error;
        ASSERT_TRUE(g_service->Start(std::string(), &error)) << error;
        ASSERT_EQ(SetAllServiceAddresses(CVString(g_service->BaseUrl().c_str())), 1);
        CHttpClient::OpenNetSwitch();
    }
    void TearDown() override
    {
        delete g_service;
        ResetServiceAddresses();
        CVMainGlobalMan* g = GetGlobalMan();
        // Cleared before the deletes, so the global record does not point at freed objects.
        g->m_pUrlTranslater = nullptr;
        g->m_pSysInfo = nullptr;
        delete g_urls;
        delete g_info;
        delete g_codes;
        SocketThreadEnv::Down();
    }
};

}  // namespace

void InstallEnvironment() { ::testing::AddGlobalTestEnvironment(new Env); }
testservice::TestService& Service() { return *g_service; }
CSysInfo& Device() { return *g_info; }

std::string Get(const std::string& path)
{
    std::string body;
    int status = 0;
    EXPECT_TRUE(g_service->Get(path, &body, &status)) << path;
    EXPECT_EQ(status, 200) << path;
    return body;
}

cJSON* State() { return cJSON_Parse(Get("/_logs/state").c_str()); }

int Count(const char* list)
{
    cJSON* state = State();
    int n = state ? cJSON_GetArraySize(cJSON_GetObjectItem(state, list)) : -1;
    cJSON_Delete(state);
    return n;
}

void Watch(CHttpClient& client)
{
    client.SetEventCallBack(OnNotice);
    std::lock_guard<std::mutex> g(g_lock);
    g_notices.clear();
}

bool NextNotice(int requestType, unsigned int& message, uint32_t& id)
{
    // The 30 seconds count from this call, so Await begins a new wait after a notice it drops.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::unique_lock<std::mutex> g(g_lock);
    while (std::chrono::steady_clock::now() < until) {
        for (auto it = g_notices.begin(); it != g_notices.end(); ++it) {
            if ((int)std::get<1>(*it) == requestType) {
                message = std::get<0>(*it);
                id = std::get<2>(*it);
                g_notices.erase(it);
                return true;
            }
        }
        // Waiting releases the lock so OnNotice can append; the 50 ms limit gets the deadline
        // checked even when nothing arrives.
        g_cv.wait_for(g, std::chrono::milliseconds(50));
    }
    return false;
}

unsigned int Await(int requestType, uint32_t id)
{
    unsigned int message = 0;
    uint32_t got = 0;
    while (NextNotice(requestType, message, got)) {
        // Other ids are dropped for good: awaiting request 2 before request 1 can lose the answer
        // to 1.
        if (got == id && message != HTTP_NOTIFY_PROGRESS)
            return message;
    }
    return 0;
}

}  // namespace logspeer
