/*
 * Writes an entity as JSON text by walking it from layers to object sets to objects and appending
 * to one string on the way. DumpEntity drives the walk and passes the objects it finds to
 * DumpObject, which picks the concrete class from the kind and uses the small helpers for numbers,
 * points, arcs and names. No state is kept here between calls.
 */
#include "EntityDump.h"

#include <stdio.h>

#include "CZVDBEntiy.h"
#include "CZVDBGeoBArcLable.h"
#include "CZVDBGeoBRegion2D.h"
#include "CZVDBGeoImage.h"
#include "CZVDBGeoMPointLable.h"
#include "MD5.h"

namespace {

std::string Num(int64_t v) { return std::to_string(v); }

// The list is flat, x then y, so the points (1,2) and (3,4) give [1,2,3,4]. The casts print
// coordinates as unsigned 16-bit values: -1 comes out as 65535.
std::string Points(const _VPointS3* p, int n)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        if (i)
            s += ",";
        s += Num((uint16_t)p[i].x) + "," + Num((uint16_t)p[i].y);
    }
    return s + "]";
}

std::string Line(const CZVDBGeoBArc& a)
{
    return "{\"mask\":" + Num(a.m_ucLevelMask) + ",\"points\":" + Points(a.GetData(), a.GetCount()) + "}";
}

}  // namespace

// The casts below are unchecked, so kind must be the kind of the set that holds o, and o must not
// be null. A kind without a case gives an empty object, not an error.
std::string DumpObject(int kind, const CZVDBGeoObj* o)
{
    switch (kind) {
    case 3: {
        auto* p = static_cast<const CZVDBGeoMPointLable*>(o);
        return "{\"mask\":" + Num(p->m_ucLevelMask) + ",\"x\":" + Num(p->m_lX) + ",\"y\":" + Num(p->m_lY) +
               ",\"uid_a\":" + Num(p->m_ulPoiA) + ",\"uid_b\":" + Num(p->m_ulPoiB) + ",\"rank\":" +
               Num(p->m_usRank) + ",\"cls\":" + Num(p->m_ucClass) + ",\"name\":" + JsonName(p->m_szName) + "}";
    }
    case 4:
        return Line(*static_cast<const CZVDBGeoBArc*>(o));
    case 7:
    case 8: {
        auto* r = static_cast<const CZVDBGeoBRegion2D*>(o);
        std::string s = "{\"mask\":" + Num(r->m_ucLevelMask);
        if (kind == 8)
            s += ",\"height\":" + Num(r->GetHeight());
        return s + ",\"points\":" + Points(r->GetData(), r->GetCount()) + "}";
    }
    case 5: {
        auto* l = static_cast<const CZVDBGeoBArcLable*>(o);
        // With no parts left, only this marker is written; mask, attr and name are left out.
        if (l->GetPartCount() == 0)
            return "{\"released\":1}";
        std::string s = "{\"mask\":" + Num(l->m_ucLevelMask) + ",\"attr\":" + Num(l->m_usAttr) + ",\"count\":" +
                        Num(l->m_cPartCount) + ",\"name\":" + JsonName(l->m_szName) + ",\"parts\":[";
        for (int i = 0; i < l->GetPartCount(); ++i)
            s += (i ? "," : "") + Line(*l->GetPart(i));
        return s + "]}";
    }
    case 9: {
        auto* m = static_cast<const CZVDBGeoImage*>(o);
        uint32_t w = 0, h = 0, bits = 0;
        // GetData fills w, h and bits through the pointers, so it must run before the string is
        // built. The pixels themselves appear only as a digest over GetLength() bytes.
        char* px = m->GetData(&w, &h, &bits);
        unsigned char md5[33] = {0};
        MD5::MD5Check(md5, (unsigned char*)px, m->GetLength());
        return "{\"mask\":" + Num(m->m_ucLevelMask) + ",\"x\":" + Num(m->m_usX) + ",\"y\":" + Num(m->m_usY) +
               ",\"word\":" + Num(m->m_ulTypeLen) + ",\"width\":" + Num(w) + ",\"height\":" + Num(h) +
               ",\"bpp\":" + Num(bits) + ",\"size\":" + Num(m->GetLength()) + ",\"md5\":\"" +
               std::string((const char*)md5, 32) + "\"}";
    }
    default:
        return "{}";
    }
}

std::string JsonName(const unsigned short* units)
{
    int n = 23;
    while (n > 0 && units[n - 1] == 0)
        --n;
    std::string s = "\"";
    char buf[8];
    for (int i = 0; i < n; ++i) {
        snprintf(buf, sizeof buf, "\\u%04x", units[i]);
        s += buf;
    }
    return s + "\"";
}

std::string DumpEntity(const CZVDBEntiy& e, uint32_t length)
{
    std::string s = "{\"ok\":1,\"length\":" + Num(length) + ",\"layers\":[";
    const CZVDBGeoLayerList& layers = e.GetData();
    for (int i = 0; i < layers.GetSize(); ++i) {
        const CZVDBGeoLayer* l = layers[i];
        s += (i ? "," : "") + std::string("{\"kind\":") + Num(l->GetType()) + ",\"count\":" + Num(l->GetCount()) +
             ",\"sets\":[";
        for (int j = 0; j < l->GetSize(); ++j) {
            const CZVDBGeoObjSet* set = l->GetData()[j];
            s += (j ? "," : "") + std::string("{\"kind\":") + Num(set->GetType()) + ",\"style\":" +
                 Num(set->GetStyle()) + ",\"objects\":[";
            // A separate flag is needed because index 0 may be a null entry: for null, A, B a test
            // on k would put a comma before A.
            bool first = true;
            for (int k = 0; k < set->GetData().GetSize(); ++k) {
                if (!set->GetData()[k])
                    continue;  // dropped by thinning
                s += (first ? "" : ",") + DumpObject(set->GetType(), set->GetData()[k]);
                first = false;
            }
            s += "]}";
        }
        s += "]}";
    }
    return s + "]}";
}
