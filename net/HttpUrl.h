// Splitting URLs and host:port texts, and the percent-encoder of form fields and relay URLs.
#ifndef NET_HTTPURL_H
#define NET_HTTPURL_H

#include "CVArray.h"
#include "CVString.h"

// Splits url into protocol (upper-cased; "HTTP" when the text has no ':'), host, path (always
// beginning with "/") and port (80 unless the host names one). The host is the run of letters,
// digits, '-', '.' and ':' after the protocol and an optional "//"; a ':' in it splits off the port.
// 1 on success; 0 when the port is not a number from 1 to 65535 (the outputs are then unspecified).
int ParseURL(CVString& url, CVString& protocol, CVString& host, CVString& path, int& port);
// host:port texts (the proxy setting): the part before the first ':', or the whole text.
int GetHttpHostName(CVString& text, CVString& host);
// The decimal number after the first ':', or 80 (also when that number is not a valid port).
int GetHttpPort(CVString& text, int& port);
// UTF-8 of text with every byte other than A-Z, a-z, 0-9 written as %XX (upper-case hex). After an
// escaped byte in 0x82..0xFB, a following byte above 0x41 is escaped too, whatever it is.
CVString UrlEncode(CVString& text);

// The target of a redirect: reference is the "Location" as it came (an absolute URL or a reference
// relative to base, resolved as RFC 3986 section 5 says; a fragment is dropped), base the URL that
// got the redirect. 1 with out set to the resolved URL when that is an http URL whose host and port
// ParseURL reads whole; 0 otherwise (another scheme, a space or control character, no host, a bad
// port), so that an unusable target is never asked for.
int ResolveHttpLocation(const CVString& base, const CVString& reference, CVString& out);

// GBK (code page 0) or UTF-8 bytes of text into out, no terminator counted; empty when memory runs
// out.
void HttpTextBytes(const CVString& text, unsigned int codePage, CVArray<char, char>& out);

// A CVString of n bytes of GBK text (ASCII bytes map one to one).
CVString HttpBytesToString(const char* bytes, int n);

#endif
