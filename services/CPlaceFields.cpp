/*
 * Looks up a definition by its "type" text in a JSON tree that is parsed at the first lookup and
 * then kept. Reload only sets the current tree aside, and the next GetPlaceFields reads the file
 * again. Setting a new path therefore has no effect on a tree already parsed until Reload is
 * called.
 */
#include "CPlaceFields.h"

#include <string.h>

#include <string>

#include "CPlaceConfigEngine.h"
#include "CSysInfo.h"
#include "CVFile.h"
#include "CVMainGlobalMan.h"

CPlaceFields* CPlaceFields::m_pSingleton = nullptr;

CPlaceFields* CPlaceFields::GetInstance()
{
    if (!m_pSingleton) {
        m_pSingleton = new CPlaceFields;
        CPlaceConfigEngine::SetReloadHook(&CPlaceFields::ReloadHook, m_pSingleton);
    }
    return m_pSingleton;
}

void CPlaceFields::Release()
{
    if (!m_pSingleton)
        return;
    // The hook holds a raw pointer to the singleton, so it is cleared before the object is
    // deleted.
    CPlaceConfigEngine::SetReloadHook(nullptr, nullptr);
    delete m_pSingleton;
    m_pSingleton = nullptr;
}

void CPlaceFields::ReloadHook(void* owner)
{
    if (owner)
        ((CPlaceFields*)owner)->Reload();
}

CPlaceFields::CPlaceFields() : m_pRoot(nullptr)
{
    m_lock.Create();
}

CPlaceFields::~CPlaceFields()
{
    if (m_pRoot)
        cJSON_Delete(m_pRoot);
    for (cJSON* t : m_retired)
        cJSON_Delete(t);
}

void CPlaceFields::Reload()
{
    CVMutexHold hold(m_lock);
    if (m_pRoot)
        m_retired.push_back(m_pRoot);
    m_pRoot = nullptr;
}

void CPlaceFields::SetPlaceFilePath(const CVString& path)
{
    CVMutexHold hold(m_lock);
    m_strPath = path;
}

// Reads m_strPath without locking; GetPlaceFields calls it with m_lock already held.
CVString CPlaceFields::FilePath()
{
    if (!m_strPath.IsEmpty())
        return m_strPath;
    CVMainGlobalMan* g = GetGlobalMan();
    CVString path = (g && g->m_pSysInfo) ? g->m_pSysInfo->m_strModulePath : CVString();
    path += "PlaceField.dat";
    return path;
}

cJSON* CPlaceFields::GetPlaceFields(const CVString& type)
{
    CVMutexHold hold(m_lock);
    if (!m_pRoot) {
        CVFile file;
        // This and the later read or parse failures leave m_pRoot null, so the next lookup tries
        // the file again.
        if (!file.Open(FilePath(), VFILE_READ))
            return nullptr;
        int32_t n = file.GetLength();
        if (n <= 0)
            return nullptr;
        // The string supplies the terminating zero that cJSON_Parse needs and the file does not.
        std::string text((size_t)n, '\0');
        if (file.Read(&text[0], (uint32_t)n) != (uint32_t)n)
            return nullptr;
        file.Close();
        m_pRoot = cJSON_Parse(text.c_str());
        if (!m_pRoot)
            return nullptr;
    }
    // A root of another type stays cached, so lookups return null until Reload.
    if (m_pRoot->type != cJSON_Array)
        return nullptr;
    for (cJSON* item = m_pRoot->child; item; item = item->next) {
        if (item->type != cJSON_Object)
            continue;
        cJSON* t = cJSON_GetObjectItem(item, "type");
        if (!t || t->type != cJSON_String || !t->valuestring)
            continue;
        if (type.Compare(t->valuestring) == 0)
            return item;
    }
    return nullptr;
}
