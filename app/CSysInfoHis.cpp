/*
 * Looks up the user-data manager anew for each request and passes the request on to its route,
 * place or keyword history. Beyond plain forwards, it merges the required words into a keyword
 * search, names new route records and tests whether a place is already stored. The three route-add
 * operations share one order: build the record, name it, add it; a build result of 0 or less ends
 * the operation and is returned as it is.
 */
#include "CSysInfoHis.h"

#include "CSysInfoDAT.h"
#include "CSysUserDataMan.h"

namespace {

CSysUserDataMan* User() { return CSysUserDataMan::Registered(); }

// The route-history name: prefix, start name, "-", goal name, cut to the name field.
void NameRecord(CNaviPathHis& r, const char16_t* prefix)
{
    // Prefix "步行：" with start "A" and goal "B" gives "步行：A-B".
    CVString name = CVString((const unsigned short*)prefix) + CVString(r.startName) + CVString("-") +
                    CVString(r.goalName);
    unsigned short units[CNaviPathHis::NAME_UNITS];
    // Two joined names can outgrow the record's name field, so the text passes through a buffer of
    // the field's size, cut at MAX_NAME.
    CopyUnitsCut(units, CNaviPathHis::NAME_UNITS, name, CNaviPathHis::MAX_NAME);
    r.SetName(units);
}

// Equal texts over at most max units of a (a zero-terminated field on the other side).
bool SameCut(const CVString& a, const unsigned short* field, int max)
{
    int n = a.GetLength() < max ? a.GetLength() : max;
    for (int i = 0; i < n; ++i)
        if (field[i] != a[i])
            return false;
    // A field filled up to max has no terminator to look at. Below max the zero is needed: "ab"
    // against "abc" agrees on n = 2 units, but field[2] is 'c', so the texts differ.
    return n == max || field[n] == 0;
}

} // namespace

int CSysInfoHis::OnHisDatRemove(int type) { return User() ? User()->CleanCache(type) : 0; }

int CSysInfoHis::OnHisKeyAdd(CVString& text) { return User() ? User()->GetKeyWordsHisMan().AddHotKeywords(text) : 0; }

int CSysInfoHis::OnHisKeySearch(CVString& text, CVArray<CVString, CVString&>& list)
{
    if (!User())
        return 0;
    int n = User()->GetKeyWordsHisMan().GetHotKeywords(text, list);
    CVArray<CVString, CVString&> required;
    User()->GetCmRequireEngine().GetRequireWords(text, required);
    int added = 0;
    for (int i = 0; i < required.GetSize(); ++i) {
        bool known = false;
        // The comparison runs over the growing list, so a word that occurs twice in required is
        // added once.
        for (int j = 0; j < list.GetSize() && !known; ++j)
            known = list[j].Compare((const unsigned short*)required[i]) == 0;
        if (!known) {
            list.Add(required[i]);
            ++added;
        }
    }
    // With 3 keyword hits and 2 required words, one of them already listed, the answer is 3 + 1 =
    // 4.
    return n + added;
}

int CSysInfoHis::OnHisNavModifyName(const unsigned short* oldName, const unsigned short* newName)
{
    return User() ? User()->GetRoadPathHisMan().ModifyNaviPathName(oldName, newName) : 0;
}

int CSysInfoHis::OnHisNavRemove(const CVString& key) { return User() ? User()->GetRoadPathHisMan().CleanNaviPath(key) : 0; }
int CSysInfoHis::OnHisNavRemove(CNaviPathHis* r) { return User() ? User()->GetRoadPathHisMan().CleanNaviPath(r) : 0; }
int CSysInfoHis::OnHisNavRemove(int first, int count)
{
    return User() ? User()->GetRoadPathHisMan().CleanNaviPath(first, count) : 0;
}

int CSysInfoHis::OnHisNavGetData(CNaviPathHis** first)
{
    // first is dereferenced for the manager's reference parameter, so null has to be refused here.
    if (!User() || !first)
        return 0;
    return User()->GetRoadPathHisMan().GetNaviPathContent(*first);
}

int CSysInfoHis::OnHisNavAddFoot(const tag_CarRouteRst* route)
{
    if (!User())
        return 0;
    CRoadPathHisMan& his = User()->GetRoadPathHisMan();
    CNaviPathHis r;
    int built = his.BuildFootRouteToFavoPath(route, r);
    if (built <= 0)
        return built;
    // The name is made from the start and goal names in r, so this must come after the build has
    // succeeded.
    NameRecord(r, u"步行：");
    return his.AddNaviPath(&r);
}

int CSysInfoHis::OnHisNavAddCar(const tag_CarRouteRst* route, EN_PLAN_KIND plan)
{
    if (!User())
        return 0;
    CRoadPathHisMan& his = User()->GetRoadPathHisMan();
    CNaviPathHis r;
    int built = his.BuildCarRouteToFavoPath(route, plan, r);
    if (built <= 0)
        return built;
    NameRecord(r, u"自驾：");
    return his.AddNaviPath(&r);
}

int CSysInfoHis::OnHisNavAddBus(const tag_BusRouteRst* route, int plan, EN_PLAN_KIND kind)
{
    if (!User())
        return 0;
    CRoadPathHisMan& his = User()->GetRoadPathHisMan();
    CNaviPathHis r;
    int built = his.BuildBusRouteToFavoPath(route, plan, kind, r);
    if (built <= 0)
        return built;
    NameRecord(r, u"公交：");
    return his.AddNaviPath(&r);
}

int CSysInfoHis::OnHisPoiRestore() { return User() ? User()->GetPOIHisMan().Restore() : 0; }

int CSysInfoHis::OnHisPoiModifyName(int index, const unsigned short* name, int check)
{
    return User() ? User()->GetPOIHisMan().ModifyPOIName(index, name, check) : 0;
}

int CSysInfoHis::OnHisPoiModifyName(const unsigned short* oldName, const unsigned short* newName, int check)
{
    return User() ? User()->GetPOIHisMan().ModifyPOIName(oldName, newName, check) : 0;
}

int CSysInfoHis::OnHisPoiRemove(tagCPOIInfo* r) { return User() ? User()->GetPOIHisMan().CleanPOIInfo(r) : 0; }
int CSysInfoHis::OnHisPoiRemove(int first, int count)
{
    return User() ? User()->GetPOIHisMan().CleanPOIInfo(first, count) : 0;
}

int CSysInfoHis::OnHisPoiGetData(tagCPOIInfo** first)
{
    if (!User() || !first)
        return 0;
    return User()->GetPOIHisMan().GetPOIContent(*first);
}

int CSysInfoHis::OnHisPoiAdd(tagCPOIInfo* r, int index, int check)
{
    return User() ? User()->GetPOIHisMan().AddPOIInfo(r, index, check) : 0;
}

int CSysInfoHis::OnHisPoiIsExist(CSysInfoDAT_Detail* d)
{
    if (!d || !User())
        return 0;
    tagCPOIInfo* first = nullptr;
    int count = User()->GetPOIHisMan().GetPOIContent(first);
    // If first is still null after the request, the loop does not run, whatever the count says.
    for (int i = 0; first && i < count; ++i) {
        // A detail of placeType 5 is matched by its title, so two such places with the same name
        // count as one. Other types go by uid; an empty uid matches a stored record whose uid is
        // empty too.
        if (d->placeType == 5 ? SameCut(d->title, first[i].name, tagCPOIInfo::MAX_NAME)
                              : SameCut(d->uid, first[i].uid, tagCPOIInfo::UID_UNITS))
            return 1;
    }
    return 0;
}
