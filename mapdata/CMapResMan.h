// CMapResMan: the engine's one holder of drawing styles (registered as the global manager's map
// resources). It answers how a feature type is drawn at a level in a map style (GetResParam), keeps
// the overlay point and line styles and the image table of the resource pack, decodes icons into
// power-of-two pixel buffers for textures, and owns the resource pack itself.
//
// Threads: filled once at start-up on the caller's thread (InitResPackFile, LoadExtensionRes,
// LoadMapRes), then read without a lock by the loader and GL threads. The one writer after start-up
// is the icon fill (LoadIconImage / FreeIconImage), which both of those threads run; it takes the
// icon lock, a leaf lock (nothing is called under it but the pack read and the PNG decoder), so two
// first uses of one icon decode it once and neither sees a half-filled record.
//
// Behaviour kept safe: a style file is parsed in memory with every count, offset, record size and
// name checked against the file and its record; a file that fails any check builds nothing for its
// map style (its look-ups answer null). Look-ups never allocate: the level tables and record maps
// are open-addressed tables keyed by the 16-bit type or id. GetBackGroundDefaultClr outside styles
// 0-2 answers null. A pending pack update is settled by renaming over the installed pack, never by
// deleting it first.
#ifndef MAPDATA_CMAPRESMAN_H
#define MAPDATA_CMAPRESMAN_H

#include <stdint.h>

#include "CResPackFile.h"
#include "CVArray.h"
#include "CVMap.h"
#include "CVMutex.h"
#include "CVString.h"
#include "tagMapDisStyle.h"

class CMapResMan {
public:
    enum { STYLE_COUNT = 3 };

    CMapResMan();
    ~CMapResMan();
    CMapResMan(const CMapResMan&) = delete;
    CMapResMan& operator=(const CMapResMan&) = delete;

    // Remembers the folder, settles a pending pack update there and loads folder + "ResPack.rs".
    int InitResPackFile(const CVString& folder);
    // Merges folder + "ResPack.rs_svc" with the installed pack into "ResPack.rs_new"; 1 on success.
    int Merger2RsFiles();
    // Reads "point.sty", "line.sty" and "imgres.cfg" from the pack; 1 when all three were read.
    int LoadExtensionRes();
    // Loads the three style files of folder, section density (or 0 when the file has fewer);
    // 1 on success, 0 at the first failure. The third argument is not used.
    int LoadMapRes(const CVString& folder, unsigned int density, unsigned int unused);
    // Builds one map style from a style file image (what LoadMapRes does for each file); 1 on success.
    // On failure the style has no tables.
    int LoadMapStyle(EMAPSTYLE style, const unsigned char* data, uint32_t size, unsigned int density);
    void ReleaseMapRes();
    void ReleaseExtensionRes();

    // The record of a feature type at a level (from 1) for a kind, or null.
    tagMapDisStyle* GetResParam(uint32_t type, uint32_t level, EMAPDISSTYLE kind, EMAPSTYLE style) const;
    // Four floats R, G, B, A of the background of a map style; null outside 0-2.
    float* GetBackGroundDefaultClr(EMAPSTYLE style);
    // The image of overlay point style id (from 1), null when out of range or its image is unknown.
    tagMapDisIconStyle* GetPointDrawParam(int id);
    // Overlay point style id itself (from 1), null outside.
    tagPointStyle* GetPointStyle(int id);
    // Overlay line style id (from 60), null outside.
    tagLineStyle* GetLineDrawParam(int id);
    // The image of an image-table id, null when unknown.
    tagMapDisIconStyle* GetImageRes(uint32_t id);

    // Makes sure the icon has pixels (decoded from the pack, padded to powers of two); 1 when it has.
    int LoadIconImage(tagMapDisIconStyle* icon);
    // Frees an icon's pixels (once its texture exists) under the same lock; the sizes stay.
    void FreeIconImage(tagMapDisIconStyle* icon);
    // The icon's size in pixels under the same lock, decoding it first when it never was (its
    // size is known only from its image); 0 when it has none.
    int GetIconSize(tagMapDisIconStyle* icon, uint32_t& width, uint32_t& height);
    static void GetTextureSize(unsigned int width, unsigned int height, unsigned int* textureWidth,
                               unsigned int* textureHeight);
    static unsigned int Next2Pow(unsigned int v);

    // The resource pack; its readers (satellite default image, subway table) use it directly.
    CResPackFile& GetResPackFile() { return m_resPack; }
    // Bytes 64-71 of the last style file loaded.
    const unsigned char* GetStyleHead() const { return m_styleHead; }
    uint32_t GetStyleCount() const { return m_nStyleCount; }
    // Number of level tables of a map style (0 when not loaded).
    int GetLevelCount(EMAPSTYLE style) const;
    // Builds a pack file name: the folder of the map style, the name, and ".png" (type 0) or ".gif"
    // (type 1); an empty name stays empty.
    static CVString MakeImageName(EMAPSTYLE style, const char* name, unsigned int imageType);

    struct tagStyleSet;  // one map style's tables (CMapResMan.cpp)

private:
    int ReadPackText(const char* name, char*& text);

    CVString m_strStyleFile[STYLE_COUNT];
    unsigned char m_styleHead[8];
    uint32_t m_nStyleCount;
    tagStyleSet* m_pStyles[STYLE_COUNT];
    float m_bkColor[STYLE_COUNT][4];
    CVArray<tagPointStyle, const tagPointStyle&> m_pointStyles;
    CVArray<tagLineStyle, const tagLineStyle&> m_lineStyles;
    CVMapPtrToPtr m_imageRes;  // image id -> owned tagMapDisIconStyle
    CVString m_strPackFolder;
    CResPackFile m_resPack;
    CVMutex m_iconLock;
};

#endif
