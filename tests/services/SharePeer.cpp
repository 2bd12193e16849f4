/*
 * Gives the location tests control over the window the engine posts to, its clock and its position
 * words, and over the sharing routes of the local service. Attach installs the post sink and the
 * tick source, Detach removes them, and posts collect in g_posted until TakePosted empties it. The
 * service helpers go through logspeer::Get, so the LogsPeer environment must be up first. State is
 * fetched anew for a query and freed there, so callers receive copies.
 */
#include "SharePeer.h"

#include <ctype.h>
#include <gtest/gtest.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <mutex>

#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "LogsPeer.h"
#include "VJavaCall.h"
#include "VTime.h"

namespace sharepeer {
namespace {

std::mutex g_lock;
std::vector<Posted> g_posted;
std::atomic<uint32_t> g_offset(0);
CVWnd* g_wnd = nullptr;

void Sink(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam)
{
    if (type != EMSGTYPE_UI)
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    g_posted.push_back({message, wParam, lParam});
}

uint32_t MovedTick()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
    // Both operands are 32 bits wide, so the sum wraps modulo 2^32; unsigned differences between
    // two ticks stay right across the wrap.
    return (uint32_t)ms + g_offset.load();
}

std::string Encode(const std::string& s)
{
    static const char d[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a byte from 0x80 up would otherwise be negative, outside what isalnum
    // accepts and an index before the table. '{' is 0x7B and becomes %7B.
    for (unsigned char c : s) {
        if (isalnum(c)) {
            out += (char)c;
        } else {
            out += '%';
            out += d[c >> 4];
            out += d[c & 15];
        }
    }
    return out;
}

cJSON* State()
{
    return cJSON_Parse(logspeer::Get("/_share/state").c_str());
}

}  // namespace

void Attach()
{
    // Created by the first Attach and reused later, since Detach unhooks the window without
    // deleting it.
    if (!g_wnd) {
        g_wnd = new CVWnd;
        g_wnd->m_hWnd = g_wnd;  // posts need a window; no timer thread runs for it
    }
    GetGlobalMan()->m_pVWnd = g_wnd;
    CVWnd::SetPostSink(Sink);
    V_SetTickSource(MovedTick);
    TakePosted();
}

void Detach()
{
    CVWnd::SetPostSink(nullptr);
    V_SetTickSource(nullptr);
    GetGlobalMan()->m_pVWnd = nullptr;
    if (g_wnd) {
        // The window outlives the test, so these timers would still be in its table for the next
        // one.
        g_wnd->KillTimer(1000);
        g_wnd->KillTimer(1093);
    }
}

// Needs an earlier Attach; before that g_wnd is null.
CVWnd& Window() { return *g_wnd; }

std::vector<Posted> TakePosted()
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<Posted> out;
    out.swap(g_posted);
    return out;
}

void AdvanceClock(uint32_t ms) { g_offset += ms; }

uint32_t TimerInterval(uint32_t id)
{
    for (int32_t i = 0; i < iTimerSize; ++i)
        if (pTimerID[i].id == id)
            return pTimerID[i].interval;
    return 0;
}

void FeedFix(float x, float y, float speed, float direction, float radius, int source)
{
    // The words hold direction before speed, the reverse of the parameters.
    const float words[] = {x, y, direction, speed};
    for (int i = 0; i < 4; ++i)
        memcpy(&g_GPSInfo[i], &words[i], 4);
    memcpy(&g_GPSInfo[5], &radius, 4);
    g_GPSInfo[7] = (uint32_t)source;
}

void ResetShare() { logspeer::Get("/_share/reset"); }

void Push(const std::string& json) { logspeer::Get("/_share/push?r=" + Encode(json)); }

// Unlike Push, this sends the text as it stands, so the caller encodes reserved characters.
void SetConfig(const std::string& query) { logspeer::Get("/_share/config?" + query); }

std::vector<std::string> Requests()
{
    std::vector<std::string> out;
    cJSON* state = State();
    cJSON* ls = state ? cJSON_GetObjectItem(state, "ls") : nullptr;
    for (cJSON* r = ls ? ls->child : nullptr; r; r = r->next) {
        cJSON* v = cJSON_GetObjectItem(r, "v");
        char* text = v ? cJSON_Print(v) : nullptr;
        out.push_back(text ? text : "null");
        if (text)
            CVMem::Deallocate(text);
    }
    cJSON_Delete(state);
    return out;
}

cJSON* Request(int i)
{
    cJSON* state = State();
    cJSON* ls = state ? cJSON_GetObjectItem(state, "ls") : nullptr;
    cJSON* r = ls ? cJSON_GetArrayItem(ls, i) : nullptr;
    cJSON* v = r ? cJSON_GetObjectItem(r, "v") : nullptr;
    cJSON* copy = nullptr;
    if (v && v->type == cJSON_Object) {
        // v belongs to state, which is deleted below; printing and parsing again gives the caller
        // an independent tree.
        char* text = cJSON_Print(v);
        copy = cJSON_Parse(text);
        CVMem::Deallocate(text);
    }
    cJSON_Delete(state);
    return copy;
}

int UploadCount()
{
    cJSON* state = State();
    int n = state ? cJSON_GetArraySize(cJSON_GetObjectItem(state, "loc")) : -1;
    cJSON_Delete(state);
    return n;
}

cJSON* Uploads()
{
    cJSON* state = State();
    cJSON* loc = state ? cJSON_GetObjectItem(state, "loc") : nullptr;
    cJSON* copy = nullptr;
    if (loc) {
        char* text = cJSON_Print(loc);
        copy = cJSON_Parse(text);
        CVMem::Deallocate(text);
    }
    cJSON_Delete(state);
    return copy;
}

}  // namespace sharepeer
