// A long use of the engine over the demo city, and whether its heap grows: the shipped library in
// a JVM in this process, started as the demo starts it (local map service on the generated city,
// the main looper, the GL thread on an EGL pbuffer), then rounds of a move across the city at
// another level (every level from 3 to 19 in turn), a turn and a tilt and back, a keyword search
// and a car route (com.zorqa.host.Journey), for the given minutes, then the shut-down.
//
// Printed: the engine's heap (what CVMem holds, read from the library's own counters) after each
// minute with the per-thread split, its peak, the process's peak RSS (VmHWM) and the whole
// process's malloc heap (the JVM's native heap included) for scale; then heap after the last
// minute / heap after minute 1 and whether it holds the goal (at most 5% more: no growth). Every
// reading is taken at the end of a round, on the view fitted to a route.
//
//   journey_bench [--minutes N]   (default 2; the goal's figure is for 10)
//
// The counters live in the loaded libmapengine.so, which exports only its Java methods: the bench
// finds g_VMemCounters in the library file's symbol table and reads it at the library's load
// address. Any step that does not complete (the city, the JVM, the engine's start, a search or a
// route without an answer, the counters not found) fails the bench instead of printing a figure.
#include <elf.h>
#include <fcntl.h>
#include <stdarg.h>
#include <jni.h>
#include <link.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "CVMem.h"

namespace {

int Fail(const std::string& why)
{
    fprintf(stderr, "journey_bench: %s\n", why.c_str());
    return 1;
}

// The address of a symbol of the loaded library whose path ends in name, from the file's full
// symbol table (.symtab keeps the symbols the version script hides); null when not found.
struct Found {
    const char* suffix;
    std::string path;
    uintptr_t base = 0;
};

int FindLib(struct dl_phdr_info* info, size_t, void* data)
{
    Found* f = (Found*)data;
    size_t n = strlen(info->dlpi_name), s = strlen(f->suffix);
    if (n >= s && strcmp(info->dlpi_name + n - s, f->suffix) == 0) {
        f->path = info->dlpi_name;
        f->base = info->dlpi_addr;
        return 1;
    }
    return 0;
}

void* LoadedSymbol(const char* libSuffix, const char* symbol)
{
    Found f;
    f.suffix = libSuffix;
    if (!dl_iterate_phdr(FindLib, &f))
        return nullptr;
    int fd = open(f.path.c_str(), O_RDONLY);
    if (fd < 0)
        return nullptr;
    struct stat st;
    void* map = fstat(fd, &st) == 0 ? mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    close(fd);
    if (map == MAP_FAILED)
        return nullptr;
    const unsigned char* file = (const unsigned char*)map;
    const Elf64_Ehdr* eh = (const Elf64_Ehdr*)file;
    void* at = nullptr;
    if (memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_ident[EI_CLASS] == ELFCLASS64 &&
        eh->e_shoff + (size_t)eh->e_shnum * sizeof(Elf64_Shdr) <= (size_t)st.st_size) {
        const Elf64_Shdr* sh = (const Elf64_Shdr*)(file + eh->e_shoff);
        for (int i = 0; i < eh->e_shnum && !at; ++i) {
            if (sh[i].sh_type != SHT_SYMTAB || sh[i].sh_link >= eh->e_shnum)
                continue;
            const Elf64_Sym* syms = (const Elf64_Sym*)(file + sh[i].sh_offset);
            const char* names = (const char*)(file + sh[sh[i].sh_link].sh_offset);
            for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Sym); ++k)
                if (ELF64_ST_TYPE(syms[k].st_info) == STT_OBJECT && strcmp(names + syms[k].st_name, symbol) == 0) {
                    at = (void*)(f.base + syms[k].st_value);
                    break;
                }
        }
    }
    munmap(map, (size_t)st.st_size);
    return at;
}

// VmHWM of this process in kB, -1 when /proc does not tell.
long PeakRssKb()
{
    FILE* f = fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof(line), f))
        if (sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    fclose(f);
    return kb;
}

double Mb(int64_t bytes) { return bytes / 1048576.0; }

struct Sample {
    double minute;
    tagVMemUsage heap;
    size_t processHeap;
};

void PrintSample(const Sample& s)
{
    printf("minute %4.1f: engine heap %7.2f MB (%llu blocks held), process malloc heap %7.2f MB; by thread:",
           s.minute, Mb(s.heap.inUse), (unsigned long long)(s.heap.allocations - s.heap.frees), Mb((int64_t)s.processHeap));
    for (int k = 0; k < VMEM_THREAD_COUNT; ++k)
        printf(" %s %+.2f", VMemThreadName(k), Mb(s.heap.allocated[k] - s.heap.freed[k]));
    printf("\n");
    fflush(stdout);
}

// The bytes the JVM has committed to its Java heap now (Runtime.totalMemory), 0 when it does not say.
int64_t JavaHeapCommitted(JNIEnv* env)
{
    jclass rt = env->FindClass("java/lang/Runtime");
    jobject r = rt ? env->CallStaticObjectMethod(rt, env->GetStaticMethodID(rt, "getRuntime", "()Ljava/lang/Runtime;")) : nullptr;
    jlong total = r ? env->CallLongMethod(r, env->GetMethodID(rt, "totalMemory", "()J")) : 0;
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        total = 0;
    }
    return (int64_t)total;
}

// A static String method of Journey; its result (null on success) as text in why.
bool CallJourney(JNIEnv* env, jclass journey, const char* name, const char* sig, std::string* why, ...)
{
    jmethodID m = env->GetStaticMethodID(journey, name, sig);
    if (!m) {
        env->ExceptionClear();
        *why = std::string("no Journey.") + name;
        return false;
    }
    va_list args;
    va_start(args, why);
    jstring r = (jstring)env->CallStaticObjectMethodV(journey, m, args);
    va_end(args);
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
        *why = std::string("Journey.") + name + " threw";
        return false;
    }
    if (!r)
        return true;
    const char* t = env->GetStringUTFChars(r, nullptr);
    *why = t ? t : "?";
    env->ReleaseStringUTFChars(r, t);
    env->DeleteLocalRef(r);
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    int minutes = 2;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--minutes") == 0 && i + 1 < argc && atoi(argv[i + 1]) >= 2) {
            minutes = atoi(argv[++i]);
        } else {
            fprintf(stderr, "usage: journey_bench [--minutes N]   (N >= 2, default 2)\n");
            return 2;
        }
    }

    // The city, the styles and the module folder as the demo makes them (one demo run).
    std::string work = std::string(ME_BUILD_DIR) + "/bench-journey";
    std::string prepare = std::string(ME_SOURCE_DIR) + "/tools/demo --prebuilt " ME_BUILD_DIR " --work " + work +
                          " --out " + work + "/first.png >" + work + ".log 2>&1";
    if (system(("mkdir -p " + work).c_str()) != 0 || system(prepare.c_str()) != 0)
        return Fail("the demo did not run on this build (see " + work + ".log)");

    std::string classPath = std::string("-Djava.class.path=") + ME_HOST_CLASSES;
    std::string lib = std::string("-Dzorqa.lib=") + ME_ENGINE_LIB;
    std::string hostLib = std::string("-Dzorqa.hostlib=") + ME_HOST_LIB;
    const char* opts[] = {classPath.c_str(), lib.c_str(), hostLib.c_str(), "-Djava.awt.headless=true",
                          "-Dsun.jnu.encoding=UTF-8", "-Dfile.encoding=UTF-8"};
    std::vector<JavaVMOption> options;
    for (const char* o : opts)
        options.push_back(JavaVMOption{(char*)o, nullptr});
    JavaVMInitArgs vmArgs;
    vmArgs.version = JNI_VERSION_1_8;
    vmArgs.nOptions = (jint)options.size();
    vmArgs.options = options.data();
    vmArgs.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&vm, (void**)&env, &vmArgs) != JNI_OK)
        return Fail("no JVM");
    jclass journey = env->FindClass("com/zorqa/host/Journey");
    if (!journey)
        return Fail("no com.zorqa.host.Journey on " ME_HOST_CLASSES);

    std::string module = work + "/module";
    const char* startArgs[] = {"--out", "/dev/null", "--city", ME_BUILD_DIR "/demo-city", "--service",
                               ME_SOURCE_DIR "/testservice/mapservice.py", "--module", module.c_str()};
    jobjectArray jargs = env->NewObjectArray(8, env->FindClass("java/lang/String"), nullptr);
    for (int i = 0; i < 8; ++i)
        env->SetObjectArrayElement(jargs, i, env->NewStringUTF(startArgs[i]));
    std::string why;
    if (!CallJourney(env, journey, "start", "([Ljava/lang/String;)Ljava/lang/String;", &why, jargs))
        return Fail(why);
    tagVMemCounters* counters = (tagVMemCounters*)LoadedSymbol("/libmapengine.so", "g_VMemCounters");
    if (!counters)
        return Fail("g_VMemCounters not found in the loaded libmapengine.so (a stripped library?)");
    Sample started{0, VMemRead(*counters), mallinfo2().uordblks};
    PrintSample(started);

    std::vector<Sample> samples;
    auto t0 = std::chrono::steady_clock::now();
    int rounds = 0;
    while ((int)samples.size() < minutes) {
        if (!CallJourney(env, journey, "round", "(I)Ljava/lang/String;", &why, (jint)rounds)) {
            CallJourney(env, journey, "finish", "()Ljava/lang/String;", &why);
            return Fail(why);
        }
        ++rounds;
        double m = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 60.0;
        if (m >= (double)(samples.size() + 1)) {
            samples.push_back(Sample{m, VMemRead(*counters), mallinfo2().uordblks});
            PrintSample(samples.back());
        }
    }
    if (!CallJourney(env, journey, "finish", "()Ljava/lang/String;", &why))
        return Fail(why);
    Sample ended{std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 60.0,
                 VMemRead(*counters), mallinfo2().uordblks};
    printf("after the shut-down: ");
    PrintSample(ended);

    double first = (double)samples.front().heap.inUse, last = (double)samples.back().heap.inUse;
    double ratio = first > 0 ? last / first : 0;
    printf("\n%d rounds in %d minutes\n", rounds, minutes);
    printf("engine heap peak %.2f MB; after minute 1 %.2f MB, after minute %d %.2f MB\n", Mb(ended.heap.peak),
           Mb((int64_t)first), minutes, Mb((int64_t)last));
    printf("process peak RSS (VmHWM) %.1f MB; the JVM has committed %.1f MB to its Java heap (not all resident)\n",
           PeakRssKb() / 1024.0, Mb(JavaHeapCommitted(env)));
    // The goal is no growth: a heap that ends lower than after minute 1 (caches that filled at the
    // start and emptied on a later view) holds it.
    printf("heap after minute %d / after minute 1: %.3f (goal: at most 1.05, no growth) %s\n", minutes, ratio,
           ratio <= 1.05 ? "holds" : "MISSED");
    return 0;
}
