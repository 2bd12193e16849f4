/*
 * Runs the zip extraction calls against small archives built in a temporary directory, then checks
 * both the return code and what is left on disk. Archives come from two places: the zip program,
 * run through the shell for ordinary trees, and WriteArchive, which sets names and modes directly.
 * A refused archive must give 0 and also leave the target folder and its neighbours as they were,
 * so those tests count directory entries as well as checking the result. Paths are built as narrow
 * strings and widened just before a call.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include <unzip.h>
#include <zip.h>

#include "ZipExtract.h"
#include "TestTempDir.h"

namespace {

// Widens byte by byte with no UTF-8 decoding, so it suits the ASCII paths used here. The pushed 0
// ends the string for the callee. In Wide(x).data() the vector lives until the end of the full
// expression, so the pointer is good for that one call and must not be kept.
std::vector<unsigned short> Wide(const std::string& s)
{
    std::vector<unsigned short> w(s.begin(), s.end());
    w.push_back(0);
    return w;
}

// Owns one scratch directory and removes the whole tree when the test ends. Tests declare it
// first, so it is destroyed after the other locals.
class TempDir {
public:
    TempDir()
    {
        std::string tmplPath = TestTempDir::Template("ziptest");
        // mkdtemp writes the chosen name over the template, so it needs the string's own writable
        // buffer.
        char* tmpl = &tmplPath[0];
        path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() { EXPECT_EQ(0, system(("rm -rf " + path).c_str())); }
    std::string path;
};

// A failed ASSERT in a helper returns from the helper, not from the test that called it, so the
// test carries on with the failure recorded.
void WriteFile(const std::string& path, const std::string& data)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

// False means the file could not be opened, and data is then unchanged. An empty file gives true
// with empty data, which the maps/zero.bin case depends on.
bool ReadFile(const std::string& path, std::string& data)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    data.clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        data.append(buf, n);
    fclose(f);
    return true;
}

// lstat looks at the name itself, so a link whose target is missing still counts as existing.
bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Number of entries below a folder, recursively (the folder itself not counted).
int CountEntries(const std::string& folder)
{
    // When the folder does not exist, find prints nothing on its standard output and wc reports 0,
    // so a refused extraction passes whether or not it created the folder. The path goes to the
    // shell unquoted and must hold no spaces.
    std::string cmd = "find " + folder + " -mindepth 1 | wc -l";
    FILE* p = popen(cmd.c_str(), "r");
    int n = -1;
    if (p) {
        if (fscanf(p, "%d", &n) != 1)
            n = -1;
        pclose(p);
    }
    return n;
}

// The C++ standard fixes the mt19937 sequence, so a seed gives the same bytes on each run. Such
// data hardly compresses, which keeps the deflated entry close to n bytes long.
std::string Random(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = (char)rng();
    return s;
}

int Extract(const std::string& zipPath, const std::string& folder)
{
    return ZipExtract(Wide(zipPath).data(), Wide(folder).data());
}

// An archive written entry by entry with the library's own zip writer, so that names the zip
// program would never store can be tried. mode != 0 marks an entry made on a Unix host with that mode.
struct Entry { std::string name; std::string data; unsigned mode; };

// Writes the entries in the order given, which is also the order in which the reader walks them.
// Names go in unchanged, including ".." parts and backslashes.
void WriteArchive(const std::string& path, const std::vector<Entry>& entries)
{
    zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (const Entry& e : entries) {
        zip_fileinfo info;
        memset(&info, 0, sizeof(info));
        // The zip format keeps a Unix mode in the upper 16 bits of the external attributes, and it
        // counts as one when the high byte of "made by" is 3. For the link case, 0120777 octal is
        // 0xA1FF, stored as 0xA1FF0000, and madeBy is 768 + 20 = 788.
        info.external_fa = (uLong)e.mode << 16;
        const uLong madeBy = e.mode ? (3u << 8) | 20 : 20;
        // Negative window bits select raw deflate without a zlib header, the form a zip entry
        // holds. The null password leaves the entry unencrypted.
        ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip4_64(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                                  6, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0, 0));
        ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(z, e.data.data(), (unsigned)e.data.size()));
        ASSERT_EQ(ZIP_OK, zipCloseFileInZip(z));
    }
    ASSERT_EQ(ZIP_OK, zipClose(z, nullptr));
}

TEST(ZipExtract, ArchiveMadeByZipExtractsExactly)
{
    TempDir t;
    const std::string src = t.path + "/src";
    ASSERT_EQ(0, system(("mkdir -p " + src + "/maps/city/tiles " + src + "/empty " + src + "/with\\ space").c_str()));
    struct File { const char* name; std::string data; };
    const File files[] = {
        {"readme.txt", "offline package\n"},
        {"maps/city/tiles/0001.bin", Random(500000, 1)},  // several work-buffer pieces
        {"maps/city/index.dat", std::string(300000, 'x')},
        {"maps/zero.bin", ""},
        {"with space/name.txt", "spaced"},
        {"tmp.dat", "an entry that shares the work file's name"},
    };
    for (const File& f : files)
        WriteFile(src + "/" + f.name, f.data);
    // The second pass stores entries uncompressed, so both ways of reading an entry are exercised.
    // The option length keeps the passes apart: "-r" gives a2.zip and out2, "-r -0" gives a5.zip
    // and out5.
    for (const char* opts : {"-r", "-r -0"}) {
        const std::string archive = t.path + "/a" + std::to_string(strlen(opts)) + ".zip";
        // Changing into src makes the stored names relative, and the archive lies outside src so
        // that zip does not pick it up.
        ASSERT_EQ(0, system(("cd " + src + " && zip -q " + opts + " " + archive + " .").c_str()));
        const std::string out = t.path + "/out" + std::to_string(strlen(opts));  // created by the extraction
        ASSERT_EQ(1, Extract(archive, out)) << opts;
        for (const File& f : files) {
            std::string got;
            ASSERT_TRUE(ReadFile(out + "/" + f.name, got)) << f.name;
            EXPECT_TRUE(got == f.data) << f.name << " " << opts;
        }
        struct stat st;
        ASSERT_EQ(0, stat((out + "/empty").c_str(), &st));
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The source holds 6 files and 5 folders, so both counts should be 11; a work file left
        // behind would make it 12.
        EXPECT_EQ(CountEntries(out), CountEntries(src)) << "nothing more, nothing less";
        // Extracting again over the same files replaces them.
        WriteFile(out + "/readme.txt", "changed");
        // The folder ends in a slash this time, so both spellings of the target are covered.
        ASSERT_EQ(1, Extract(archive, out + "/"));
        std::string got;
        ASSERT_TRUE(ReadFile(out + "/readme.txt", got));
        EXPECT_EQ(got, "offline package\n");
    }
}

// The bad entry sits between two good ones. Since good.txt comes first, an empty output folder
// shows that an acceptable early entry is not kept when a later one is refused.
TEST(ZipExtract, HostileEntriesAreRefusedBeforeAnythingIsWritten)
{
    TempDir t;
    const std::string outside = t.path + "/outside";
    ASSERT_EQ(0, mkdir(outside.c_str(), 0700));
    struct Case { const char* what; Entry bad; };
    const Case cases[] = {
        {"parent", {"../evil.txt", "x", 0}},
        {"parent inside", {"a/../../evil.txt", "x", 0}},
        {"only parent", {"..", "x", 0}},
        {"parent folder", {"../", "", 0}},
        {"absolute", {outside + "/abs.txt", "x", 0}},
        {"backslash parent", {"..\\evil.txt", "x", 0}},
        {"backslash inside", {"a\\..\\..\\evil.txt", "x", 0}},
        {"link", {"link", outside, S_IFLNK | 0777}},
        {"too long", {std::string(300, 'n'), "x", 0}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string archive = t.path + "/bad" + std::to_string(n) + ".zip";
        // n goes up here, after the archive name has used it, so case 0 pairs bad0.zip with out0.
        const std::string out = t.path + "/out" + std::to_string(n++);
        WriteArchive(archive, {{"good.txt", "fine", 0}, c.bad, {"later.txt", "fine", 0}});
        EXPECT_EQ(0, Extract(archive, out)) << c.what;
        EXPECT_EQ(CountEntries(out), 0) << c.what;
        EXPECT_EQ(CountEntries(outside), 0) << c.what;
        // From out0, "a/../../evil.txt" goes into a, back to out0, up to the scratch directory and
        // ends at evil.txt there, the same place "../evil.txt" reaches.
        EXPECT_FALSE(Exists(t.path + "/evil.txt")) << c.what;
    }

    // Ordinary names that only look odd are fine.
    const std::string archive = t.path + "/odd.zip";
    // A part is a parent step when it is exactly "..", so "..a" and "d..." are plain names, and
    // "./c" lands at c. The last entry shows that a Unix mode alone is no reason to refuse.
    WriteArchive(archive, {{"..a/b..", "1", 0}, {"./c", "2", 0}, {"d.../...e", "3", 0}, {"x", "4", S_IFREG | 0644}});
    const std::string out = t.path + "/odd";
    ASSERT_EQ(1, Extract(archive, out));
    std::string got;
    EXPECT_TRUE(ReadFile(out + "/..a/b..", got) && got == "1");
    EXPECT_TRUE(ReadFile(out + "/c", got) && got == "2");
    EXPECT_TRUE(ReadFile(out + "/d.../...e", got) && got == "3");
    EXPECT_TRUE(ReadFile(out + "/x", got) && got == "4");
}

TEST(ZipExtract, LinkStoredByZipIsRefused)
{
    TempDir t;
    const std::string src = t.path + "/src";
    ASSERT_EQ(0, system(("mkdir -p " + src + " && echo hi > " + src + "/a.txt && ln -s /etc " + src + "/etc").c_str()));
    // The -y option stores the link itself; without it zip would follow the link and store the
    // files behind it.
    ASSERT_EQ(0, system(("cd " + src + " && zip -q -y -r " + t.path + "/l.zip .").c_str()));
    EXPECT_EQ(0, Extract(t.path + "/l.zip", t.path + "/out"));
    EXPECT_EQ(CountEntries(t.path + "/out"), 0);
}

// Here the links are already on disk and the archive names are harmless. One link stands for a
// folder on the way to the file, the other for the file itself, whose target does not exist.
// Writing through either would create a file in outside, so its count must stay 0.
TEST(ZipExtract, ExistingLinkInsideTheFolderIsNotFollowed)
{
    TempDir t;
    const std::string out = t.path + "/out", outside = t.path + "/outside";
    ASSERT_EQ(0, system(("mkdir -p " + out + " " + outside + " && ln -s " + outside + " " + out + "/sub && ln -s " +
                         outside + "/f.txt " + out + "/f.txt")
                            .c_str()));
    WriteArchive(t.path + "/a.zip", {{"sub/x.txt", "x", 0}});
    EXPECT_EQ(0, Extract(t.path + "/a.zip", out));
    WriteArchive(t.path + "/b.zip", {{"f.txt", "x", 0}});
    EXPECT_EQ(0, Extract(t.path + "/b.zip", out));
    EXPECT_EQ(CountEntries(outside), 0);
}

TEST(ZipExtract, DamagedEntryKeepsTheOldFile)
{
    TempDir t;
    const std::string data = Random(100000, 7) + std::string(100000, 'a');
    WriteArchive(t.path + "/a.zip", {{"data.bin", data, 0}});
    std::string archive;
    ASSERT_TRUE(ReadFile(t.path + "/a.zip", archive));
    // The compressed data starts after the 30-byte local header and the 8-byte name.
    archive[30 + 8 + 5000] ^= 0x55;
    WriteFile(t.path + "/bad.zip", archive);
    const std::string out = t.path + "/out";
    ASSERT_EQ(0, mkdir(out.c_str(), 0700));
    WriteFile(out + "/data.bin", "the copy already stored");
    EXPECT_EQ(0, Extract(t.path + "/bad.zip", out));
    std::string got;
    ASSERT_TRUE(ReadFile(out + "/data.bin", got));
    EXPECT_EQ(got, "the copy already stored");
    EXPECT_EQ(CountEntries(out), 1);  // no work file left behind

    EXPECT_EQ(0, Extract(t.path + "/missing.zip", out));
    WriteFile(t.path + "/not.zip", "plain text, not an archive");
    EXPECT_EQ(0, Extract(t.path + "/not.zip", out));
    EXPECT_EQ(0, ZipExtract(nullptr, Wide(out).data()));
    EXPECT_EQ(0, ZipExtract(Wide(t.path + "/a.zip").data(), nullptr));
}

TEST(ZipExtract, AppointedAndCurrentFile)
{
    TempDir t;
    WriteArchive(t.path + "/a.zip", {{"cfg/one.cfg", "1", 0}, {"cfg/two.cfg", "22", 0}, {"../three.cfg", "3", 0}});
    const std::string out = t.path + "/out";
    const auto w = [](const std::string& s) { return Wide(s); };
    // The wanted text is matched inside the stored name: "two" picks cfg/two.cfg.
    ASSERT_EQ(1, ZipExtractAppointedFile(w(t.path + "/a.zip").data(), w(out).data(), w("two").data()));
    std::string got;
    EXPECT_TRUE(ReadFile(out + "/cfg/two.cfg", got) && got == "22");
    EXPECT_FALSE(Exists(out + "/cfg/one.cfg"));
    EXPECT_EQ(0, ZipExtractAppointedFile(w(t.path + "/a.zip").data(), w(out).data(), w("four").data()));
    // "three" does match an entry, but its name climbs out of the folder, so the result is 0 just
    // as for "four", which matches nothing.
    EXPECT_EQ(0, ZipExtractAppointedFile(w(t.path + "/a.zip").data(), w(out).data(), w("three").data()));
    EXPECT_FALSE(Exists(t.path + "/three.cfg"));

    // unzOpen64 leaves the first entry current, here cfg/one.cfg; the two steps below reach
    // ../three.cfg, which must be refused on this path too.
    unzFile z = unzOpen64((t.path + "/a.zip").c_str());
    ASSERT_NE(z, nullptr);
    unsigned char buffer[1];  // one byte at a time still works
    char folder[256];
    snprintf(folder, sizeof(folder), "%s/cur", t.path.c_str());
    ASSERT_EQ(0, mkdir(folder, 0700));
    EXPECT_EQ(1, ZipExtractCurrentFile(z, folder, sizeof(buffer), buffer));
    EXPECT_TRUE(ReadFile(std::string(folder) + "/cfg/one.cfg", got) && got == "1");
    ASSERT_EQ(UNZ_OK, unzGoToNextFile(z));
    ASSERT_EQ(UNZ_OK, unzGoToNextFile(z));
    EXPECT_EQ(0, ZipExtractCurrentFile(z, folder, sizeof(buffer), buffer));
    unzClose(z);

    // These calls report 1 even for null arguments, unlike ZipExtract, which gives 0.
    EXPECT_EQ(1, ZipAddFile(nullptr, nullptr));
    EXPECT_EQ(1, ZipAddFiles(nullptr, nullptr));
    EXPECT_EQ(1, ZipCompress(nullptr, nullptr));
}

}  // namespace
