// Voice search against the local service: segments go out on three clients at most, fields in
// their order with the data part "content"; the answers' outcomes reach the UI as message 2000
// with wParam 512. Notifications come back to the test's thread as the Java side hands them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../net/HttpClientPeer.h"
#include "../net/PlaceTestUtil.h"
#include "CUrlTranslater.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CVoiceSchEngine.h"
#include "ServiceAddress.h"
#include "TestService.h"
#include "cJSON.h"

namespace {

std::mutex g_lock;
std::deque<std::vector<uint32_t>> g_posted;  // type, message, wParam, lParam

void Sink(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_posted.push_back({(uint32_t)type, message, wParam, (uint32_t)lParam});
}

int32_t Ignore(void*, unsigned int, unsigned int, uint32_t) { return 0; }

std::string Escape(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        char buf[4];
        snprintf(buf, sizeof buf, "%%%02X", c);
        out += isalnum(c) ? std::string(1, (char)c) : std::string(buf);
    }
    return out;
}

class VoiceSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            // A notice of an earlier test's client must not count as this test's.
            std::lock_guard<std::mutex> hold(g_lock);
            g_posted.clear();
        }
        SocketThreadEnv::Up();
        codes = new CodePageEnv;
        ASSERT_TRUE(codes->Loaded());
        ASSERT_EQ(wnd.CreateVWindow(&wnd, Ignore, Ignore, 0, nullptr), 1);
        GetGlobalMan()->m_pVWnd = &wnd;
        CVWnd::SetPostSink(Sink);
        GetGlobalMan()->m_pUrlTranslater = &urls;
        ASSERT_TRUE(service.Start());
        SetAllServiceAddresses(CVString(service.BaseUrl().c_str()));
        voice.Init();
        CVString id("user-1"), key("gk-7");
        voice.SetIdentity(id);
        voice.SetGlobalKey(key);
    }
    void TearDown() override
    {
        voice.StopVoiceSearch();
        CVWnd::SetPostSink(nullptr);
        GetGlobalMan()->m_pUrlTranslater = nullptr;
        GetGlobalMan()->m_pVWnd = nullptr;
        ResetServiceAddresses();
        SocketThreadEnv::Down();
        delete codes;
    }
    void Script(const std::string& json)
    {
        std::string body;
        ASSERT_TRUE(service.Get("/_voice/script?s=" + Escape(json), &body));
    }
    // Hands notifications of the voice clients to the control until n UI messages came (at most
    // a minute); the UI messages "message wParam lParam".
    std::vector<std::string> Run(size_t n)
    {
        std::vector<std::string> ui;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ui.size() < n && std::chrono::steady_clock::now() < until) {
            std::vector<uint32_t> m;
            {
                std::lock_guard<std::mutex> hold(g_lock);
                if (!g_posted.empty()) {
                    m = g_posted.front();
                    g_posted.pop_front();
                }
            }
            if (m.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (m[0] == EMSGTYPE_UI)
                ui.push_back(std::to_string(m[1]) + " " + std::to_string(m[2]) + " " + std::to_string(m[3]));
            else if (m[2] == E_HTTP_REQ_VOICE)
                voice.MsgProc(m[1], m[2], m[3]);
        }
        return ui;
    }
    cJSON* Log()
    {
        std::string body;
        return service.Get("/_voice/log", &body) ? cJSON_Parse(body.c_str()) : nullptr;
    }
    int Sent()
    {
        cJSON* log = Log();
        int n = cJSON_GetArraySize(log);
        cJSON_Delete(log);
        return n;
    }

    CodePageEnv* codes = nullptr;
    CVWnd wnd;
    CUrlTranslater urls;
    testservice::TestService service;
    CVoiceSchControl voice;
};

TEST_F(VoiceSearchTest, ThreeInFlightAFourthWaitsAndCandidatesArrive)
{
    Script(R"([{"slow": 400, "body": {"result": {"err_no": 0}}}, {"slow": 400, "body": {"result": {"err_no": 0}}},
               {"slow": 400, "body": {"result": {"err_no": 0}}},
               {"body": {"result": {"err_no": 0}, "content": {"item": ["火锅", 7, "火锅城"]}}}])");
    unsigned char bytes[3000];
    for (int i = 0; i < 3000; ++i)
        bytes[i] = (unsigned char)i;
    int sent[4];
    for (int i = 0; i < 4; ++i) {
        tag_VoiceRequestData seg = {bytes + i, 1000 - i, i == 0 ? 1 : i + 1};
        sent[i] = voice.VoiceSearch(seg);
    }
    EXPECT_EQ(sent[0] + sent[1] + sent[2], 3);
    EXPECT_EQ(sent[3], 0);  // all three clients busy: it waits in the queue
    EXPECT_EQ(voice.Engine().QueuedCount(), 1);
    // Answers without content send the waiting one, with no message; the last gives the candidates.
    EXPECT_EQ(Run(1), (std::vector<std::string>{"2000 512 0"}));
    tag_VoiceSearchResult result;
    voice.GetVoiceSearchResult(result);
    ASSERT_EQ(result.texts.GetSize(), 2);
    EXPECT_EQ(placetest::Utf8(result.texts[0]), "火锅");
    EXPECT_EQ(placetest::Utf8(result.texts[1]), "火锅城");

    // Every field is sent in the order the engine adds them, the speech last as "content". The
    // first three go out together on three clients, so the service may log them in any order:
    // the first segment is the request with "idx" 1, and each segment went out once.
    cJSON* log = Log();
    ASSERT_EQ(cJSON_GetArraySize(log), 4);
    std::map<std::string, std::string> got;
    std::vector<std::string> order;
    std::vector<std::string> idx;
    for (int i = 0; i < 4; ++i) {
        std::map<std::string, std::string> one;
        std::vector<std::string> names;
        cJSON* fields = cJSON_GetObjectItem(cJSON_GetArrayItem(log, i), "fields");
        for (cJSON* f = fields ? fields->child : nullptr; f; f = f->next) {
            one[cJSON_GetArrayItem(f, 0)->valuestring] = cJSON_GetArrayItem(f, 1)->valuestring;
            names.push_back(cJSON_GetArrayItem(f, 0)->valuestring);
        }
        idx.push_back(one["idx"]);
        if (one["idx"] == "1") {
            got = one;
            order = names;
        }
    }
    std::sort(idx.begin(), idx.end());
    EXPECT_EQ(idx, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(order, (std::vector<std::string>{"identity", "idx", "product", "global_key", "encode", "prop",
                                               "return_type", "channel", "tk", "content"}));
    EXPECT_EQ(got["identity"], "user-1");
    EXPECT_EQ(got["idx"], "1");
    EXPECT_EQ(got["product"], "32");
    EXPECT_EQ(got["global_key"], "gk-7");
    EXPECT_EQ(got["return_type"], "json");
    EXPECT_EQ(got["content"], "1000:0001020304050607");
    cJSON_Delete(log);
}

// Two answers are in before the first of their notices is handled, and the notices come back
// last client first (as when the clients' answers arrive in that order), while the first
// request's answer is still on its way: the waiting segment goes out on the client whose answer
// has been read, never on one whose answer waits in its notice, and every answer is read.
TEST_F(VoiceSearchTest, AnswersInBeforeTheirNoticesAreEachRead)
{
    Script(R"([{"slow": 3000, "body": {"result": {"err_no": 0}}}, {"body": {"result": {"err_no": 0}}},
               {"body": {"result": {"err_no": 0}}},
               {"body": {"result": {"err_no": 0}, "content": {"item": ["火锅"]}}}])");
    unsigned char bytes[64] = {1};
    for (int i = 0; i < 4; ++i) {
        tag_VoiceRequestData seg = {bytes, 16, i + 1};
        EXPECT_EQ(voice.VoiceSearch(seg), i < 3 ? 1 : 0);
    }
    // Until two completions are queued (at most a minute), then handled last request first.
    std::vector<std::vector<uint32_t>> done;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (done.size() < 2 && std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard<std::mutex> hold(g_lock);
            for (auto it = g_posted.begin(); it != g_posted.end();) {
                if ((*it)[0] != EMSGTYPE_UI && (*it)[2] == E_HTTP_REQ_VOICE && (*it)[1] == HTTP_NOTIFY_COMPLETE) {
                    done.push_back(*it);
                    it = g_posted.erase(it);
                } else {
                    ++it;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(done.size(), 2u);
    std::sort(done.begin(), done.end(), [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        return a[3] > b[3];
    });
    for (const std::vector<uint32_t>& m : done)
        voice.MsgProc(m[1], m[2], m[3]);
    EXPECT_EQ(Run(1), (std::vector<std::string>{"2000 512 0"}));
    tag_VoiceSearchResult result;
    voice.GetVoiceSearchResult(result);
    ASSERT_EQ(result.texts.GetSize(), 1);
    EXPECT_EQ(placetest::Utf8(result.texts[0]), "火锅");
    EXPECT_EQ(Sent(), 4);
}

TEST_F(VoiceSearchTest, RefusalsAndUnreadableAnswersAreReported)
{
    Script(R"([{"body": {"result": {"err_no": 1}}}, {"body": "not json"}])");
    unsigned char bytes[16] = {1, 2, 3};
    tag_VoiceRequestData seg = {bytes, 16, -1};
    ASSERT_EQ(voice.VoiceSearch(seg), 1);
    EXPECT_EQ(Run(1), (std::vector<std::string>{"2000 512 3"}));
    tag_VoiceRequestData next = {bytes, 16, -1};
    ASSERT_EQ(voice.VoiceSearch(next), 1);
    EXPECT_EQ(Run(1), (std::vector<std::string>{"2000 512 3"}));
}

TEST_F(VoiceSearchTest, ASegmentThatDoesNotFitIsRefused)
{
    std::vector<unsigned char> big(CVoiceDataCache::BUFFER_BYTES, 9);
    tag_VoiceRequestData seg = {big.data(), (int32_t)big.size(), 1};
    EXPECT_EQ(voice.VoiceSearch(seg), 0);
    EXPECT_EQ(voice.Engine().QueuedCount(), 0);
    tag_VoiceRequestData half = {big.data(), 50000, 1};
    EXPECT_EQ(voice.VoiceSearch(half), 1);
    tag_VoiceRequestData more = {big.data(), 50000, 2};
    EXPECT_EQ(voice.VoiceSearch(more), 0);  // would pass the end of the recording's buffer
    EXPECT_EQ(voice.Engine().QueuedCount(), 0);
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         Sent() < 1 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Sent(), 1);
}

}  // namespace
