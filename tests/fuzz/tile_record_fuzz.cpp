// Fuzz target for the tile record reader and everything that runs on what it accepts.
//
// Every input is read as a whole tile record under both screen types (the second into an entity made
// for it, as the loaders make them); an accepted entity is copied, the copy thinned at three request
// levels, its point labels ranked and its road names merged, and the source released before the
// copies are read again (a shallow copy would be caught by the sanitizer). The input is also read as
// one object of every kind and as a traffic shape.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>

#include "CZVDBBuffer.h"
#include "CZVDBEntiy.h"
#include "CZVDBGeoBArcLable.h"
#include "CZVDBGeoBRegion2D.h"
#include "CZVDBGeoImage.h"
#include "CZVDBGeoMPointLable.h"
#include "CZVDCPhone.h"
#include "CZVDTLableMerger.h"

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "tile_record_fuzz: %s\n", what);
        abort();
    }
}

// Touches every point of every object, so that a dangling pointer is read.
uint64_t Walk(const CZVDBEntiy& e)
{
    uint64_t sum = 0;
    for (int i = 0; i < e.GetSize(); ++i) {
        const CZVDBGeoLayer* l = e.GetData()[i];
        for (int j = 0; j < l->GetSize(); ++j) {
            const CZVDBGeoObjSet* s = l->GetData()[j];
            for (int k = 0; k < s->GetData().GetSize(); ++k) {
                const CZVDBGeoObj* o = s->GetData()[k];
                if (!o)
                    continue;
                sum += o->m_ucLevelMask;
                if (s->GetType() == ZVDB_GEO_BARC) {
                    auto* a = static_cast<const CZVDBGeoBArc*>(o);
                    for (int p = 0; p < a->GetCount(); ++p)
                        sum += (uint16_t)a->GetData()[p].x;
                } else if (s->GetType() == ZVDB_GEO_BARCLABLE) {
                    auto* n = static_cast<const CZVDBGeoBArcLable*>(o);
                    for (int p = 0; p < n->GetPartCount(); ++p)
                        sum += n->GetPart(p)->GetCount() ? (uint16_t)n->GetPart(p)->GetData()[0].y : 0;
                } else if (s->GetType() == ZVDB_GEO_IMAGE) {
                    auto* m = static_cast<const CZVDBGeoImage*>(o);
                    uint32_t w, h, b;
                    const char* px = m->GetData(&w, &h, &b);
                    if (px && m->GetLength())
                        sum += (unsigned char)px[m->GetLength() - 1];
                }
            }
        }
    }
    return sum;
}

template <class T>
void ReadOne(const char* data, uint32_t size)
{
    T obj;
    uint32_t used = obj.Read(data, size);
    Check(used <= size, "object consumed more than it was given");
    T copy(obj);
    obj.Release();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const char* bytes = (const char*)data;
    const uint32_t n = (uint32_t)size;
    CZVDBBuffer scratch;
    for (int screen = 1; screen <= 2; ++screen) {
        CZVDCPhone::SetScreenType(screen);
        // Screen 2 reads into an entity made for the record, its tree in the room behind it, as the
        // loaders read.
        std::unique_ptr<CZVDBEntiy, void (*)(CZVDBEntiy*)> e(
            screen == 2 ? CZVDBEntiy::NewFor(bytes, n) : VNew<CZVDBEntiy>(), [](CZVDBEntiy* x) { VDelete(x); });
        CZVDBID key;
        key.m_cRow = 0;
        key.m_cRowLow = 16;
        key.m_cDataLevel = 18;
        key.m_rcBound.SetRect(0, 1024, 1024, 0);
        e->SetID(key);
        uint32_t got = e->Read(bytes, n);
        Check(got == 0 || got == n, "a read returns its length or 0");
        if (!got) {
            Check(e->GetSize() == 0, "a failed read leaves no layers");
            continue;
        }
        uint64_t before = Walk(*e);
        CZVDBEntiy copies[3] = {*e, *e, *e};
        CZVDTLableMerger merger;
        CZVDBGeoLayer* names = nullptr;
        CZVDBID keyCopy = key;
        if (e->GetLabel(ZVDB_GEO_BARCLABLE, names))
            merger.AddBArcLable(&keyCopy, names, scratch);
        CZVDBEntiy labels;
        labels.SetID(key);
        merger.GetMArcLable(&labels, scratch);
        e.reset();
        Check(Walk(copies[0]) == before, "a copy reads as its source");
        for (int i = 0; i < 3; ++i) {
            CZVDBID k = key;
            k.m_cReqLevel = (int8_t)(16 + i);
            copies[i].SetID(k);
            copies[i].Rare(&scratch);
            CZVDBGeoLayer* points = nullptr;
            if (copies[i].GetLabel(ZVDB_GEO_MPOINTLABLE, points))
                points->SRank();
            Walk(copies[i]);
        }
        labels.Release();
        merger.Release();
    }
    ReadOne<CZVDBGeoMPointLable>(bytes, n);
    ReadOne<CZVDBGeoBArc>(bytes, n);
    ReadOne<CZVDBGeoBArcLable>(bytes, n);
    ReadOne<CZVDBGeoBRegion2D>(bytes, n);
    ReadOne<CZVDBGeoBRegion3D>(bytes, n);
    ReadOne<CZVDBGeoImage>(bytes, n);
    CZVDBGeoBArc shape;
    Check(shape.Parser(bytes, n) <= n, "a traffic shape consumed more than it was given");
    CZVDBGeoBArcLable label;
    if (label.Read(bytes, n))
        label.Attach(bytes, n);
    return 0;
}
