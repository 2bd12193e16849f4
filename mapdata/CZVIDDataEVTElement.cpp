/*
 * Turns one city's JSON answer into a list of event labels. Read converts the text, parses it with
 * cJSON and looks at "result": "1" keeps the present list and "0" replaces it. The labels live in
 * one block owned by m_pBlock, while m_aLabels holds pointers into it for GetAt. Neither Read nor
 * GetAt locks, so the caller must hold the list's lock around them and for as long as it uses a
 * label.
 */
#include "CZVIDDataEVTElement.h"

#include <stdlib.h>
#include <string.h>

#include "CVCMMap.h"
#include "CVMem.h"
#include "MapDataWords.h"
#include "cJSON.h"

namespace {

// Deletes the JSON tree on each return path of Read; cJSON_Delete accepts null, so a failed parse
// needs no special case.
struct JsonFree {
    cJSON* p;
    ~JsonFree() { cJSON_Delete(p); }
};

int Decimal(const char* text, long& out)
{
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    out = strtol(text, &end, 10);
    // The limits let the result be cast to a 32-bit int. Trailing characters are refused: "12x"
    // fails although out already holds 12.
    return *end == 0 && out >= -2147483647L && out <= 2147483647L;
}

}  // namespace

CZVIDDataEVTElement::CZVIDDataEVTElement() : m_pBlock(nullptr)
{
    m_lock.Create();
    Release();
}

CZVIDDataEVTElement::~CZVIDDataEVTElement()
{
    FreeLabels();
}

void CZVIDDataEVTElement::FreeLabels()
{
    m_aLabels.RemoveAll();
    VDelete(m_pBlock);
    m_pBlock = nullptr;
}

void CZVIDDataEVTElement::Release()
{
    FreeLabels();
    m_nCity = -1;
    m_ulEventTime = 0;
    m_ulReceived = 0;
    m_ulInterval = 0;
}

CZVDBGeoMEventLable* CZVIDDataEVTElement::GetAt(const char* key)
{
    if (!key)
        return nullptr;
    for (int i = 0; i < m_aLabels.GetSize(); ++i)
        if (strcmp(m_aLabels[i]->GetKey(), key) == 0)
            return m_aLabels[i];
    return nullptr;
}

int CZVIDDataEVTElement::Read(const char* text, unsigned int length, int& error)
{
    error = 0;
    if (!text || length == 0) {
        error = 3;
        return READ_FAILED;
    }
    unsigned int size = 0;
    char* gbk = Utf8ToAnsic(text, length, size);
    if (!gbk) {
        error = 102;
        return READ_FAILED;
    }
    JsonFree root{cJSON_Parse(gbk)};
    // cJSON copies the strings it keeps, so the converted text can go before the tree is used.
    VFreeCounted(gbk);
    if (!root.p || root.p->type != cJSON_Object) {
        error = 3;
        return READ_FAILED;
    }
    cJSON* result = cJSON_GetObjectItem(root.p, "result");
    if (!result || result->type != cJSON_String) {
        error = 3;
        return READ_FAILED;
    }
    if (strcmp(result->valuestring, "1") == 0)
        return READ_UNCHANGED;
    if (strcmp(result->valuestring, "0") != 0) {
        error = 3;
        return READ_FAILED;
    }
    // From here on the old labels are gone, and a later failure leaves the list empty rather than
    // restoring them.
    Release();
    // The code is set in advance for the failures below and cleared at the end.
    error = 3;
    cJSON* time = cJSON_GetObjectItem(root.p, "time");
    if (!time || time->type != cJSON_Number)
        return READ_FAILED;
    m_ulEventTime = (uint32_t)time->valueint;
    m_ulReceived = ZVGetTimeSecs();
    cJSON* city = cJSON_GetObjectItem(root.p, "city_code");
    cJSON* content = cJSON_GetObjectItem(root.p, "content");
    long cityId = 0;
    if (!city || city->type != cJSON_String || !content || content->type != cJSON_Array ||
        !Decimal(city->valuestring, cityId)) {
        Release();
        return READ_FAILED;
    }
    int n = cJSON_GetArraySize(content);
    if (n > MAX_LABELS)
        n = MAX_LABELS;
    // An empty content array is valid: no block is allocated and the city gets a new list without
    // events.
    if (n > 0) {
        m_pBlock = VNewArray<CZVDBGeoMEventLable>((uint32_t)n);
        if (!m_pBlock) {
            Release();
            return READ_FAILED;
        }
    }
    for (int i = 0; i < n; ++i) {
        CZVDBGeoMEventLable* label = &m_pBlock[i];
        label->m_ulCity = (uint32_t)cityId;
        label->m_ulTime = m_ulEventTime;
        // A single unreadable event discards the whole list, so no partial list is kept.
        if (label->Read(cJSON_GetArrayItem(content, i), error) != 0) {
            Release();
            return READ_FAILED;
        }
        m_aLabels.Add(label);
    }
    // The city is set only after all labels were read; until then it stays at the -1 left by
    // Release.
    m_nCity = (int32_t)cityId;
    cJSON* interval = cJSON_GetObjectItem(root.p, "Interval");
    long minutes = 0;
    // The interval is optional and given in minutes, from 1 to 1440: "5" becomes 300 seconds.
    // Otherwise m_ulInterval stays 0 and the read still succeeds.
    if (interval && interval->type == cJSON_String && Decimal(interval->valuestring, minutes) && minutes > 0 &&
        minutes <= 24 * 60)
        m_ulInterval = 60u * (uint32_t)minutes;
    error = 0;
    return READ_NEW;
}
