// Helpers for the HTTP client tests: the engine's socket thread with its global record, a recorder
// of the client's notifications (the event callback), nginx on a loopback port with a generated
// configuration, and MD5 of byte strings.
#ifndef TESTS_NET_HTTPCLIENTPEER_H
#define TESTS_NET_HTTPCLIENTPEER_H

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CHttpClient.h"
#include "NetPeer.h"

class CVSocketMan;
namespace testservice {
class TestService;
}

// One request as the local map service logged it.
struct ServiceLogEntry {
    int conn = 0;
    std::string method, path, target, proxiedTo;
    std::map<std::string, std::string> headers, query;
    int bodyLen = 0;
};
// The service's request log (emptied afterwards when clear is set).
std::vector<ServiceLogEntry> ServiceLog(const testservice::TestService& service, bool clear = true);

// The global record, the host cache and the socket manager with its running thread.
class SocketThreadEnv {
public:
    // resetSigpipe: SIGPIPE back to its default, so that a send raising it would end the run (not with a JVM,
    // which installs its own handlers).
    static void Up(bool resetSigpipe = true);
    static void Down();
    static CVSocketMan* Man();
};

struct HttpNotice {
    unsigned int message;
    unsigned int wParam;
    uint32_t id;
};

// Every notification of every client, in order; request ids tell the requests apart.
class NoticeLog {
public:
    static int32_t Callback(EMSGTYPE type, unsigned int message, unsigned int wParam, uint32_t lParam);
    // Runs on the notifying thread (the socket thread) for every notice before it is recorded, so a
    // test can act at an exact step of a transfer however fast it runs; an empty function removes it.
    static void SetHook(std::function<void(const HttpNotice&)> hook);
    static std::vector<HttpNotice> For(uint32_t id);
    static std::vector<unsigned int> Codes(uint32_t id);
    // A fresh request id.
    static uint32_t NextId();
    // Waits until the request has ended: a final notice (1003, 1004, 1006, 1007, 1008, 1120) came,
    // or a 102 came and the client is no longer busy. False on time-out.
    // Notices before index `after` of the request are not looked at.
    static bool WaitEnd(CHttpClient& client, uint32_t id, int ms = 30000, size_t after = 0);
};

// The bytes that the client holds as its result (read out with ReadData).
std::string ReadAll(CHttpClient& client);
std::string Md5Hex(const std::string& bytes);

// A client set up with the recorder as its event callback.
void SetUpClient(CHttpClient& client, int connections, int blockSize, int relay = 0);
// RequestGet, wait for the end; returns the codes of the request.
std::vector<unsigned int> GetAndWait(CHttpClient& client, const std::string& url, uint32_t* idOut = nullptr,
                                     int ms = 60000);
// The last of a request's codes, 0 when none came.
inline unsigned int LastCode(const std::vector<unsigned int>& codes)
{
    return codes.empty() ? 0 : codes.back();
}
// The codes as "1002 1003 ", for a failure's message.
inline std::string ShowCodes(const std::vector<unsigned int>& codes)
{
    std::string s;
    for (unsigned int c : codes)
        s += std::to_string(c) + " ";
    return s;
}

// GET url; when it answers with a redirect whose target is `target`, RepeatLastReq(1) follows it
// under the same id and the end is waited for. Returns the codes of the request (the redirect's
// included); a redirect elsewhere fails the test and is not followed.
std::vector<unsigned int> GetFollowingRedirect(CHttpClient& client, const std::string& url,
                                               const std::string& target);

// nginx serving `root` on a free loopback port; /echo is passed on to `echoPort` (a local service).
// The access log holds "<connection serial> <request uri>" lines.
class NginxPeer {
public:
    bool Start(const std::string& root, int echoPort);
    int Port() const { return m_port; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::vector<std::pair<long, std::string>> AccessLog() const;
    // nginx writes a request's line after the answer has gone out, so a client can see the end
    // of an answer before its line is there: the log once it holds at least n lines (or as it is
    // after ms).
    std::vector<std::pair<long, std::string>> AccessLog(size_t n, int ms = 10000) const;

private:
    TempDir m_dir;
    ChildProcess m_proc;
    int m_port = 0;
};

#endif
