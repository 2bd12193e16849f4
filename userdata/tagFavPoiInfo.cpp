/*
 * Converts favourite places, route ends and routes between fields in memory, a packed byte blob,
 * and the bundle or JSON text exchanged with the service. The helpers at the top settle byte order
 * and text cutting for the three records. Write and ReadFixed (Read for a node) mirror each other
 * over the same offsets, so a change on one side must be made on the other, and blobs already
 * stored would then no longer fit. A route hands each of its two nodes a slice of the blob and a
 * nested bundle. The optional heap detail of a place or route follows the fixed part in the blob
 * and stays out of the bundle.
 */
#include "tagFavPoiInfo.h"

#include <math.h>
#include <string.h>

#include "CVMem.h"
#include "VBytes.h"

namespace {

void PutF64(unsigned char* p, double v)
{
    // The bits go through an integer because a pointer cast would break the aliasing rules and p
    // may be unaligned. The low word goes first: 1.0 is 0x3FF0000000000000, so a zero word is
    // stored, then 0x3FF00000.
    uint64_t bits;
    memcpy(&bits, &v, 8);
    VPutLE32(p, (uint32_t)bits);
    VPutLE32(p + 4, (uint32_t)(bits >> 32));
}

double GetF64(const unsigned char* p)
{
    uint64_t bits = (uint64_t)VGetLE32(p) | ((uint64_t)VGetLE32(p + 4) << 32);
    double v;
    memcpy(&v, &bits, 8);
    return v;
}

// Splits units by value, so the blob does not depend on the host's byte order: 0x4E2D is stored as
// 2D 4E. Units behind the text's zero are written too, which keeps the offsets fixed.
void PutUnits(unsigned char* p, const unsigned short* field, int units)
{
    for (int i = 0; i < units; ++i) {
        p[2 * i] = (unsigned char)(field[i] & 0xFF);
        p[2 * i + 1] = (unsigned char)(field[i] >> 8);
    }
}

void GetUnits(const unsigned char* p, unsigned short* field, int units)
{
    for (int i = 0; i < units; ++i)
        field[i] = (unsigned short)(p[2 * i] | (p[2 * i + 1] << 8));
}

void PutI32(unsigned char* p, int32_t v) { VPutLE32(p, (uint32_t)v); }
int32_t GetI32(const unsigned char* p) { return (int32_t)VGetLE32(p); }

// Cloud positions are whole numbers: truncated toward zero, saturated to the 32-bit range.
int Truncated(double v)
{
    // Only NaN differs from itself; it gives 0. The range tests must precede the cast, since
    // converting an out-of-range double to int is undefined. So -3.7 gives -3 and 3e9 gives
    // 2147483647.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return (-2147483647 - 1);
    return (int)v;
}

void SetText(CVBundle& b, const char* key, const unsigned short* field, int units)
{
    b.SetString(CVString(key), FavText::Get(field, units));
}

// A present text member replaces the field (cut to limit); an absent one leaves it.
void ReadText(const CVBundle& b, const char* key, unsigned short* field, int units, int limit)
{
    CVString* s = b.GetString(CVString(key));
    if (s)
        FavText::Put(field, units, *s, limit);
}

int ReadInt(const CVBundle& b, const char* key) { return b.GetInt(CVString(key)); }

}  // namespace

// Cuts at the smaller of limit and units. A limit below units guarantees a closing zero: 25 units
// put into a place name keep 20 and leave two zeros. With limit equal to units, as for uid, a full
// field has no zero, so readers must also stop at the field size.
void FavText::Put(unsigned short* field, int units, const CVString& text, int limit)
{
    memset(field, 0, (size_t)units * 2);
    int n = text.GetLength();
    if (n > limit)
        n = limit;
    if (n > units)
        n = units;
    for (int i = 0; i < n; ++i)
        field[i] = text[i];
}

CVString FavText::Get(const unsigned short* field, int units)
{
    // The constructor gets no length, so a full field needs a copy with a zero added. The widest
    // field here is the node's 100-unit name; a field beyond 159 units would be cut.
    unsigned short tmp[160];
    int n = 0;
    while (n < units && n < 159 && field[n])
        ++n;
    memcpy(tmp, field, (size_t)n * 2);
    tmp[n] = 0;
    return CVString(tmp);
}

// Stops at the first shared zero, so units left behind it do not count. Two full fields without a
// zero are compared over their whole size.
int FavText::Equal(const unsigned short* a, const unsigned short* b, int units)
{
    for (int i = 0; i < units; ++i) {
        if (a[i] != b[i])
            return 0;
        if (!a[i])
            return 1;
    }
    return 1;
}

// ---- place ----

tagFavPoiInfo::tagFavPoiInfo() : detail(nullptr)
{
    cloudId = 0;
    memset(name, 0, sizeof name);
    geoptx = geopty = 0.0;
    memset(content, 0, sizeof content);
    poistyle = cityid = 0;
    memset(uid, 0, sizeof uid);
    poitype = version = issync = action = 0;
    localId = 0;
    detailFlag = 0;
}

// detail must be null before CopyFrom runs, because SetDetail deletes whatever the pointer holds.
tagFavPoiInfo::tagFavPoiInfo(const tagFavPoiInfo& src) : detail(nullptr) { CopyFrom(src); }

tagFavPoiInfo& tagFavPoiInfo::operator=(const tagFavPoiInfo& src)
{
    if (this != &src)
        CopyFrom(src);
    return *this;
}

tagFavPoiInfo::~tagFavPoiInfo() { SetDetail(nullptr); }

void tagFavPoiInfo::CopyFrom(const tagFavPoiInfo& src)
{
    cloudId = src.cloudId;
    memcpy(name, src.name, sizeof name);
    geoptx = src.geoptx;
    geopty = src.geopty;
    memcpy(content, src.content, sizeof content);
    poistyle = src.poistyle;
    cityid = src.cityid;
    memcpy(uid, src.uid, sizeof uid);
    poitype = src.poitype;
    version = src.version;
    issync = src.issync;
    action = src.action;
    localId = src.localId;
    detailFlag = src.detailFlag;
    SetDetail(src.detail);
}

// Clones src, which stays with the caller; null just drops the held detail. detailFlag is not
// touched, and Write leaves the detail out while that flag is 0.
void tagFavPoiInfo::SetDetail(const tag_PoiInfo* src)
{
    // Passing the record's own detail must end here: the delete below would free the object about
    // to be cloned.
    if (detail == src)
        return;
    if (detail)
        VDelete(detail);
    detail = src ? VNew<tag_PoiInfo>(*src) : nullptr;
}

int tagFavPoiInfo::GetSize() const
{
    return FIXED_BYTES + (detail ? detail->GetSize() : 0);
}

int tagFavPoiInfo::Write(unsigned char* buf, int length) const
{
    if (!buf || GetSize() > length)
        return 0;
    unsigned char* p = buf;
    // The offsets follow from the field sizes: name 4 + 22 * 2 = 48, content 64 + 52 * 2 = 168,
    // uid 176 + 32 * 2 = 240.
    PutI32(p, cloudId);
    PutUnits(p + 4, name, NAME_UNITS);
    PutF64(p + 48, geoptx);
    PutF64(p + 56, geopty);
    PutUnits(p + 64, content, CONTENT_UNITS);
    PutI32(p + 168, poistyle);
    PutI32(p + 172, cityid);
    PutUnits(p + 176, uid, UID_UNITS);
    PutI32(p + 240, poitype);
    PutI32(p + 244, version);
    PutI32(p + 248, issync);
    PutI32(p + 252, action);
    VPutLE32(p + 256, localId);
    PutI32(p + 260, detailFlag);
    if (!detailFlag || !detail)
        return FIXED_BYTES;
    int n = detail->Write((char*)p + FIXED_BYTES, length - FIXED_BYTES);
    return n > 0 ? FIXED_BYTES + n : FIXED_BYTES;
}

void tagFavPoiInfo::ReadFixed(const unsigned char* p)
{
    cloudId = GetI32(p);
    GetUnits(p + 4, name, NAME_UNITS);
    geoptx = GetF64(p + 48);
    geopty = GetF64(p + 56);
    GetUnits(p + 64, content, CONTENT_UNITS);
    poistyle = GetI32(p + 168);
    cityid = GetI32(p + 172);
    GetUnits(p + 176, uid, UID_UNITS);
    poitype = GetI32(p + 240);
    version = GetI32(p + 244);
    issync = GetI32(p + 248);
    action = GetI32(p + 252);
    localId = VGetLE32(p + 256);
    detailFlag = GetI32(p + 260);
}

// Loads the fixed part alone and leaves detail as it was, so detailFlag can be set while no detail
// is attached.
int tagFavPoiInfo::ReadGen(const unsigned char* buf, int length)
{
    if (!buf || length < FIXED_BYTES)
        return 0;
    ReadFixed(buf);
    return FIXED_BYTES;
}

int tagFavPoiInfo::Read(const unsigned char* buf, int length)
{
    if (!buf || length < FIXED_BYTES)
        return 0;
    ReadFixed(buf);
    if (!detailFlag || detail)
        return FIXED_BYTES;
    // The detail is read into a separate object and attached only on success, so no half-filled
    // one is left. On failure the flag drops to 0 to match, and the fixed part still counts as
    // read.
    tag_PoiInfo* d = VNew<tag_PoiInfo>();
    int n = d ? d->Read((char*)buf + FIXED_BYTES, length - FIXED_BYTES) : 0;
    if (n <= 0) {
        if (d)
            VDelete(d);
        detailFlag = 0;
        return FIXED_BYTES;
    }
    detail = d;
    return FIXED_BYTES + n;
}

// Goes by the pointer, not by detailFlag: a fresh record filled by ReadGen asks for a search if it
// has a uid, even when its blob carries a detail.
int tagFavPoiInfo::NeedDetailSearch() const
{
    return !detail && uid[0] ? 1 : 0;
}

// Clears b first, so callers must add issync and action afterwards. The ids and the detail are
// left out, and coordinates lose their fraction: 1234.75 goes out as 1234.
void tagFavPoiInfo::GetCloudBundle(CVBundle& b) const
{
    b.Clear();
    SetText(b, "name", name, NAME_UNITS);
    b.SetInt(CVString("geoptx"), Truncated(geoptx));
    b.SetInt(CVString("geopty"), Truncated(geopty));
    SetText(b, "content", content, CONTENT_UNITS);
    b.SetInt(CVString("poistyle"), poistyle);
    SetText(b, "uid", uid, UID_UNITS);
    b.SetInt(CVString("cityid"), cityid);
    b.SetInt(CVString("poitype"), poitype);
    b.SetInt(CVString("version"), version);
}

int tagFavPoiInfo::Serialize2KeyJson(CVString& text) const
{
    CVBundle b;
    GetCloudBundle(b);
    b.SetInt(CVString("issync"), issync ? 1 : 0);
    b.SetInt(CVString("action"), action);
    b.SerializeToString(text);
    return 1;
}

int tagFavPoiInfo::Serialize2CloudJson(CVString& text) const
{
    CVBundle b;
    GetCloudBundle(b);
    b.SetInt(CVString("action"), action);
    b.SerializeToString(text);
    return 1;
}

// Empty text returns 0 before anything changes; other text returns 1 even if members are absent.
// cloudId, localId and the detail keep their values.
int tagFavPoiInfo::InitWithString(const CVString& text)
{
    if (text.IsEmpty())
        return 0;
    CVBundle b;
    b.InitWithString(text);
    // ReadText keeps the old text when a member is absent, so clearing first makes a missing name
    // come out empty. The same holds for content and uid below.
    memset(name, 0, sizeof name);
    ReadText(b, "name", name, NAME_UNITS, MAX_NAME);
    geoptx = b.GetDouble(CVString("geoptx"));
    geopty = b.GetDouble(CVString("geopty"));
    memset(content, 0, sizeof content);
    ReadText(b, "content", content, CONTENT_UNITS, MAX_CONTENT);
    poistyle = ReadInt(b, "poistyle");
    memset(uid, 0, sizeof uid);
    ReadText(b, "uid", uid, UID_UNITS, UID_UNITS);
    cityid = ReadInt(b, "cityid");
    poitype = ReadInt(b, "poitype");
    version = ReadInt(b, "version");
    issync = ReadInt(b, "issync");
    // Just the low byte is kept: 258 becomes 2 and -1 becomes 255.
    action = ReadInt(b, "action") & 0xFF;
    return 1;
}

// ---- node ----

tagFavNode::tagFavNode()
{
    memset(name, 0, sizeof name);
    cityid = 0;
    geoptx = geopty = 0.0;
    memset(uid, 0, sizeof uid);
    type = 0;
}

// The packed form puts the doubles at 204 and 212, which are not multiples of 8, so copying the
// struct whole would not match it where the compiler pads doubles to 8 bytes.
int tagFavNode::Write(unsigned char* p, int length) const
{
    if (!p || length < BYTES)
        return 0;
    PutUnits(p, name, NAME_UNITS);
    PutI32(p + 200, cityid);
    PutF64(p + 204, geoptx);
    PutF64(p + 212, geopty);
    PutUnits(p + 220, uid, UID_UNITS);
    PutI32(p + 284, type);
    return BYTES;
}

int tagFavNode::Read(const unsigned char* p, int length)
{
    if (!p || length < BYTES)
        return 0;
    GetUnits(p, name, NAME_UNITS);
    cityid = GetI32(p + 200);
    geoptx = GetF64(p + 204);
    geopty = GetF64(p + 212);
    GetUnits(p + 220, uid, UID_UNITS);
    type = GetI32(p + 284);
    return BYTES;
}

void tagFavNode::GetCloudBundle(CVBundle& b) const
{
    b.Clear();
    SetText(b, "name", name, NAME_UNITS);
    b.SetInt(CVString("cityid"), cityid);
    b.SetInt(CVString("geoptx"), Truncated(geoptx));
    b.SetInt(CVString("geopty"), Truncated(geopty));
    SetText(b, "uid", uid, UID_UNITS);
    b.SetInt(CVString("type"), type);
}

// Unlike for a place, the texts are not cleared first: a missing name or uid keeps its earlier
// value, while the numbers are assigned in any case.
int tagFavNode::InitWithString(const CVString& text)
{
    if (text.IsEmpty())
        return 0;
    CVBundle b;
    b.InitWithString(text);
    ReadText(b, "name", name, NAME_UNITS, NAME_UNITS);
    cityid = ReadInt(b, "cityid");
    geoptx = b.GetDouble(CVString("geoptx"));
    geopty = b.GetDouble(CVString("geopty"));
    ReadText(b, "uid", uid, UID_UNITS, UID_UNITS);
    type = ReadInt(b, "type");
    return 1;
}

// ---- route ----

tagFavPathInfo::tagFavPathInfo() : detail(nullptr)
{
    cloudId = 0;
    memset(pathname, 0, sizeof pathname);
    pathtype = plankind = curcityid = busidx = dataversion = issync = action = 0;
    memset(key, 0, sizeof key);
    localId = 0;
    detailFlag = 0;
}

tagFavPathInfo::tagFavPathInfo(const tagFavPathInfo& src) : detail(nullptr) { CopyFrom(src); }

tagFavPathInfo& tagFavPathInfo::operator=(const tagFavPathInfo& src)
{
    if (this != &src)
        CopyFrom(src);
    return *this;
}

tagFavPathInfo::~tagFavPathInfo() { SetDetail(nullptr); }

void tagFavPathInfo::CopyFrom(const tagFavPathInfo& src)
{
    cloudId = src.cloudId;
    // Nodes hold no pointers, so plain assignment copies them completely.
    sfavnode = src.sfavnode;
    efavnode = src.efavnode;
    memcpy(pathname, src.pathname, sizeof pathname);
    pathtype = src.pathtype;
    plankind = src.plankind;
    curcityid = src.curcityid;
    busidx = src.busidx;
    dataversion = src.dataversion;
    issync = src.issync;
    action = src.action;
    memcpy(key, src.key, sizeof key);
    localId = src.localId;
    detailFlag = src.detailFlag;
    SetDetail(src.detail);
}

void tagFavPathInfo::SetDetail(const char* text, int n)
{
    if (text == detail && text)
        return;
    // The old text is freed last, so text may point into it. If the allocation fails, the record
    // ends up without a detail.
    char* old = detail;
    detail = nullptr;
    if (text) {
        // With a length given, strnlen looks at no more than n bytes, so text taken from a blob
        // needs no zero: "abc" with n = 3 copies 3 bytes and gets its zero below.
        size_t len = n < 0 ? strlen(text) : strnlen(text, (size_t)n);
        if (len > 0) {
            detail = (char*)CVMem::Allocate(len + 1);
            if (detail) {
                memcpy(detail, text, len);
                detail[len] = 0;
            }
        }
    }
    CVMem::Deallocate(old);
}

// Equals what Write stores: holding "abc" gives 728 + 4 = 732 with the flag set, and 728 with it
// clear.
int tagFavPathInfo::GetSize() const
{
    int n = FIXED_BYTES;
    if (detailFlag && detail)
        n += (int)strlen(detail) + 1;
    return n;
}

int tagFavPathInfo::Write(unsigned char* p, int length) const
{
    int size = GetSize();
    if (!p || size > length)
        return 0;
    PutI32(p, cloudId);
    // Each node gets exactly BYTES of room, so its length check passes. The slices meet without
    // gaps: 4 + 288 = 292 and 292 + 288 = 580.
    sfavnode.Write(p + 4, tagFavNode::BYTES);
    efavnode.Write(p + 292, tagFavNode::BYTES);
    PutUnits(p + 580, pathname, NAME_UNITS);
    PutI32(p + 624, pathtype);
    PutI32(p + 628, plankind);
    PutI32(p + 632, curcityid);
    PutI32(p + 636, busidx);
    PutI32(p + 640, dataversion);
    PutI32(p + 644, issync);
    PutI32(p + 648, action);
    PutUnits(p + 652, key, KEY_UNITS);
    VPutLE32(p + 720, localId);
    PutI32(p + 724, detailFlag);
    // A size above the fixed part means GetSize found both the flag and a text, so detail is not
    // null here.
    if (size > FIXED_BYTES)
        memcpy(p + FIXED_BYTES, detail, (size_t)(size - FIXED_BYTES));  // with its zero
    return size;
}

void tagFavPathInfo::ReadFixed(const unsigned char* p)
{
    cloudId = GetI32(p);
    sfavnode.Read(p + 4, tagFavNode::BYTES);
    efavnode.Read(p + 292, tagFavNode::BYTES);
    GetUnits(p + 580, pathname, NAME_UNITS);
    pathtype = GetI32(p + 624);
    plankind = GetI32(p + 628);
    curcityid = GetI32(p + 632);
    busidx = GetI32(p + 636);
    dataversion = GetI32(p + 640);
    issync = GetI32(p + 644);
    action = GetI32(p + 648);
    GetUnits(p + 652, key, KEY_UNITS);
    // Whatever the blob holds, the last unit becomes zero, which keeps a key to at most 33 units.
    key[KEY_UNITS - 1] = 0;
    localId = VGetLE32(p + 720);
    detailFlag = GetI32(p + 724);
}

int tagFavPathInfo::ReadGen(const unsigned char* buf, int length)
{
    if (!buf || length < FIXED_BYTES)
        return 0;
    ReadFixed(buf);
    return FIXED_BYTES;
}

int tagFavPathInfo::Read(const unsigned char* buf, int length)
{
    if (!buf || length < FIXED_BYTES)
        return 0;
    ReadFixed(buf);
    // Drops the earlier text first, so a reused record cannot pair new fixed fields with an old
    // detail.
    SetDetail(nullptr);
    if (!detailFlag || length == FIXED_BYTES)
        return FIXED_BYTES;
    // The text ends at its zero or at the end of the blob, whichever comes first.
    int room = length - FIXED_BYTES;
    SetDetail((const char*)buf + FIXED_BYTES, room);
    // Returns the bytes consumed, counting the zero only if the blob had one. "abc" with its zero
    // has room 4 and gives 728 + 3 + 1 = 732; "abc" ending the blob has room 3 and gives 731.
    return detail ? FIXED_BYTES + (int)strlen(detail) + ((int)strlen(detail) < room ? 1 : 0) : FIXED_BYTES;
}

void tagFavPathInfo::GetCloudBundle(CVBundle& b) const
{
    b.Clear();
    CVBundle s, e;
    sfavnode.GetCloudBundle(s);
    efavnode.GetCloudBundle(e);
    b.SetBundle(CVString("sfavnode"), s);
    b.SetBundle(CVString("efavnode"), e);
    SetText(b, "pathname", pathname, NAME_UNITS);
    b.SetInt(CVString("pathtype"), pathtype);
    b.SetInt(CVString("plankind"), plankind);
    b.SetInt(CVString("curcityid"), curcityid);
    b.SetInt(CVString("busidx"), busidx);
    b.SetInt(CVString("dataversion"), dataversion);
}

int tagFavPathInfo::InitWithString(const CVString& text)
{
    if (text.IsEmpty())
        return 0;
    CVBundle b;
    b.InitWithString(text);
    const char* nodes[2] = {"sfavnode", "efavnode"};
    tagFavNode* targets[2] = {&sfavnode, &efavnode};
    for (int i = 0; i < 2; ++i) {
        CVBundle* nb = b.GetBundle(CVString(nodes[i]));
        if (!nb)
            continue;
        CVString nodeText;
        // The node reader takes text, so the nested bundle is turned back into JSON for it. An end
        // that is absent from the route's text keeps its earlier values.
        nb->SerializeToString(nodeText);
        if (!nodeText.IsEmpty())
            targets[i]->InitWithString(nodeText);
    }
    // An absent pathname keeps the old one, while the numbers below are assigned in any case. The
    // ids, key, issync, action and detail are not read here and stay as they were.
    ReadText(b, "pathname", pathname, NAME_UNITS, MAX_NAME);
    pathtype = ReadInt(b, "pathtype");
    plankind = ReadInt(b, "plankind");
    curcityid = ReadInt(b, "curcityid");
    busidx = ReadInt(b, "busidx");
    dataversion = ReadInt(b, "dataversion");
    return 1;
}
