/*
 * Sets the starting state of the answer records and does the copying for the place record, whose
 * copy is written by hand. Constructors zero the fixed texts and give each number a neutral value,
 * which for some, such as the distance of a place, is -1. tag_PoiInfo sends both its copy
 * constructor and its assignment through CopyFrom, so a field added to it must be added there too.
 * The helpers at the top turn engine text into fixed fields and map sent types and names to small
 * codes.
 */
#include "ResultRecords.h"

#include <string.h>

#include "CVCMMap.h"

void SetGbkField(const CVString& text, char* field, int size)
{
    memset(field, 0, (size_t)size);
    // The clearing above runs first, so an empty text still wipes what the field held. A size
    // below 2 has no room for a byte of text plus the final zero.
    if (text.IsEmpty() || size < 2)
        return;
    // The converter is offered size - 1 bytes, so the last byte keeps the zero written by memset:
    // in a field of 20 it may fill 19.
    int n = VUtil_WideCharToMultiByte(0, (const unsigned short*)text, text.GetLength(), field, size - 1, nullptr,
                                      nullptr);
    // Clears again so that a conversion reported as failed cannot leave part of a text behind.
    if (n < 0 || n > size - 1)
        memset(field, 0, (size_t)size);
}

int int2PoiType(int type)
{
    return (type >= 1 && type <= 4) ? type : 0;
}

int String2ExtType(const char* name)
{
    // The position in this list is the returned code and must match the POI_EXT_ constants:
    // "dt_stop" is at index 5, which is POI_EXT_DT_STOP. Inserting a name anywhere but at the end
    // shifts the codes after it.
    static const char* const kNames[] = {"ctrip_hotel",  "ctrip_site", "dianping",    "house_new",
                                         "house_ershou", "dt_stop",    "general_ext", "biaozhu_data"};
    if (!name)
        return -1;
    for (int i = 0; i < (int)(sizeof(kNames) / sizeof(kNames[0])); ++i)
        if (strcmp(name, kNames[i]) == 0)
            return i;
    return -1;
}

tag_PoiClaInfo::tag_PoiClaInfo() : code(0)
{
    memset(text, 0, sizeof(text));
}

tag_BusLineInfo::tag_BusLineInfo()
{
    memset(addr, 0, sizeof(addr));
    memset(name, 0, sizeof(name));
    memset(uid, 0, sizeof(uid));
}

tag_PoiInfo::tag_PoiInfo()
    : poiType(0), mappedType(0), spareType(0), accFlag(0), detailFlag(0), extMap(10), distance(-1)
{
    memset(name, 0, sizeof(name));
    memset(uid, 0, sizeof(uid));
    memset(addr, 0, sizeof(addr));
    memset(tel, 0, sizeof(tel));
    memset(zip, 0, sizeof(zip));
}

tag_PoiInfo::tag_PoiInfo(const tag_PoiInfo& src) : tag_PoiInfo()
{
    CopyFrom(src);
}

tag_PoiInfo& tag_PoiInfo::operator=(const tag_PoiInfo& src)
{
    // CopyFrom empties extMap before it reads the source, so without this test a self-assignment
    // would lose the map entries.
    if (this != &src)
        CopyFrom(src);
    return *this;
}

tag_PoiInfo::~tag_PoiInfo()
{
    classes.RemoveAll();
    passLines.RemoveAll();
    extMap.RemoveAll();
    geo.Clean();
}

void tag_PoiInfo::CopyFrom(const tag_PoiInfo& src)
{
    geo = src.geo;
    memcpy(name, src.name, sizeof(name));
    poiType = src.poiType;
    mappedType = src.mappedType;
    spareType = src.spareType;
    accFlag = src.accFlag;
    memcpy(uid, src.uid, sizeof(uid));
    classes.Copy(src.classes);
    memcpy(addr, src.addr, sizeof(addr));
    memcpy(tel, src.tel, sizeof(tel));
    memcpy(zip, src.zip, sizeof(zip));
    detailFlag = src.detailFlag;
    // The map has no copy of its own: rebuild it entry by entry.
    extMap.RemoveAll();
    void* pos = src.extMap.GetStartPosition();
    CVString key, value;
    // pos is a cursor that GetNextAssoc moves on; a zero cursor ends the loop, so an empty source
    // map leaves the target empty.
    while (pos) {
        src.extMap.GetNextAssoc(pos, key, value);
        extMap.SetAt(key, value);
    }
    passLines.Copy(src.passLines);
    distance = src.distance;
}

CVString tag_PoiInfo::GetPasslineRst(int)
{
    CVString out;
    for (int i = 0; i < passLines.GetSize(); ++i) {
        // The separator goes before each entry but the first: lines with addr and name (A, B) and
        // (C, D) give "A(B);C(D)".
        if (i > 0)
            out += ";";
        out += CVString(passLines[i].addr);
        out += "(";
        out += CVString(passLines[i].name);
        out += ")";
    }
    return out;
}

tag_SubWayLineInfo::tag_SubWayLineInfo()
{
    memset(firstTime, 0, sizeof(firstTime));
    memset(lastTime, 0, sizeof(lastTime));
    memset(lineName, 0, sizeof(lineName));
    memset(terminals, 0, sizeof(terminals));
    memset(uid, 0, sizeof(uid));
}

tag_PoiExtInfo::tag_PoiExtInfo() : extType(-1) {}

tag_AddrInfo::tag_AddrInfo() : precise(0)
{
    memset(addr, 0, sizeof(addr));
    memset(name, 0, sizeof(name));
}

tag_PlaceParams::tag_PlaceParams() : sortRule(-1) {}

tag_Psrs::tag_Psrs() : count(0) {}

tag_CityQueryRst::tag_CityQueryRst()
    : cityType(0), code(0), level(0), busFlag(0), subwayFlag(0), trafficFlag(0)
{
    memset(name, 0, sizeof(name));
    memset(uid, 0, sizeof(uid));
}

tag_PoiRst::tag_PoiRst()
    : searchKind(0), total(0), count(0), page(0), spare(0), commonSearchFlag(0), addrSearchFlag(1),
      pointX(0), pointY(0), spare2(0)
{
    memset(keyword, 0, sizeof(keyword));
    memset(spareText, 0, sizeof(spareText));
    memset(rgcAddress, 0, sizeof(rgcAddress));
    for (int i = 0; i < 4; ++i)
        areaBound[i] = 0.0;
}

tag_CityInfo::tag_CityInfo() : code(0), num(0)
{
    memset(name, 0, sizeof(name));
}

tag_CityListRst::tag_CityListRst() : count(0), spare(0), noCurrentCity(0)
{
    memset(text1, 0, sizeof(text1));
    memset(text2, 0, sizeof(text2));
}

tag_EspecailQueryRst::tag_EspecailQueryRst() : x(0.0), y(0.0), level(0) {}

tag_SuggestionResult::tag_SuggestionResult() : t(0), p(0) {}

tag_PoiBkgBaseData::tag_PoiBkgBaseData() : x(0), y(0)
{
    memset(name, 0, sizeof(name));
    memset(uid, 0, sizeof(uid));
    memset(addr, 0, sizeof(addr));
    memset(tel, 0, sizeof(tel));
}

tag_PoiBkgDataElem::tag_PoiBkgDataElem() : key1(0), key2(0), key3(0) {}

tag_PoiBkgDataRst::tag_PoiBkgDataRst() : count(0), error(0) {}

tag_NewVerinfo::tag_NewVerinfo()
    : timestamp(0), fragNum(0), fileSize(0), interval(0), force(0), error(0)
{
    memset(version, 0, sizeof(version));
    verNumbers[0] = verNumbers[1] = verNumbers[2] = 0;
    memset(file, 0, sizeof(file));
    memset(md5sum, 0, sizeof(md5sum));
    memset(desc, 0, sizeof(desc));
    spare[0] = spare[1] = 0;
}

tag_MapReq::tag_MapReq() : kind(MAP_REQ_NORMAL), level(-1), day(-1), time(-1) {}

tag_OfflineTask::tag_OfflineTask() : id(-1)
{
    for (int i = 0; i < 6; ++i)
        values[i] = 0;
}

tag_LocReqRst::tag_LocReqRst() : x(0.0), y(0.0), radius(0), error(0)
{
    memset(head, 0, sizeof(head));
}
