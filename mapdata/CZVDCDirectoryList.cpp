#include "CZVDCDirectoryList.h"

#include "CVFile.h"
#include "CZVDCCfgFile.h"

CZVDCDirectoryList::CZVDCDirectoryList() : m_pCurrent(nullptr)
{
    Release();
}

void CZVDCDirectoryList::Release()
{
    std::lock_guard<std::mutex> hold(m_writeGuard);
    std::unique_ptr<Contents> empty(new Contents);
    m_pCurrent.store(empty.get(), std::memory_order_release);
    m_held.clear();
    m_held.push_back(std::move(empty));
}

void CZVDCDirectoryList::Publish(std::unique_ptr<Contents> contents)
{
    std::lock_guard<std::mutex> hold(m_writeGuard);
    m_held.push_back(std::move(contents));
    m_pCurrent.store(m_held.back().get(), std::memory_order_release);
}

int CZVDCDirectoryList::ReadList(const CVString& path, int& fver, int& dver, CZVDCDirectoryRecordArray& records)
{
    cJSON* root = nullptr;
    int r = CZVDCCfgFile::Load(path, root);
    if (r == CZVDCCfgFile::CFG_MISSING)
        return 1;
    if (r != CZVDCCfgFile::CFG_OK)
        return 0;
    int ok = ReadTree(root, fver, dver, records);
    cJSON_Delete(root);
    return ok;
}

int CZVDCDirectoryList::ReadTree(cJSON* root, int& fver, int& dver, CZVDCDirectoryRecordArray& records)
{
    cJSON* cities = nullptr;
    int ok = 0;
    if (root->type == cJSON_Object && CZVDCCfgFile::GetNumber(root, "fver", fver) && fver == 1 &&
        CZVDCCfgFile::GetNumber(root, "dver", dver)) {
        cities = cJSON_GetObjectItem(root, "cities");
        ok = cities && cities->type == cJSON_Array;
    }
    if (ok) {
        for (cJSON* e = cities->child; e; e = e->next) {
            CZVDCDirectoryRecord rec;
            if (rec.Init(e))
                records.Add(rec);
        }
    }
    return ok;
}

int CZVDCDirectoryList::SwapIn(const CVString& folder, const char* name, int* moved, cJSON*& root)
{
    *moved = 0;
    root = nullptr;
    if (folder.IsEmpty())
        return 0;
    CVString file = folder + name + ".cfg";
    CVString update = file + "_svc";
    int r = CZVDCCfgFile::Load(update, root);
    if (r == CZVDCCfgFile::CFG_MISSING)
        return 1;
    if (r != CZVDCCfgFile::CFG_OK)
        return 0;
    int fver = 0;
    int ok = root->type == cJSON_Object && CZVDCCfgFile::GetNumber(root, "fver", fver) && fver == 1;
    // The rename replaces the old file in one step; it stays in place when the move fails.
    if (ok && CVFile::Rename(update, file)) {
        *moved = 1;
        return 1;
    }
    cJSON_Delete(root);
    root = nullptr;
    return 0;
}

int CZVDCDirectoryList::Init(const CVString& folder, const char* name)
{
    Release();
    if (folder.IsEmpty())
        return 0;
    std::unique_ptr<Contents> read(new Contents);
    int r = ReadList(folder + name + ".cfg", read->fver, read->dver, read->records);
    Publish(std::move(read));
    return r;
}

int CZVDCDirectoryList::Update(const CVString& folder, const char* name)
{
    // One update at a time: the move and the read belong together.
    std::lock_guard<std::mutex> one(m_updateGuard);
    int moved = 0;
    cJSON* root = nullptr;
    if (!SwapIn(folder, name, &moved, root))
        return 0;
    if (!moved)
        return 1;
    // The installed file is the one just parsed: its tree is read, not the file again. It passed
    // the format check, so a failed read here is a broken list: the records in use are kept rather
    // than replaced by a part of it.
    std::unique_ptr<Contents> next(new Contents);
    int ok = ReadTree(root, next->fver, next->dver, next->records);
    cJSON_Delete(root);
    if (ok)
        Publish(std::move(next));
    return 1;
}
