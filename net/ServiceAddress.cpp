/*
 * Keeps one origin text per endpoint in a table guarded by its own mutex. Both setters run the
 * text through CheckOrigin before they touch the table, so a refused text changes nothing and an
 * accepted one is stored in its checked ASCII form. The getter and the setters take the lock only
 * once their arguments have passed.
 */
#include "ServiceAddress.h"

#include <mutex>
#include <string>

namespace {

struct Table {
    std::mutex lock;
    std::string origin[SVC_COUNT];
    Table()
    {
        for (auto& o : origin)
            o = SERVICE_DEFAULT_ORIGIN;
    }
};

// The table is built on the first call, and C++11 makes that construction happen once even when
// several threads arrive together.
Table& TheTable()
{
    static Table t;
    return t;
}

// The ASCII form of an acceptable origin, or false.
bool CheckOrigin(const CVString& text, std::string& out)
{
    const unsigned short* u = text;
    int n = text.GetLength();
    if (!u || n <= 0)
        return false;
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (u[i] >= 0x80)
            return false;
        s += (char)u[i];
    }
    if (!s.empty() && s.back() == '/')
        s.pop_back();
    static const char kScheme[] = "http://";
    if (s.compare(0, 7, kScheme) != 0)
        return false;
    std::string rest = s.substr(7);
    size_t colon = rest.find(':');
    std::string host = rest.substr(0, colon);
    if (host.empty() || host.size() > 127)
        return false;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    if (colon != std::string::npos) {
        std::string port = rest.substr(colon + 1);
        // Five digits at most keep v at 99999 or less, so the sum cannot overflow before the range
        // test.
        if (port.empty() || port.size() > 5)
            return false;
        long v = 0;
        for (char c : port) {
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        if (v < 1 || v > 65535)
            return false;
    }
    out = s;
    return true;
}

}  // namespace

int SetServiceAddress(int endpoint, const CVString& origin)
{
    if (endpoint < 0 || endpoint >= SVC_COUNT)
        return 0;
    std::string s;
    if (!CheckOrigin(origin, s))
        return 0;
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    t.origin[endpoint] = s;
    return 1;
}

int SetAllServiceAddresses(const CVString& origin)
{
    std::string s;
    if (!CheckOrigin(origin, s))
        return 0;
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto& o : t.origin)
        o = s;
    return 1;
}

void ResetServiceAddresses()
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto& o : t.origin)
        o = SERVICE_DEFAULT_ORIGIN;
}

CVString GetServiceAddress(int endpoint)
{
    if (endpoint < 0 || endpoint >= SVC_COUNT)
        return CVString();
    Table& t = TheTable();
    // The text is copied under the lock and converted after it is released, which keeps the hold
    // short.
    std::string s;
    {
        std::lock_guard<std::mutex> g(t.lock);
        s = t.origin[endpoint];
    }
    return CVString(s.c_str());
}
