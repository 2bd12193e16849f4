/*
 * Keeps the location mode and, in modes 2 and 4, runs the GPS manager and hands out its latest
 * fix. The lock guards the mode, the fix records and the polling, while starting or stopping the
 * GPS manager and sending a search happen outside it. Separate from that, two conversions turn
 * degrees into shifted map coordinates, and CLTUpdate condenses the latest cell texts into one
 * string.
 */
#include "CAppLocation.h"

#include "CSearchControl.h"
#include "MapCoord.h"
#include "VNumeric.h"

namespace {
bool GpsRuns(int mode) { return mode == 2 || mode == 4; }

const double kUnitsPerDegree = 3686400.0;  // 3600 arc seconds of 1024 units
}  // namespace

CAppLocation::CAppLocation()
    : m_cMode(0), m_bLastLoc(0), m_nOffsetState(0), m_bFirstFix(0)
{
    m_bPending[0] = m_bPending[1] = 0;
    m_nCellCount[0] = m_nCellCount[1] = m_nCellCount[2] = 0;
    m_lock.Create();
}

CAppLocation::~CAppLocation() {}

int CAppLocation::UnInitialize()
{
    m_gpsMan.UnInitialize();
    return 1;
}

int CAppLocation::GetLocationMode()
{
    CVMutexHold hold(m_lock);
    return m_cMode;
}

// Modes outside 1 to 4 are refused with 0. Setting the current mode again returns 1 without
// touching the GPS manager, so a restart has to go through ResetGPSMode.
int CAppLocation::SetLocationMode(int mode)
{
    if (mode < 1 || mode > 4)
        return 0;
    {
        CVMutexHold hold(m_lock);
        if (mode == m_cMode)
            return 1;
        m_cMode = (unsigned char)mode;
    }
    // The request to Java goes out once the mode is stored and the lock released.
    if (GpsRuns(mode))
        m_gpsMan.Initialize();
    else
        m_gpsMan.UnInitialize();
    return 1;
}

int CAppLocation::ResetGPSMode()
{
    if (!GpsRuns(GetLocationMode()))
        return 0;
    m_gpsMan.UnInitialize();
    m_gpsMan.Initialize();
    return 1;
}

void CAppLocation::UpdateGPSData()
{
    CVMutexHold hold(m_lock);
    m_gpsMan.GPSManProc(nullptr);
}

// Polls the GPS manager on each call in a GPS mode, but sends at most one reverse geocoding search
// in the object's lifetime. The result is 0 on every path, so it tells the caller nothing.
int CAppLocation::LocationProc()
{
    CGpsDetailInfo fix;
    {
        CVMutexHold hold(m_lock);
        if (!GpsRuns(m_cMode))
            return 0;
        m_gpsMan.GPSManProc(nullptr);
        fix = m_gpsMan.GetLastLocation();
        if (fix.State() != FIX_STATE || m_bFirstFix)
            return 0;
    }
    CSearchControl* search = CSearchControl::GetInstance();
    // While a search of the user's awaits its answer, a later fix asks: this request would take
    // its client, and the user would never hear of the search.
    if (!search || search->GetLocCityCode() != -1 || search->AwaitsAnswer())
        return 0;
    {
        CVMutexHold hold(m_lock);
        // Set only after the checks above have passed, so a fix that arrives while the search
        // control is busy leaves the request to a later one.
        m_bFirstFix = 1;
    }
    _VPoint point = {VTruncToInt32(fix.X()), VTruncToInt32(fix.Y())};
    search->ReverseGeocodingSearch(nullptr, point);
    return 0;
}

tagLocationInfo CAppLocation::GetLocationInfo()
{
    CVMutexHold hold(m_lock);
    if (GpsRuns(m_cMode)) {
        CGpsDetailInfo fix = m_gpsMan.GetLastLocation();
        if (fix.State() == FIX_STATE) {
            m_gps.x = fix.X();
            m_gps.y = fix.Y();
            m_gps.nRadius = VTruncToInt32(fix.Radius());
            m_gps.fDirection = fix.Direction();
            m_gps.fSpeed = fix.Speed();
            m_gps.fHeight = fix.Height();
            m_gps.nSource = fix.Source();
            m_gps.nState = FIX_STATE;
        } else {
            // Only the state changes, so position, radius and speed of the previous fix remain in
            // the record; readers must check nState first.
            m_gps.nState = NO_FIX_STATE;
        }
        m_current = m_gps;
    } else if (m_cMode == 1) {
        m_current.nState = NO_FIX_STATE;
        m_current.nKind = 1;
    }
    if (m_current.nRadius > MAX_RADIUS)
        m_current.nRadius = MAX_RADIUS;
    m_current.nKind = m_current.nSource > 2 ? 4 : 3;
    return m_current;
}

int CAppLocation::NetMsgProc(unsigned int message, unsigned int wParam, int32_t)
{
    // Only the low byte counts: 0x105 is ignored just like 5.
    if ((wParam & 0xFF) == 5)
        return 0;
    // Message 1100 clears the pending flags only while m_bLastLoc is set; 1004 to 1007 and 1120
    // clear them regardless.
    bool clears = (message == 1100 && m_bLastLoc) || (message >= 1004 && message <= 1007) || message == 1120;
    if (clears)
        m_bPending[0] = m_bPending[1] = 0;
    return 0;
}

void CAppLocation::ResetLastLocInfo()
{
    m_strLastLoc[0].Empty();
    m_strLastLoc[1].Empty();
    m_bLastLoc = 0;
}

_VDPoint CAppLocation::Coordinate_encryptEx(float longitude, float latitude, int useOffset)
{
    // Negative degrees become 0 here, as on the phone, instead of an undefined conversion.
    unsigned lng = VTruncToUInt32((double)(longitude * 3600.0f * 1024.0f));
    unsigned lat = VTruncToUInt32((double)(latitude * 3600.0f * 1024.0f));
    _VDPoint ll = {longitude, latitude};
    if (useOffset) {
        // A one-off conversion, not a track: the transform is started on the point before it is
        // moved, so that neither an earlier conversion's state nor its pseudo-random sequence
        // changes where the same degrees land.
        unsigned outLng = 0, outLat = 0;
        // The second call runs only if the first returned 0, and ll is replaced only if both did;
        // otherwise the unshifted degrees go on. For scale, 116 degrees is 427622400 units, and
        // dividing by kUnitsPerDegree gives 116 again.
        if (zmengine::wgtochina_lb(0, lng, lat, 0, 0, 0, outLng, outLat) == 0 &&
            zmengine::wgtochina_lb(1, lng, lat, 0, 0, 0, outLng, outLat) == 0) {
            ll.x = outLng / kUnitsPerDegree;
            ll.y = outLat / kUnitsPerDegree;
        }
    }
    // Starting from a copy gives shifted a defined value even if zq_encrypt writes nothing, as its
    // result is not checked.
    _VDPoint shifted = ll;
    zq_encrypt(ll, &shifted);
    return ll2mc(shifted);
}

// Converts the fixes of a track, so m_nOffsetState is kept between calls: the first successful fix
// makes two transform calls, later ones a single call with state 1. If a call fails, the fix's own
// degrees go through ll2mc without either shift.
_VDPoint CAppLocation::Coordinate_encrypt(CGpsDetailInfo& fix)
{
    unsigned lng = VTruncToUInt32((double)(fix.X() * 3600.0f * 1024.0f));
    unsigned lat = VTruncToUInt32((double)(fix.Y() * 3600.0f * 1024.0f));
    int height = VTruncToInt32(fix.Height());
    _VDPoint raw = {fix.X(), fix.Y()};
    unsigned outLng = 0, outLat = 0;
    int result = zmengine::wgtochina_lb(m_nOffsetState, lng, lat, height, 0, 0, outLng, outLat);
    if (result == 0 && m_nOffsetState == 0) {
        // The first call only set the transform up; the second one moves the point.
        m_nOffsetState = 1;
        unsigned inLng = outLng, inLat = outLat;
        result = zmengine::wgtochina_lb(m_nOffsetState, inLng, inLat, height, 0, 0, outLng, outLat);
    }
    if (result != 0)
        return ll2mc(raw);
    _VDPoint ll = {outLng / kUnitsPerDegree, outLat / kUnitsPerDegree};
    _VDPoint shifted = ll;
    zq_encrypt(ll, &shifted);
    return ll2mc(shifted);
}

// Slot 0 holds the newest text and each slot counts how often its text came in a row. The result
// stays empty until two different texts have arrived: A, A, B gives "A|2;B|1;3", oldest first. An
// empty text wipes the history.
void CAppLocation::CLTUpdate(const CVString& text)
{
    m_strCellResult.Empty();
    if (text.IsEmpty()) {
        for (int i = 0; i < 3; ++i) {
            m_strCell[i].Empty();
            m_nCellCount[i] = 0;
        }
        return;
    }
    if (m_nCellCount[0] && m_strCell[0].Compare((const unsigned short*)text) == 0) {
        ++m_nCellCount[0];
    } else {
        // Moves from the oldest slot down, so that no entry is overwritten before it is copied; a
        // fourth different text pushes out the oldest.
        for (int i = 2; i > 0; --i) {
            m_strCell[i] = m_strCell[i - 1];
            m_nCellCount[i] = m_nCellCount[i - 1];
        }
        m_strCell[0] = text;
        m_nCellCount[0] = 1;
    }
    CVString result;
    for (int i = 2; i >= 0; --i) {
        if (i == 1 && m_nCellCount[1] == 0)
            return;
        if (m_nCellCount[i] == 0)
            continue;
        CVString count;
        count.Format((const unsigned short*)CVString("|%d;"), m_nCellCount[i]);
        result += m_strCell[i];
        result += count;
    }
    result += "3";
    m_strCellResult = result;
}
