// Fuzz target for what the satellite and traffic service sends: every input is read as a traffic
// tile package (its complete records then as shapes and states), as a traffic record on its own, as
// a satellite package, and as a traffic event answer (UTF-8). Accepted pieces and labels are walked,
// copied and released, so that a reader that strays outside its bytes or hands out a shallow copy is
// caught by the sanitizer build.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "CZVBinaryPackage.h"
#include "CZVIDBinaryPackage.h"
#include "CZVIDDataEVTElement.h"
#include "CZVIDDataTMPElement.h"
#include "CodePageEnv.h"

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "traffic_fuzz: %s\n", what);
        abort();
    }
}

uint64_t Walk(const CZVIDDataTMPElement& e)
{
    uint64_t sum = e.m_usCount;
    for (int k = 0; k < e.m_aPieces.GetSize(); ++k) {
        const CZVDBGeoBArc* p = e.m_aPieces[k];
        sum += p->m_ulAttr;
        for (int i = 0; i < p->GetCount(); ++i)
            sum += (uint16_t)p->GetData()[i].x;
    }
    return sum;
}

void Record(const char* r, uint32_t n)
{
    CZVIDDataTMPElement e;
    int error = 0;
    if (e.ReadShape(r, n, error) != 0) {
        Check(e.m_aPieces.GetSize() == 0, "a refused shape keeps pieces");
        return;
    }
    Check(e.m_aPieces.GetSize() == e.m_usCount && e.m_usCount > 0, "piece count differs from M");
    Walk(e);
    if (e.ReadState(r, n, error) == 0)
        Walk(e);
    else
        Check(e.m_aPieces.GetSize() == 0, "refused states keep pieces");
    Check(CZVIDDataTMPElement::IsStateRecord((const unsigned char*)r, n) <= 1, "state check");
}

std::vector<CZVDBID> Tiles(int n)
{
    std::vector<CZVDBID> ids((size_t)n);
    for (int i = 0; i < n; ++i) {
        ids[(size_t)i].m_nColumn = i;
        ids[(size_t)i].m_nLine = 7;
    }
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static CodePageEnv* env = new CodePageEnv;
    if (!env->Loaded()) {
        fprintf(stderr, "traffic_fuzz: the code-page tables did not load (set ME_CODEPAGE_DIR)\n");
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    // An exact copy, so that the sanitizer sees every read past the end.
    std::vector<char> bytes((const char*)data, (const char*)data + size);
    const char* d = bytes.empty() ? "" : bytes.data();
    uint32_t n = (uint32_t)size;

    static const std::vector<CZVDBID> tiles = Tiles(100);
    for (int asked : {3, 100}) {
        CZVIDBinaryPackage pkg;
        pkg.SetRequest(tiles.data(), asked);
        // Read as it arrives: a prefix, then everything.
        pkg.Read(d, n / 2);
        pkg.Read(d, n);
        Check(pkg.m_nComplete <= asked && pkg.m_nComplete <= CZVIDBinaryPackage::MAX_RECORDS, "records past the tiles");
        for (int i = 0; i < pkg.m_nComplete; ++i) {
            const char* r = pkg.m_pRecords[i];
            Check(r && r >= d && r + pkg.m_ulLengths[i] <= d + size, "a record outside the answer");
            Record(r, pkg.m_ulLengths[i]);
        }
    }
    Record(d, n);

    CZVDDBinaryPackage twin;
    CZVDBID* ptrs[100];
    for (int i = 0; i < 100; ++i)
        ptrs[i] = const_cast<CZVDBID*>(&tiles[(size_t)i]);
    twin.SetRequest(ptrs, 100);
    twin.Read(d, n);
    for (int i = 0; i < twin.m_nComplete; ++i) {
        if (twin.m_nLengths[i] > 0) {
            const char* b = twin.m_pBodies[i];
            Check(b && b >= d && b + twin.m_nLengths[i] <= d + size, "a satellite body outside the answer");
            volatile char last = b[twin.m_nLengths[i] - 1];
            (void)last;
        }
    }

    std::vector<char> text(bytes);
    text.push_back(0);
    CZVIDDataEVTElement list;
    int error = 0;
    int r = list.Read(text.data(), n, error);
    if (r == CZVIDDataEVTElement::READ_NEW) {
        Check(list.GetCount() <= CZVIDDataEVTElement::MAX_LABELS, "labels past the cap");
        for (int i = 0; i < list.GetCount(); ++i) {
            CZVDBGeoMEventLable copy(*list.GetLabel(i));
            Check(strlen(copy.GetKey()) == 31, "a key of another length");
            Check(list.GetAt(copy.GetKey()) != nullptr, "a label not found by its key");
        }
    } else {
        Check(list.GetCount() == 0, "a failed read leaves labels");
    }
    return 0;
}
