/*
 * Reads version lists from the device's file or from received data, compares them by name, and
 * queues a download where the versions differ. Loading from a folder starts afresh and fixes where
 * later saves go, so it comes before received lists, which are compared with the local one. Once a
 * file is installed, SetUpdatedFlag copies its received version into the local list and saves that
 * list.
 */
#include "CVerDatsetEngine.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "CCommonEngine.h"
#include "CUserFile.h"
#include "CVCMMap.h"
#include "cJSON.h"

namespace {

typedef CVArray<CVerDatsetRecord, CVerDatsetRecord&> CRecords;

CVString Quoted(const CVString& text)
{
    CVString out("\"");
    const unsigned short* u = text;
    for (int i = 0; i < text.GetLength(); ++i) {
        unsigned short c = u[i];
        if (c == '"' || c == '\\') {
            unsigned short pair[3] = {'\\', c, 0};
            out += pair;
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            unsigned short one[2] = {c, 0};
            out += one;
        }
    }
    out += "\"";
    return out;
}

int FindName(const CRecords& list, const CVString& name)
{
    for (int i = 0; i < list.GetSize(); ++i) {
        if (list[i].name.Compare((const unsigned short*)name) == 0)
            return i;
    }
    return -1;
}

int FindLastName(const CRecords& list, const CVString& name)
{
    for (int i = list.GetSize() - 1; i >= 0; --i) {
        if (list[i].name.Compare((const unsigned short*)name) == 0)
            return i;
    }
    return -1;
}

}  // namespace

int CVerDatsetEngine::ParseList(const char* text, CRecords& out)
{
    cJSON* root = cJSON_Parse(text);
    if (!root)
        return 0;
    // Valid JSON that is not an array counts as an empty list and still returns 1; only text that
    // does not parse returns 0.
    int n = root->type == cJSON_Array ? cJSON_GetArraySize(root) : 0;
    for (int i = 0; i < n; ++i) {
        cJSON* e = cJSON_GetArrayItem(root, i);
        cJSON* f = cJSON_GetObjectItem(e, "f");
        cJSON* a = cJSON_GetObjectItem(e, "a");
        if (!a)
            a = cJSON_GetObjectItem(e, "d");
        // A malformed entry is skipped alone, and the rest of the list is still taken.
        if (!f || !a || f->type != cJSON_String || a->type != cJSON_String || !f->valuestring || !a->valuestring)
            continue;
        CVerDatsetRecord rec;
        rec.name = CVString(f->valuestring);
        rec.version = CVString(a->valuestring);
        out.Add(rec);
    }
    cJSON_Delete(root);
    return 1;
}

int CVerDatsetEngine::LoadVerDatsetData(const CVString& folder)
{
    // Both lists are emptied before the read, so a missing file leaves them empty. The folder is
    // already remembered by then, so a later Save can create the file.
    Release();
    m_strFolder = folder;
    CUserBytes bytes;
    if (!CUserFile::ReadAll(folder + "VerDatset.dat", bytes))
        return 0;
    // The parser needs a terminating zero, which the raw file bytes may lack; the string supplies
    // one.
    std::string text((const char*)bytes.data(), bytes.size());
    return ParseList(text.c_str(), m_aLocal);
}

int CVerDatsetEngine::LoadVerDatsetData(const char* data, int length)
{
    if (!data || length <= 0)
        return 0;
    // Parsing into a separate list keeps the server list unchanged when the data is refused.
    CRecords got;
    if (!ParseList(std::string(data, (size_t)length).c_str(), got))
        return 0;
    for (int i = 0; i < got.GetSize(); ++i) {
        CVerDatsetRecord& rec = got[i];
        for (int l = 0; l < m_aLocal.GetSize(); ++l) {
            // Any difference counts, not only a higher version: local "1.2" against a received
            // "1.1" also queues the file.
            if (m_aLocal[l].name.Compare((const unsigned short*)rec.name) != 0 ||
                m_aLocal[l].version.Compare((const unsigned short*)rec.version) == 0 || !m_pQueue)
                continue;
            if (rec.name.Compare("CMRequire.dat") == 0)
                m_pQueue->AddConfigureFileTask(rec.name, CCommonEngine::REPLY_REQUIRE);
            else if (rec.name.Compare("PlaceField.dat") == 0)
                m_pQueue->AddConfigureFileTask(rec.name, CCommonEngine::REPLY_PLACE_FIELD);
        }
        // The record is kept whether or not a download was queued, because SetUpdatedFlag looks up
        // the version here.
        m_aServer.Add(rec);
    }
    return 1;
}

int CVerDatsetEngine::SetUpdatedFlag(const CVString& name)
{
    // The server list keeps every list received: the newest entry names what was just fetched.
    int l = FindName(m_aLocal, name), s = FindLastName(m_aServer, name);
    if (l < 0 || s < 0)
        return 0;
    // The old version is put back if the save fails. Memory then still agrees with the file, and
    // the next received list can queue the download again.
    CVString old = m_aLocal[l].version;
    m_aLocal[l].version = m_aServer[s].version;
    if (Save())
        return 1;
    m_aLocal[l].version = old;
    return 0;
}

CVString CVerDatsetEngine::BuildText() const
{
    CVString text("[\r\n");
    for (int i = 0; i < m_aLocal.GetSize(); ++i) {
        text += "{\"f\":";
        text += Quoted(m_aLocal[i].name);
        text += ",\"a\":";
        text += Quoted(m_aLocal[i].version);
        // The last record gets no comma, which JSON would not allow; an empty list gives just the
        // two brackets with a line break between them.
        text += i + 1 < m_aLocal.GetSize() ? "},\r\n" : "}\r\n";
    }
    text += "]";
    return text;
}

int CVerDatsetEngine::Save()
{
    if (m_strFolder.IsEmpty())
        return 0;
    CVString text = BuildText();
    const unsigned short* u = text;
    int units = text.GetLength();
    int need = VUtil_WideCharToMultiByte(0, u, units, nullptr, 0, nullptr, nullptr);
    if (need <= 0)
        return 0;
    std::vector<char> bytes((size_t)need + 1);
    int n = VUtil_WideCharToMultiByte(0, u, units, bytes.data(), need, nullptr, nullptr);
    if (n <= 0)
        return 0;
    bytes[(size_t)n] = 0;
    // The extra byte is the terminating zero set just above, which belongs to the file format.
    return CUserFile::WriteAtomic(m_strFolder + "VerDatset.dat", (const unsigned char*)bytes.data(), (size_t)n + 1);
}

int CVerDatsetEngine::Release()
{
    m_aLocal.RemoveAll();
    m_aServer.RemoveAll();
    return 1;
}
