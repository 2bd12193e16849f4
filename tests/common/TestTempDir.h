// A fresh folder in the system temporary folder for one test's files, removed with everything in
// it when the object goes. The temporary folder is $TMPDIR when set (tools/test gives each phase a
// folder of its own and fails the phase when anything is left in it), else /tmp; tests that need a
// mkdtemp/mkstemp pattern of their own take it from Template so that they land there too.
// Header-only: every test executable has tests/common on its include path.
#ifndef TESTS_COMMON_TESTTEMPDIR_H
#define TESTS_COMMON_TESTTEMPDIR_H

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

class TestTempDir {
 public:
  explicit TestTempDir(const char* tag = "me_test_") {
    std::string t = Template(tag);
    if (mkdtemp(&t[0])) m_path = t;
  }
  ~TestTempDir() { RemoveTree(m_path); }
  TestTempDir(const TestTempDir&) = delete;
  TestTempDir& operator=(const TestTempDir&) = delete;

  // Empty when the folder could not be made.
  const std::string& Path() const { return m_path; }
  std::string Path(const std::string& name) const { return m_path + "/" + name; }

  // The system temporary folder, without a trailing slash.
  static std::string Base() {
    const char* t = getenv("TMPDIR");
    std::string base = t && *t ? t : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
  }
  // "<temporary folder>/<tag>XXXXXX", for mkdtemp and mkstemp.
  static std::string Template(const char* tag) { return Base() + "/" + tag + "XXXXXX"; }

  // Removes a file or a folder with everything below it; symbolic links are removed, not followed.
  static void RemoveTree(const std::string& path) {
    if (path.empty() || path == "/") return;
    nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p), 0; }, 16,
         FTW_DEPTH | FTW_PHYS);
  }

 private:
  std::string m_path;
};

#endif  // TESTS_COMMON_TESTTEMPDIR_H
