/*
 * Builds GET and POST requests and serves their bytes by offset. Changing a header, field or part
 * marks the cached header or body length as out of date, and the next size or data call rebuilds
 * what is stale. A POST must build its body first, since the body's length becomes the
 * Content-Length header, and only then turn the header into bytes. The stream is a row of segments
 * (header, body text, part headers, part data, closing line) from which CopySegment cuts the
 * wanted slice.
 */
#include "CHttpRequestBase.h"

#include <stdio.h>
#include <string.h>

#include "CVCMMap.h"
#include "CVFile.h"
#include "CVMem.h"
#include "HttpUrl.h"

namespace {

// A string may hand out a null unit pointer, which counts as having no line break. Callers that
// must refuse an empty name test for that separately.
bool HasLineBreak(const CVString& s)
{
    const unsigned short* u = s;
    for (int i = 0; u && i < s.GetLength(); ++i)
        if (u[i] == '\r' || u[i] == '\n')
            return true;
    return false;
}

bool HasUnit(const CVString& s, unsigned short c)
{
    const unsigned short* u = s;
    for (int i = 0; u && i < s.GetLength(); ++i)
        if (u[i] == c)
            return true;
    return false;
}

// The GBK bytes of a text appended to out.
void AppendGBK(const CVString& text, CVArray<unsigned char, unsigned char>& out)
{
    const unsigned short* u = text;
    int n = text.GetLength();
    if (!u || n <= 0)
        return;
    // The first call has no output buffer and only measures. A GBK character may take two bytes,
    // so the unit count n would be too small a size for out.
    int need = VUtil_WideCharToMultiByte(0, u, n, nullptr, 0, nullptr, nullptr);
    if (need <= 0)
        return;
    int at = out.GetSize();
    out.SetSize(at + need);
    if (out.GetSize() != at + need)
        return;
    int got = VUtil_WideCharToMultiByte(0, u, n, (char*)out.GetData() + at, need, nullptr, nullptr);
    // Trims out to what was really written. If the second conversion yields nothing, out shrinks
    // back to its old length and earlier bytes are untouched.
    out.SetSize(at + (got > 0 ? got : 0));
}

CVString Text(const char* s)
{
    return CVString(s);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CHttpRequestBase

CHttpRequestBase::CHttpRequestBase() : m_nPort(80), m_mapHeader(10), m_bHeaderBuilt(0) {}

CHttpRequestBase::~CHttpRequestBase() {}

// Fills host, path and port together, and only after ParseURL has accepted the whole URL, so a
// refused URL leaves the previous target in place. The line break test comes first because the
// path is later written straight into the request line.
int CHttpRequestBase::SetUrl(CVString& url)
{
    if (HasLineBreak(url))
        return 0;
    CVString protocol, host, path;
    int port = 80;
    if (!ParseURL(url, protocol, host, path, port))
        return 0;
    m_strHost = host;
    m_strPath = path;
    m_nPort = port;
    CVString hostHeader = host;
    // The port joins the Host value only when it differs from 80: port 8080 gives host:8080, port
    // 80 gives the bare host.
    if (port != 80) {
        char digits[16];
        snprintf(digits, sizeof(digits), ":%d", port);
        hostHeader += digits;
    }
    // These calls replace earlier values, so a caller that wants its own User-Agent or Accept must
    // add it after SetUrl. They also clear m_bHeaderBuilt, which is what makes the request line
    // pick up the new path.
    AddHeader(Text("Host"), hostHeader);
    AddHeader(Text("Accept"), Text("*/*"));
    AddHeader(Text("Cache-Control"), Text("no-cache"));
    AddHeader(Text("User-Agent"), Text("Mozilla/4.0 (compatible; MSIE 4.01; Windows CE)"));
    return 1;
}

// Drops the cached header text on success, so the next HeaderBytes or GetHeaderText builds it
// again. It leaves the POST body length alone; BuildBody relies on that when it sets
// Content-Length from inside the build.
int CHttpRequestBase::AddHeader(const CVString& name, const CVString& value)
{
    if (name.IsEmpty() || HasLineBreak(name) || HasLineBreak(value))
        return 0;
    static const unsigned short kEmpty[1] = {0};
    const unsigned short* v = value;
    // An empty value may have a null pointer, so a static empty text stands in for it and the
    // header is kept with nothing after its colon.
    m_mapHeader.SetAt(name, v ? v : kEmpty);
    m_bHeaderBuilt = 0;
    m_strHeader.Empty();
    return 1;
}

int CHttpRequestBase::RemoveHeader(const CVString& name)
{
    if (name.IsEmpty())
        return 0;
    m_bHeaderBuilt = 0;
    m_strHeader.Empty();
    return m_mapHeader.RemoveKey(name);
}

void CHttpRequestBase::RemoveAllHeader()
{
    m_mapHeader.RemoveAll();
    m_bHeaderBuilt = 0;
    m_strHeader.Empty();
}

int CHttpRequestBase::GetHeader(const CVString& name, CVString& value) const
{
    if (name.IsEmpty())
        return 0;
    return m_mapHeader.Lookup(name, value);
}

// Joins the request line and the header map into text, then converts that into m_aHeaderBytes. The
// flag is set last, once text and bytes agree. A GET for /a with one header becomes GET /a
// HTTP/1.1, the Host line and an empty line, each ended by CR LF.
void CHttpRequestBase::BuildHttpHeader()
{
    CVString text = m_strMethod;
    text += " ";
    text += m_strPath;
    text += " HTTP/1.1\r\n";
    void* pos = m_mapHeader.GetStartPosition();
    while (pos) {
        CVString name, value;
        m_mapHeader.GetNextAssoc(pos, name, value);
        text += name;
        text += ": ";
        text += value;
        text += "\r\n";
    }
    text += "\r\n";
    m_strHeader = text;
    m_aHeaderBytes.RemoveAll();
    AppendGBK(m_strHeader, m_aHeaderBytes);
    m_bHeaderBuilt = 1;
}

const CVString& CHttpRequestBase::GetHeaderText()
{
    if (!m_bHeaderBuilt)
        BuildHttpHeader();
    return m_strHeader;
}

// The pointer leads into m_aHeaderBytes, so it holds only until the header is rebuilt. The length
// counts bytes, not characters, and can exceed that of m_strHeader.
int CHttpRequestBase::HeaderBytes(const unsigned char*& bytes)
{
    if (!m_bHeaderBuilt)
        BuildHttpHeader();
    bytes = m_aHeaderBytes.GetData();
    return m_aHeaderBytes.GetSize();
}

void CHttpRequestBase::CopyBaseTo(CHttpRequestBase& other) const
{
    other.m_strHost = m_strHost;
    other.m_nPort = m_nPort;
    other.m_strPath = m_strPath;
    other.m_strMethod = m_strMethod;
    // Removes what the target already had, so the copy ends up with the source's headers and no
    // leftovers.
    other.m_mapHeader.RemoveAll();
    void* pos = m_mapHeader.GetStartPosition();
    while (pos) {
        CVString name, value;
        m_mapHeader.GetNextAssoc(pos, name, value);
        other.AddHeader(name, value);
    }
    // Needed for a source without headers: AddHeader then never runs, and nothing else would mark
    // the target's header as stale.
    other.m_bHeaderBuilt = 0;
}

// Intersects two ranges of the stream and copies the overlap. A 10-byte segment at 100 against a
// slice at offset 105 of size 20 gives a = 105 and b = 110, so 5 bytes go from from + 5 to the
// start of buffer. No overlap, or a null source, copies nothing and returns 0, which lets callers
// try segments in turn without testing them first.
int CHttpRequestBase::CopySegment(const unsigned char* from, int n, int segStart, unsigned char* buffer, int offset,
                                  int size)
{
    // Overlap of [segStart, segStart + n) with [offset, offset + size), in 64 bits: offsets near
    // INT_MAX must not wrap.
    long long a = segStart > offset ? segStart : offset;
    long long b = (long long)segStart + n;
    long long e = (long long)offset + size;
    if (e < b)
        b = e;
    if (b <= a || !from)
        return 0;
    memcpy(buffer + (a - offset), from + (a - segStart), (size_t)(b - a));
    return (int)(b - a);
}

// ---------------------------------------------------------------------------------------------
// CHttpGet

CHttpGet::CHttpGet()
{
    m_strMethod = "GET";
}

CHttpGet::~CHttpGet() {}

// A GET has no body, so the header bytes are the entire stream.
int CHttpGet::GetSendDataSize()
{
    const unsigned char* bytes = nullptr;
    return HeaderBytes(bytes);
}

int CHttpGet::GetSendData(unsigned char* buffer, int offset, int size)
{
    if (!buffer || offset < 0 || size < 1)
        return -1;
    const unsigned char* bytes = nullptr;
    int n = HeaderBytes(bytes);
    if (offset >= n)
        return 0;
    return CopySegment(bytes, n, 0, buffer, offset, size);
}

// Returns null when memory runs out. The copy shares no buffers through the cached header: it
// builds its own on first use.
CHttpRequestBase* CHttpGet::Clone()
{
    CHttpGet* copy = VNew<CHttpGet>();
    if (copy)
        CopyBaseTo(*copy);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// CHttpPost

tagHttpPostPart::~tagHttpPostPart()
{
    // The part owns this block, so a part must be handled by pointer: a member-wise copy would
    // free the same memory twice.
    CVMem::Deallocate(pData);
}

// A body length of -1 means the body has to be built. A built length is 0 or more, and 0 is valid
// for a form without fields.
CHttpPost::CHttpPost() : m_nBodyLength(-1), m_mapPart(10)
{
    m_strMethod = "POST";
}

// The map holds plain pointers, so the parts have to be freed here one by one. m_aPartOrder points
// at the same parts without owning them.
CHttpPost::~CHttpPost()
{
    void* pos = m_mapPart.GetStartPosition();
    while (pos) {
        CVString name;
        void* value = nullptr;
        m_mapPart.GetNextAssoc(pos, name, value);
        VDelete((tagHttpPostPart*)value);
    }
    m_mapPart.RemoveAll();
}

// The quote matters because a name is written between double quotes in a part header, where a
// quote inside it would end the name early.
static bool BadFormName(const CVString& name)
{
    return name.IsEmpty() || HasLineBreak(name) || HasUnit(name, '"');
}

int CHttpPost::AddPostField(const CVString& name, const CVString& value)
{
    if (BadFormName(name))
        return 0;
    if (!m_fields.SetAt(name, value))
        return 0;
    // Forces BuildBody to run again, which also refreshes Content-Length.
    m_nBodyLength = -1;
    CVString type;
    // A Content-Type chosen by the caller wins, and a request that has parts keeps its multipart
    // type.
    if (m_mapPart.GetCount() == 0 && !GetHeader(Text("Content-Type"), type))
        AddHeader(Text("Content-Type"), Text("application/x-www-form-urlencoded"));
    return 1;
}

// Frees the part but leaves its name in m_aPartNames, so a part added again under that name gets
// its old place: adding a, b, then a again still sends a before b.
void CHttpPost::DropPart(const CVString& name)
{
    void* value = nullptr;
    if (m_mapPart.Lookup(name, value)) {
        VDelete((tagHttpPostPart*)value);
        m_mapPart.RemoveKey(name);
    }
    // m_aPartOrder may still point at the freed part. Marking the body unbuilt makes GetSendData
    // rebuild that list before walking it, so this line must stay with the delete.
    m_nBodyLength = -1;
}

// Takes ownership of part in both outcomes, so the caller must not free it after a 0. The map
// entry is overwritten without freeing an older part, which is why callers run DropPart first.
int CHttpPost::KeepPart(const CVString& name, tagHttpPostPart* part)
{
    bool known = false;
    for (int i = 0; i < m_aPartNames.GetSize() && !known; ++i)
        known = m_aPartNames[i].Compare(name) == 0;
    if (!known) {
        int n = m_aPartNames.GetSize();
        CVString copy(name);
        m_aPartNames.Add(copy);
        if (m_aPartNames.GetSize() != n + 1) {
            VDelete(part);
            return 0;
        }
    }
    m_mapPart.SetAt(name, part);
    return 1;
}

void CHttpPost::SetMultipartType()
{
    // Replaces a urlencoded type that AddPostField may have set before the first part came.
    AddHeader(Text("Content-Type"), Text("multipart/form-data; boundary=" HTTP_MULTIPART_BOUNDARY));
}

int CHttpPost::AddPostBinData(const CVString& name, const unsigned char* data, uint32_t size)
{
    if (BadFormName(name))
        return 0;
    // The old part goes before the data is looked at, so passing null or size 0 works as a way to
    // remove a part.
    DropPart(name);
    if (!data || size == 0 || size > 0x7FFFFFFFu)
        return 1;
    tagHttpPostPart* part = VNew<tagHttpPostPart>();
    if (!part)
        return 0;
    part->pData = (unsigned char*)CVMem::Allocate(size);
    if (!part->pData) {
        VDelete(part);
        return 0;
    }
    // The bytes are copied, so the caller may free or reuse its buffer as soon as the call
    // returns.
    memcpy(part->pData, data, size);
    part->nSize = size;
    if (!KeepPart(name, part))
        return 0;
    SetMultipartType();
    return 1;
}

// The file is opened here only to learn its length, which is fixed into the part and later into
// Content-Length. The contents are read while streaming, so the file has to stay in place until
// the request is sent. A quote in the path is refused because the file name is written between
// quotes.
int CHttpPost::AddPostFile(const CVString& name, const CVString& path, const CVString& contentType)
{
    if (BadFormName(name) || HasLineBreak(contentType) || HasLineBreak(path) || HasUnit(path, '"'))
        return 0;
    DropPart(name);
    CVFile file;
    if (!file.Open(path, VFILE_READ))
        return 0;
    int32_t length = file.GetLength();
    file.Close();
    if (length < 0)
        return 0;
    tagHttpPostPart* part = VNew<tagHttpPostPart>();
    if (!part)
        return 0;
    part->nSize = (uint32_t)length;
    part->strFilePath = path;
    part->strContentType = contentType;
    if (!KeepPart(name, part))
        return 0;
    SetMultipartType();
    return 1;
}

// Lays out everything after the header and sums its length without loading file data. Without
// parts the fields become a=1&b=2, percent-encoding left to UrlEncode; with parts, fields and
// parts become multipart sections. m_nBodyLength is set only at the end, so a body that is too
// long leaves it at -1 and the size call reports failure.
int CHttpPost::BuildBody()
{
    m_aBodyBytes.RemoveAll();
    m_aPartOrder.RemoveAll();
    m_aClosing.RemoveAll();
    CVString body;
    long long length = 0;
    if (m_mapPart.GetCount() == 0) {
        for (int i = 0; i < m_fields.GetCount(); ++i) {
            if (i > 0)
                body += "&";
            CVString name(m_fields.NameAt(i)), value(m_fields.ValueAt(i));
            body += UrlEncode(name);
            body += "=";
            body += UrlEncode(value);
        }
        m_strBody = body;
        AppendGBK(m_strBody, m_aBodyBytes);
        length = m_aBodyBytes.GetSize();
    } else {
        // Field sections come out as one text. The CR LF that ends a section's value is written by
        // whatever follows it, so the value itself gains no extra line break.
        for (int i = 0; i < m_fields.GetCount(); ++i) {
            if (i > 0)
                body += "\r\n";
            body += "--" HTTP_MULTIPART_BOUNDARY "\r\nContent-Disposition: form-data; name=\"";
            body += m_fields.NameAt(i);
            body += "\"\r\n\r\n";
            body += m_fields.ValueAt(i);
        }
        m_strBody = body;
        AppendGBK(m_strBody, m_aBodyBytes);
        length = m_aBodyBytes.GetSize();
        // The first part opens the body only when there are no fields; otherwise it needs the CR
        // LF that closes the last field's value.
        bool firstItem = m_fields.GetCount() == 0;
        for (int i = 0; i < m_aPartNames.GetSize(); ++i) {
            const CVString& name = m_aPartNames[i];
            void* value = nullptr;
            if (!m_mapPart.Lookup(name, value))
                continue;  // dropped since
            tagHttpPostPart* part = (tagHttpPostPart*)value;
            CVString h;
            if (!firstItem)
                h += "\r\n";
            firstItem = false;
            h += "--" HTTP_MULTIPART_BOUNDARY "\r\nContent-Disposition: form-data; name=\"";
            h += name;
            h += "\"";
            if (!part->strFilePath.IsEmpty()) {
                CVString fileName = part->strFilePath;
                // Only the last path element is sent: with backslashes turned into slashes,
                // C:\a\b.txt gives b.txt. A path without a slash is sent whole.
                fileName.Replace((unsigned short)'\\', (unsigned short)'/');
                int slash = fileName.ReverseFind('/');
                if (slash >= 0)
                    fileName = fileName.Mid(slash + 1);
                h += "; filename=\"";
                h += fileName;
                h += "\"\r\nContent-Type: ";
                h += part->strContentType;
            }
            h += "\r\n\r\n";
            part->strPartHeader = h;
            part->aHeaderBytes.RemoveAll();
            AppendGBK(h, part->aHeaderBytes);
            // Summed in 64 bits, because several large parts can together pass what an int holds.
            length += part->aHeaderBytes.GetSize() + (long long)part->nSize;
            m_aPartOrder.Add(part);
        }
        CVString closing("\r\n--" HTTP_MULTIPART_BOUNDARY "--");
        AppendGBK(closing, m_aClosing);
        length += m_aClosing.GetSize();
    }
    if (length > 0x7FFFFFFF)
        return 0;
    m_nBodyLength = (int)length;
    char digits[16];
    snprintf(digits, sizeof(digits), "%d", m_nBodyLength);
    // Going through AddHeader marks the header stale, so the header bytes made after this point
    // carry the right length.
    AddHeader(Text("Content-Length"), Text(digits));
    return 1;
}

// The order matters: BuildBody may change Content-Length and with it the header's own size, so
// HeaderBytes is asked only afterwards.
int CHttpPost::GetSendDataSize()
{
    if (m_nBodyLength < 0 && !BuildBody())
        return -1;
    const unsigned char* bytes = nullptr;
    long long total = (long long)HeaderBytes(bytes) + m_nBodyLength;
    return total > 0x7FFFFFFF ? -1 : (int)total;
}

// Copies the part's share of the slice, from memory or from its file. The overlap is worked out
// first, so a slice that misses the part never opens the file. For a part of 1000 bytes whose file
// has shrunk to 600, a slice ending at part byte 700 gives -1, while one ending at 500 still
// succeeds.
int CHttpPost::StreamPart(tagHttpPostPart* part, int segStart, unsigned char* buffer, int offset, int size)
{
    long long a = segStart > offset ? segStart : offset;
    long long b = (long long)segStart + part->nSize;
    long long e = (long long)offset + size;
    if (e < b)
        b = e;
    if (b <= a)
        return 0;
    if (part->pData)
        return CopySegment(part->pData, (int)part->nSize, segStart, buffer, offset, size);
    CVFile file;
    if (!file.Open(part->strFilePath, VFILE_READ))
        return -1;
    // A file that shrank since it was added cannot fill the length already announced.
    if (file.GetLength() < (int32_t)(b - segStart) || file.Seek((int32_t)(a - segStart), VFILE_SEEK_BEGIN) < 0)
        return -1;
    uint32_t want = (uint32_t)(b - a);
    uint32_t got = file.Read(buffer + (a - offset), want);
    return got == want ? (int)want : -1;
}

// Walks the segments from the start on every call, with at as the stream position of the next one.
// No cursor is kept, so slices may be asked for in whatever order or repeated. With a 200-byte
// header and a 50-byte urlencoded body, offset 190 and size 100 copy 10 header bytes and 50 body
// bytes and return 60.
int CHttpPost::GetSendData(unsigned char* buffer, int offset, int size)
{
    if (!buffer || offset < 0 || size < 1)
        return -1;
    // Brings body and header up to date before their buffers are used. It also proves the stream
    // fits an int, so the casts of at below lose nothing.
    int total = GetSendDataSize();
    if (total < 0)
        return -1;
    if (offset >= total)
        return 0;
    const unsigned char* head = nullptr;
    int headLen = HeaderBytes(head);
    int copied = 0;
    long long at = 0;
    copied += CopySegment(head, headLen, 0, buffer, offset, size);
    at += headLen;
    copied += CopySegment(m_aBodyBytes.GetData(), m_aBodyBytes.GetSize(), (int)at, buffer, offset, size);
    at += m_aBodyBytes.GetSize();
    for (int i = 0; i < m_aPartOrder.GetSize(); ++i) {
        tagHttpPostPart* part = m_aPartOrder[i];
        copied += CopySegment(part->aHeaderBytes.GetData(), part->aHeaderBytes.GetSize(), (int)at, buffer, offset,
                              size);
        at += part->aHeaderBytes.GetSize();
        int n = StreamPart(part, (int)at, buffer, offset, size);
        // Bytes already copied into buffer are given up: a slice with a hole in it must not be
        // sent.
        if (n < 0)
            return -1;
        copied += n;
        at += part->nSize;
    }
    if (m_aPartOrder.GetSize() > 0)
        copied += CopySegment(m_aClosing.GetData(), m_aClosing.GetSize(), (int)at, buffer, offset, size);
    return copied;
}

// Makes a deep copy of fields and in-memory part data, so either request can be changed or freed
// on its own. A file part copies only its path and recorded length, and both requests then read
// the same file.
CHttpRequestBase* CHttpPost::Clone()
{
    CHttpPost* copy = VNew<CHttpPost>();
    if (!copy)
        return nullptr;
    CopyBaseTo(*copy);
    copy->m_fields = m_fields;
    // Includes names whose part was dropped, so the copy keeps the same places for parts added
    // later.
    copy->m_aPartNames = m_aPartNames;
    for (int i = 0; i < m_aPartNames.GetSize(); ++i) {
        const CVString& name = m_aPartNames[i];
        void* value = nullptr;
        if (!m_mapPart.Lookup(name, value))
            continue;
        tagHttpPostPart* src = (tagHttpPostPart*)value;
        tagHttpPostPart* part = VNew<tagHttpPostPart>();
        if (!part) {
            // Deleting the copy also frees the parts already in its map. A part not yet mapped is
            // not reached that way and has to be freed separately, as below.
            VDelete(copy);
            return nullptr;
        }
        part->nSize = src->nSize;
        part->strFilePath = src->strFilePath;
        part->strContentType = src->strContentType;
        if (src->pData) {
            part->pData = (unsigned char*)CVMem::Allocate(src->nSize);
            if (!part->pData) {
                VDelete(part);
                VDelete(copy);
                return nullptr;
            }
            memcpy(part->pData, src->pData, src->nSize);
        }
        copy->m_mapPart.SetAt(name, part);
    }
    copy->m_nBodyLength = -1;
    return copy;
}
