// Fuzz target for the place answer parser and the place byte form.
//
// Every input goes three ways: as a UTF-8 answer (converted to GBK, as callers do) and as a GBK text
// through every answer operation, whose records are then copied and whose places must survive a
// write and read of their byte form unchanged; as a raw place record (the read must stay inside the
// buffer and whatever it accepts must write and read again); and as a patch over a valid record,
// read back from buffers of several lengths.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "CJsonObjParser.h"
#include "CVCMMap.h"
#include "CVMem.h"
#include "CodePageEnv.h"
#include "ResultRecords.h"
#include "cJSON.h"

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "place_answer_fuzz: %s\n", what);
        abort();
    }
}

bool SameMap(const CVMapStringToString& a, const CVMapStringToString& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    void* pos = a.GetStartPosition();
    while (pos) {
        CVString k, v, w;
        a.GetNextAssoc(pos, k, v);
        if (!b.Lookup(k, w) || v.Compare((const unsigned short*)w) != 0)
            return false;
    }
    return true;
}

// Reads a copy of exactly size bytes, so that any read past them is caught.
int ReadExact(tag_PoiInfo& poi, const unsigned char* bytes, size_t size)
{
    char* block = (char*)malloc(size ? size : 1);
    if (!block)
        return 0;
    if (size)
        memcpy(block, bytes, size);
    int r = poi.Read(block, (int)size);
    free(block);
    return r;
}

std::vector<unsigned char> Written(tag_PoiInfo& poi)
{
    std::vector<unsigned char> out((size_t)poi.GetSize());
    Check(poi.Write((char*)out.data(), (int)out.size()) == (int)out.size(), "write size");
    return out;
}

// A place the parser made writes and reads back unchanged.
void RoundTrip(tag_PoiInfo& poi)
{
    std::vector<unsigned char> bytes = Written(poi);
    tag_PoiInfo back;
    Check(ReadExact(back, bytes.data(), bytes.size()) == (int)bytes.size(), "parsed place reads back short");
    Check(memcmp(back.name, poi.name, sizeof(poi.name)) == 0 && memcmp(back.addr, poi.addr, sizeof(poi.addr)) == 0 &&
              memcmp(back.tel, poi.tel, sizeof(poi.tel)) == 0 && back.distance == poi.distance &&
              back.passLines.GetSize() == poi.passLines.GetSize(),
          "parsed place reads back different");
    Check(SameMap(back.extMap, poi.extMap), "extension map reads back different");
    tag_PoiInfo copy(back);
    copy = poi;
}

void RoundTripAll(CVArray<tag_PoiInfo, tag_PoiInfo&>& pois)
{
    for (int i = 0; i < pois.GetSize() && i < 64; ++i)
        RoundTrip(pois[i]);
}

void AllAnswers(cJSON* root)
{
    CJsonObjParser p;
    EN_APP_RESULT_TYPE type = APP_RESULT_NONE;
    p.GetResultType(root, type);
    int err = 0;
    p.GetErrNo(root, err);

    int (CJsonObjParser::*lists[])(cJSON*, tag_PoiRst&) = {&CJsonObjParser::ParsePoiListRst,
                                                           &CJsonObjParser::ParseCircumSearchRst,
                                                           &CJsonObjParser::ParseAreaSearchRst, &CJsonObjParser::ParseRGCRst};
    for (auto op : lists) {
        tag_PoiRst rst;
        (p.*op)(root, rst);
        RoundTripAll(rst.pois);
        RoundTripAll(rst.centerPois);
        tag_PoiRst copy(rst);
        rst = copy;
    }
    {
        tag_PoiDeInfo de;
        p.ParsePoiDeInfo(root, de);
        RoundTrip(de);
        de.GetPasslineRst(0);
        tag_PoiDeInfo copy(de);
    }
    {
        tag_CityQueryRst a, b;
        p.ParseCityQueryRst(root, a);
        p.ParseCenterCityRst(root, b);
        tag_CityListRst list;
        p.ParseCityList(root, list);
        tag_CityListRst copy(list);
        tag_EspecailQueryRst sq;
        p.ParseEspecialQueryRst(root, sq);
        p.ParseDistrictRst(root, sq, a);
    }
    {
        CVString url;
        p.ParseShortUrl(root, url);
        tag_SuggestionResult sug;
        p.ParseSuggestRst(root, sug);
        Check(sug.matched.GetSize() == sug.leading.GetSize() && sug.matched.GetSize() == sug.segment3.GetSize() &&
                  sug.matched.GetSize() <= sug.numbers.GetSize(),
              "suggestion lists out of step");
        tag_PoiBkgDataRst bkg;
        p.ParsePoiBkgDataRst(root, bkg);
        tag_PoiBkgDataRst copy(bkg);
        CVArray<tag_RecommandLinkInfo, tag_RecommandLinkInfo&> links;
        p.ParseRecommandLinkResult(root, links);
        tag_PoiInfo poi;
        p.ParsePoiRGCInfo(root, poi);
        RoundTrip(poi);
        tag_NewVerinfo* ver = new tag_NewVerinfo;
        p.ParseNewVerInfo(root, *ver);
        Check(ver->desc[sizeof(ver->desc) - 1] == 0 && ver->version[sizeof(ver->version) - 1] == 0, "text field full");
        delete ver;
        tag_LocReqRst loc;
        int ssid = 0;
        p.ParseLoctionInfo(root, loc, ssid);
    }
}

// A record of every kind of part, the base of the patch mode.
const std::vector<unsigned char>& BaseRecord()
{
    static std::vector<unsigned char> base;
    if (base.empty()) {
        tag_PoiInfo poi;
        _VPoint pt{1295800000, 482500000};
        poi.geo = CComplexPt(pt);
        strcpy(poi.name, "base");
        tag_PoiClaInfo cla;
        cla.code = 3;
        poi.classes.Add(cla);
        poi.classes.Add(cla);
        tag_BusLineInfo line;
        strcpy(line.name, "line");
        poi.passLines.Add(line);
        poi.extMap.SetAt(CVString("src_name"), CVString("dianping"));
        poi.extMap.SetAt(CVString("price"), CVString("a b"));
        base = Written(poi);
    }
    return base;
}

void ReadRecord(const unsigned char* bytes, size_t size)
{
    tag_PoiInfo poi;
    int r = ReadExact(poi, bytes, size);
    Check(r == 0 || (r >= POI_FIXED_BYTES && (size_t)r <= size), "read length outside the buffer");
    if (r == 0)
        return;
    Check(poi.name[sizeof(poi.name) - 1] == 0 && poi.uid[sizeof(poi.uid) - 1] == 0, "read text without its zero");
    // Whatever was read writes again and reads back to the same length (the text part may be
    // shorter when the stored one carried keys the engine cannot write back).
    std::vector<unsigned char> again = Written(poi);
    tag_PoiInfo back;
    int r2 = ReadExact(back, again.data(), again.size());
    int fixed = POI_FIXED_BYTES + POI_CLA_BYTES * poi.classes.GetSize() + POI_BUSLINE_BYTES * poi.passLines.GetSize();
    Check(r2 == (int)again.size() || r2 == fixed, "rewritten record reads back another length");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Never freed: the tables serve every input until the process ends.
    static CodePageEnv* env = new CodePageEnv;
    if (!env->Loaded()) {
        fprintf(stderr, "place_answer_fuzz: the code-page tables did not load (set ME_CODEPAGE_DIR)\n");
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    cJSON* utf8Tree = CJsonObjParser::ParseAnswerText((const char*)data, (int)size);
    if (utf8Tree) {
        AllAnswers(utf8Tree);
        cJSON_Delete(utf8Tree);
    }
    std::vector<char> text((const char*)data, (const char*)data + size);
    text.push_back(0);
    cJSON* gbkTree = cJSON_Parse(text.data());
    if (gbkTree) {
        AllAnswers(gbkTree);
        cJSON_Delete(gbkTree);
    }

    ReadRecord(data, size);

    std::vector<unsigned char> patched = BaseRecord();
    for (size_t i = 0; i < size; ++i)
        patched[i % patched.size()] ^= data[i];
    size_t cut = size ? data[0] % 64 : 0;
    ReadRecord(patched.data(), patched.size());
    ReadRecord(patched.data(), patched.size() - cut);
    // The patched record followed by more bytes, as in a file of records.
    patched.insert(patched.end(), data, data + (size < 64 ? size : 64));
    ReadRecord(patched.data(), patched.size());
    return 0;
}
