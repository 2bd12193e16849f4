/*
 * Holds one fallback image in memory, read from the resource pack the first time it is asked for.
 * LoadDefaultImage makes a single attempt and remembers that it was made; Release frees the image
 * and allows a new attempt, and Init goes through Release before the base class sets up its
 * folder.
 */
#include "CZVDCDOMStyle.h"

#include "CMapResMan.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"

CZVDCDOMStyle::CZVDCDOMStyle()
    : CZVDCStyleBase(EZVDB_MISSION_DOMSTYLE, "satellitestyle", 102), m_strDefaultImage("SatEmptyMap.jpeg"),
      m_nImageSize(0), m_pImage(nullptr), m_bLoaded(0)
{
}

CZVDCDOMStyle::~CZVDCDOMStyle()
{
    Release();
}

int CZVDCDOMStyle::Init(const CVString& cfgFolder)
{
    Release();
    return CZVDCStyleBase::Init(cfgFolder);
}

void CZVDCDOMStyle::Release()
{
    CVMem::Deallocate(m_pImage);
    m_pImage = nullptr;
    m_nImageSize = 0;
    m_bLoaded = 0;
    CZVDCStyleBase::Release();
}

int CZVDCDOMStyle::LoadDefaultImage()
{
    if (m_bLoaded)
        return m_pImage ? 1 : 0;
    // Set before anything can fail, so each early return below also counts as the one attempt.
    m_bLoaded = 1;
    CVMainGlobalMan* g = GetGlobalMan();
    if (m_strDefaultImage.IsEmpty() || !g || !g->m_pMapResMan)
        return 0;
    CResPackFile& pack = g->m_pMapResMan->GetResPackFile();
    int length = pack.GetFileLength(m_strDefaultImage);
    if (length < 1)
        return 0;
    unsigned char* image = (unsigned char*)CVMem::Allocate((size_t)length);
    if (!image)
        return 0;
    if (!pack.ReadFileContent(m_strDefaultImage, image, length)) {
        CVMem::Deallocate(image);
        return 0;
    }
    // The members change only after a full read, so pointer and size always describe the same
    // complete image.
    m_pImage = image;
    m_nImageSize = length;
    return 1;
}
