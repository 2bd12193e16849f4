// CZVDCDOMStyle: the configuration record of the satellite style file (as CZVDCMapStyle, kind 102)
// that also keeps the image drawn for satellite tiles without data: "SatEmptyMap.jpeg" of the
// resource pack (through the global manager's map resources), read once on first use and kept
// until Release.
//
// Threads: Init and Release on the Java caller's thread at start-up and shut-down; LoadDefaultImage
// and the image accessors on the loader thread only (the satellite data set), so the image needs
// no lock. A failed load is not retried, and later calls keep answering 0 rather than reporting an
// image that is not there.
#ifndef MAPDATA_CZVDCDOMSTYLE_H
#define MAPDATA_CZVDCDOMSTYLE_H

#include "CZVDCMapStyle.h"

class CZVDCDOMStyle : public CZVDCStyleBase {
public:
    CZVDCDOMStyle();
    ~CZVDCDOMStyle();
    CZVDCDOMStyle(const CZVDCDOMStyle&) = delete;
    CZVDCDOMStyle& operator=(const CZVDCDOMStyle&) = delete;

    // Releases the image, then as CZVDCStyleBase::Init.
    int Init(const CVString& cfgFolder);
    // Frees the image and clears its count, pointer and loaded flag, and forgets the folder.
    void Release();
    // 1 when the image is held (read on the first call), 0 when it could not be read.
    int LoadDefaultImage();

    const unsigned char* GetDefaultImage() const { return m_pImage; }
    int GetDefaultImageSize() const { return m_nImageSize; }

    CVString m_strDefaultImage;  // "SatEmptyMap.jpeg"

private:
    int m_nImageSize;
    unsigned char* m_pImage;
    int m_bLoaded;  // set by the first load attempt
};

#endif
