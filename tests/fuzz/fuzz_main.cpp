// A small stand-alone driver for fuzz targets, for compilers without a fuzzing engine: it runs every
// seed given (files, or folders of files), then random mutations of them until a time or run budget
// is spent. The same target links with a real fuzzing engine when the compiler has one.
//
//   json_fuzz [-max_total_time=S] [-runs=N] [-seed=N] corpus-folder-or-file...
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

// Runs a fuzz target on each seed once and then on random mutants of the seeds until the time or
// run budget is spent. The arguments fill the seed list, the signal handlers are set, and the
// target is initialised before its first input. Run notes the input in use, so that a handler can
// save it when the target crashes. The seed list also grows during the run, as some mutants are
// added to it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> g_seeds;
// Points at the caller's string and is set only while the target runs, so a crash elsewhere writes
// no input file.
const std::string* g_current = nullptr;

// On a failure the input that caused it is written to ./fuzz-crash before the process ends.
void SaveCurrent(int sig) {
    if (g_current) {
        // Uses open, write and close instead of stdio, because a signal handler may only call
        // async-signal-safe functions.
        int fd = open("fuzz-crash", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ssize_t ignored = write(fd, g_current->data(), g_current->size());
            (void)ignored;
            close(fd);
        }
        static const char kMsg[] = "fuzz driver: failing input written to fuzz-crash\n";
        ssize_t ignored = write(2, kMsg, sizeof kMsg - 1);
        (void)ignored;
    }
    // Restoring the default action and raising the signal again lets the process die of the
    // original signal, so its exit status still shows the crash.
    signal(sig, SIG_DFL);
    raise(sig);
}

void Run(const std::string& input) {
    g_current = &input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    g_current = nullptr;
}

void AddFile(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    // A file that cannot be opened is skipped without a message; an empty one becomes an empty
    // seed.
    if (!f) return;
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    g_seeds.push_back(s);
}

void AddPath(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        AddFile(path);
        return;
    }
    DIR* d = opendir(path.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        // Skipping names with a leading dot also skips "." and "..", which would otherwise make
        // the recursion endless.
        if (e->d_name[0] != '.') AddPath(path + "/" + e->d_name);
    }
    closedir(d);
}

// The xorshift state must never be zero, since zero only yields zero again; the -seed option sets
// the lowest bit for this reason, so seeds 2 and 3 give the same run.
uint64_t g_state = 88172645463325252ull;
uint64_t Next() {
    g_state ^= g_state << 13;
    g_state ^= g_state >> 7;
    g_state ^= g_state << 17;
    return g_state;
}
// Yields 0 to n - 1, and 0 for an empty range instead of dividing by zero.
size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }

const char* const kTokens[] = {"{", "}", "[", "]", ",", ":", "\"", "\\", "\\u", "\\ud83d\\ude00", "null",
                               "true", "false", "-", "0", "1e999", "-0.5e-7", ".", "e+", "\xB0", "\x81\\",
                               "\xD6\xD0", "{\"a\":", "[[[[", "]]]]", "\"\\u4e2", " ", "\t", "\n"};

std::string Mutate(std::string s) {
    int steps = 1 + static_cast<int>(Below(8));
    for (int i = 0; i < steps; ++i) {
        // Can equal the length, which lets insertions append at the end.
        size_t at = Below(s.size() + 1);
        switch (Below(6)) {
            case 0:
                if (!s.empty()) s[Below(s.size())] = static_cast<char>(Next());
                break;
            case 1: s.insert(at, kTokens[Below(sizeof kTokens / sizeof kTokens[0])]); break;
            case 2:
                // Moves an end position back to the last byte, so that at least one byte goes;
                // erase cuts an excessive count itself.
                if (!s.empty()) s.erase(at < s.size() ? at : s.size() - 1, 1 + Below(16));
                break;
            case 3:
                if (!s.empty()) {
                    size_t from = Below(s.size());
                    s.insert(at, s.substr(from, 1 + Below(64)));
                }
                break;
            case 4: {
                // Needs a non-empty seed list, which main guarantees before the first mutation.
                const std::string& other = g_seeds[Below(g_seeds.size())];
                if (!other.empty()) s.insert(at, other.substr(Below(other.size()), 1 + Below(256)));
                break;
            }
            default:
                if (Below(4) == 0)
                    s.resize(at);  // truncation
                else
                    s.insert(at, kTokens[Below(sizeof kTokens / sizeof kTokens[0])]);
                break;
        }
        // Capped after every step, so repeated insertions cannot pile up.
        if (s.size() > 65536) s.resize(65536);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    // A negative count means no limit on runs, leaving only the time budget.
    long runs = -1;
    for (int i = 1; i < argc; ++i) {
        if (!strncmp(argv[i], "-max_total_time=", 16))
            seconds = atof(argv[i] + 16);
        else if (!strncmp(argv[i], "-runs=", 6))
            runs = atol(argv[i] + 6);
        else if (!strncmp(argv[i], "-seed=", 6))
            g_state = strtoull(argv[i] + 6, nullptr, 10) | 1;
        else if (argv[i][0] != '-')
            AddPath(argv[i]);
    }
    signal(SIGABRT, SaveCurrent);
    signal(SIGSEGV, SaveCurrent);
    LLVMFuzzerInitialize(&argc, &argv);
    if (g_seeds.empty()) g_seeds.push_back("{}");
    for (size_t i = 0; i < g_seeds.size(); ++i) Run(g_seeds[i]);
    timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    long done = 0;
    for (;; ++done) {
        if (runs >= 0 && done >= runs) break;
        // The clock is read on every 256th pass, starting with the first, so a zero budget runs no
        // mutant and a spent one can overrun by up to 255 runs.
        if ((done & 255) == 0) {
            clock_gettime(CLOCK_MONOTONIC, &now);
            // The nanosecond difference may be negative; added as a fraction it still comes out
            // right, as in 1 s - 0.4 s = 0.6 s.
            if ((now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9 >= seconds) break;
        }
        std::string input = Mutate(g_seeds[Below(g_seeds.size())]);
        Run(input);
        // Keep some mutants as seeds, so that mutations compound.
        if (Below(64) == 0 && g_seeds.size() < 4096) g_seeds.push_back(input);
    }
    // The seed count includes the mutants kept during the run.
    printf("fuzz driver: %zu seeds, %ld mutated runs, no failure\n", g_seeds.size(), done);
    return 0;
}
