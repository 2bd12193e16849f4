// Large JSON answers for the reader's tests: a list of places whose every value follows from the
// place's number and a seed, so that a tree can be checked value by value without a second reader.
// A place holds every kind of value (numbers whole and not, a GBK text, an escape, true or false,
// null, an array and a nested object), about 150 bytes of text and 15 items; 10000 places make a
// text of about 1.5 MB whose tree takes several megabytes.
//
//   std::string text = JsonPlaces(10000, 3);
//   cJSON* t = cJSON_Parse(text.c_str());
//   std::string why;
//   EXPECT_TRUE(IsJsonPlaces(t, 10000, 3, &why)) << why;
#ifndef TESTS_VI_JSONPLACES_H
#define TESTS_VI_JSONPLACES_H

#include <stdio.h>
#include <string.h>

#include <string>

#include "cJSON.h"

// The name of place i of a seed's answer: GBK bytes, then the numbers.
inline std::string JsonPlaceName(int i, int seed)
{
    char buf[64];
    snprintf(buf, sizeof buf, "\xB1\xB1\xBE\xA9%d_%d", seed, i);
    return buf;
}

inline std::string JsonPlaces(int count, int seed)
{
    std::string s = "{\"total\":" + std::to_string(count) + ",\"content\":[";
    char buf[512];
    for (int i = 0; i < count; ++i) {
        snprintf(buf, sizeof buf,
                 "%s{\"id\":%d,\"name\":\"%s\",\"x\":%d.5,\"open\":%s,\"note\":null,"
                 "\"tags\":[\"t%d\",\"\\u4e2d\",%d],\"detail\":{\"rating\":%d,\"q\":\"a\\\"%d\"}}",
                 i ? "," : "", i, JsonPlaceName(i, seed).c_str(), i + seed, (i + seed) % 2 ? "true" : "false",
                 i % 97, -i, (i * 7 + seed) % 5, seed);
        s += buf;
    }
    return s + "]}";
}

namespace jsonplaces {

inline bool Fail(std::string* why, int place, const char* what)
{
    if (why) *why = "place " + std::to_string(place) + ": " + what;
    return false;
}

inline bool Member(const cJSON* m, const char* name, int type)
{
    return m && m->string && strcmp(m->string, name) == 0 && m->type == type;
}

inline bool Text(const cJSON* item, const std::string& text)
{
    return item && item->type == cJSON_String && item->valuestring && text == item->valuestring;
}

inline bool Number(const cJSON* item, double value)
{
    return item && item->type == cJSON_Number && item->valuedouble == value &&
           item->valueint == static_cast<int>(value);
}

}  // namespace jsonplaces

// Whether root is the tree of JsonPlaces(count, seed): every member in order with its name, type and
// value, every link both ways. why (when given) says where it differs.
inline bool IsJsonPlaces(const cJSON* root, int count, int seed, std::string* why)
{
    using namespace jsonplaces;
    if (!root || root->type != cJSON_Object || root->next || root->prev) return Fail(why, -1, "root");
    const cJSON* total = root->child;
    if (!Member(total, "total", cJSON_Number) || !Number(total, count) || total->prev) return Fail(why, -1, "total");
    const cJSON* content = total->next;
    if (!Member(content, "content", cJSON_Array) || content->prev != total || content->next)
        return Fail(why, -1, "content");
    const cJSON* prev = NULL;
    const cJSON* p = content->child;
    for (int i = 0; i < count; ++i, prev = p, p = p->next) {
        if (!p || p->type != cJSON_Object || p->prev != prev || p->string) return Fail(why, i, "place");
        const cJSON* m = p->child;
        if (!Member(m, "id", cJSON_Number) || !Number(m, i) || m->prev) return Fail(why, i, "id");
        m = m->next;
        if (!Member(m, "name", cJSON_String) || !Text(m, JsonPlaceName(i, seed))) return Fail(why, i, "name");
        m = m->next;
        if (!Member(m, "x", cJSON_Number) || !Number(m, i + seed + 0.5)) return Fail(why, i, "x");
        m = m->next;
        bool open = (i + seed) % 2 != 0;
        if (!Member(m, "open", open ? cJSON_True : cJSON_False) || m->valueint != (open ? 1 : 0))
            return Fail(why, i, "open");
        m = m->next;
        if (!Member(m, "note", cJSON_NULL) || m->valuestring || m->child) return Fail(why, i, "note");
        m = m->next;
        if (!Member(m, "tags", cJSON_Array)) return Fail(why, i, "tags");
        const cJSON* t = m->child;
        if (!Text(t, "t" + std::to_string(i % 97)) || t->string || t->prev) return Fail(why, i, "tag 0");
        if (!Text(t->next, "\xE4\xB8\xAD") || t->next->prev != t) return Fail(why, i, "tag 1");
        t = t->next->next;
        if (!Number(t, -i) || t->next || t->prev->next != t) return Fail(why, i, "tag 2");
        m = m->next;
        if (!Member(m, "detail", cJSON_Object) || m->next) return Fail(why, i, "detail");
        const cJSON* d = m->child;
        if (!Member(d, "rating", cJSON_Number) || !Number(d, (i * 7 + seed) % 5)) return Fail(why, i, "rating");
        if (!Member(d->next, "q", cJSON_String) || !Text(d->next, "a\"" + std::to_string(seed)) || d->next->next)
            return Fail(why, i, "q");
    }
    if (p) return Fail(why, count, "more places than written");
    return true;
}

#endif
