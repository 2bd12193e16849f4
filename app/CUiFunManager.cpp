/*
 * Command codes are decoded in stages by integer division, each stage comparing a shorter tail of
 * digits, and a code that matches no case falls to a default that answers 0. Handlers fetch their
 * system from m_sys on each call and return what it gives, with view addresses cast to intptr_t.
 * The route commands share the parameters and option kept in the route system: a plan result
 * copies them out of its view, so that a later repeated search matches the plan on screen. Bus
 * plans are selected through one helper that positions the list before the steps are asked for.
 */
#include "CUiFunManager.h"

#include <limits.h>

#include "AppUiPeers.h"
#include "CUserFavMan.h"

CUiFunManager* g_pUiFunManager = nullptr;

// For example 11020204 gives 11 here and goes to OnCmdSch, gives 1102 there and goes to OnCmdNav,
// which checks 110202 and then compares the whole code.
intptr_t CUiFunManager::OnCommand(long code, unsigned int w, intptr_t l)
{
    switch (code / 1000000) {
    case 10:
        return OnCmdMap(code, w, l);
    case 11:
        return OnCmdSch(code, w, l);
    case 13:
        return OnCmdGBS(code);
    case 16:
        return OnCmdOff(code, w, l);
    default:
        // 12 network and 14 history answer 0; 15 utility codes are the bridge's own.
        return 0;
    }
}

intptr_t CUiFunManager::OnCmdMap(long code, unsigned int w, intptr_t l)
{
    CSysInfoMap* map = m_sys.GetMap();
    switch (code) {
    case 10010100: return map->SetAction(2, w, l);
    case 10010200: return map->SetAction(3, w, l);
    case 10010300: return map->SetAction(4, w, l);
    case 10010400: return map->SetAction(5, w, l);
    case 10010500: return map->SetAction(6, w, l);
    case 10010600: return map->SetAction(7, w, l);
    // This code and the next never touch the map system: the answer only says whether w is one of
    // the accepted values.
    case 10020200: return (w == 0 || w == 1 || w == 3) ? 1 : 0;
    case 10020300: return 1;
    default: return 0;
    }
}

intptr_t CUiFunManager::OnCmdSch(long code, unsigned int w, intptr_t l)
{
    switch (code / 10000) {
    case 1101: return OnCmdPoi(code, w, l);
    case 1102: return OnCmdNav(code, w, l);
    default: return 0;
    }
}

intptr_t CUiFunManager::OnCmdPoi(long code, unsigned int w, intptr_t l)
{
    CSysInfoPOI* poi = m_sys.GetPOI();
    if (code / 100 != 110102)
        return 0;
    switch (code) {
    case 11010203:
        // l must be the address of a live CSysInfoPOI_Param. Only the low byte of w is used, so
        // 257 would select the same option as 1.
        return poi->OnSearch((CSysInfoPOI_Param*)l, (ESysInfoPOI_Option_Item)(uint8_t)w);
    case 11010204:
        // The cast to int lets 0xFFFFFFFF match the case of -1, where l picks the result type
        // instead of w.
        switch ((int)w) {
        case 2: case 7: case 11: case 18: case 22: case 26: case 44: case 506: case 513:
            return (intptr_t)poi->OnResult((EN_APP_RESULT_TYPE)w);
        case -1:
            return (intptr_t)poi->OnResult(l == 22 ? (EN_APP_RESULT_TYPE)22 : APP_RESULT_POI_LIST);
        default:
            return 0;
        }
    case 11010205:
        return (intptr_t)poi->OnResult((EN_APP_RESULT_TYPE)(uint16_t)w);
    default:
        return 0;
    }
}

// The position is set on the plan view first because the step view is fetched after it for that
// selection. Without a plan view the index is dropped, but the step view is still asked for.
// Callers can pass -1 as well as list positions.
intptr_t CUiFunManager::SelectBusPlan(int index)
{
    CSysInfoNAV* nav = m_sys.GetNAV();
    CSysInfoNAV_Result* plans = nav->OnResult(ESYSNAV_BUS_PLANS);
    if (plans)
        plans->SetNAVListPos(index, 1, 8);
    return (intptr_t)nav->OnResult(ESYSNAV_BUS_STEPS);
}

intptr_t CUiFunManager::OnCmdNav(long code, unsigned int w, intptr_t l)
{
    CSysInfoNAV* nav = m_sys.GetNAV();
    if (code / 100 != 110202)
        return 0;
    switch (code) {
    case 11020203:
        return nav->OnSearch((CSysInfoNAV_Param*)l, (ESysInfoNAV_Option_Item)w);
    case 11020204: {
        ESysNavDatType type;
        bool copyPlan = false;
        switch (w) {
        case 14: type = ESYSNAV_BUS_PLANS; copyPlan = true; break;
        case 20: type = ESYSNAV_CAR; copyPlan = true; break;
        case 31: type = ESYSNAV_FOOT; copyPlan = true; break;
        // Here the low byte of l names the type, and the view is probed before the final type is
        // settled. A place list whose end is not directed and which holds a city list is swapped
        // for the matching city type. Only the start side sets copyPlan, and it keeps it after the
        // swap.
        case 23: {
            type = (ESysNavDatType)(uint8_t)l;
            CSysInfoNAV_Result* probe = nav->OnResult(type);
            if (type == ESYSNAV_START_PLACES) {
                copyPlan = true;
                if (probe && !probe->IsStartDirected() && probe->IsStartCityList())
                    type = ESYSNAV_START_CITIES;
            } else if (type == ESYSNAV_GOAL_PLACES && probe && !probe->IsGoalsDirected() && probe->IsGoalsCityList()) {
                type = ESYSNAV_GOAL_CITIES;
            }
            break;
        }
        default:
            return 0;
        }
        // Asked for again even after a probe, since the type may have changed in between.
        CSysInfoNAV_Result* view = nav->OnResult(type);
        if (view && copyPlan) {
            view->GetNAVPlanParam(&nav->m_param);
            view->GetNAVPlanOption(&nav->m_nOption);
        }
        return (intptr_t)view;
    }
    case 11020205: {
        if (w != 18)
            return 0;
        // From -1 upwards l is the plan index itself; the upper bound is tested before narrowing
        // to int, which matters where intptr_t has 64 bits.
        if (l >= -1)
            return l > INT_MAX ? 0 : SelectBusPlan((int)l);
        // A favourite route by its index -l - 2, worked out in 64 bits so that no l overflows.
        int64_t index = -(int64_t)l - 2;
        CUserFavMan* fav = AppUiPeers().pFav;
        // l = -2 gives index 0 and l = -5 gives 3. The plan list has to exist already, as the
        // favourite holds only a position in it.
        if (!fav || index > INT_MAX || !nav->OnResult(ESYSNAV_BUS_PLANS))
            return 0;
        CPathFavMan::ItemList routes;
        fav->GetFavPathGenInfo(routes);
        if (index >= routes.GetSize())
            return 0;
        return SelectBusPlan(routes[(int)index].busidx);
    }
    case 11020212:
        if (w != 19 || l < -1 || l > INT_MAX)
            return 0;
        return SelectBusPlan((int)l);
    case 11020213:
        // Goes back to the first plan; the step view is discarded and the caller gets 0.
        SelectBusPlan(0);
        return 0;
    default:
        return 0;
    }
}

intptr_t CUiFunManager::OnCmdGBS(long code)
{
    if (code == 13010100)
        return m_sys.GetGBS()->SetOption(0);
    if (code == 13010200)
        return m_sys.GetGBS()->SetOption(1);
    return 0;
}

// l is the address of the pointer that receives the output. An unlisted code gives 0, whereas a
// listed one gives -1 when no engine function is installed.
intptr_t CUiFunManager::OnCmdOff(long code, unsigned int w, intptr_t l)
{
    int command;
    switch (code) {
    case 16010200: command = 101; break;
    case 16010300: command = 100; break;
    case 16010400: command = 200; break;
    case 16010600: command = 202; break;
    case 16010800: command = 204; break;
    case 16010900: command = 205; break;
    case 16011000: command = 206; break;
    case 16011100: command = 207; break;
    case 16011400: command = 211; break;
    case 16011500: command = 212; break;
    case 16011600: command = 213; break;
    case 16011700: command = 214; break;
    default: return 0;
    }
    // The engine receives the address of this local copy, which is valid only until OffCommand
    // returns.
    unsigned int in = w;
    return m_sys.OffCommand(command, &in, (void**)l);
}
