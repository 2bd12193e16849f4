// Support for the URL builder tests: UTF-8 <-> CVString, and a batch of cases that Python's own
// parsers check (url_check.py): URLs and their query pairs, form bodies, Base64 JSON bodies,
// digests.
#ifndef TESTS_NET_URLPEER_H
#define TESTS_NET_URLPEER_H

#include <string>
#include <utility>
#include <vector>

#include "CVString.h"

CVString W(const std::string& utf8);
std::string U8(const CVString& s);
// A JSON string literal of a UTF-8 text.
std::string J(const std::string& utf8);

// One intended query pair; value is a JSON fragment (J(text) for a text, an object for JSON keys).
struct QPair {
    std::string key;
    std::string value;
};
inline QPair P(const std::string& k, const std::string& v) { return {k, J(v)}; }
inline QPair PJ(const std::string& k, const std::string& json) { return {k, json}; }

class PyCases {
public:
    void Url(const std::string& name, const CVString& url, const std::string& origin, const std::string& path,
             const std::vector<QPair>& pairs, const std::vector<std::string>& jsonKeys = {},
             const std::vector<std::string>& raw = {});
    void PathQuery(const std::string& name, const CVString& url, const std::string& origin,
                   const std::vector<QPair>& pairs);
    void Form(const std::string& name, const std::string& body, const std::string& contentType,
              const std::vector<std::pair<std::string, std::string>>& fields);
    void Base64Json(const std::string& name, const CVString& text, const std::string& expectJson);
    void Md5Base64(const std::string& name, const CVString& value, const CVString& source);
    void Md5(const std::string& name, const CVString& value, const CVString& source, int first, int gbkLimit);
    // Runs the checker; the failure texts (empty when all hold), or one text saying why it did not run.
    std::vector<std::string> Run();
    size_t Count() const { return m_items.size(); }

private:
    std::vector<std::string> m_items;
};

#endif
