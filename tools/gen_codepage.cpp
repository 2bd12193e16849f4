// Writes the engine's code-page tables "MP.dat" (GBK -> UTF-16) and "WP.dat" (UTF-16 -> GBK)
// into the folder given as the only argument.
//
// The mapping is the C library's own GBK codec (iconv "GBK"), asked for every two-byte code
// (lead 0x81..0xFE, trail 0x40..0xFE) and for every UTF-16 unit from 0x80 up (surrogates
// excluded). That codec maps 21791 two-byte codes one to one and no code to private use.
// Where GBK tables are known to disagree, it says:
//   A1A4 -> U+00B7 (middle dot, not U+30FB), A1AA -> U+2014 (em dash), A844 -> U+2015;
//   the euro sign is the single byte 0x80 (the engine converts that byte by rule; a table value
//     below 0x100 means "none", so U+20AC is not written back as GBK); A2E3 stays unmapped;
//   no counterpart: the user-defined areas AAA1..AFFE, F8A1..FEFE and A140..A7A0, FE50..FEA0,
//     D7FA..D7FE, A6D9..A6DF, A6EC..A6ED, A6F3, A8BC, A8BF, A8C1..A8C4, A989..A995;
//   A6E0..A6F5 (but A6EC, A6ED, A6F3) map to the vertical presentation forms U+FE31..U+FE44.
//
// File format (every word 16-bit little-endian): header {type, 0, section count N, number of
// mapped codes}, N directory entries {first code, count}, then each section's values in order.
// Consecutive mapped codes share a section; gaps of up to kMaxGap unmapped codes stay inside a
// section as 0xFFFF, longer gaps start a new one.

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const unsigned kNone = 0xFFFF;
const unsigned kMaxGap = 16;

struct Section {
    unsigned first;
    std::vector<unsigned short> values;
};

// Converts in to out with cd; true when the whole input converted.
bool Convert(iconv_t cd, const unsigned char* in, size_t inLen, unsigned char* out, size_t outCap,
             size_t& outLen)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = (char*)in;
    char* op = (char*)out;
    size_t il = inLen, ol = outCap;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    if (r == (size_t)-1 || il != 0)
        return false;
    // Flush any pending shift state (none for these codecs, but keep the call honest).
    if (iconv(cd, nullptr, nullptr, &op, &ol) == (size_t)-1)
        return false;
    outLen = outCap - ol;
    return true;
}

// map[code] = value or kNone, for codes 0..65535.
std::vector<Section> Sections(const std::vector<unsigned>& map)
{
    std::vector<Section> out;
    unsigned code = 0;
    while (code < map.size()) {
        if (map[code] == kNone) {
            ++code;
            continue;
        }
        Section s;
        s.first = code;
        unsigned last = code;  // last mapped code of the section
        for (unsigned c = code; c < map.size(); ++c) {
            if (map[c] != kNone)
                last = c;
            else if (c - last > kMaxGap)
                break;
        }
        for (unsigned c = code; c <= last; ++c)
            s.values.push_back((unsigned short)map[c]);
        out.push_back(s);
        code = last + 1;
    }
    return out;
}

void Put16(std::vector<unsigned char>& b, unsigned v)
{
    b.push_back((unsigned char)(v & 0xFF));
    b.push_back((unsigned char)((v >> 8) & 0xFF));
}

bool WriteTable(const std::string& path, unsigned type, const std::vector<unsigned>& map)
{
    std::vector<Section> sections = Sections(map);
    unsigned mapped = 0;
    for (unsigned v : map)
        mapped += v != kNone;
    std::vector<unsigned char> b;
    Put16(b, type);
    Put16(b, 0);
    Put16(b, (unsigned)sections.size());
    Put16(b, mapped);
    for (const Section& s : sections) {
        Put16(b, s.first);
        Put16(b, (unsigned)s.values.size());
    }
    for (const Section& s : sections)
        for (unsigned short v : s.values)
            Put16(b, v);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "gen_codepage: cannot create %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
    ok = fclose(f) == 0 && ok;
    if (!ok)
        fprintf(stderr, "gen_codepage: cannot write %s\n", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: gen_codepage <output folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    if (!folder.empty() && folder.back() != '/')
        folder += '/';

    iconv_t toUnicode = iconv_open("UTF-16LE", "GBK");
    iconv_t toGbk = iconv_open("GBK", "UTF-16LE");
    if (toUnicode == (iconv_t)-1 || toGbk == (iconv_t)-1) {
        fprintf(stderr, "gen_codepage: the C library has no GBK codec\n");
        return 1;
    }

    std::vector<unsigned> mb(65536, kNone), wb(65536, kNone);
    unsigned char out[16];
    size_t outLen = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const unsigned char in[2] = {(unsigned char)lead, (unsigned char)trail};
            if (!Convert(toUnicode, in, 2, out, sizeof out, outLen) || outLen != 2)
                continue;
            unsigned unit = out[0] | (out[1] << 8);
            if (unit == 0xFFFF || (unit >= 0xD800 && unit < 0xE000))
                continue;
            mb[lead * 256 + trail] = unit;
        }
    }
    for (unsigned unit = 0x80; unit <= 0xFFFF; ++unit) {
        if (unit >= 0xD800 && unit < 0xE000)
            continue;
        const unsigned char in[2] = {(unsigned char)(unit & 0xFF), (unsigned char)(unit >> 8)};
        if (!Convert(toGbk, in, 2, out, sizeof out, outLen) || outLen != 2 || out[0] < 0x81)
            continue;
        wb[unit] = out[0] | (out[1] << 8);  // lead byte low: the pair in text order
    }
    iconv_close(toUnicode);
    iconv_close(toGbk);

    if (!WriteTable(folder + "MP.dat", 1, mb) || !WriteTable(folder + "WP.dat", 2, wb))
        return 1;
    return 0;
}
