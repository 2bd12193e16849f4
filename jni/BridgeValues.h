// tagBridgeValues: the Bundle's keys as plain values, for the actions and results whose work lies in
// the application core (favourites, route search, route and place records, popups, location
// sharing). The bridge reads the keys an action names into it and hands it to the core; the core
// answers with an ordered list of puts that the bridge writes back through the Bundle frame, nested
// Bundles ("bundle%d") included. So the core never sees JNI, and the bridge keeps every rule of the
// Bundle frame (references freed, exceptions cleared, null elements where a text is skipped).
//
// No locks: a record lives on the Java thread inside one sendBundle or getNewBundle.
#ifndef JNI_BRIDGEVALUES_H
#define JNI_BRIDGEVALUES_H

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CVString.h"

struct tagBridgeValues {
    // What the bridge read: ints (absent 0), texts (absent ""), and whether a text key was present.
    std::map<std::string, int32_t> ints;
    std::map<std::string, CVString> texts;
    std::map<std::string, int> present;

    int32_t Int(const char* key) const
    {
        auto it = ints.find(key);
        return it == ints.end() ? 0 : it->second;
    }
    CVString Text(const char* key) const
    {
        auto it = texts.find(key);
        return it == texts.end() ? CVString() : it->second;
    }
    bool Has(const char* key) const { return present.count(key) != 0; }

    // What the bridge writes, in order.
    enum Kind { INT, LONG, DOUBLE, STRING, STRINGS, INTS, DOUBLES, BYTES, BUNDLE };
    struct Put {
        Kind kind = INT;
        std::string key;
        int64_t number = 0;
        double real = 0;
        CVString text;
        std::vector<CVString> texts;
        std::vector<char> set;          // per element of texts: 0 leaves it null
        std::vector<int32_t> numbers;
        std::vector<double> reals;
        std::vector<unsigned char> bytes;
        std::shared_ptr<tagBridgeValues> child;
    };
    std::vector<Put> puts;

    Put& Add(Kind kind, const std::string& key)
    {
        puts.emplace_back();
        puts.back().kind = kind;
        puts.back().key = key;
        return puts.back();
    }
    void PutInt(const std::string& key, int32_t v) { Add(INT, key).number = v; }
    void PutLong(const std::string& key, int64_t v) { Add(LONG, key).number = v; }
    void PutDouble(const std::string& key, double v) { Add(DOUBLE, key).real = v; }
    void PutString(const std::string& key, const CVString& v) { Add(STRING, key).text = v; }
    // Every element set (an empty text goes as "").
    void PutStrings(const std::string& key, const std::vector<CVString>& v)
    {
        Put& p = Add(STRINGS, key);
        p.texts = v;
        p.set.assign(v.size(), 1);
    }
    // Elements whose set flag is 0 stay null.
    void PutStrings(const std::string& key, const std::vector<CVString>& v, const std::vector<char>& set)
    {
        Put& p = Add(STRINGS, key);
        p.texts = v;
        p.set = set;
        p.set.resize(v.size(), 0);
    }
    void PutInts(const std::string& key, const std::vector<int32_t>& v) { Add(INTS, key).numbers = v; }
    void PutDoubles(const std::string& key, const std::vector<double>& v) { Add(DOUBLES, key).reals = v; }
    void PutBytes(const std::string& key, const std::vector<unsigned char>& v) { Add(BYTES, key).bytes = v; }
    tagBridgeValues& PutBundle(const std::string& key)
    {
        Put& p = Add(BUNDLE, key);
        p.child = std::make_shared<tagBridgeValues>();
        return *p.child;
    }
    // The put of a key, or null (tests and the core's own checks).
    const Put* Find(const std::string& key) const
    {
        for (const Put& p : puts)
            if (p.key == key)
                return &p;
        return nullptr;
    }
};

#endif
