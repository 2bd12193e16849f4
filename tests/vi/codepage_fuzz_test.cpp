// Fuzz target for the text conversions, CVString's editing operations and Format, with a driver
// that feeds it seeds and random mutations as an ordinary test (the sanitizer build runs it under
// AddressSanitizer and UndefinedBehaviorSanitizer). Every output buffer is exactly the size
// passed, on the heap, so any write past it is caught. The entry point is the usual
// LLVMFuzzerTestOneInput, so the same file links with a fuzzing engine as it stands.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CVCMMap.h"
#include "CVMem.h"
#include "CVString.h"
#include "CodePageEnv.h"

namespace {

// Aborts instead of using a gtest assertion, so that a failure also counts as a crash when a
// fuzzing engine drives the code. The do-while makes it one statement, which lets it stand under
// an if without braces.
#define FUZZ_CHECK(cond)                                                              \
    do {                                                                              \
        if (!(cond)) {                                                                \
            fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            abort();                                                                  \
        }                                                                             \
    } while (0)

// Converts the same bytes up to three times and compares the results. A negative outSize means
// "use the size the function asks for"; any other value is taken as the room, even if it is too
// small for the result.
void CheckToUnits(unsigned cp, const char* text, int length, int outSize)
{
    // Null with size 0 asks for the size needed. It cannot exceed length, since no input byte
    // yields more than one unit: a four-byte UTF-8 character gives two, a two-byte GBK character
    // one.
    int need = VUtil_MultiByteToWideChar(cp, text, length, nullptr, 0);
    FUZZ_CHECK(need >= 0 && need <= length);
    int size = outSize < 0 ? need : outSize;
    std::unique_ptr<unsigned short[]> out(new unsigned short[(size_t)size + 1]);  // +1: never size 0
    int got = VUtil_MultiByteToWideChar(cp, text, length, size ? out.get() : nullptr, size);
    // With size 0 the call above was another size query, so its result is not bounded by the
    // buffer and is not checked here.
    if (size)
        FUZZ_CHECK(got <= size);
    if (outSize < 0 && cp != 0)
        FUZZ_CHECK(got == need);  // UTF-8 counts exactly
    // For code page 0 the size query may ask for more than is then written, so it is checked as an
    // upper limit.
    if (outSize < 0 && cp == 0)
        FUZZ_CHECK(got <= need);
    // With room to spare (the conversions then take their unchecked bulk loops) the result is
    // the same as with the exact room.
    if (outSize < 0) {
        std::unique_ptr<unsigned short[]> roomy(new unsigned short[(size_t)length + 1]);
        int again = VUtil_MultiByteToWideChar(cp, text, length, roomy.get(), length);
        FUZZ_CHECK(again == got && (got == 0 || memcmp(roomy.get(), out.get(), (size_t)got * 2) == 0));
    }
}

// UTF-16 -> UTF-8 -> UTF-16 gives the text back without its lone surrogates.
void CheckUtf8RoundTrip(const std::vector<unsigned short>& units, unsigned cut)
{
    // Builds what must come back: up to the first zero unit, pairs are kept and lone halves
    // dropped. D83D DE00 stays as it is, while D83D followed by "a" leaves just the "a".
    std::vector<unsigned short> expected;
    for (size_t i = 0; i < units.size(); ++i) {
        unsigned u = units[i];
        if (u == 0)
            break;
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            expected.push_back((unsigned short)u);
            // Takes the low half along with the high one, so the loop does not meet it again as a
            // lone surrogate.
            expected.push_back(units[++i]);
        } else if (u < 0xD800 || u >= 0xE000) {
            expected.push_back((unsigned short)u);
        }
    }
    int n = (int)units.size();
    int need = VUtil_WideCharToMultiByte(65001, units.data(), n, nullptr, 0, nullptr, nullptr);
    std::unique_ptr<char[]> utf8(new char[(size_t)need + 1]);
    int got = VUtil_WideCharToMultiByte(65001, units.data(), n, utf8.get(), need, nullptr, nullptr);
    FUZZ_CHECK(got == need);
    // The UTF-8 count includes the terminating zero, so the text itself is one byte shorter; an
    // empty input may give 0.
    int bytes = got > 0 ? got - 1 : 0;
    std::unique_ptr<char[]> roomy(new char[(size_t)n * 3 + 1]);
    FUZZ_CHECK(VUtil_WideCharToMultiByte(65001, units.data(), n, roomy.get(), n * 3, nullptr, nullptr) == got);
    FUZZ_CHECK(memcmp(roomy.get(), utf8.get(), (size_t)bytes) == 0);
    // A smaller buffer gets a prefix of whole characters, never more than its size.
    int small = (int)(cut % (unsigned)(bytes + 1));
    std::unique_ptr<char[]> part(new char[(size_t)small + 1]);
    int p = VUtil_WideCharToMultiByte(65001, units.data(), n, small ? part.get() : nullptr, small, nullptr, nullptr);
    if (small) {
        // The returned count includes the zero, which is not held against the buffer size, hence p
        // - 1 in both conditions.
        FUZZ_CHECK(p == 0 || (p - 1 <= small && memcmp(part.get(), utf8.get(), (size_t)(p - 1)) == 0));
    }
    std::unique_ptr<unsigned short[]> back(new unsigned short[(size_t)bytes + 1]);
    int units2 = VUtil_MultiByteToWideChar(65001, utf8.get(), bytes, back.get(), bytes + 1);
    FUZZ_CHECK(units2 == (int)expected.size());
    FUZZ_CHECK(expected.empty() || memcmp(back.get(), expected.data(), expected.size() * 2) == 0);
}

// UTF-16 -> GBK -> UTF-16 -> GBK: the second GBK text equals the first.
void CheckGbkStable(const std::vector<unsigned short>& units, int cut)
{
    // The first conversion may lose units that GBK cannot write, so the original is no use for
    // comparison. What must hold is that the GBK text survives the way to UTF-16 and back
    // unchanged.
    int n = (int)units.size();
    int need = VUtil_WideCharToMultiByte(0, units.data(), n, nullptr, 0, nullptr, nullptr);
    std::unique_ptr<char[]> gbk(new char[(size_t)need + 1]);
    int got = VUtil_WideCharToMultiByte(0, units.data(), n, gbk.get(), need, nullptr, nullptr);
    FUZZ_CHECK(got == need);
    std::unique_ptr<char[]> roomy(new char[(size_t)n * 3 + 1]);
    FUZZ_CHECK(VUtil_WideCharToMultiByte(0, units.data(), n, roomy.get(), n * 3, nullptr, nullptr) == got);
    // For GBK the count has no terminating zero in it, so the whole of got is compared, unlike the
    // UTF-8 check above.
    FUZZ_CHECK(memcmp(roomy.get(), gbk.get(), (size_t)got) == 0);
    std::unique_ptr<unsigned short[]> wide(new unsigned short[(size_t)got + 1]);
    int w = VUtil_MultiByteToWideChar(0, gbk.get(), got, wide.get(), got + 1);
    std::unique_ptr<char[]> again(new char[(size_t)got + 1]);
    int got2 = VUtil_WideCharToMultiByte(0, wide.get(), w, again.get(), got, nullptr, nullptr);
    FUZZ_CHECK(got2 == got && memcmp(gbk.get(), again.get(), (size_t)got) == 0);
    // A smaller buffer gets a prefix, never more than its size.
    int small = got ? (int)((unsigned)cut % (unsigned)(got + 1)) : 0;
    std::unique_ptr<char[]> part(new char[(size_t)small + 1]);
    int p = VUtil_WideCharToMultiByte(0, units.data(), n, small ? part.get() : nullptr, small, nullptr, nullptr);
    if (small) {
        FUZZ_CHECK(p <= small);
        FUZZ_CHECK(memcmp(part.get(), gbk.get(), (size_t)p) == 0);
    }
}

void ExerciseString(const std::string& gbk, const std::vector<unsigned short>& units, unsigned seed)
{
    CVString s(gbk.c_str());
    std::vector<unsigned short> z(units);
    z.push_back(0);
    CVString w(z.data());
    int n = s.GetLength();
    // Ranges from -1 to n + 1, so positions before the start and past the end are tried too. The
    // count b runs from -1 to 5. For n = 4 and a seed of 6 this gives a = 5, one past the end, and
    // b = -1.
    int a = n ? (int)(seed % (unsigned)(n + 3)) - 1 : 0;
    int b = (int)((seed >> 8) % 7) - 1;
    CVString mid = s.Mid(a, b);
    FUZZ_CHECK(mid.GetLength() <= (b > 0 ? b : 0));
    // Each operation works on what the previous one left behind, so the string varies in length
    // and content along the way. Most results are not checked; bad memory use is left for the
    // sanitizers to report.
    CVString t = w + s;
    t.Replace(mid, w.Left(2));
    t.Delete(a, b);
    t.Insert(a, w.Right(3));
    t.TrimLeft();
    t.TrimRight((unsigned char)(seed >> 16));
    t.TrimLeft(w.Mid(1, 2));
    t.Replace((unsigned short)(seed & 0x7F), (unsigned short)(seed >> 9));
    (void)t.Find(mid, a);
    (void)t.Find(gbk.c_str(), b);
    (void)t.FindOneOf(mid);
    (void)t.Compare(s);
    (void)t.CompareNoCase(gbk.c_str());
    t.MakeUpper();
    t.MakeReverse();
    t += gbk.c_str();
    // The length must be exactly as asked, whether that shortens the text or extends it.
    t.GetBufferSetLength(a > 0 ? a : 0);
    FUZZ_CHECK(t.GetLength() == (a > 0 ? a : 0));
}

void ExerciseFormat(const std::vector<unsigned short>& units, const std::string& arg, int number, double value)
{
    // A format from the input's units, '%' disarmed, then three conversions that match the
    // arguments. (Units that GBK cannot write vanish from the narrow format, whole.)
    std::vector<unsigned short> wformat;
    for (unsigned short u : units)
        if (u != 0)
            wformat.push_back(u == '%' ? '_' : u);
    // The conversions come last, so a long input can push them past the output limit and tests
    // truncation in the middle of the arguments.
    for (char c : std::string("%d%s%.3f"))
        wformat.push_back((unsigned short)c);
    wformat.push_back(0);
    CVString s;
    s.Format(wformat.data(), number, arg.c_str(), value);
    int bytes = VUtil_WideCharToMultiByte(0, s, s.GetLength(), nullptr, 0, nullptr, nullptr);
    // Formatted text is limited to 511 bytes in GBK, which is not the same as 511 units: a Chinese
    // character counts twice.
    FUZZ_CHECK(bytes <= 511);

    bool ascii = true;
    std::string format;
    for (size_t i = 0; i + 1 < wformat.size(); ++i) {
        ascii = ascii && wformat[i] < 0x80;
        format += (char)wformat[i];
    }
    for (char c : arg)
        ascii = ascii && (unsigned char)c < 0x80;
    // In pure ASCII a unit and a byte are the same thing, so snprintf can serve as the reference.
    // Its 512-byte buffer holds 511 characters and a zero and thus cuts at the same place.
    if (ascii) {
        char expected[512];
        snprintf(expected, sizeof expected, format.c_str(), number, arg.c_str(), value);
        std::string got;
        for (int i = 0; i < s.GetLength(); ++i)
            got += (char)s.GetAt(i);
        FUZZ_CHECK(got == expected);
    }
}

}  // namespace

// The first byte steers the choices of sizes and positions, the rest is the text. Both conversions
// to UTF-16 run first, then the round trips on the bytes read as UTF-16 units, then the string
// operations and Format. Inputs without any text are skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The unsigned multiplication spreads one byte over 32 bits, so the shifted parts of the seed
    // used below give varied choices.
    unsigned seed = data[0] * 2654435761u;
    const char* text = (const char*)data + 1;
    int length = (int)size - 1;
    if (length == 0)
        return 0;

    // The input exactly as given (no terminator in reach), then with a shorter buffer.
    std::unique_ptr<char[]> exact(new char[(size_t)length]);
    memcpy(exact.get(), text, (size_t)length);
    for (unsigned cp : {0u, 65001u}) {
        CheckToUnits(cp, exact.get(), length, -1);
        CheckToUnits(cp, exact.get(), length, (int)(seed % (unsigned)(length + 1)));
    }

    // The bytes are paired as little-endian units; an odd last byte is left out of this view.
    std::vector<unsigned short> units((size_t)length / 2);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = (unsigned short)(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    CheckUtf8RoundTrip(units, seed >> 3);
    CheckGbkStable(units, (int)seed);

    std::string zeroEnded(text, (size_t)length);
    int ansiSize = 0;
    // The size returned counts the terminating zero, and the block also records it for VCountOf.
    // Being a counted block, it has to go back through VFreeCounted.
    char* gbk = Utf8ToAnsic(exact.get(), length, ansiSize);
    if (gbk) {
        FUZZ_CHECK(ansiSize == (int)strlen(gbk) + 1);
        FUZZ_CHECK(VCountOf(gbk) == (uint32_t)ansiSize);
        VFreeCounted(gbk);
    }

    // Cuts at the first zero byte, because these functions take C strings. Format below gets the
    // first half of the units as its format and the second half of the text as its argument.
    ExerciseString(zeroEnded.substr(0, strlen(zeroEnded.c_str())), units, seed);
    std::string arg = zeroEnded.substr(zeroEnded.size() / 2);
    ExerciseFormat(std::vector<unsigned short>(units.begin(), units.begin() + (long)units.size() / 2),
                   arg.substr(0, strlen(arg.c_str())), (int)seed, (double)(int)seed / 1000.0);
    return 0;
}

namespace {

// Applies one to eight edits: overwrite a byte, insert one with the high bit set, erase up to
// four, repeat a stretch of up to 15, or cut the end. Inserting high bytes breaks up GBK and UTF-8
// sequences on purpose.
std::string Mutate(std::string s, std::mt19937& rng)
{
    int edits = 1 + (int)(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        unsigned op = rng() % 5;
        // The remainder of a division by zero is undefined, so an empty string uses position 0;
        // the edits that need existing bytes test for that themselves.
        size_t at = s.empty() ? 0 : rng() % s.size();
        if (op == 0 && !s.empty())
            s[at] = (char)rng();
        else if (op == 1)
            s.insert(at, 1, (char)(0x80 + rng() % 0x80));
        else if (op == 2 && !s.empty())
            s.erase(at, 1 + rng() % 4);
        else if (op == 3)
            s.insert(at, s.substr(at, rng() % 16));
        else if (!s.empty())
            s.resize(rng() % (s.size() + 1));
    }
    // Repeated insertion could otherwise make inputs long; the cap keeps a run short.
    if (s.size() > 4096)
        s.resize(4096);
    return s;
}

}  // namespace

TEST(CodePageFuzz, SeedsAndMutationsRunClean)
{
    CodePageEnv env;
    ASSERT_TRUE(env.Loaded());
    // The first byte of each seed is the steering byte. The fourth holds UTF-16: a pair, a lone
    // high half, "a", a lone low half and U+5317; its length is given because of the zero bytes
    // inside. The last is longer than the 511 bytes Format keeps.
    const std::vector<std::string> seeds = {
        std::string("\x01") + "plain ascii %d %s text",
        std::string("\x02") + "\xB1\xB1\xBE\xA9\xCA\xD0 mixed GBK \x80 \xFF \xA2\xE3 end",
        std::string("\x03") + "\xE5\x8C\x97\xE4\xBA\xAC \xF0\x9F\x98\x80 \xC3\xA9 \xED\xA0\x80 \xF8\x88\x80\x80\x80",
        std::string("\x04") + std::string("\x3D\xD8\x00\xDE\x3D\xD8" "a\x00\x00\xDC\x17\x53", 12),
        std::string("\x05") + std::string(600, '\xD6'),
        std::string("\x06") + std::string(1100, 'x') + "%",
    };
    for (const std::string& s : seeds)
        LLVMFuzzerTestOneInput((const uint8_t*)s.data(), s.size());
    // A fixed seed gives the same sequence of inputs on every run, so a failure can be repeated.
    std::mt19937 rng(1221);
    for (int i = 0; i < 6000; ++i) {
        std::string input = Mutate(seeds[rng() % seeds.size()], rng);
        // Every fifth input is replaced by 1 to 200 random bytes, which reaches sequences that
        // edits of the seeds seldom produce.
        if (i % 5 == 0) {
            input.resize(1 + rng() % 200);
            for (size_t k = 0; k < input.size(); ++k)
                input[k] = (char)rng();
        }
        LLVMFuzzerTestOneInput((const uint8_t*)input.data(), input.size());
    }
}
