// The journey: the demo city in the demo's host (a real JVM, the engine on a GL pbuffer, the local
// map service) driven through minutes of use after its first settled picture: pan, zoom out to level
// 3 and in to 19, rotate, tilt, a place search and a car route, over and over, then the shut-down.
// The engine library is the journey build (the shipped objects plus a reader of the allocator's
// figures). Prints the engine's heap after every minute, its peak, what is left after the shut-down
// and the process's peak resident set, and the heap after the last minute against the first
// (goal: within 5% at minute 10).
//
//   journey_bench [minutes]      (default 2; the goal's figure is 10)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const double minutes = argc > 1 ? atof(argv[1]) : 2.0;
    if (!(minutes >= 1)) {
        fprintf(stderr, "usage: journey_bench [minutes, at least 1]\n");
        return 2;
    }
    const std::string work = std::string(ME_BUILD_DIR) + "/bench-journey";
    char length[32];
    snprintf(length, sizeof length, "%g", minutes);
    // The keyword is one the local service's search answers with several places.
    const std::string cmd = "LC_ALL=C.UTF-8 " + std::string(ME_SOURCE_DIR) + "/tools/demo --prebuilt " ME_BUILD_DIR
                            " --work " + work + " --out " + work + "/map.png --lib " ME_JOURNEY_LIB " --journey " +
                            length + " --keyword \xE7\x81\xAB\xE9\x94\x85 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        fprintf(stderr, "journey_bench: could not start the demo\n");
        return 1;
    }
    std::vector<long long> perMinute;
    long long peak = -1, left = -1, rss = -1;
    char line[1024];
    while (fgets(line, sizeof line, p)) {
        long long minute, bytes;
        if (sscanf(line, "heap after minute %lld: %lld bytes", &minute, &bytes) == 2) {
            perMinute.push_back(bytes);
            fputs(line, stdout);
        } else if (sscanf(line, "engine peak heap: %lld bytes", &bytes) == 1) {
            peak = bytes;
        } else if (sscanf(line, "heap after shut-down: %lld bytes", &bytes) == 1) {
            left = bytes;
        } else if (sscanf(line, "peak RSS: %lld bytes", &bytes) == 1) {
            rss = bytes;
        } else if (strstr(line, "failed") || strstr(line, "rror")) {
            fputs(line, stderr);
        }
        fflush(stdout);
    }
    const int rc = pclose(p);
    if (rc != 0 || perMinute.empty() || peak < 0 || rss < 0) {
        fprintf(stderr, "journey_bench: the journey did not complete (demo exit %d); no figures\n", rc);
        return 1;
    }
    const double mb = 1048576.0;
    printf("\nengine peak heap %.2f MB; after the shut-down %.2f MB left; peak RSS of the process %.1f MB\n",
           peak / mb, left / mb, rss / mb);
    const long long first = perMinute.front(), last = perMinute.back();
    printf("heap after minute %zu / after minute 1: %.3f (%+.1f%%; goal within 5%% at minute 10)\n", perMinute.size(),
           (double)last / (double)first, 100.0 * (double)(last - first) / (double)first);
    return 0;
}
