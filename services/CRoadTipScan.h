// CRoadTipScan: decides which tips of the route (speed cameras, exits, points of interest) lie far
// enough ahead to be announced now, words the sentence the route-alert tick speaks, and keeps the
// played marks so that each tip is announced once. Its distances follow the driving speed and how
// long the sentence takes to say, so that the announcement ends before the car reaches the tip.
//
// The tip lists (one per route step) belong to the search control's kept car route and the played
// flags are written into them, so they survive a stop and a restart on the same route. While the
// alerts run, the route-alert engine holds a counted reference to that route (and stops before
// GetAlertNodeNum could take another one); lists taken by GetAlertNodeNum while the alerts are
// stopped are held by the scanner's own reference to their route until the next attach or release.
//
// Distances are metres: differences of route units divided by 100 with integer division.
//
// Java caller's thread only; no lock.
//
// Kept safe: the end-of-route test counts only unplayed tips of kinds that are switched on, so a
// switched-off kind on the last step no longer keeps the alerts running for ever, and tips that
// were driven past unannounced are dropped there for the same reason; step and tip indexes handed
// in are checked against the lists.
#ifndef SERVICES_CROADTIPSCAN_H
#define SERVICES_CROADTIPSCAN_H

#include "CAppDataCache.h"
#include "CRoadMatch.h"
#include "CVString.h"
#include "RouteResult.h"

typedef CVArray<CTipInfoArray, CTipInfoArray&> CTipListArray;

class CRoadTipScan {
public:
    // Lead windows chosen by speed (metres).
    struct Windows {
        int exitWindow;    // A
        int cameraWindow;  // B
        int rejectBox;
    };

    CRoadTipScan();
    virtual ~CRoadTipScan();

    int InitTipInfoData(CTipListArray* lists);
    int ReleaseTipInfoData();
    void SetTipListIndex(int step) { m_nListIndex = step; }
    int GetTipListIndex() const { return m_nListIndex; }
    // The three switches: non-zero announces exits (kind 0), cameras (1), points of interest (2).
    void SetAlertNodeType(int exits, int cameras, int pois);

    // Appends copies (with their tip index) of the tips of step that are due now; 0 when there are
    // no lists or no list for step, else 1.
    int GetScanList(tagMatchPt point, CTipInfoArray& out, int step);
    // The sentence for tip; 1. The last two arguments are not used.
    int GetSpeechToPlay(tagMatchPt& point, tag_TipInfo& tip, CVString& out, int step,
                        CVArray<tag_LinkSteps, tag_LinkSteps&>* steps);
    // Marks the tip, the cameras close behind a camera and the steps passed since the list index;
    // 1, or 0 (nothing changed) for a step or tip index outside the lists.
    int SetPlayedTipInfos(tag_TipInfo& tip, int step, int tipIndex);
    // Unplayed tips of step whose kind is switched on; -1 without lists or a list for step.
    int GetUnplayedTipInfoCount(int step);
    // At the end of the route: marks played every unplayed tip of the step that can no longer be
    // announced (behind the car, or nearer than a sentence needs); the number marked.
    int DropPassedTips(const tagMatchPt& point, int step);
    // Counts the tips of the kept car route by kind, taking its lists as the scanner's own; 1. All
    // three are 0 without a kept car route.
    int GetAlertNodeNum(int& exits, int& cameras, int& pois);
    // Counts the tips of the attached lists by kind.
    void CountTips(int& exits, int& cameras, int& pois) const;

    // Seconds the tip's sample sentence takes to speak.
    int GetEstimatedTTSDuration(const tag_TipInfo& tip);
    // Metres travelled while the tip's sample sentence is spoken at that speed (km/h).
    int ExtraDistance(const tag_TipInfo& tip, double speed);
    static Windows WindowsForSpeed(double speed);
    // Degrees from -180 to 180 between the heading and the bearing of (dx, dy).
    static double GetIncludedAngle(double dx, double dy, double heading);
    static double GetIncludedAngle(int tipX, int tipY, int pointX, int pointY, double heading);

private:
    CTipInfoArray* List(int step) const;
    int SwitchedOn(int kind) const;

    CTipListArray* m_pTips;
    CAppDataRef m_heldRoute;  // the route of lists taken by GetAlertNodeNum
    int m_nListIndex;
    int m_aSwitch[3];
};

#endif
