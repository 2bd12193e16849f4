// The JSON reader under threads: large and small trees parsed on several threads at once, each one
// checked and freed on another thread than the one that parsed it, read every value right. The
// memory that freed trees leave to later parses passes from thread to thread through the reader's
// own lock; under ThreadSanitizer this is where a race on it would show.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "JsonPlaces.h"
#include "cJSON.h"

namespace {

struct Parsed {
    cJSON* tree;
    int places;
    int seed;
};

TEST(JsonThreads, TreesParsedAndFreedOnDifferentThreads)
{
    const int kThreads = 4, kRounds = 6;
    // Large enough that most of a tree's memory is in the largest chunks, which outlive their tree.
    const int kLarge = 4000, kSmall = 20;
    std::vector<std::vector<std::string>> texts(kThreads);
    for (int t = 0; t < kThreads; ++t)
        for (int r = 0; r < kRounds; ++r) {
            int seed = t * 100 + r;
            texts[t].push_back(JsonPlaces(r % 3 == 2 ? kSmall : kLarge, seed));
        }

    std::mutex lock;
    std::vector<Parsed> handed;  // under lock: trees waiting for another thread to check and free
    std::vector<std::string> failures;  // under lock
    auto checkAndFree = [&](const Parsed& p) {
        std::string why;
        if (!IsJsonPlaces(p.tree, p.places, p.seed, &why)) {
            std::lock_guard<std::mutex> hold(lock);
            failures.push_back("seed " + std::to_string(p.seed) + ": " + why);
        }
        cJSON_Delete(p.tree);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                int places = r % 3 == 2 ? kSmall : kLarge;
                Parsed mine = {cJSON_Parse(texts[t][r].c_str()), places, t * 100 + r};
                Parsed theirs = {nullptr, 0, 0};
                {
                    std::lock_guard<std::mutex> hold(lock);
                    // Take a tree another thread parsed, if one waits; leave this one for the others.
                    for (size_t i = 0; i < handed.size(); ++i)
                        if (handed[i].seed / 100 != t) {
                            theirs = handed[i];
                            handed.erase(handed.begin() + static_cast<long>(i));
                            break;
                        }
                    handed.push_back(mine);
                }
                if (theirs.tree) checkAndFree(theirs);
            }
        });
    for (std::thread& t : threads) t.join();
    for (const Parsed& p : handed) checkAndFree(p);
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
