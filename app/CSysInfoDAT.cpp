/*
 * Fills points and text fields of place records and saves a detail to the POI history.
 * SaveToFavorite builds the history record with a copy of the place; when there is a uid, it also
 * converts the serialised pairs to GBK and caches them under the uid's key. The history entry is
 * added last.
 */
#include "CSysInfoDAT.h"

#include <vector>

#include "CHisCacheEngine.h"
#include "CPOIHisMan.h"
#include "CSysUserDataMan.h"
#include "CVCMMap.h"

CSysInfoDAT_Record::CSysInfoDAT_Record() : title(""), subText("") {}

void CSysInfoDAT_Record::SetPoint(const CComplexPt& geo)
{
    // Only the first point of the first part counts; 12345 becomes 123 and -199 becomes -1.
    _VPoint p = geo.GetPartPt(0, 0);
    x = p.x / 100;
    y = p.y / 100;
}

CSysInfoDAT_Detail::CSysInfoDAT_Detail() : uid(""), caption(""), address(""), phone("") {}

CVString CSysInfoDAT_Detail::SerialisePlaceInfo()
{
    CVString out;
    if (!place.SerialisePlaceInfo(out))
        return CVString("");
    return out;
}

namespace {

// The GBK bytes of a text (without a terminator); false when it has no GBK form.
bool ToGbk(const CVString& text, std::vector<char>& out)
{
    out.clear();
    int units = text.GetLength();
    // Empty text succeeds with no bytes, so the caller can tell it from a failed conversion.
    if (units == 0)
        return true;
    const unsigned short* u = text;
    // The first pass has no buffer and only yields the byte count; the second fills the buffer,
    // and the last resize drops the spare byte.
    int need = VUtil_WideCharToMultiByte(0, u, units, nullptr, 0, nullptr, nullptr);
    if (need <= 0)
        return false;
    out.resize((size_t)need + 1);
    int n = VUtil_WideCharToMultiByte(0, u, units, out.data(), need, nullptr, nullptr);
    if (n <= 0)
        return false;
    out.resize((size_t)n);
    return true;
}


} // namespace

void CopyUnitsCut(unsigned short* field, int fieldUnits, const CVString& text, int maxUnits)
{
    int n = text.GetLength();
    // The smallest of text length, maxUnits and fieldUnits wins: 40 units with maxUnits 20 in a
    // 32-unit field give 20 units and 12 zeros.
    if (n > maxUnits)
        n = maxUnits;
    if (n > fieldUnits)
        n = fieldUnits;
    for (int i = 0; i < fieldUnits; ++i)
        field[i] = i < n ? text[i] : 0;
}

int CSysInfoDAT_Detail::SaveToFavorite()
{
    if (source == DAT_SOURCE_MAP_POINT)
        return 0;
    CSysUserDataMan* user = CSysUserDataMan::Registered();
    if (!user)
        return 0;
    CPOIHisMan& his = user->GetPOIHisMan();
    tagCPOIInfo rec;
    rec.kind = tagCPOIInfo::KIND_DETAIL;
    if (!title.IsEmpty())
        CopyUnitsCut(rec.name, tagCPOIInfo::NAME_UNITS, title, tagCPOIInfo::MAX_NAME);
    if (!uid.IsEmpty())
        CopyUnitsCut(rec.uid, tagCPOIInfo::UID_UNITS, uid, tagCPOIInfo::UID_UNITS);
    rec.x = (double)x;
    rec.y = (double)y;
    rec.classWord = (uint32_t)detailFlag;
    rec.detail = new tag_PoiInfo(place);
    if (!uid.IsEmpty()) {
        CVString key = CHisCacheEngine::MakeKey(uid);
        // A key of another length ends the save before cache or history is touched.
        if (key.GetLength() != CHisCacheEngine::KEY_UNITS)
            return 0;
        rec.SetKey(key);
        std::vector<char> gbk;
        if (!ToGbk(SerialisePlaceInfo(), gbk))
            return 0;
        // A place without pairs skips the cache but still enters the history.
        if (!gbk.empty()) {
            his.GetCache().AddCache(key, (const unsigned char*)gbk.data(), (int)gbk.size());
            his.GetCache().SaveCache(key);
        }
    }
    return his.AddPOIInfo(&rec, 0, 0);
}
