// The keyed blob cache and its files on real files in a temporary folder. The files are checked and
// written by the Python peer (blob_files.py), which knows only the file layout; eviction is compared
// with the peer's model of the two levels.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "BlobFilesPeer.h"
#include "CGridDataCache.h"
#include "CVMem.h"
#include "NetPeer.h"
#include "VBytes.h"

namespace {

class BlobCacheTest : public ::testing::Test {
protected:
    std::string Index() const { return dir.Path() + "/DTTempidx.tmp"; }
    std::string Data() const { return dir.Path() + "/DTTempdat.tmp"; }
    std::string Listing() const { return dir.Path() + "/listing.txt"; }

    int Open(CGridDataCache& c, int mem = 2, int entries = 2000, int limit = 10485760)
    {
        return c.InitGridDataCache(CVString(Index().c_str()), CVString(Data().c_str()), mem, entries, limit);
    }
    static int Add(CGridDataCache& c, const BlobEntry& b)
    {
        std::string bytes = BlobPattern(b.length, b.seed);
        return c.AddToGridDataCache(Utf8Key(b.key), (const unsigned char*)bytes.data(), b.length, 1);
    }
    // The blob under the key, or "<none>".
    static std::string Ask(CGridDataCache& c, const std::string& key)
    {
        int n = -5;
        unsigned char* p = c.AskForGridDataCache(Utf8Key(key), n);
        if (!p)
            return n == 0 ? "<none>" : "<bad length>";
        std::string s((const char*)p, (size_t)n);
        CVMem::Deallocate(p);
        return s;
    }
    // Closes the cache and has the peer check the files against the blobs, newest first.
    void CloseAndCheck(CGridDataCache& c, const std::vector<BlobEntry>& newestFirst, const std::string& extra = "")
    {
        c.UnInitGridDataCache();
        ASSERT_TRUE(WriteBlobListing(Listing(), newestFirst));
        std::string out;
        EXPECT_EQ(0, RunBlobPeer("check '" + Index() + "' '" + Data() + "' '" + Listing() + "' " + extra, &out)) << out;
    }
    static long FileSize(const std::string& p)
    {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? (long)st.st_size : -1;
    }
    std::vector<std::string> Keys(CGridDataCache& c)
    {
        CVArray<CVString, CVString&> keys;
        c.GetGridKey(keys);
        std::vector<std::string> out;
        for (int i = 0; i < keys.GetSize(); ++i) {
            std::string s;
            for (const unsigned short* u = keys[i]; *u; ++u)
                s += (char)*u;
            out.push_back(s);
        }
        return out;
    }

    void RemoveFiles()
    {
        CVFile::Remove(CVString(Index().c_str()));
        CVFile::Remove(CVString(Data().c_str()));
    }

    // Runs work on an open cache in a child process that is then killed; true when it was.
    template <class Work>
    bool KilledAfter(Work work, int durable = 0)
    {
        pid_t pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            CGridDataCache* c = new CGridDataCache;
            c->SetDurable(durable);
            Open(*c);
            work(*c);
            kill(getpid(), SIGKILL);
            _exit(0);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFSIGNALED(st);
    }

    TempDir dir;
};

TEST_F(BlobCacheTest, BlobsTakeWholeBlocksAsTheLayoutCounts)
{
    struct Case {
        int length;
        int blocks;
    } cases[] = {{0, 1}, {1, 1}, {1976, 1}, {1977, 2}, {4016, 2}, {4017, 3}, {20000, 10}};
    for (const Case& k : cases) {
        CVFile::Remove(CVString(Index().c_str()));
        CVFile::Remove(CVString(Data().c_str()));
        CGridDataCache c;
        ASSERT_EQ(1, Open(c));
        BlobEntry b{"t" + std::to_string(k.length), k.length, k.length};
        ASSERT_EQ(1, Add(c, b));
        EXPECT_EQ((long)(1 + k.blocks) * 2048, FileSize(Data())) << k.length;
        EXPECT_EQ((1 + k.blocks) * 2048, c.GetGridSize());
        CloseAndCheck(c, {b});
    }
}

TEST_F(BlobCacheTest, OurFilesReadByThePeerAndThePeersReadByUs)
{
    // 32 units fill the key field without a terminator; other units go as UTF-16.
    std::string longKey(32, 'k');
    std::vector<BlobEntry> blobs = {
        {longKey, 5000, 1}, {"/12_345_6789", 1977, 2}, {"\xe8\xb7\xaf\xe7\xba\xbf", 70, 3}, {"z", 0, 4}};
    {
        CGridDataCache c;
        ASSERT_EQ(1, Open(c));
        for (auto it = blobs.rbegin(); it != blobs.rend(); ++it)
            ASSERT_EQ(1, Add(c, *it));
        EXPECT_EQ(0, c.AddToGridDataCache(CVString(std::string(33, 'k').c_str()), (const unsigned char*)"x", 1, 1));
        CloseAndCheck(c, blobs);
    }
    {
        // Reopened: every blob is there; a read makes it the newest entry.
        CGridDataCache c;
        ASSERT_EQ(1, Open(c));
        EXPECT_EQ(4, c.GetGridKeyCount());
        EXPECT_EQ(BlobPattern(1977, 2), Ask(c, "/12_345_6789"));
        EXPECT_EQ(BlobPattern(5000, 1), Ask(c, longKey));
        EXPECT_EQ("<none>", Ask(c, "z"));  // a blob of 0 bytes reads as missing but stays
        EXPECT_EQ(1, c.IsExistGridDataCache(CVString("z")));
        CloseAndCheck(c, {blobs[0], blobs[1], blobs[2], blobs[3]});
    }
    // The peer writes chains that run downwards with 3 spare blocks on the free list (3, 2, 1).
    std::vector<BlobEntry> theirs = {{"a", 9000, 7}, {"b", 1, 8}, {"c", 4017, 9}};
    ASSERT_TRUE(WriteBlobListing(Listing(), theirs));
    ASSERT_EQ(0, RunBlobPeer("write '" + Index() + "' '" + Data() + "' '" + Listing() + "' --spare 3"));
    long size = FileSize(Data());
    CGridDataCache c;
    ASSERT_EQ(1, Open(c));
    EXPECT_EQ(BlobPattern(9000, 7), Ask(c, "a"));
    EXPECT_EQ(BlobPattern(1, 8), Ask(c, "b"));
    EXPECT_EQ(BlobPattern(4017, 9), Ask(c, "c"));
    // A 2-block blob takes the first two free numbers (3 and 2); the file does not grow.
    BlobEntry d{"d", 3000, 10};
    ASSERT_EQ(1, Add(c, d));
    EXPECT_EQ(size, FileSize(Data()));
    CloseAndCheck(c, {d, theirs[2], theirs[1], theirs[0]}, "--free-order 1");
}

TEST_F(BlobCacheTest, RemovedBlocksStayFreeAcrossARestartAndAreReusedFirst)
{
    {
        CGridDataCache c;
        ASSERT_EQ(1, Open(c));
        ASSERT_EQ(1, Add(c, {"a", 6000, 1}));  // blocks 1-3
        ASSERT_EQ(1, Add(c, {"b", 100, 2}));   // block 4
        c.RemoveAtGridData(CVString("a"), 1);
        EXPECT_EQ(0, c.IsExistGridDataCache(CVString("a")));
        CloseAndCheck(c, {{"b", 100, 2}}, "--free-order 1,2,3");
    }
    CGridDataCache c;
    ASSERT_EQ(1, Open(c));
    long size = FileSize(Data());
    ASSERT_EQ(1, Add(c, {"c", 4000, 3}));
    EXPECT_EQ(size, FileSize(Data()));
    CloseAndCheck(c, {{"c", 4000, 3}, {"b", 100, 2}}, "--free-order 3");
}

TEST_F(BlobCacheTest, AFullTableSurvivesTwoRestarts)
{
    std::vector<BlobEntry> blobs;
    for (int i = 0; i < 2000; ++i)
        blobs.push_back({"/" + std::to_string(i), 50 + i % 300, i});
    {
        CGridDataCache c;
        ASSERT_EQ(1, Open(c));
        for (const BlobEntry& b : blobs)
            ASSERT_EQ(1, Add(c, b));
        c.UnInitGridDataCache();
    }
    for (int round = 0; round < 2; ++round) {
        CGridDataCache c;
        ASSERT_EQ(1, Open(c));
        ASSERT_EQ(2000, c.GetGridKeyCount()) << "restart " << round;
        c.UnInitGridDataCache();
    }
    std::vector<BlobEntry> newestFirst(blobs.rbegin(), blobs.rend());
    CGridDataCache c;
    ASSERT_EQ(1, Open(c));
    for (int i : {0, 999, 1999})
        EXPECT_EQ(BlobPattern(blobs[(size_t)i].length, i), Ask(c, blobs[(size_t)i].key));
    // A 2001st blob evicts the oldest one that was not read since.
    ASSERT_EQ(1, Add(c, {"new", 10, 1}));
    EXPECT_EQ(0, c.IsExistGridDataCache(CVString("/1")));
    EXPECT_EQ(2000, c.GetGridKeyCount());
}

TEST_F(BlobCacheTest, AProcessKilledWhileTheFilesAreOpenLeavesThemToBeRebuilt)
{
    {
        CGridDataCache c;
        ASSERT_EQ(1, Open(c));
        ASSERT_EQ(1, Add(c, {"kept", 3000, 1}));
    }
    ASSERT_TRUE(KilledAfter([](CGridDataCache& c) {
        std::string b = BlobPattern(100, 2);
        c.AddToGridDataCache(CVString("child"), (const unsigned char*)b.data(), 100, 1);
    }));
    CGridDataCache c;
    ASSERT_EQ(1, Open(c));
    EXPECT_EQ(0, c.GetGridKeyCount());
    EXPECT_EQ(2048, FileSize(Data()));
    EXPECT_EQ(64 + 84 * 2000, FileSize(Index()));
    ASSERT_EQ(1, Add(c, {"after", 10, 3}));
    CloseAndCheck(c, {{"after", 10, 3}});
}

TEST_F(BlobCacheTest, LookUpsLeaveTheFilesValidAndTheOrderOfUseIsKept)
{
    // Both modes: a session of look-ups only leaves both files byte for byte as they were, and a
    // process killed after look-ups loses nothing. The tile stores' order of use follows the
    // look-ups; the durable stores' order stays as written.
    const std::vector<BlobEntry> blobs = {{"a", 3000, 1}, {"b", 10, 2}, {"c", 5000, 3}};
    for (int durable : {0, 1}) {
        SCOPED_TRACE(durable);
        RemoveFiles();
        {
            CGridDataCache c;
            c.SetDurable(durable);
            ASSERT_EQ(1, Open(c));
            for (const BlobEntry& b : blobs)
                ASSERT_EQ(1, Add(c, b));
        }
        const std::string index = ReadFileBytes(Index()), data = ReadFileBytes(Data());
        {
            // Oldest first: the order of use ends as it was loaded.
            CGridDataCache c;
            c.SetDurable(durable);
            ASSERT_EQ(1, Open(c));
            for (const BlobEntry& b : blobs)
                EXPECT_EQ(BlobPattern(b.length, b.seed), Ask(c, b.key));
        }
        EXPECT_EQ(index, ReadFileBytes(Index()));
        EXPECT_EQ(data, ReadFileBytes(Data()));
        ASSERT_TRUE(KilledAfter([](CGridDataCache& c) { Ask(c, "a"); }, durable));
        CGridDataCache c;
        c.SetDurable(durable);
        ASSERT_EQ(1, Open(c));
        EXPECT_EQ(BlobPattern(3000, 1), Ask(c, "a"));
        if (durable)
            CloseAndCheck(c, {blobs[2], blobs[1], blobs[0]});
        else
            CloseAndCheck(c, {blobs[0], blobs[2], blobs[1]});
    }
}

TEST_F(BlobCacheTest, LookUpsAfterWritesInOneSessionSeeTheNewBytes)
{
    // Look-ups read nearby blocks together; a write to any of them must not leave old bytes behind.
    for (int durable : {0, 1}) {
        SCOPED_TRACE(durable);
        RemoveFiles();
        CGridDataCache c;
        c.SetDurable(durable);
        ASSERT_EQ(1, Open(c, 1));  // the memory level holds only the last blob
        for (const BlobEntry& b : std::vector<BlobEntry>{{"a", 100, 1}, {"b", 100, 2}, {"d", 3000, 4}})
            ASSERT_EQ(1, Add(c, b));
        EXPECT_EQ(BlobPattern(100, 1), Ask(c, "a"));
        EXPECT_EQ(BlobPattern(100, 2), Ask(c, "b"));
        c.RemoveAtGridData(Utf8Key("a"), 1);
        ASSERT_EQ(1, Add(c, {"e", 100, 5}));  // into the block "a" had
        ASSERT_EQ(1, Add(c, {"f", 10, 7}));
        EXPECT_EQ(BlobPattern(100, 5), Ask(c, "e"));
        EXPECT_EQ("<none>", Ask(c, "a"));
        EXPECT_EQ(BlobPattern(3000, 4), Ask(c, "d"));
        if (durable) {  // a rewrite under a key goes to other blocks, then frees the old ones
            ASSERT_EQ(1, Add(c, {"b", 2500, 6}));
            ASSERT_EQ(1, Add(c, {"g", 10, 8}));
            EXPECT_EQ(BlobPattern(2500, 6), Ask(c, "b"));
        }
        c.UnInitGridDataCache();
    }
}

TEST_F(BlobCacheTest, ASmallFileReadWholeAtStartUpIsLetGoAtTheFirstWrite)
{
    CGridDataCache c;
    ASSERT_EQ(1, Open(c, 1));
    std::vector<BlobEntry> blobs;
    for (int i = 0; i < 30; ++i)  // two blocks each: 61 blocks with block 0, read whole at start-up
        blobs.push_back({"k" + std::to_string(i), 2000, i + 1});
    for (const BlobEntry& b : blobs)
        ASSERT_EQ(1, Add(c, b));
    c.UnInitGridDataCache();
    ASSERT_EQ(1, Open(c, 1));
    EXPECT_EQ(c.GetReadBufferSize(), (size_t)61 * 2048);
    EXPECT_EQ(BlobPattern(2000, 3), Ask(c, "k2"));  // served from what was read
    EXPECT_EQ(c.GetReadBufferSize(), (size_t)61 * 2048);
    // A write makes it stale: it is freed, and look-ups read ahead by 16 blocks again.
    ASSERT_EQ(1, Add(c, {"new", 10, 99}));
    EXPECT_EQ(c.GetReadBufferSize(), 0u);
    EXPECT_EQ(BlobPattern(2000, 21), Ask(c, "k20"));
    EXPECT_EQ(c.GetReadBufferSize(), (size_t)16 * 2048);
    c.UnInitGridDataCache();
}

TEST_F(BlobCacheTest, TenMebibytesHoldAtMost5120BlocksAndEvictAsTheModelSays)
{
    std::mt19937 rng(42);
    std::ostringstream ops;
    CGridDataCache c;
    ASSERT_EQ(1, Open(c));
    std::map<std::string, BlobEntry> last;
    for (int i = 0; i < 6000; ++i) {
        if (i % 3 == 2) {
            std::string key = "/k" + std::to_string(rng() % 2500);
            ops << "ask " << key << "\n";
            std::string got = Ask(c, key);
            if (got != "<none>") {
                ASSERT_TRUE(last.count(key));
                ASSERT_EQ(BlobPattern(last[key].length, last[key].seed), got) << key;
            }
            continue;
        }
        std::string key = "/k" + std::to_string(rng() % 2500);
        int length = (int)(rng() % 12000);
        if (!c.IsExistGridDataCache(Utf8Key(key)))
            last[key] = {key, length, i};
        else
            length = last[key].length;
        ops << "add " << key << " " << length << "\n";
        BlobEntry b = last[key];
        Add(c, b);
        ASSERT_LE(FileSize(Data()), 5120L * 2048);
    }
    EXPECT_EQ(5120L * 2048, FileSize(Data()));
    ASSERT_TRUE(WriteFile(dir.Path() + "/ops.txt", ops.str()));
    std::string out;
    ASSERT_EQ(0, RunBlobPeer("model '" + dir.Path() + "/ops.txt' 2 2000 10485760 '" + dir.Path() + "/keys.txt'", &out))
        << out;
    std::vector<std::string> expected;
    std::istringstream in(ReadFileBytes(dir.Path() + "/keys.txt"));
    for (std::string line; std::getline(in, line);)
        expected.push_back(line);
    EXPECT_EQ(expected, Keys(c));
}

TEST_F(BlobCacheTest, MemoryLevelKeepsTheLastTwoAndTheFileTheRest)
{
    CGridDataCache c;
    ASSERT_EQ(1, Open(c));
    ASSERT_EQ(1, Add(c, {"a", 10, 1}));
    ASSERT_EQ(1, Add(c, {"b", 10, 2}));
    ASSERT_EQ(1, Add(c, {"c", 10, 3}));
    // Adding an existing key keeps the old blob at both levels.
    ASSERT_EQ(1, Add(c, {"c", 10, 9}));
    EXPECT_EQ(BlobPattern(10, 3), Ask(c, "c"));
    // "a" is only in the file now: it is read from there and becomes the newest memory entry,
    // pushing "b" out of memory.
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), Keys(c));
    EXPECT_EQ(BlobPattern(10, 1), Ask(c, "a"));
    EXPECT_EQ((std::vector<std::string>{"a", "c", "b"}), Keys(c));
    // Removing from memory only: the file still has it.
    c.RemoveAtGridData(CVString("a"), 0);
    EXPECT_EQ(BlobPattern(10, 1), Ask(c, "a"));
    // An empty key asks nothing and leaves the length alone.
    int n = 77;
    EXPECT_EQ(nullptr, c.AskForGridDataCache(CVString(), n));
    EXPECT_EQ(77, n);
    // A listing into a non-empty array only appends memory keys that the file does not hold.
    ASSERT_EQ(1, c.AddToGridDataCache(CVString("m"), (const unsigned char*)"xy", 2, 0));
    CVArray<CVString, CVString&> keys;
    CVString first("first");
    keys.Add(first);
    EXPECT_EQ(1, c.GetGridKey(keys));
    ASSERT_EQ(2, keys.GetSize());
    EXPECT_EQ(0, keys[1].Compare("m"));
    // Clean empties both levels; the cache stays usable.
    EXPECT_EQ(1, c.CleanGridData());
    EXPECT_EQ("<none>", Ask(c, "m"));
    EXPECT_EQ("<none>", Ask(c, "a"));
    EXPECT_EQ(0, c.GetGridKeyCount());
    EXPECT_EQ(2048, c.GetGridSize());
    ASSERT_EQ(1, Add(c, {"x", 3000, 4}));
    CloseAndCheck(c, {{"x", 3000, 4}});
}

TEST_F(BlobCacheTest, MemoryOnlyAndClosedCaches)
{
    CGridDataCache c;
    EXPECT_EQ(0, c.AddToGridDataCache(CVString("a"), (const unsigned char*)"x", 1, 1));
    EXPECT_EQ(0, c.InitGridDataCache(CVString("i"), CVString("d"), 0, 10, 100000));
    struct Case {
        int entries, limit;
    } cases[] = {{0, 10485760}, {2000, 0}};
    for (const Case& k : cases) {
        ASSERT_EQ(1, Open(c, 7, k.entries, k.limit));
        ASSERT_EQ(1, Add(c, {"a", 10, 1}));
        EXPECT_EQ(BlobPattern(10, 1), Ask(c, "a"));
        EXPECT_EQ(0, c.GetGridSize());
        EXPECT_EQ(0, c.GetCacheSize());
        EXPECT_EQ(0, c.GetGridKeyCount());
        EXPECT_EQ((std::vector<std::string>{"a"}), Keys(c));
    }
    EXPECT_EQ(-1, FileSize(Data()));
}

TEST_F(BlobCacheTest, AStoreWithoutRoomGivesBackWhatItFreed)
{
    // 8 blocks: block 0 and 7 for blobs.
    CGridDataCache c;
    ASSERT_EQ(1, Open(c, 1, 10, 8 * 2048));
    ASSERT_EQ(1, Add(c, {"a", 5000, 1}));  // blocks 1-3
    ASSERT_EQ(1, Add(c, {"b", 5000, 2}));  // blocks 4-6
    // More than the limit can ever hold: refused before anything is evicted.
    EXPECT_EQ(0, Add(c, {"huge", 2040 * 8, 3}));
    EXPECT_EQ(2, c.GetGridKeyCount());
    // Damage "a" under the running cache: its read fails, it is forgotten, its blocks unusable.
    {
        std::fstream f(Data(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(1 * 2048 + 4);
        unsigned char link[4];
        VPutLE32(link, 0);
        f.write((const char*)link, 4);
    }
    c.RemoveAtGridData(CVString("a"), 0);  // out of memory, so the ask goes to the file
    EXPECT_EQ("<none>", Ask(c, "a"));
    EXPECT_EQ(1, c.GetGridKeyCount());
    // 5 blocks do not fit in the 4 left after evicting "b": the store fails...
    EXPECT_EQ(0, Add(c, {"c", 9000, 4}));
    EXPECT_EQ(0, c.GetGridKeyCount());
    // ...but b's blocks and the free one are back on the free list.
    ASSERT_EQ(1, Add(c, {"d", 8000, 5}));
    EXPECT_EQ(8 * 2048, FileSize(Data()));
    c.UnInitGridDataCache();
    // After a restart the blocks that nobody owns are free again.
    ASSERT_EQ(1, Open(c, 1, 10, 8 * 2048));
    EXPECT_EQ(BlobPattern(8000, 5), Ask(c, "d"));
    ASSERT_EQ(1, Add(c, {"e", 2040 * 6, 6}));
    EXPECT_EQ(BlobPattern(2040 * 6, 6), Ask(c, "e"));
    CloseAndCheck(c, {{"e", 2040 * 6, 6}});
}

// Damaged files: whatever the damage, opening never hangs, a blob comes back whole or not at all,
// and the files written afterwards are consistent.
class DamagedFilesTest : public BlobCacheTest {
protected:
    std::vector<BlobEntry> blobs = {{"a", 5000, 1}, {"b", 100, 2}, {"c", 9000, 3}, {"d", 700, 4}, {"e", 3000, 5}};

    void Fill()
    {
        CVFile::Remove(CVString(Index().c_str()));
        CVFile::Remove(CVString(Data().c_str()));
        CGridDataCache c;
        ASSERT_EQ(1, Open(c, 2, 8));
        for (const BlobEntry& b : blobs)
            ASSERT_EQ(1, Add(c, b));
        c.RemoveAtGridData(CVString("b"), 1);  // one entry on the free list
        c.UnInitGridDataCache();
    }
    static void Poke(const std::string& path, long at, uint32_t v)
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        unsigned char w[4];
        VPutLE32(w, v);
        f.seekp(at);
        f.write((const char*)w, 4);
    }
    void ReopenAndVerify(const std::string& what)
    {
        CGridDataCache c;
        ASSERT_EQ(1, Open(c, 2, 8));
        std::vector<BlobEntry> alive;
        for (const BlobEntry& b : blobs) {
            if (b.key == "b")
                continue;
            std::string got = Ask(c, b.key);
            if (got != "<none>") {
                ASSERT_EQ(BlobPattern(b.length, b.seed), got) << what << " " << b.key;
                alive.push_back(b);
            } else {
                ASSERT_EQ(0, c.IsExistGridDataCache(CVString(b.key.c_str()))) << what << " " << b.key;
            }
        }
        // Fresh blobs must never land on a block that a surviving blob still uses.
        for (const BlobEntry& b : std::vector<BlobEntry>{{"n1", 4500, 11}, {"n2", 2100, 12}}) {
            ASSERT_EQ(1, Add(c, b)) << what;
            alive.push_back(b);
        }
        for (const BlobEntry& b : alive)
            ASSERT_EQ(BlobPattern(b.length, b.seed), Ask(c, b.key)) << what << " " << b.key;
        // Each read made its blob the newest.
        CloseAndCheck(c, std::vector<BlobEntry>(alive.rbegin(), alive.rend()));
    }
};

TEST_F(DamagedFilesTest, TargetedDamage)
{
    // Block layout of Fill(): a 1-3, b 4 (freed), c 5-9, d 10, e 11-12; index entries newest first:
    // e, d, c, a at 64, 148, 232, 316; free count at 400, free number 4 at 404.
    struct Case {
        const char* what;
        bool index;
        long at;
        uint32_t value;
    } cases[] = {
        {"link to block 0", false, 5 * 2048 + 4, 0},
        {"link out of range", false, 5 * 2048 + 4, 900},
        {"chain ends early", false, 6 * 2048 + 4, 0xFFFFFFFF},
        {"chain too long", false, 12 * 2048 + 4, 1},
        {"two chains share a block", false, 1 * 2048 + 4, 6},
        {"first block length differs", false, 11 * 2048, 2999},
        {"first block out of range", true, 64 + 64, 5000},
        {"entries point at one chain", true, 232 + 64, 1},
        {"free number owned", true, 404, 5},
        {"free number out of range", true, 404, 77},
        {"free count too large", true, 400, 100000},
        {"entry count too large", true, 8, 100000},
        {"length too large", true, 64 + 72, 0x7FFFFFF0},
        {"clean mark lost", true, 4, 0},
    };
    for (const Case& k : cases) {
        Fill();
        Poke(k.index ? Index() : Data(), k.at, k.value);
        ReopenAndVerify(k.what);
    }
    // Truncated files.
    for (long cut : {10L, 300L, 402L}) {
        Fill();
        ASSERT_EQ(0, truncate(Index().c_str(), cut));
        ReopenAndVerify("index cut at " + std::to_string(cut));
    }
    Fill();
    ASSERT_EQ(0, truncate(Data().c_str(), 7 * 2048));
    ReopenAndVerify("data file cut");
}

TEST_F(DamagedFilesTest, RandomBytes)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        Fill();
        std::string idx = ReadFileBytes(Index());
        std::string dat = ReadFileBytes(Data());
        for (int k = 0; k < 4; ++k) {
            if (rng() % 2) {
                idx[rng() % idx.size()] = (char)(rng() & 0xFF);
            } else {
                // Chain heads are where damage matters: hit the first 8 bytes of a block.
                size_t at = (rng() % (dat.size() / 2048)) * 2048 + rng() % 8;
                dat[at] = (char)(rng() & 0xFF);
            }
        }
        ASSERT_TRUE(WriteFile(Index(), idx));
        ASSERT_TRUE(WriteFile(Data(), dat));
        ReopenAndVerify("round " + std::to_string(round));
    }
}

}  // namespace
