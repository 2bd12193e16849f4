// The file is replaced as a whole: a save writes a temporary file beside it, flushes it to disk
// and renames it over the old one, so a crash in the middle of a save leaves the previous
// calibration intact. A file that a load refuses is renamed to <name>.bad (over an older one)
// before the run's save can replace it, so a damaged file that still holds a good calibration can
// be mended by hand. Every error line names the file it is about. Main thread only, no locks.
#include "TzxSettings.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace tzx {

namespace {

std::string g_path = kSettingsPath;

// "fopen(<path>)" and the like: the failed call with the file it was given.
std::string CallOn(const char* call, const std::string& path) { return std::string(call) + "(" + path + ")"; }
std::string CallOn(const char* call, const std::string& from, const std::string& to) {
  return std::string(call) + "(" + from + ", " + to + ")";
}

int16_t SaveInt16(FILE* f, const char* key, int16_t v) {
  if (fprintf(f, "%s = %d\n", key, v) < 0) {
    LogErr("%s: printf (%s) error in %s.", "SaveInt16", key, g_path.c_str());
    return 0;
  }
  return 1;
}

int16_t SaveInt32(FILE* f, const char* key, int32_t v) {
  if (fprintf(f, "%s = %ld\n", key, (long)v) < 0) {
    LogErr("%s: printf (%s) error in %s.", "SaveInt32", key, g_path.c_str());
    return 0;
  }
  return 1;
}

int16_t SaveInt16Vector(FILE* f, const char* key, const int16_t v[3]) {
  static const char* const kSuffix[3] = {"%s.x", "%s.y", "%s.z"};
  for (int i = 0; i < 3; ++i) {
    char k[64];
    snprintf(k, sizeof(k), kSuffix[i], key);
    if (!SaveInt16(f, k, v[i])) return 0;
  }
  return 1;
}

int16_t SaveInt32Vector(FILE* f, const char* key, const int32_t v[3]) {
  static const char* const kSuffix[3] = {"%s.x", "%s.y", "%s.z"};
  for (int i = 0; i < 3; ++i) {
    char k[64];
    snprintf(k, sizeof(k), kSuffix[i], key);
    if (!SaveInt32(f, k, v[i])) return 0;
  }
  return 1;
}

// One "key = value" line. The value is read as text and converted with a range check, so that an
// over-long number is refused instead of overflowing.
int16_t LoadInt(FILE* f, const char* key, int32_t* out) {
  char k[64], num[12];
  if (fscanf(f, "%63s = %11s", k, num) != 2) {
    LogErr("%s: scanf error in %s.", "LoadInt", g_path.c_str());
    return 0;
  }
  char* end = nullptr;
  errno = 0;
  long v = strtol(num, &end, 10);
  if (end == num || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
    LogErr("%s: scanf error in %s.", "LoadInt", g_path.c_str());
    return 0;
  }
  // Every line the daemon writes ends with its newline: a number that the file's end (or a longer
  // run of characters) follows was cut, and its digits so far are another number.
  int next = fgetc(f);
  if (next == '\r') next = fgetc(f);
  if (next != '\n') {
    LogErr("%s: scanf error in %s.", "LoadInt", g_path.c_str());
    return 0;
  }
  if (strncmp(k, key, 64) != 0) {
    LogErr("%s: strncmp (%s) error in %s.", "LoadInt", key, g_path.c_str());
    return 0;
  }
  *out = (int32_t)v;
  return 1;
}

int16_t LoadInt32(FILE* f, const char* key, int32_t* out) { return LoadInt(f, key, out); }

int16_t LoadInt16(FILE* f, const char* key, int16_t* out) {
  int32_t v;
  if (!LoadInt(f, key, &v)) return 0;
  *out = (int16_t)(uint16_t)(uint32_t)v;
  return 1;
}

int16_t LoadInt16Vector(FILE* f, const char* key, int16_t v[3]) {
  static const char* const kSuffix[3] = {"%s.x", "%s.y", "%s.z"};
  for (int i = 0; i < 3; ++i) {
    char k[64];
    snprintf(k, sizeof(k), kSuffix[i], key);
    if (!LoadInt16(f, k, &v[i])) return 0;
  }
  return 1;
}

int16_t LoadInt32Vector(FILE* f, const char* key, int32_t v[3]) {
  static const char* const kSuffix[3] = {"%s.x", "%s.y", "%s.z"};
  for (int i = 0; i < 3; ++i) {
    char k[64];
    snprintf(k, sizeof(k), kSuffix[i], key);
    if (!LoadInt32(f, k, &v[i])) return 0;
  }
  return 1;
}

int16_t WriteAll(FILE* f, const MeasureState* s) {
  for (int form = 0; form < 2; ++form) {
    char key[64];
    snprintf(key, sizeof(key), "HSUC_HDST_FORM%d", form);
    if (!SaveInt16(f, key, (int16_t)s->hdstForm[form])) return 0;
    snprintf(key, sizeof(key), "HSUC_HO_FORM%d", form);
    if (!SaveInt16Vector(f, key, s->hoForm[form])) return 0;
    snprintf(key, sizeof(key), "HFLUCV_HREF_FORM%d", form);
    if (!SaveInt16Vector(f, key, s->hrefForm[form])) return 0;
    snprintf(key, sizeof(key), "HSUC_HBASE_FORM%d", form);
    if (!SaveInt32Vector(f, key, s->hbaseForm[form])) return 0;
  }
  return 1;
}

// Moves the refused file aside as <name>.bad, replacing an older one.
void KeepRefusedFile() {
  std::string bad = g_path + ".bad";
  if (rename(g_path.c_str(), bad.c_str()) != 0) {
    ReportCallError("LoadParameters", __LINE__, CallOn("rename", g_path, bad).c_str());
    return;
  }
  LogErr("%s: refused %s kept as %s.", "LoadParameters", g_path.c_str(), bad.c_str());
}

}  // namespace

void SetSettingsPath(const char* path) { g_path = path ? path : kSettingsPath; }
const char* SettingsPath() { return g_path.c_str(); }

int16_t SaveParameters(MeasureState* s) {
  std::string tmp = g_path + ".tmp";
  FILE* f = fopen(tmp.c_str(), "w");
  if (!f) {
    ReportCallError("SaveParameters", __LINE__, CallOn("fopen", tmp).c_str());
    LogErr("%s: failed for %s.", "SaveParameters", g_path.c_str());
    return 0;
  }
  int16_t ok = WriteAll(f, s);
  if (ok && (fflush(f) != 0 || fsync(fileno(f)) != 0)) {
    ReportCallError("SaveParameters", __LINE__, CallOn("fsync", tmp).c_str());
    ok = 0;
  }
  if (fclose(f) != 0) {
    ReportCallError("SaveParameters", __LINE__, CallOn("fclose", tmp).c_str());
    ok = 0;
  }
  if (ok && rename(tmp.c_str(), g_path.c_str()) != 0) {
    ReportCallError("SaveParameters", __LINE__, CallOn("rename", tmp, g_path).c_str());
    ok = 0;
  }
  if (!ok) {
    unlink(tmp.c_str());
    LogErr("%s: failed for %s.", "SaveParameters", g_path.c_str());
    return 0;
  }
  return 1;
}

int16_t LoadParameters(MeasureState* s) {
  FILE* f = fopen(g_path.c_str(), "r");
  if (!f) {
    const int err = errno;
    ReportCallError("LoadParameters", __LINE__, CallOn("fopen", g_path).c_str());
    // A file that is there but cannot be read is as lost to the next save as a damaged one.
    if (err != ENOENT) KeepRefusedFile();
    LogErr("%s: failed for %s.", "LoadParameters", g_path.c_str());
    return 0;
  }
  int16_t ok = 1;
  for (int form = 0; form < 2 && ok; ++form) {
    char key[64];
    int16_t level;
    snprintf(key, sizeof(key), "HSUC_HDST_FORM%d", form);
    ok = LoadInt16(f, key, &level);
    if (!ok) break;
    s->hdstForm[form] = level;
    snprintf(key, sizeof(key), "HSUC_HO_FORM%d", form);
    ok = LoadInt16Vector(f, key, s->hoForm[form]);
    if (!ok) break;
    snprintf(key, sizeof(key), "HFLUCV_HREF_FORM%d", form);
    ok = LoadInt16Vector(f, key, s->hrefForm[form]);
    if (!ok) break;
    snprintf(key, sizeof(key), "HSUC_HBASE_FORM%d", form);
    ok = LoadInt32Vector(f, key, s->hbaseForm[form]);
  }
  if (fclose(f) != 0) {
    ReportCallError("LoadParameters", __LINE__, CallOn("fclose", g_path).c_str());
    ok = 0;
  }
  if (!ok) {
    KeepRefusedFile();
    LogErr("%s: failed for %s.", "LoadParameters", g_path.c_str());
    return 0;
  }
  return 1;
}

void SetDefaultParameters(MeasureState* s) {
  for (int form = 0; form < 2; ++form) {
    s->hdstForm[form] = 0;
    for (int k = 0; k < 3; ++k) {
      s->hoForm[form][k] = 0;
      s->hrefForm[form][k] = 0;
      s->hbaseForm[form][k] = 0;
    }
  }
}

}  // namespace tzx
