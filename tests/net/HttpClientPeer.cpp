/*
 * Lets tests drive the HTTP client over real sockets and see each transfer from both ends. The
 * socket thread reports through one callback, which appends every engine notice to a list behind a
 * mutex; the waiting functions scan that list by request id and sleep on a condition variable in
 * between. A request helper takes a fresh id, starts the request, waits for its end and returns
 * the codes seen. On the other end, nginx's access log and the local service's request log tell
 * what arrived. The environment has to be up before a client is used and may go down only when no
 * transfer is running.
 */
#include "HttpClientPeer.h"

#include <gtest/gtest.h>

#include <nettle/md5.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "CDNSCache.h"
#include "CVMainGlobalMan.h"
#include "CVSocketMan.h"
#include "SocketCycles.h"
#include "TestService.h"
#include "cJSON.h"

namespace {

// Both are null while the environment is down. WaitEnd tests g_man for this before it waits for
// socket cycles.
CVSocketMan* g_man = nullptr;
CDNSCache* g_cache = nullptr;

// The list and the hook have separate locks, so a hook may read the list or take a new id. It must
// not call SetHook, whose lock is held while it runs.
std::mutex g_noticeLock;
std::condition_variable g_noticeCv;
std::vector<HttpNotice> g_notices;
std::mutex g_hookLock;
std::function<void(const HttpNotice&)> g_hook;
uint32_t g_nextId = 1000;

// The receive error is left out on purpose: the client may still be busy after it, so WaitEnd
// treats it separately.
bool IsFinal(unsigned int code)
{
    return code == HTTP_NOTIFY_COMPLETE || code == HTTP_NOTIFY_NET_FAIL || code == HTTP_NOTIFY_SERVER_ERROR ||
           code == HTTP_NOTIFY_NO_MEMORY || code == HTTP_NOTIFY_NO_RANGE || code == HTTP_NOTIFY_REDIRECT;
}

}  // namespace

void SocketThreadEnv::Up(bool resetSigpipe)
{
    if (resetSigpipe)
        signal(SIGPIPE, SIG_DFL);
    // The global record has to exist before GetGlobalMan() is written to, and the host cache is in
    // place before the socket manager starts its thread.
    InitGlobalData();
    g_cache = new CDNSCache;
    GetGlobalMan()->m_pDNSCache = g_cache;
    g_man = new CVSocketMan;
    GetGlobalMan()->m_pSocketMan = g_man;
    g_man->SetSocketMax(48);
    g_man->InitSocketMan();
}

void SocketThreadEnv::Down()
{
    // The thread is stopped before the pointers are cleared and the objects deleted, since it
    // could otherwise still use them. The global record goes last because the lines between need
    // it.
    g_man->UnInitSocketMan();
    g_man->StopThreadForTest();
    GetGlobalMan()->m_pSocketMan = nullptr;
    GetGlobalMan()->m_pDNSCache = nullptr;
    delete g_man;
    delete g_cache;
    g_man = nullptr;
    g_cache = nullptr;
    UnInitGlobalData();
}

CVSocketMan* SocketThreadEnv::Man()
{
    return g_man;
}

int32_t NoticeLog::Callback(EMSGTYPE type, unsigned int message, unsigned int wParam, uint32_t lParam)
{
    if (type != EMSGTYPE_ENGINE)
        return 0;
    {
        // The hook runs with its lock held, so SetHook waits for a running hook. Once SetHook has
        // returned, the old hook is no longer in use and what it captured may be destroyed.
        std::lock_guard<std::mutex> g(g_hookLock);
        if (g_hook)
            g_hook({message, wParam, lParam});
    }
    {
        std::lock_guard<std::mutex> g(g_noticeLock);
        g_notices.push_back({message, wParam, lParam});
    }
    // Wakes every waiter, as several requests can be waited for at once; each looks for its own
    // id.
    g_noticeCv.notify_all();
    return 0;
}

void NoticeLog::SetHook(std::function<void(const HttpNotice&)> hook)
{
    std::lock_guard<std::mutex> g(g_hookLock);
    g_hook = std::move(hook);
}

// Returns a copy, so the caller can go through it while the socket thread adds more.
std::vector<HttpNotice> NoticeLog::For(uint32_t id)
{
    std::lock_guard<std::mutex> g(g_noticeLock);
    std::vector<HttpNotice> out;
    for (const HttpNotice& n : g_notices)
        if (n.id == id)
            out.push_back(n);
    return out;
}

std::vector<unsigned int> NoticeLog::Codes(uint32_t id)
{
    std::vector<unsigned int> codes;
    for (const HttpNotice& n : For(id))
        codes.push_back(n.message);
    return codes;
}

uint32_t NoticeLog::NextId()
{
    std::lock_guard<std::mutex> g(g_noticeLock);
    return ++g_nextId;
}

bool NoticeLog::WaitEnd(CHttpClient& client, uint32_t id, int ms, size_t after)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Each round scans the list from the start, so a notice that came between two waits is not
        // missed.
        bool sawError = false;
        bool sawFinal = false;
        {
            std::unique_lock<std::mutex> g(g_noticeLock);
            size_t index = 0;
            for (const HttpNotice& n : g_notices) {
                // The index advances only on notices of this id, so with `after` = 1 the first
                // notice of this request is skipped, however many others lie between.
                if (n.id != id || index++ < after)
                    continue;
                if (IsFinal(n.message))
                    sawFinal = true;
                if (n.message == HTTP_NOTIFY_RECV_ERROR)
                    sawError = true;
            }
            if (!sawFinal) {
                if (std::chrono::steady_clock::now() > end)
                    return false;
                // The wait is short because the client can stop being busy without a notice to
                // wake us. The time-out is checked before each such wait.
                g_noticeCv.wait_for(g, std::chrono::milliseconds(20));
            }
        }
        // The client is asked after the list's lock is released, so the socket thread can go on
        // recording meanwhile.
        if (sawFinal || (sawError && !client.IsBusy(nullptr))) {
            // A last notice of the same flush is sent in the same cycle.
            return !g_man || AwaitSocketCycles(*g_man, ms);
        }
    }
}

std::string ReadAll(CHttpClient& client)
{
    std::string out;
    int n = client.GetValidDataSize();
    if (n <= 0)
        return out;
    out.resize((size_t)n);
    // The string is cut to what ReadData delivered; an error gives an empty one.
    int got = client.ReadData((unsigned char*)&out[0], n);
    out.resize(got > 0 ? (size_t)got : 0);
    return out;
}

std::string Md5Hex(const std::string& bytes)
{
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, bytes.size(), (const uint8_t*)bytes.data());
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
    char hex[2 * MD5_DIGEST_SIZE + 1];
    // Each call writes two digits and a terminating zero, which the next call overwrites; the last
    // zero takes the extra byte of `hex`. A byte of 10 becomes "0a".
    for (int i = 0; i < MD5_DIGEST_SIZE; ++i)
        snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

void SetUpClient(CHttpClient& client, int connections, int blockSize, int relay)
{
    client.SetEventCallBack(&NoticeLog::Callback);
    client.SetRequestType(E_HTTP_REQ_MAPTILE);
    client.Init(connections, blockSize, relay);
}

std::vector<unsigned int> GetAndWait(CHttpClient& client, const std::string& url, uint32_t* idOut, int ms)
{
    // The id is handed out before the request starts, so the caller has it even if the request is
    // refused.
    uint32_t id = NoticeLog::NextId();
    if (idOut)
        *idOut = id;
    CVString u(url.c_str());
    if (!client.RequestGet(u, id, 0))
        return NoticeLog::Codes(id);
    // A time-out is not reported on its own: the codes that came so far are returned, without a
    // final one.
    NoticeLog::WaitEnd(client, id, ms);
    return NoticeLog::Codes(id);
}

std::vector<unsigned int> GetFollowingRedirect(CHttpClient& client, const std::string& url,
                                               const std::string& target)
{
    uint32_t id = 0;
    std::vector<unsigned int> codes = GetAndWait(client, url, &id);
    // Anything but a single redirect notice is returned as it is, for the caller to judge.
    if (codes != std::vector<unsigned int>{HTTP_NOTIFY_REDIRECT})
        return codes;
    CVString got;
    client.GetLastReq(1, got);
    // The target is checked before it is followed, so a wrong redirect cannot pass by reaching
    // some other page that answers.
    if (got.Compare(target.c_str()) != 0) {
        ADD_FAILURE() << "redirected elsewhere than " << target;
        return codes;
    }
    if (client.RepeatLastReq(1) != 1)
        return NoticeLog::Codes(id);
    // The redirect's notice is final itself and would end the wait at once, so the wait starts
    // behind it.
    NoticeLog::WaitEnd(client, id, 30000, 1);
    return NoticeLog::Codes(id);
}

bool NginxPeer::Start(const std::string& root, int echoPort)
{
    const std::string& d = m_dir.Path();
    std::string tmp = d + "/tmp";
    mkdir(tmp.c_str(), 0755);
    m_port = FreeLoopbackPort();
    // Without a daemon or a master, nginx stays the one process that was started, so stopping that
    // child ends it. All paths lie in the temporary directory. /moved-query redirects to itself
    // with ?v=1 and serves small.bin once v is there, so a client that loses the query is
    // redirected again.
    std::string conf =
        "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        "pid " + d + "/nginx.pid;\nerror_log " + d + "/error.log;\n"
        "events { worker_connections 256; }\n"
        "http {\n  log_format conn '$connection $request_uri';\n  access_log " + d + "/access.log conn;\n"
        "  default_type application/octet-stream;\n  keepalive_requests 100000;\n"
        // The engine's User-Agent names an old browser, after whose POSTs nginx would close.
        "  keepalive_disable none;\n"
        "  client_body_temp_path " + tmp + "; proxy_temp_path " + tmp + ";\n"
        "  fastcgi_temp_path " + tmp + "; uwsgi_temp_path " + tmp + "; scgi_temp_path " + tmp + ";\n"
        "  server {\n    listen 127.0.0.1:" + std::to_string(m_port) + ";\n    root " + root + ";\n"
        "    location /gz/ { gzip on; gzip_min_length 1; gzip_types *; }\n"
        "    location = /moved { return 302 http://127.0.0.1:" + std::to_string(m_port) + "/small.bin; }\n"
        // Relative redirects as nginx sends them when it is not told to make them absolute.
        "    location = /moved-relative { absolute_redirect off; return 302 /small.bin; }\n"
        "    location = /gz/moved-up { absolute_redirect off; return 302 ../small.bin; }\n"
        "    location = /moved-query { absolute_redirect off; if ($arg_v = \"\") { return 302 ?v=1; }\n"
        "      rewrite ^ /small.bin last; }\n"
        "    location = /moved-away { return 302 https://127.0.0.1:" + std::to_string(m_port) + "/small.bin; }\n"
        "    location = /echo { proxy_pass http://127.0.0.1:" + std::to_string(echoPort) + "; }\n"
        "  }\n}\n";
    if (!WriteFile(d + "/nginx.conf", conf))
        return false;
    const char* bin = access("/usr/sbin/nginx", X_OK) == 0 ? "/usr/sbin/nginx" : "nginx";
    // Succeeds only when the port takes connections, so a first request cannot come too early.
    return m_proc.Start({bin, "-p", d, "-c", d + "/nginx.conf"}) && WaitForListener((unsigned short)m_port, 10000);
}

std::vector<std::pair<long, std::string>> NginxPeer::AccessLog() const
{
    std::vector<std::pair<long, std::string>> out;
    std::ifstream in(m_dir.Path() + "/access.log");
    long conn;
    std::string uri;
    // A line is "17 /small.bin", a connection serial and a URI. Reading stops at the first pair
    // that does not parse, and a file not yet there gives an empty list.
    while (in >> conn >> uri)
        out.push_back({conn, uri});
    return out;
}

std::vector<std::pair<long, std::string>> NginxPeer::AccessLog(size_t n, int ms) const
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::vector<std::pair<long, std::string>> log = AccessLog();
    // On a time-out the shorter log is returned, so the caller has to check its size.
    while (log.size() < n && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        log = AccessLog();
    }
    return log;
}

std::vector<ServiceLogEntry> ServiceLog(const testservice::TestService& service, bool clear)
{
    std::vector<ServiceLogEntry> out;
    std::string body;
    // A failed fetch or unreadable JSON gives an empty list, which looks the same as a service
    // that got no requests.
    if (!service.Get(clear ? "/_log?clear=1" : "/_log", &body))
        return out;
    cJSON* root = cJSON_Parse(body.c_str());
    if (!root)
        return out;
    // A field that is absent or not a string becomes an empty string.
    auto text = [](cJSON* obj, const char* name) {
        cJSON* item = cJSON_GetObjectItem(obj, name);
        return (item && item->valuestring) ? std::string(item->valuestring) : std::string();
    };
    for (int i = 0; i < cJSON_GetArraySize(root); ++i) {
        cJSON* e = cJSON_GetArrayItem(root, i);
        ServiceLogEntry entry;
        cJSON* conn = cJSON_GetObjectItem(e, "conn");
        entry.conn = conn ? conn->valueint : 0;
        cJSON* len = cJSON_GetObjectItem(e, "body_len");
        entry.bodyLen = len ? len->valueint : 0;
        entry.method = text(e, "method");
        entry.path = text(e, "path");
        entry.target = text(e, "target");
        entry.proxiedTo = text(e, "proxied_to");
        for (const char* group : {"headers", "query"}) {
            cJSON* obj = cJSON_GetObjectItem(e, group);
            // A request without the group is skipped, and so are values that are not strings. The
            // first letter of the group's name picks the map to fill.
            for (int k = 0; obj && k < cJSON_GetArraySize(obj); ++k) {
                cJSON* item = cJSON_GetArrayItem(obj, k);
                if (item && item->string && item->valuestring)
                    (group[0] == 'h' ? entry.headers : entry.query)[item->string] = item->valuestring;
            }
        }
        out.push_back(entry);
    }
    // The entries hold their own copies of the texts, so the tree can go.
    cJSON_Delete(root);
    return out;
}
