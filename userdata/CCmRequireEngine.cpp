/*
 * Keeps one owned word list per key in m_map, filled from the stored file by the folder form of
 * LoadRequireData and read by GetRequireWords. The data form only checks and installs a download:
 * it leaves m_map alone and raises m_bUpdated, and the next query does the reload. The folder form
 * has to run first, since it sets m_strFolder, which both the install and the reload use.
 */
#include "CCmRequireEngine.h"

#include <string>

#include "CUserFile.h"
#include "cJSON.h"

namespace {

typedef CVArray<CVString, CVString&> CWordArray;

// The text of a file or download with its terminating zero.
std::string TextOf(const char* data, size_t length) { return std::string(data, length); }

}  // namespace

int CCmRequireEngine::InstallFile(const CVString& folder, const char* target, const char* data, int length)
{
    if (folder.IsEmpty() || !data || length <= 0)
        return 0;
    return CUserFile::WriteAtomic(folder + target, (const unsigned char*)data, (size_t)length,
                                  folder + "UpdateTmp.dat");
}

int CCmRequireEngine::Release()
{
    void* pos = m_map.GetStartPosition();
    CVString key;
    void* value = nullptr;
    while (pos) {
        m_map.GetNextAssoc(pos, key, value);
        // The map holds void pointers, so the cast is what makes the list's destructor run. The
        // values dangle until RemoveAll below.
        delete (CWordArray*)value;
    }
    m_map.RemoveAll();
    return 1;
}

int CCmRequireEngine::LoadRequireData(const CVString& folder)
{
    // The old lists go before the file is read, so a missing or unparsable file leaves the map
    // empty.
    Release();
    m_strFolder = folder;
    CUserBytes bytes;
    if (!CUserFile::ReadAll(folder + "CMRequire.dat", bytes))
        return 0;
    std::string text = TextOf((const char*)bytes.data(), bytes.size());
    cJSON* root = cJSON_Parse(text.c_str());
    if (!root)
        return 0;
    int n = root->type == cJSON_Array ? cJSON_GetArraySize(root) : 0;
    for (int i = 0; i < n; ++i) {
        cJSON* e = cJSON_GetArrayItem(root, i);
        cJSON* k = cJSON_GetObjectItem(e, "k");
        cJSON* words = cJSON_GetObjectItem(e, "e");
        if (!k || k->type != cJSON_String || !k->valuestring || !words || words->type != cJSON_Array ||
            cJSON_GetArraySize(words) < 1)
            continue;
        CWordArray* list = new CWordArray;
        for (int w = 0; w < cJSON_GetArraySize(words); ++w) {
            cJSON* word = cJSON_GetObjectItem(cJSON_GetArrayItem(words, w), "n");
            if (word && word->type == cJSON_String && word->valuestring) {
                CVString s(word->valuestring);
                list->Add(s);
            }
        }
        CVString key(k->valuestring);
        // When a key occurs twice the later entry wins. The earlier list is freed here because
        // SetAt overwrites the map's pointer to it.
        void* old = nullptr;
        if (m_map.Lookup(key, old))
            delete (CWordArray*)old;
        m_map.SetAt(key, list);
    }
    cJSON_Delete(root);
    return 1;
}

int CCmRequireEngine::LoadRequireData(const char* data, int length)
{
    if (!data || length <= 0)
        return 0;
    cJSON* root = cJSON_Parse(TextOf(data, (size_t)length).c_str());
    int ok = root && root->type == cJSON_Array;
    cJSON_Delete(root);
    if (!ok || !InstallFile(m_strFolder, "CMRequire.dat", data, length))
        return 0;
    m_bUpdated = 1;
    return 1;
}

int CCmRequireEngine::GetRequireWords(const CVString& key, CVArray<CVString, CVString&>& list)
{
    if (m_bUpdated) {
        // Passes a copy because the loader assigns its argument to m_strFolder.
        LoadRequireData(CVString(m_strFolder));
        m_bUpdated = 0;
    }
    void* value = nullptr;
    if (key.IsEmpty() || !m_map.Lookup(key, value) || !value)
        return 0;
    CWordArray* words = (CWordArray*)value;
    list.RemoveAll();
    // A key with 8 stored words yields the first 5.
    for (int i = 0; i < words->GetSize() && i < MAX_WORDS; ++i)
        list.Add((*words)[i]);
    return list.GetSize();
}
