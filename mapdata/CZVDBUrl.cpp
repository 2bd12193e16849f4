/*
 * Builds the request URLs of the map, traffic and satellite services. The constructor fixes one
 * base per service, and an empty base makes that service's builders return 0 with the caller's
 * string untouched. Otherwise a builder starts from its base, adds the query type and the
 * parameters, and ends with the phone-information suffix. Satellite requests differ: the finished
 * URL is wrapped as a parameter of a relay's URL.
 */
#include "CZVDBUrl.h"

#include <stdio.h>

#include "CHttpClient.h"
#include "CUrlTranslater.h"
#include "CVMainGlobalMan.h"
#include "CZVDCPhone.h"
#include "HttpUrl.h"
#include "ServiceAddress.h"

namespace {

void AppendSuffix(CVString& url)
{
    CVMainGlobalMan* g = GetGlobalMan();
    // Without the translater the URL simply goes without the suffix; the builders still return 1.
    if (!g || !g->m_pUrlTranslater)
        return;
    CVString suffix;
    g->m_pUrlTranslater->GetPhoneInfoUrl(suffix, 1);
    url += suffix;
}

void AppendNumber(CVString& url, const char* key, int value)
{
    // An int takes at most 11 characters, so keys of up to 36 fit with the terminator; longer ones
    // would be cut.
    char text[48];
    snprintf(text, sizeof(text), "%s%d", key, value);
    url += text;
}

// key + value, left out when the value is empty.
void AppendPart(CVString& url, const char* key, const CVString& value)
{
    if (value.IsEmpty())
        return;
    // The value goes in as given, without URL encoding, so it must already suit a query string.
    url += key;
    url += value;
}

}  // namespace

CZVDBUrl::CZVDBUrl()
{
    m_strVectorBase = GetServiceAddress(SVC_VECTOR_MAP);
    // The path is added only to an address that exists; otherwise the base would not be empty and
    // the builders' IsEmpty checks would pass.
    if (!m_strVectorBase.IsEmpty())
        m_strVectorBase += CZVDCPhone::GetScreenType() == 1 ? "/vmap/low/" : "/vmap/high/";
    m_strTrafficBase = GetServiceAddress(SVC_TRAFFIC);
    if (!m_strTrafficBase.IsEmpty())
        m_strTrafficBase += "/its.php";
    m_strSatelliteBase = GetServiceAddress(SVC_SATELLITE);
    if (!m_strSatelliteBase.IsEmpty())
        m_strSatelliteBase += "/sat/";
}

int CZVDBUrl::GetMapBlockUnit(CVString& url, const CVString& keys, const CVString& versions)
{
    if (m_strVectorBase.IsEmpty() || keys.IsEmpty() || versions.IsEmpty())
        return 0;
    url = m_strVectorBase;
    url += "?qt=vUnit";
    AppendPart(url, "&c=", keys);
    AppendPart(url, "&v=", versions);
    AppendNumber(url, "&fv=", UNIT_FORMAT);
    AppendSuffix(url);
    return 1;
}

int CZVDBUrl::GetMapOffPackage(CVString& url, const CVString& city, const CVString& version)
{
    if (m_strVectorBase.IsEmpty() || city.IsEmpty() || version.IsEmpty())
        return 0;
    url = m_strVectorBase;
    url += "?qt=vCity";
    AppendPart(url, "&c=", city);
    AppendPart(url, "&v=", version);
    AppendNumber(url, "&fv=", UNIT_FORMAT);
    AppendSuffix(url);
    return 1;
}

// Common body of the style, hot city and city index requests, which differ in item name and format
// number. An empty version is allowed and drops "&v=", unlike in the unit and package requests.
int CZVDBUrl::GetFile(CVString& url, const char* item, const CVString& version, int format)
{
    if (m_strVectorBase.IsEmpty())
        return 0;
    url = m_strVectorBase;
    url += "?qt=vFile&c=";
    url += item;
    AppendPart(url, "&v=", version);
    AppendNumber(url, "&fv=", format);
    AppendSuffix(url);
    return 1;
}

int CZVDBUrl::GetFileMapStyle(CVString& url, const CVString& version)
{
    return GetFile(url, "mstyle", version, MAP_STYLE_FORMAT);
}

int CZVDBUrl::GetFileDOMStyle(CVString& url, const CVString& version)
{
    return GetFile(url, "sstyle", version, DOM_STYLE_FORMAT);
}

int CZVDBUrl::GetFileITSStyle(CVString& url, const CVString& version)
{
    return GetFile(url, "istyle", version, ITS_STYLE_FORMAT);
}

int CZVDBUrl::GetFileHotCity(CVString& url, const CVString& version)
{
    return GetFile(url, "hotcity", version, FILE_FORMAT);
}

int CZVDBUrl::GetFileCityIdx(CVString& url, const CVString& version)
{
    return GetFile(url, "cityidx", version, FILE_FORMAT);
}

int CZVDBUrl::GetFileMapRes(CVString& url, const CVString& version, const CVString& serverVersion)
{
    if (m_strVectorBase.IsEmpty())
        return 0;
    url = m_strVectorBase;
    // Built apart from GetFile because "&serv=" goes between the version and the format number.
    url += "?qt=vFile&c=rsc";
    AppendPart(url, "&v=", version);
    AppendPart(url, "&serv=", serverVersion);
    AppendNumber(url, "&fv=", FILE_FORMAT);
    AppendSuffix(url);
    return 1;
}

int CZVDBUrl::GetLatestVersion(CVString& url, const CVString& city, const CVString& version)
{
    if (m_strVectorBase.IsEmpty())
        return 0;
    url = m_strVectorBase;
    url += "?qt=vVer";
    // City and version are both optional here, and no format number is sent.
    AppendPart(url, "&c=", city);
    AppendPart(url, "&v=", version);
    url += "&p=map";
    AppendSuffix(url);
    return 1;
}

int CZVDBUrl::GetDomUnits(CVString& url, int level, const CVString& keys)
{
    CVString relay = CHttpClient::GetRelayServiceAddress();
    if (m_strSatelliteBase.IsEmpty() || relay.IsEmpty())
        return 0;
    CVString inner(m_strSatelliteBase);
    inner += CZVDCPhone::GetScreenType() == 1 ? "?type=rawsate" : "?type=rawsateH";
    AppendNumber(inner, "&l=", level);
    AppendPart(inner, "&c=", keys);
    // The suffix joins the inner URL before encoding, so it belongs to the satellite request and
    // not to the relay's own query.
    AppendSuffix(inner);
    url = relay;
    url += "/?qt=rg&url=";
    // Encoding keeps the inner '?' and '&' from being read as part of the relay's query;
    // unencoded, "&l=14" would become a parameter of the relay.
    url += UrlEncode(inner);
    return 1;
}

int CZVDBUrl::GetItsBacks(CVString& url, const CVArray<CVString, CVString&>& keys, int formatVersion)
{
    if (m_strTrafficBase.IsEmpty())
        return 0;
    url = m_strTrafficBase;
    url += "?qt=vtra&idv=";
    // Keys are joined by "|" with none at the ends: "a" and "b" give "a|b". An empty array still
    // yields a URL, with nothing after "idv=".
    for (int i = 0; i < keys.GetSize(); ++i) {
        if (i > 0)
            url += "|";
        url += keys[i];
    }
    AppendNumber(url, "&fv=", formatVersion);
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pUrlTranslater) {
        CVString part;
        if (g->m_pUrlTranslater->GetMapLayersInfo(part))
            url += part;
        // Emptied so that the layer text cannot be carried into the second part.
        part.Empty();
        if (g->m_pUrlTranslater->GetLocTypeInfo(part))
            url += part;
    }
    AppendSuffix(url);
    return 1;
}

int CZVDBUrl::GetItsEvent(CVString& url, int city, const CVString& time)
{
    // City -1 means no city and is refused; an empty time only drops "&time=".
    if (m_strTrafficBase.IsEmpty() || city == -1)
        return 0;
    url = m_strTrafficBase;
    url += "?qt=etra";
    AppendNumber(url, "&c=", city);
    AppendPart(url, "&time=", time);
    AppendSuffix(url);
    return 1;
}
