// Mutation fuzzing of the route answer parser, run as a normal test with fixed seeds so that a
// failure reproduces; ME_FUZZ_ITERATIONS runs it longer. Meant for the sanitizer build too, where
// any read out of range, overflow or leak ends the test.
//
// Two mutators start from the fixture answers: one edits the UTF-8 text byte by byte (mostly
// exercising the way from text to tree), the other edits the parsed tree itself, replacing,
// deleting and duplicating nodes with values that route answers hold or must survive (empty and
// wrong-kind members, step arrays, geometry texts, extreme numbers). Every tree goes through every
// route operation, and the records must keep their shape: one tip list per step, one stop more
// than rides in every scheme, fixed texts terminated inside their fields.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../vi/CodePageEnv.h"
#include "CVMem.h"
#include "RouteFixtures.h"
#include "RouteParser.h"

using namespace routefix;

namespace {

// An environment value replaces the normal count. Text that is no number reads as 0 through atoi,
// so the loops are skipped and the closing EXPECT_GT of either test fails instead of passing with
// nothing done.
int Iterations(int normal)
{
    const char* env = getenv("ME_FUZZ_ITERATIONS");
    return env ? atoi(env) : normal;
}

// Taking the array by reference keeps its size N. strnlen gives N when no terminator lies within
// the field, so a full field fails here without reading past it.
template <size_t N>
void ExpectTerminated(const char (&field)[N])
{
    ASSERT_LT(strnlen(field, N), N);
}

// Holds for failed parses too, since RunAll ignores their results. An ASSERT ends just the
// function it stands in, so the tests ask HasFatalFailure afterwards.
void CheckCar(const tag_CarRouteRst& rst)
{
    const tag_CarRoute& r = rst.route;
    // Index i of the tips belongs to step i, so a step without tips still needs its empty list,
    // also when the parse stopped midway.
    ASSERT_EQ(r.stepTips.GetSize(), r.steps.GetSize());
    ASSERT_TRUE(r.trafficFlag == 0 || r.trafficFlag == 1);
    for (int i = 0; i < r.trafficSteps.GetSize(); ++i)
        ASSERT_EQ(r.trafficSteps[i].ends.GetSize(), r.trafficSteps[i].statuses.GetSize());
    ExpectTerminated(rst.start.uid);
    ExpectTerminated(rst.end.keyword);
    ExpectTerminated(rst.startCity.name);
    ExpectTerminated(rst.currentCity.name);
    ASSERT_LE((int)rst.planKind, 3);
}

// A result without schemes passes. The group sizes are asserted before group 0 is indexed.
void CheckBus(const tag_BusRouteRst& rst)
{
    for (int i = 0; i < rst.schemes.GetSize(); ++i) {
        const tag_BusRoute& s = rst.schemes[i];
        ASSERT_EQ(s.legGroups.GetSize(), 1);
        ASSERT_EQ(s.stopGroups.GetSize(), 1);
        // Stop i is the walk before ride i and the last stop leads to the destination: two rides
        // need three stops, and no ride still leaves one.
        ASSERT_EQ(s.stopGroups[0].GetSize(), s.legGroups[0].GetSize() + 1);
        // A scheme made of stops alone gets no total.
        ASSERT_EQ(s.totals.GetSize(), s.legGroups[0].GetSize() > 0 ? 1 : 0);
        for (int k = 0; k < s.stopGroups[0].GetSize(); ++k) {
            const tag_BusTransStop& stop = s.stopGroups[0][k];
            ExpectTerminated(stop.boardName);
            ExpectTerminated(stop.alightName);
            ExpectTerminated(stop.boardUid);
            ExpectTerminated(stop.alightUid);
        }
        for (int k = 0; k < s.legGroups[0].GetSize(); ++k) {
            ExpectTerminated(s.legGroups[0][k].name);
            // A ride without a name or vehicle must still get a text.
            ASSERT_GT(s.legGroups[0][k].rideText.GetLength(), 0);
        }
    }
}

// Every operation on the tree and on a few of its nodes; copies of what they filled.
void RunAll(CJsonRouteParser& parser, cJSON* root, const std::vector<cJSON*>& nodes, std::mt19937& rng)
{
    {
        // The blocks end the records' lives early, so a bad release shows up next to the operation
        // that caused it.
        tag_CarRouteRst car;
        parser.ParseCarRouteRst(root, car);
        CheckCar(car);
        // Record and copy are both destroyed at the end of the block, so storage shared by mistake
        // would be released twice.
        tag_CarRouteRst copy(car);
        CheckCar(copy);
        tag_CarRouteRst foot;
        parser.ParseFootRouteRst(root, foot);
        CheckCar(foot);
    }
    {
        tag_BusRouteRst bus;
        parser.ParseBusRouteRst(root, bus);
        CheckBus(bus);
        // Built empty and then assigned, which takes the assignment operator where the car record
        // took the copy constructor.
        tag_BusRouteRst copy;
        copy = bus;
        parser.BuildBusTipString(copy);  // running it again overwrites the same texts
        CheckBus(copy);
    }
    {
        tag_RouteAddrRst ra;
        parser.ParseRouteAddrRst(root, ra);
        // The flag says which of the two lists was filled, and the count has to be the size of
        // that one.
        ASSERT_EQ(ra.info.startCount, ra.info.startCitiesFlag ? ra.startCities.GetSize() : ra.startPois.GetSize());
        ExpectTerminated(ra.info.startKeyword);
        tag_RouteAddrRst copy(ra);
        (void)copy;
    }
    {
        tag_BusLineDetailRst lines;
        parser.ParseBusLineDeInfo(root, lines);
        // Lines can be fewer than the count, because a line without stations is counted but not
        // kept.
        ASSERT_LE(lines.lines.GetSize(), lines.count);
        tag_BusLineDetailRst copy(lines);
        (void)copy;
    }
    // The smaller readers get nodes of whatever kind comes up, not just the kind they expect. The
    // draws come from the caller's generator, so adding or removing one here shifts the mutations
    // of later iterations.
    for (int n = 0; n < 3 && !nodes.empty(); ++n) {
        cJSON* node = nodes[rng() % nodes.size()];
        tag_CarRoute route;
        parser.GetCarorFootRouteFromJson(node, route, TRAFFIC_KIND_CAR);
        CTipInfoArray tips;
        parser.GetTipPoisFromJson(node, tips);
        int price = 0;
        parser.GetTaxiPrice(node, price);
        tag_BusRoute scheme;
        // The groups may be indexed only after success; a refused node need not have built them.
        if (parser.GetBusRouteFromJson(node, scheme)) {
            ASSERT_EQ(scheme.stopGroups[0].GetSize(), scheme.legGroups[0].GetSize() + 1);
        }
        tag_CarRouteKeyPt kp;
        parser.GetKPSFromJson(node, kp, (EN_TRAFFIC_KIND)(rng() % 3));
        ExpectTerminated(kp.routeText);
        ExpectTerminated(kp.turnText);
        tag_Link link;
        parser.GetLinkFromJson(node, link);
        ExpectTerminated(link.roadTypeText);
        CBusTransStopArray stops;
        parser.GetOneTransFromJson(node, stops);
        CBusLineArray legs;
        int first = 0, second = 0;
        parser.GetOneBusRouteFromJson(node, legs, first, second);
        CVArray<tag_RPAddrPoi, tag_RPAddrPoi&> cands;
        parser.GetRPAddrListFromJson(node, cands);
        tag_RPAddrResultInfo info;
        parser.GetRPAddrResInfoFromJson(node, info);
    }
}

// Lists the tree parents first, with parents[i] the parent of nodes[i] and null for the root. For
// {"a": [1]} the nodes are object, array, number and the parents null, object, array. The pointers
// go stale with the next edit.
void Collect(cJSON* node, std::vector<cJSON*>& nodes, std::vector<cJSON*>& parents, cJSON* parent)
{
    for (; node; node = node->next) {
        nodes.push_back(node);
        parents.push_back(parent);
        Collect(node->child, nodes, parents, node);
    }
}

// Puts repl where node is (keeping the member name) and deletes node.
void Replace(cJSON*& root, cJSON* node, cJSON* parent, cJSON* repl)
{
    // The name is handed over, not copied; clearing it in node keeps cJSON_Delete from freeing a
    // string that repl now owns. repl must be a fresh root, which has no name of its own to lose.
    repl->string = node->string;
    node->string = nullptr;
    repl->prev = node->prev;
    repl->next = node->next;
    // A first child has no prev here, so the parent's child pointer must be moved instead. The
    // root has neither.
    if (node->prev)
        node->prev->next = repl;
    else if (parent)
        parent->child = repl;
    if (node->next)
        node->next->prev = repl;
    if (node == root)
        root = repl;
    // cJSON_Delete follows next, so without this the siblings still in the tree would be freed as
    // well.
    node->prev = node->next = nullptr;
    cJSON_Delete(node);
}

// The caller's root pointer is not updated here, so node must not be the root.
void Unlink(cJSON* node, cJSON* parent)
{
    if (node->prev)
        node->prev->next = node->next;
    else if (parent)
        parent->child = node->next;
    if (node->next)
        node->next->prev = node->prev;
    // Cut off first, as cJSON_Delete would otherwise free the following siblings too.
    node->prev = node->next = nullptr;
    cJSON_Delete(node);
}

// Printing and parsing again gives an independent root without name or siblings, ready to be
// linked in. The tree's texts are already GBK, so cJSON_Parse is used and not ParseAnswerText,
// which would convert them a second time. Null when either step fails.
cJSON* Clone(cJSON* node)
{
    char* text = cJSON_Print(node);
    if (!text)
        return nullptr;
    cJSON* copy = cJSON_Parse(text);
    CVMem::Deallocate(text);
    return copy;
}

// The tests draw by index, so a new or moved entry changes what a given iteration works on.
std::vector<std::string> Seeds()
{
    return {CarAnswer(), FootAnswer(), BusAnswer(), RouteAddrAnswer(), BusLineAnswer()};
}

// Values that route answers hold, lack or must survive (UTF-8, parsed like an answer).
std::vector<std::string> Dictionary()
{
    // Numbers reach the ends of int and far beyond; some geometry texts are cut short or hold an
    // empty part. The 200 letters overrun a 100-byte name field, and the last text is cut inside
    // an open bracket. Position matters, as entries are drawn by index.
    std::vector<std::string> d = {
        "null", "0", "1", "-1", "2", "3", "5", "10", "200", "203", "400", "2147483647", "-2147483648",
        "1e300", "-1e300", "0.5", "\"\"", "\"x\"", "\"白天\"", "\"全天 32\"", "\"99999999999\"", "[]", "{}",
        "[[]]", "[{}]", "[0]", "[0, 1]", "[1, 2, 3]", "[\"a\"]", "[[{}]]",
        R"([[{"type": 3}]])", R"([[{"type": 5, "distance": 20}]])", R"([[{"type": 3, "vehicle": {"name": "(", "stop_num": -5}}], [{"type": 5, "distance": 999999}]])",
        R"({"type": 3, "vehicle": {}})", R"({"type": 5})", R"([{"legs": [{"steps": [[{"type": 3}]]}]}])",
        R"({"legs": []})", R"({"legs": [{"steps": []}]})", R"({"steps": [{}]})", R"({"end": [1], "status": [2]})",
        R"({"end": 1, "status": 1})", R"({"detail": [{"desc": "白天", "total_price": "-7"}]})",
        R"({"getOn": {}, "getOff": {}, "walk": {"distance": 1}})", R"({"rt": 19, "tt": 24, "t": 19})",
        R"({"rt": -1, "tt": -1, "t": -1})", R"([{"uid": "u", "addr": ";;;"}])",
        "\"" + PointText(1, 2) + "\"", "\"" + PointText(-1, -2) + "\"", "\"" + LineText({{{0, 0}, {5, 5}}, {{6, 6}}}) + "\"",
        "\"" + LineText({{}}) + "\"", "\"" + PointText(0, 0).substr(0, 14) + "\"",
        "\"" + PointText(0, 0) + "|" + PointText(1, 1) + "|-=\"",
        "\"" + PointText(0, 0) + "|" + PointText(1, 1) + "|*" + Absolute(3, 3) + ";\"",
        "\"" + std::string(200, 'W') + "\"", "\"" + std::string(70, 'x') + "(" + std::string(40, 'y') + "\"",
    };
    return d;
}

class RouteFuzz : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no parse happens without the
    // code page.
    void SetUp() override { ASSERT_TRUE(env.Loaded()); }
    // Declared before the parser, so it is built first and destroyed last.
    CodePageEnv env;
    CJsonRouteParser parser;
};

// Each iteration parses a fresh seed, applies one to four edits, sends the result through RunAll
// and frees it.
TEST_F(RouteFuzz, TreeMutations)
{
    const std::vector<std::string> seeds = Seeds();
    std::vector<std::string> dictionary = Dictionary();
    // The standard fixes this generator's sequence, and plain remainders are used because the
    // library's distributions may differ between platforms.
    std::mt19937 rng(20261221);
    const int iterations = Iterations(3000);
    // Guards against mutations so destructive that the bus parser never gets past its first
    // checks.
    int parsedOk = 0;
    for (int it = 0; it < iterations; ++it) {
        const std::string& seed = seeds[rng() % seeds.size()];
        cJSON* root = CJsonObjParser::ParseAnswerText(seed.c_str(), (int)seed.size());
        ASSERT_TRUE(root);
        for (int m = 1 + (int)(rng() % 4); m > 0; --m) {
            // Listed anew for each edit, since the one before may have freed nodes. The root is
            // never removed, so the list cannot be empty.
            std::vector<cJSON*> nodes, parents;
            Collect(root, nodes, parents, nullptr);
            size_t pick = rng() % nodes.size();
            cJSON* node = nodes[pick];
            cJSON* parent = parents[pick];
            switch (rng() % 4) {
            case 0:
            // Two of the four cases lead here, so half of the edits are replacements.
            case 1: {  // replace by a dictionary value
                const std::string& v = dictionary[rng() % dictionary.size()];
                cJSON* repl = CJsonObjParser::ParseAnswerText(v.c_str(), (int)v.size());
                if (repl)
                    Replace(root, node, parent, repl);
                break;
            }
            case 2:  // delete (not the root)
                if (parent)
                    Unlink(node, parent);
                break;
            case 3:  // duplicate an array element or move a copy of a subtree somewhere else
                // Array elements have no names, so the nameless copy fits right behind its
                // original: [a, b] becomes [a, a, b].
                if (parent && parent->type == cJSON_Array) {
                    cJSON* copy = Clone(node);
                    if (copy) {
                        // The copy takes over node->next before that link is overwritten; the
                        // other order would lose the rest of the array.
                        copy->prev = node;
                        copy->next = node->next;
                        if (node->next)
                            node->next->prev = copy;
                        node->next = copy;
                    }
                } else {
                    // The copy is complete before anything is deleted, so its source may be node
                    // itself, an ancestor or a descendant without forming a cycle.
                    cJSON* copy = Clone(nodes[rng() % nodes.size()]);
                    if (copy) {
                        // The root gives way only to a copy with children. A lone number in its
                        // place would leave nothing for the readers to walk.
                        if (copy->child || node != root)
                            Replace(root, node, parent, copy);
                        else
                            cJSON_Delete(copy);
                    }
                }
                break;
            }
        }
        // The lists made inside the loop are stale after the last edit.
        std::vector<cJSON*> nodes, parents;
        Collect(root, nodes, parents, nullptr);
        RunAll(parser, root, nodes, rng);
        // Asserts in the helpers return only from the helpers, so the failure is picked up here,
        // while the mutated tree still exists to be printed.
        if (::testing::Test::HasFatalFailure()) {
            char* text = cJSON_Print(root);
            ADD_FAILURE() << "iteration " << it << ": " << (text ? text : "?");
            CVMem::Deallocate(text);
            cJSON_Delete(root);
            return;
        }
        // Parsed once more just for the counter; the result is 1 on success, so the sum counts the
        // good ones.
        tag_BusRouteRst bus;
        parsedOk += parser.ParseBusRouteRst(root, bus);
        cJSON_Delete(root);
    }
    EXPECT_GT(parsedOk, 0);
}

// Unlike the tree edits, these can leave text that is no JSON. Such texts are skipped, and those
// that parse go through the same RunAll.
TEST_F(RouteFuzz, TextMutations)
{
    const std::vector<std::string> seeds = Seeds();
    // Mostly characters with a meaning in JSON, numbers or geometry texts, so an edit is likely to
    // hit the structure.
    const std::string alphabet = "{}[]\":,0123456789-.|=;\\ e";
    std::mt19937 rng(7);
    const int iterations = Iterations(2000);
    int trees = 0;
    for (int it = 0; it < iterations; ++it) {
        std::string text = seeds[rng() % seeds.size()];
        for (int m = 1 + (int)(rng() % 6); m > 0; --m) {
            // Erasing can empty the text, and a remainder by size 0 must not be taken. Position 0
            // stays valid for insert and erase on an empty string.
            size_t at = text.empty() ? 0 : rng() % text.size();
            switch (rng() % 4) {
            case 0:
                if (!text.empty())
                    text[at] = alphabet[rng() % alphabet.size()];
                break;
            case 1:
                text.insert(at, 1, alphabet[rng() % alphabet.size()]);
                break;
            case 2:
                // Up to 12 bytes; erase stops at the end of the string by itself.
                text.erase(at, 1 + rng() % 12);
                break;
            case 3:
                // One flipped bit can break a UTF-8 sequence or make a control byte: a space,
                // 0x20, with bit 5 flipped becomes 0.
                if (!text.empty())
                    text[at] = (char)(text[at] ^ (1 << (rng() % 8)));
                break;
            }
        }
        cJSON* root = CJsonObjParser::ParseAnswerText(text.c_str(), (int)text.size());
        if (!root)
            continue;
        ++trees;
        std::vector<cJSON*> nodes, parents;
        Collect(root, nodes, parents, nullptr);
        RunAll(parser, root, nodes, rng);
        // The tree may go before the check, because the failure message needs just the text.
        cJSON_Delete(root);
        if (::testing::Test::HasFatalFailure()) {
            ADD_FAILURE() << "iteration " << it << ": " << text;
            return;
        }
    }
    // Fails if no mutated text parsed, since the readers would then have been given nothing.
    EXPECT_GT(trees, 0);
}

}  // namespace
