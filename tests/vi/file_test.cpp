// CVFile and the folder functions on real files in a temporary folder: the open-flag table,
// positions and lengths, path limits and GBK names, folder creation and listing.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "CVArray.h"
#include "CVFile.h"
#include "CodePageEnv.h"
#include "TestTempDir.h"
#include "Utf16Text.h"

namespace {

CVString U(const std::u16string& s)
{
    return CVString(reinterpret_cast<const unsigned short*>(s.c_str()));
}

// Widens byte by byte, so it is right for ASCII only; GBK bytes would not become their characters.
std::u16string U16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Gives each test its own temporary folder. dir ends with '/', so tests append names to it
// directly.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.Loaded());
        std::string tmplPath = TestTempDir::Template("vi_file_");
        // mkdtemp overwrites the template's placeholder in place, so it needs a writable buffer,
        // not a constant.
        char* tmpl = &tmplPath[0];
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        dir += "/";
    }
    // Tests leave files and nested folders behind, hence the recursive removal. The quotes keep
    // the shell from splitting the path.
    void TearDown() override { ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; the path comes
    // back even if the open failed.
    std::string Put(const std::string& name, const std::string& content)
    {
        std::string path = dir + name;
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr) << path;
        if (f) {
            fwrite(content.data(), 1, content.size(), f);
            fclose(f);
        }
        return path;
    }
    // The "<missing>" marker keeps an absent file distinct from an empty one, which gives "".
    static std::string Get(const std::string& path)
    {
        FILE* f = fopen(path.c_str(), "rb");
        if (!f)
            return "<missing>";
        std::string s;
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        fclose(f);
        return s;
    }
    CVString Path(const std::string& name) const { return CVString((dir + name).c_str()); }

    CodePageEnv env;
    std::string dir;
};

}  // namespace

TEST_F(FileTest, OpenFlags)
{
    // In these rows a mode that creates a missing file also empties an existing one, and the
    // others do neither. For example, 4 keeps "hello", while 4100 (4096 + 4) empties it. 0x1001
    // also has 4096 added, yet behaves like 1: read only, nothing created.
    struct {
        uint32_t flags;
        bool createsMissing;
        bool keepsContent;
        bool writes;
    } cases[] = {
        {1, false, true, false},      {257, false, true, false},   {2, false, true, true},
        {4, false, true, true},       {4100, true, false, true},   {4098, true, false, true},
        {0, true, false, true},       {3, true, false, true},      {5, true, false, true},
        {6, true, false, true},       {7, true, false, true},      {0x1001, false, true, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // The flags are part of the name, so a file created by one row cannot pass for an existing
        // one in the next.
        std::string missing = dir + "missing" + std::to_string(c.flags);
        {
            CVFile f;
            EXPECT_EQ(f.Open(CVString(missing.c_str()), c.flags), c.createsMissing ? 1 : 0);
            EXPECT_EQ(f.IsOpened(), c.createsMissing ? 1 : 0);
        }
        EXPECT_EQ(access(missing.c_str(), F_OK) == 0, c.createsMissing);

        std::string existing = Put("existing" + std::to_string(c.flags), "hello");
        CVFile f;
        ASSERT_EQ(f.Open(CVString(existing.c_str()), c.flags), 1);
        char buf[8] = {0};
        EXPECT_EQ(f.Read(buf, 5), c.keepsContent ? 5u : 0u);
        if (c.keepsContent) {
            EXPECT_EQ(std::string(buf, 5), "hello") << "reads from offset 0";
        }
        // The read left the position at 5 where content was kept; without going back, the write
        // would land behind "hello" instead of over it.
        f.SeekToBegin();
        EXPECT_EQ(f.Write("HE", 2), c.writes ? 2u : 0u);
        f.Close();
        EXPECT_FALSE(f.IsOpened());
        // A write replaces bytes in place without cutting the rest: "hello" becomes "HEllo", an
        // emptied file holds just "HE", and a read-only mode leaves "hello".
        std::string after = c.keepsContent ? "hello" : "";
        if (c.writes)
            after = c.keepsContent ? "HEllo" : "HE";
        EXPECT_EQ(Get(existing), after);
    }
}

TEST_F(FileTest, PositionsAndLengths)
{
    std::string content;
    // The byte at offset i is the digit i % 10, so a byte read back tells where the read took
    // place.
    for (int i = 0; i < 100; ++i)
        content += (char)('0' + i % 10);
    CVFile f;
    ASSERT_EQ(f.Open(CVString(Put("data", content).c_str()), 4), 1);
    char buf[16];
    EXPECT_EQ(f.Read(buf, 10), 10u);
    EXPECT_EQ(f.GetLength(), 100);
    EXPECT_EQ(f.GetPosition(), 10);
    EXPECT_EQ(f.Read(buf, 1), 1u);
    EXPECT_EQ(buf[0], '0') << "the read continues at offset 10";
    EXPECT_EQ(f.Write(buf, 0), 0u);
    // Seek returns the new absolute position: 100 - 5 = 95, then 95 + 2 = 97, then 3 from the
    // start.
    EXPECT_EQ(f.Seek(-5, VFILE_SEEK_END), 95);
    EXPECT_EQ(f.Seek(2, VFILE_SEEK_CURRENT), 97);
    EXPECT_EQ(f.Seek(3, VFILE_SEEK_BEGIN), 3);
    EXPECT_EQ(f.SeekToEnd(), 100);
    EXPECT_EQ(f.Read(buf, 4), 0u);
    EXPECT_EQ(f.SeekToBegin(), 0);
    EXPECT_EQ(f.GetPosition(), 0);

    // A position away from both ends shows that SetLength puts it back after growing the file.
    f.Seek(7, VFILE_SEEK_BEGIN);
    EXPECT_EQ(f.SetLength(5000), 1);
    EXPECT_EQ(f.GetLength(), 5000);
    EXPECT_EQ(f.GetPosition(), 7);
    // A smaller length still reports success, so the return value does not tell whether the length
    // changed.
    EXPECT_EQ(f.SetLength(10), 1);
    EXPECT_EQ(f.GetLength(), 5000) << "never shortens";
    EXPECT_EQ(f.Flush(), 0);
    f.Close();
    std::string grown = Get(dir + "data");
    EXPECT_EQ(grown.substr(0, 100), content);
    // Bytes 100 to 4999, added by SetLength, must read as zeros.
    EXPECT_EQ(grown.find_first_not_of('\0', 100), std::string::npos);

    // Without a file everything is 0.
    CVFile none;
    EXPECT_EQ(none.Read(buf, 4), 0u);
    EXPECT_EQ(none.Write(buf, 4), 0u);
    EXPECT_EQ(none.GetLength(), 0);
    EXPECT_EQ(none.SeekToEnd(), 0);
    EXPECT_EQ(none.SetLength(9), 0);
    none.Close();
}

// Names are padded to exact byte counts by subtracting dir.size(), so the temporary folder's path
// must stay well below 127 bytes or the unsigned subtraction wraps.
TEST_F(FileTest, PathsAreGbkAndLimited)
{
    // A Chinese name reaches the platform as its GBK bytes.
    CVFile f;
    CVString name = U(U16(dir) + u"北京.dat");
    ASSERT_EQ(f.Open(name, 4100), 1);
    f.Close();
    EXPECT_EQ(access((dir + "\xB1\xB1\xBE\xA9.dat").c_str(), F_OK), 0);
    EXPECT_EQ(CVFile::Rename(name, U(U16(dir) + u"南.dat")), 1);
    EXPECT_EQ(access((dir + "\xC4\xCF.dat").c_str(), F_OK), 0);
    EXPECT_EQ(CVFile::Remove(U(U16(dir) + u"南.dat")), 1);

    // A character that GBK cannot write would name another file: refused, nothing created.
    EXPECT_EQ(f.Open(U(U16(dir) + u"a\xD83D\xDE00.dat"), 4100), 0);
    EXPECT_EQ(f.Open(U(U16(dir) + u"a\x0E01.dat"), 4100), 0);
    // "a.dat" is the name that would result if the unwritable character were simply dropped.
    EXPECT_EQ(access((dir + "a.dat").c_str(), F_OK), -1);
    // Dropping the character here would leave the temporary folder itself, which exists and would
    // report success; 0 therefore shows a refusal.
    EXPECT_EQ(CVFile::CreateDirectory(U(U16(dir) + u"\x0E01")), 0);

    // Open takes 127 GBK bytes; one more fails instead of opening a shorter name.
    std::string at127 = dir + std::string(127 - dir.size(), 'n');
    EXPECT_EQ(f.Open(CVString(at127.c_str()), 4100), 1);
    f.Close();
    EXPECT_EQ(f.Open(CVString((at127 + "x").c_str()), 4100), 0);
    EXPECT_EQ(access((at127 + "x").c_str(), F_OK), -1);
    // Two bytes a character count toward the limit.
    std::u16string wide = U16(dir.substr(0, dir.size())) + std::u16string((127 - dir.size()) / 2, u'中');
    EXPECT_EQ(f.Open(U(wide), 4100), 1);
    f.Close();
    // The halving rounds down, so wide has 126 or 127 bytes. One more two-byte character makes 128
    // or 129, over the limit either way.
    EXPECT_EQ(f.Open(U(wide + u"中"), 4100), 0);

    // The static operations take 255 bytes (254 where a '/' is appended).
    std::string at255 = Put(std::string(255 - dir.size(), 'r'), "");
    // Put goes through fopen, which is not bound by CVFile's limit, so a file exists that Remove
    // must refuse for its length alone.
    std::string at256 = Put(std::string(256 - dir.size(), 'r'), "");
    EXPECT_EQ(CVFile::Remove(CVString(at256.c_str())), 0);
    EXPECT_EQ(access(at256.c_str(), F_OK), 0);
    EXPECT_EQ(CVFile::Remove(CVString(at255.c_str())), 1);
    EXPECT_EQ(CVFile::IsDirectoryExit(CVString(dir.substr(0, dir.size() - 1).c_str())), 1);
    // 253 bytes plus '/' make 254 and fit. With "ee" the name has 255 bytes, and the appended '/'
    // would bring it to 256.
    std::string deep = dir + std::string(253 - dir.size(), 'd');
    EXPECT_EQ(CVFile::CreateDirectory(CVString((deep + "/").c_str())), 1);
    EXPECT_EQ(CVFile::CreateDirectory(CVString((deep + "ee").c_str())), 0);
    EXPECT_EQ(access((deep + "ee").c_str(), F_OK), -1);
    // A folder of 255 bytes that ends with its '/' needs none appended and fits.
    std::string full = dir + std::string(254 - dir.size(), 'f') + "/";
    EXPECT_EQ(CVFile::CreateDirectory(CVString(full.c_str())), 1);
    EXPECT_EQ(CVFile::IsDirectoryExit(CVString(full.c_str())), 1);
    EXPECT_EQ(CVFile::CreateDirectory(CVString((full + "g/").c_str())), 0);
    // The same folder without its '/' has 254 bytes, leaving just enough room for the appended
    // one.
    EXPECT_EQ(CVFile::IsDirectoryExit(CVString(full.substr(0, 254).c_str())), 1);
    std::string noRoom = dir + std::string(255 - dir.size(), 'h');
    // Made with mkdir directly, since the folder must really exist for the 0 below to come from
    // the length and not from absence.
    ASSERT_EQ(mkdir(noRoom.c_str(), 0755), 0);
    EXPECT_EQ(CVFile::IsDirectoryExit(CVString(noRoom.c_str())), 0) << "no room for the '/'";
    EXPECT_EQ(CVFile::IsDirectoryExit(CVString((noRoom + "/").c_str())), 0);
}

TEST_F(FileTest, Folders)
{
    // Fixes the mask so that the expected mode 0755 does not depend on the caller's environment.
    // The mask belongs to the whole process, so it is restored afterwards.
    mode_t old = umask(022);
    EXPECT_EQ(CVFile::CreateDirectory(Path("a")), 1);
    EXPECT_EQ(CVFile::CreateDirectory(Path("a/b/c")), 1);
    EXPECT_EQ(CVFile::CreateDirectory(Path("a/b/c/")), 1) << "existing folders are fine";
    umask(old);
    struct stat st;
    // "a/b" was never asked for by itself; it was made on the way to "a/b/c" and must have the
    // same mode.
    for (const char* sub : {"a", "a/b", "a/b/c"}) {
        ASSERT_EQ(stat((dir + sub).c_str(), &st), 0) << sub;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0755u) << sub;
    }
    Put("file", "x");
    // A regular file stands where a parent folder is needed, so creation must fail.
    EXPECT_EQ(CVFile::CreateDirectory(Path("file/sub")), 0);

    EXPECT_EQ(CVFile::IsDirectoryExit(Path("a/b")), 1);
    EXPECT_EQ(CVFile::IsDirectoryExit(Path("a/b/")), 1);
    EXPECT_EQ(CVFile::IsDirectoryExit(Path("file")), 0) << "with the final '/' only a folder passes";
    EXPECT_EQ(CVFile::IsDirectoryExit(Path("nothing")), 0);

    // Remove takes folders as well as files, but only empty ones: "a/b" still holds "c". A second
    // removal of "a/b/c" fails because it is gone.
    EXPECT_EQ(CVFile::Remove(Path("a/b")), 0) << "not empty";
    EXPECT_EQ(CVFile::Remove(Path("a/b/c")), 1);
    EXPECT_EQ(CVFile::Remove(Path("a/b/c")), 0);
    EXPECT_EQ(CVFile::Rename(Path("file"), Path("a/moved")), 1);
    EXPECT_EQ(Get(dir + "a/moved"), "x");
    // The source was moved away by the rename before, so this one has nothing to act on.
    EXPECT_EQ(CVFile::Rename(Path("file"), Path("a/again")), 0);
}

TEST_F(FileTest, GetDirListsAndFilters)
{
    ASSERT_EQ(mkdir((dir + "list").c_str(), 0755), 0);
    for (const char* n : {"x.dat", "y.DAT", "z.txt", "a.txt.bak", "\xB1\xB1.dat"})
        Put(std::string("list/") + n, "");
    // A folder whose name matches the filter shows that GetDir lists folders along with files.
    ASSERT_EQ(mkdir((dir + "list/sub.dat").c_str(), 0755), 0);

    // Collects into a set because directory order is unspecified. A set hides duplicates, so the
    // returned count is compared separately.
    auto names = [](CVArray<CVString, CVString&>& a) {
        std::set<std::u16string> s;
        for (int i = 0; i < a.GetSize(); ++i)
            s.insert(Text(a[i]));
        return s;
    };
    CVArray<CVString, CVString&> found;
    CVString folder = Path("list");
    // The extension is matched with regard to case and anywhere in the name: ".txt" also finds
    // "a.txt.bak", and "dat" skips "y.DAT". An empty extension lets everything through, including
    // "." and "..", which makes 8 entries.
    struct {
        std::u16string ext;
        std::set<std::u16string> expected;
    } cases[] = {
        {u"dat", {u"x.dat", u"北.dat", u"sub.dat"}},
        {u".txt", {u"z.txt", u"a.txt.bak"}},
        {u"DAT", {u"y.DAT"}},
        {u"", {u".", u"..", u"x.dat", u"y.DAT", u"z.txt", u"a.txt.bak", u"北.dat", u"sub.dat"}},
        {u"none", {}},
    };
    for (auto& c : cases) {
        CVString ext = U(c.ext);
        // found is reused across the rows, so names left from an earlier row would show up as a
        // mismatch.
        int n = CVFile::GetDir(folder, ext, found);
        EXPECT_EQ(n, (int)c.expected.size()) << (int)c.ext.size();
        EXPECT_EQ(names(found), c.expected);
    }

    // Backslashes become slashes in the caller's own string.
    CVString back = U(U16(dir.substr(0, dir.size() - 1)) + u"\\list\\");
    CVString dat = U(u"dat");
    EXPECT_EQ(CVFile::GetDir(back, dat, found), 3);
    // The trailing backslash is converted too, so the string ends with a single '/'.
    EXPECT_EQ(Text(back), U16(dir) + u"list/");

    CVString missing = Path("nope"), empty;
    // found still holds the 3 names of the previous call, which makes the emptiness check below
    // meaningful.
    EXPECT_EQ(CVFile::GetDir(missing, empty, found), 0);
    EXPECT_EQ(found.GetSize(), 0) << "the names are emptied first";
    CVString longFolder = U(std::u16string(256, u'a'));
    EXPECT_EQ(CVFile::GetDir(longFolder, empty, found), 0);
    CVString longExt = U(std::u16string(32, u'e'));
    EXPECT_EQ(CVFile::GetDir(folder, longExt, found), 0);
}
