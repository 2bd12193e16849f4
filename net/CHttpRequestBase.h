// HTTP/1.1 requests as the exact bytes to send, handed out in slices (GetSendData) so that a
// connection can send them block by block without building the whole body in memory.
//
// Texts (request line, headers, form fields, part headers) go out as GBK, one byte per ASCII
// character. A URL or header that contains CR or LF is refused, so no caller text can add a line to
// the request. Clone() makes a counted-block object (CVMem.h) that the caller releases with VDelete.
#ifndef NET_CHTTPREQUESTBASE_H
#define NET_CHTTPREQUESTBASE_H

#include <stdint.h>

#include "CHttpFormFields.h"
#include "CVArray.h"
#include "CVMap.h"
#include "CVString.h"

#define HTTP_MULTIPART_BOUNDARY "-----------------------------98684676334"

class CHttpRequestBase {
public:
    CHttpRequestBase();
    virtual ~CHttpRequestBase();
    CHttpRequestBase(const CHttpRequestBase&) = delete;
    CHttpRequestBase& operator=(const CHttpRequestBase&) = delete;

    virtual int GetSendDataSize() = 0;
    // Copies bytes [offset, offset + size) of the request into buffer; the count copied, 0 at or
    // beyond the end, -1 for a null buffer, a negative offset, a size below 1 or a stream that
    // cannot be produced.
    virtual int GetSendData(unsigned char* buffer, int offset, int size) = 0;
    virtual CHttpRequestBase* Clone() = 0;

    // Port 80, then ParseURL; sets Host, Accept, Cache-Control and User-Agent. 0 (nothing changed)
    // when the URL holds CR or LF or names a port that is no number from 1 to 65535.
    int SetUrl(CVString& url);
    // Sets or replaces a header; 0 (nothing changed) when name or value holds CR or LF, or the name
    // is empty.
    int AddHeader(const CVString& name, const CVString& value);
    int RemoveHeader(const CVString& name);
    void RemoveAllHeader();
    // Exact (case-sensitive) look-up; 1 when present.
    int GetHeader(const CVString& name, CVString& value) const;
    // Request line, header lines and the blank line, in the header map's walk order.
    void BuildHttpHeader();

    const CVString& GetHost() const { return m_strHost; }
    int GetPort() const { return m_nPort; }
    const CVString& GetPath() const { return m_strPath; }
    const CVString& GetMethod() const { return m_strMethod; }
    const CVString& GetHeaderText();

protected:
    // Copies host, port, path, method and headers into another request (for Clone).
    void CopyBaseTo(CHttpRequestBase& other) const;
    // The header text as bytes (built when needed); its length is the header's share of the stream.
    int HeaderBytes(const unsigned char*& bytes);
    // Copies the part of [from, from + n) of a segment that starts at segStart in the stream into
    // the slice [offset, offset + size) of buffer; returns the bytes copied.
    static int CopySegment(const unsigned char* from, int n, int segStart, unsigned char* buffer, int offset,
                           int size);

    CVString m_strHost;
    int m_nPort;
    CVString m_strPath;
    CVString m_strMethod;
    CVMapStringToString m_mapHeader;
    CVString m_strHeader;
    CVArray<unsigned char, unsigned char> m_aHeaderBytes;
    int m_bHeaderBuilt;
};

class CHttpGet : public CHttpRequestBase {
public:
    CHttpGet();
    virtual ~CHttpGet();
    int GetSendDataSize() override;
    int GetSendData(unsigned char* buffer, int offset, int size) override;
    CHttpRequestBase* Clone() override;
};

// One part of a multipart body: bytes held in memory, or a file read when it is streamed.
struct tagHttpPostPart {
    uint32_t nSize;            // byte count of the data, or the file's length when added
    unsigned char* pData;      // owned copy (CVMem), null for a file part
    CVString strFilePath;      // empty for a data part
    CVString strContentType;   // empty for a data part
    CVString strPartHeader;    // built with the body
    CVArray<unsigned char, unsigned char> aHeaderBytes;
    tagHttpPostPart() : nSize(0), pData(nullptr) {}
    ~tagHttpPostPart();
};

class CHttpPost : public CHttpRequestBase {
public:
    CHttpPost();
    virtual ~CHttpPost();
    int GetSendDataSize() override;
    int GetSendData(unsigned char* buffer, int offset, int size) override;
    CHttpRequestBase* Clone() override;

    // Sets or replaces a field; without parts and without a Content-Type yet, the request becomes
    // urlencoded. 0 when the name holds CR, LF or a double quote (it is written into part headers).
    // Fields go out in the order their names were first set, before the parts.
    int AddPostField(const CVString& name, const CVString& value);
    // Replaces the part of that name by a copy of the data (nothing for null data or size 0) and
    // makes the request multipart. 0 for a refused name or when memory runs out. Parts go out in
    // the order their names were first added.
    int AddPostBinData(const CVString& name, const unsigned char* data, uint32_t size);
    // Replaces the part of that name by the file (read when streamed); nothing is added when the
    // file does not open. 0 for a refused name, content type, or an unopened file.
    int AddPostFile(const CVString& name, const CVString& path, const CVString& contentType);

    int GetFieldCount() const { return m_fields.GetCount(); }
    int GetPartCount() const { return m_mapPart.GetCount(); }

private:
    int BuildBody();
    void DropPart(const CVString& name);
    // Maps the part and notes its name's place in the order when new; 0 (the part freed) when
    // memory runs out.
    int KeepPart(const CVString& name, tagHttpPostPart* part);
    void SetMultipartType();
    int StreamPart(tagHttpPostPart* part, int segStart, unsigned char* buffer, int offset, int size);

    int m_nBodyLength;
    CHttpFormFields m_fields;
    CVString m_strBody;
    CVMapStringToPtr m_mapPart;
    CVArray<CVString, CVString&> m_aPartNames;  // every name ever given a part, first added first
    // Built with the body, so the stream and its length agree.
    CVArray<unsigned char, unsigned char> m_aBodyBytes;
    CVArray<tagHttpPostPart*, tagHttpPostPart*> m_aPartOrder;
    CVArray<unsigned char, unsigned char> m_aClosing;
};

#endif
