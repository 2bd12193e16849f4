// Mutation fuzzing of the two readers of outside input: the gzip decoder and the XML reader.
// Deterministic (fixed seeds) so that a failure reproduces; ME_FUZZ_ITERATIONS runs it longer.
// Meant to run in the sanitizer build, where any out-of-bounds access or leak ends the test.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "CGZIP2A.h"
#include "CVMem.h"
#include "CVString.h"
#include "XmlReader.h"

namespace {

typedef std::vector<unsigned char> Bytes;

int Iterations(int normal)
{
    const char* env = getenv("ME_FUZZ_ITERATIONS");
    return env ? atoi(env) : normal;
}

Bytes Gzip(const std::string& text, bool allFields, int level)
{
    z_stream s;
    memset(&s, 0, sizeof(s));
    deflateInit2(&s, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    static unsigned char extra[] = {'a', 'b', 2, 0, 9, 9};
    static unsigned char name[] = "n.txt";
    static unsigned char comment[] = "c";
    gz_header h;
    memset(&h, 0, sizeof(h));
    if (allFields) {
        h.extra = extra;
        h.extra_len = sizeof(extra);
        h.name = name;
        h.comment = comment;
        h.hcrc = 1;
    }
    deflateSetHeader(&s, &h);
    Bytes out(deflateBound(&s, text.size()) + 64);
    s.next_in = (Bytef*)text.data();
    s.avail_in = (uInt)text.size();
    s.next_out = out.data();
    s.avail_out = (uInt)out.size();
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

template <class T>
void Mutate(std::vector<T>& data, std::mt19937& rng, const std::vector<T>& alphabet)
{
    for (int n = 1 + (int)(rng() % 4); n > 0; --n) {
        const size_t size = data.size();
        switch (rng() % 6) {
        case 0:  // flip bits
            if (size)
                data[rng() % size] ^= (T)(1u << (rng() % (8 * sizeof(T))));
            break;
        case 1:  // overwrite with an interesting value
            if (size)
                data[rng() % size] = alphabet[rng() % alphabet.size()];
            break;
        case 2:  // insert
            data.insert(data.begin() + (size ? rng() % (size + 1) : 0), alphabet[rng() % alphabet.size()]);
            break;
        case 3:  // delete a run
            if (size) {
                size_t at = rng() % size, len = 1 + rng() % 16;
                data.erase(data.begin() + at, data.begin() + std::min(size, at + len));
            }
            break;
        case 4:  // truncate
            if (size)
                data.resize(rng() % size);
            break;
        default:  // duplicate a run
            if (size) {
                size_t at = rng() % size, len = 1 + rng() % 64;
                std::vector<T> run(data.begin() + at, data.begin() + std::min(size, at + len));
                data.insert(data.begin() + rng() % (data.size() + 1), run.begin(), run.end());
            }
            break;
        }
    }
}

TEST(Fuzz, Gunzip)
{
    std::vector<Bytes> seeds;
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "tile " + std::to_string(i * 37) + (i % 7 ? " road\n" : " level\n");
    seeds.push_back(Gzip(text, false, 6));
    seeds.push_back(Gzip(text, true, 9));
    seeds.push_back(Gzip(text.substr(0, 40), true, 0));  // a stored block
    seeds.push_back(Gzip("", false, 6));
    const Bytes alphabet = {0x00, 0xFF, 0x1f, 0x8b, 0x08, 0x1e, 0x02, 0x04, 0x80, 0x7F};

    std::mt19937 rng(1952);
    int accepted = 0;
    for (int i = Iterations(40000); i > 0; --i) {
        Bytes input = seeds[rng() % seeds.size()];
        Mutate(input, rng, alphabet);
        if (input.empty())
            continue;
        char* out = nullptr;
        unsigned int length = 0;
        if (UncompressGzip((char*)input.data(), (unsigned int)input.size(), &out, &length)) {
            ++accepted;
            ASSERT_NE(out, nullptr);
            ASSERT_LE(length, GZIP_MAX_OUTPUT);
            ASSERT_EQ(out[length], 0);
            CVMem::Deallocate(out);
        } else {
            ASSERT_EQ(out, nullptr);
        }
    }
    // Mutations that only touch unchecked header bytes (time, OS) or the padding still decode.
    EXPECT_GT(accepted, 0);
}

int Depth(const tag_XML_NodeInfo* n)
{
    int deepest = 0;
    // Walk without recursion: (node, depth) pairs on an explicit stack.
    std::vector<std::pair<const tag_XML_NodeInfo*, int>> stack;
    if (n)
        stack.push_back({n, 1});
    while (!stack.empty()) {
        auto top = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, top.second);
        if (top.first->next)
            stack.push_back({top.first->next, top.second});
        if (top.first->children)
            stack.push_back({top.first->children, top.second + 1});
    }
    return deepest;
}

TEST(Fuzz, XmlReader)
{
    const char* pages[] = {
        "<?xml version=\"1.0\"?>\n<!DOCTYPE wml><wml><card id='c' onenterforward=\"http://127.0.0.1/\">"
        "<onevent type=\"onenterforward\"><go href=\"/x\"/></onevent><p>text &amp; more</p></card></wml>",
        "<a><b c=d e='f'>g<!-- h --><i/></b></A>tail",
        "<r><x><y><z>deep</z></y></x></r>",
    };
    std::vector<std::vector<unsigned short>> seeds;
    for (const char* p : pages)
        seeds.emplace_back(p, p + strlen(p));
    std::string nested;
    for (int i = 0; i < XML_MAX_DEPTH + 20; ++i)
        nested += "<n a='1'>";
    seeds.emplace_back(nested.begin(), nested.end());
    const std::vector<unsigned short> alphabet = {'<', '>', '/', '?', '!', '-', '=', '"', '\'', ' ', 'a', 0,
                                                  0x4E2D, 0xFFFF, 0xD800, '\n'};

    std::mt19937 rng(1113);
    for (int i = Iterations(40000); i > 0; --i) {
        std::vector<unsigned short> input = seeds[rng() % seeds.size()];
        Mutate(input, rng, alphabet);
        // The string takes the units up to the first zero, as the caller's text would.
        input.push_back(0);
        CVString text(input.data());
        tag_XML_NodeInfo* root = xmlParseBuff(text);
        // Element, attribute and its value below the deepest open element.
        ASSERT_LE(Depth(root), XML_MAX_DEPTH + 2);
        xmlFreeDoc(root);
    }
}

}  // namespace
