// Favourites survive a kill: a forked process moves old history files and then adds, renames,
// merges service answers and deletes, telling the parent after each completed call; the parent
// kills it with SIGKILL at a random moment, reopens the stores and finds either the state after the
// last completed call or the one after the call under way (replayed in a fresh folder), with every
// item whole and once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CUserFavMan.h"
#include "CodePageEnv.h"
#include "NarrowText.h"
#include "NetPeer.h"
#include "UserFilesPeer.h"

namespace {

// Checks a killed process against clean replays of the same work. Op makes the k-th change from k
// and the current store alone, so Replay can rebuild the state after any number of calls, and
// State turns a folder into text that can be compared. The child sends one mark through a pipe
// when the move is done and one after each call, so the number of marks tells the parent which
// replays to accept. The old files must be written before Init, which moves them.
const int kOps = 40;

bool WriteFixtures(const std::string& dir)
{
    // Three old places, and below a route with a key, since the move drops a route without one.
    std::string slots;
    for (int i = 0; i < 3; ++i)
        slots += std::string(i ? "," : "") + "{\"kind\": 1, \"name\": \"old" + std::to_string(i) + "\", \"detail\": 0}";
    return userfiles::Write("poihis", dir + "/poihis.dat", "{\"version\": [1, 5, 2], \"slots\": [" + slots + "]}") &&
           userfiles::Write("pathhis", dir + "/pathhis.dat",
                            "{\"slots\": [{\"name\": \"way\", \"key\": \"0123456789abcdef0123456789abcdef\"}]}");
}

// Call k of the run.
void Op(CUserFavMan& fav, int k)
{
    CPOIFavMan& poi = fav.PoiStore();
    // The kinds rotate, so 40 calls make ten of each: k = 4 adds "n4", 5 renames the front item to
    // "m5", 6 confirms a pending change and 7 deletes. With k in the name, a name found twice
    // means a duplicated item.
    switch (k % 4) {
    case 0: {
        tagFavPoiInfo p;
        p.SetName(CVString(("n" + std::to_string(k)).c_str()));
        fav.AddFavPoi(p);
        break;
    }
    case 1:
        fav.ModifyFavPoi(0, CVString(("m" + std::to_string(k)).c_str()));
        break;
    case 2: {
        // A merged answer confirming the oldest pending change.
        if (poi.Pending().GetSize() == 0)
            break;
        tagFavPoiInfo it;
        if (!poi.ReadItem(poi.Pending()[0], it, 1))
            break;
        // The id follows from k, 1002 for k = 2, so a replay gives the same ids and the state text
        // shows which call confirmed an item.
        it.cloudId = 1000 + k;
        it.issync = 1;
        it.action = 3;
        poi.UpdateSyncData(it, 0);
        break;
    }
    default: {
        CVArray<int, int> pos;
        // The last position holds the oldest place, as adds go to the front. It is -1 for an empty
        // store, but is used only when more than two places remain.
        pos.Add(poi.GetDataSize() - 1);
        if (poi.GetDataSize() > 2)
            fav.DeleteFavPoi(pos);
        break;
    }
    }
}

// The stores as a text: places in key order with their states, pending places, routes.
std::string State(const std::string& dir, std::string* fault)
{
    CUserFavMan fav;
    // Init also finishes a move that a kill cut short, so reading the state can change the folder.
    fav.Init(userfiles::Folder(dir));
    CPOIFavMan& poi = fav.PoiStore();
    std::string out;
    std::set<std::string> names;
    CPOIFavMan::ItemList items;
    fav.GetFavPoiInfo(items, 0, 1000);
    // The limit of 1000 is far above the 3 old and 10 added places, so a shorter list means that a
    // stored item could not be read.
    if (items.GetSize() != poi.GetDataSize())
        *fault += "an item does not read whole; ";
    for (int i = 0; i < items.GetSize(); ++i) {
        std::string n = Narrow(items[i].Name());
        if (!names.insert(n).second)
            *fault += "twice: " + n + "; ";
        out += n + "(" + std::to_string(items[i].issync) + "," + std::to_string(items[i].action) + "," +
               std::to_string(items[i].cloudId) + ") ";
    }
    std::vector<std::string> pending;
    for (int i = 0; i < poi.Pending().GetSize(); ++i) {
        tagFavPoiInfo it;
        if (poi.ReadItem(poi.Pending()[i], it, 0))
            pending.push_back(Narrow(it.Name()));
    }
    // Sorted so that the order of pending changes does not count, while the order of the places
    // above does.
    std::sort(pending.begin(), pending.end());
    out += "|";
    for (const std::string& p : pending)
        out += " " + p;
    out += " | routes " + std::to_string(fav.GetPathDataSize());
    return out;
}

std::string Replay(const std::string& dir, int calls)
{
    mkdir(dir.c_str(), 0755);
    if (!WriteFixtures(dir))
        return "no fixtures";
    {
        // The scope closes this store before State opens the same folder. With 0 calls Init still
        // runs, so that replay shows the state just after the move.
        CUserFavMan fav;
        fav.Init(userfiles::Folder(dir));
        for (int k = 0; k < calls; ++k)
            Op(fav, k);
    }
    std::string ignored;
    return State(dir, &ignored);
}

TEST(FavKillTest, EveryCompletedCallSurvivesAKill)
{
    CodePageEnv env;
    ASSERT_TRUE(env.Loaded());
    TempDir root;
    std::mt19937 rng(20261227);
    std::vector<std::string> expected(kOps + 2);
    std::vector<bool> known(kOps + 2, false);
    auto ExpectedAfter = [&](int calls) {
        // Each replay is made once and kept. Running it again in the same folder would start from
        // its results and not from the fixtures.
        if (!known[calls]) {
            expected[calls] = Replay(root.Path() + "/replay" + std::to_string(calls), calls);
            known[calls] = true;
        }
        return expected[calls];
    };
    for (int trial = 0; trial < 14; ++trial) {
        std::string dir = root.Path() + "/t" + std::to_string(trial);
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_TRUE(WriteFixtures(dir));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            CUserFavMan fav;
            fav.Init(userfiles::Folder(dir));
            // Sent only after Init returns, so the first mark stands for the finished move and not
            // for a call.
            char mark = 'M';
            if (write(fds[1], &mark, 1) != 1)
                _exit(1);
            for (int k = 0; k < kOps; ++k) {
                Op(fav, k);
                mark = 'o';
                if (write(fds[1], &mark, 1) != 1)
                    _exit(1);
            }
            // Ends the child here, so it neither runs the parent's code below nor flushes output
            // buffers copied from the parent.
            _exit(0);
        }
        // The parent must give up its write end, or the draining loop below would never see the
        // end of the pipe.
        close(fds[1]);
        // Kill somewhere after a random number of completed calls (the move counts as one).
        std::string marks;
        size_t target = (size_t)std::uniform_int_distribution<int>(0, kOps)(rng);
        char c;
        // Stops early if the child has already ended and the pipe is empty. With a target of 0
        // nothing is read, so the kill can fall into the move itself.
        while (marks.size() < target && read(fds[0], &c, 1) == 1)
            marks += c;
        usleep(std::uniform_int_distribution<int>(0, 3000)(rng));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        char buf[256];
        ssize_t n;
        // Collects marks sent between the last read and the kill. If 5 were read and 3 more had
        // been sent, there are 8 marks and 7 completed calls; missing them would choose a replay
        // that is too old.
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            marks.append(buf, (size_t)n);
        close(fds[0]);
        int calls = marks.empty() ? 0 : (int)marks.size() - 1;

        std::string fault;
        std::string got = State(dir, &fault);
        EXPECT_EQ(fault, "") << "trial " << trial;
        std::string before = ExpectedAfter(calls);
        // The call after the last mark may have been completed without being reported, so its
        // result counts too. With no mark at all only the move was under way, and State has
        // finished it, so state 0 is the only answer.
        std::string after = calls < kOps && !marks.empty() ? ExpectedAfter(calls + 1) : before;
        EXPECT_TRUE(got == before || got == after)
            << "trial " << trial << " after " << calls << " calls\n got:    " << got << "\n before: " << before
            << "\n after:  " << after;
        EXPECT_FALSE(userfiles::Exists(dir + "/poihis.dat")) << "the move is completed at the restart";
    }
}

}  // namespace
