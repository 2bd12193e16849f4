// The offline package manager against the local map service over real sockets: the start-up
// version check and the files it installs, a province added and downloaded, resumes with Range,
// the service's faults, the import and its MD5 check, and the installed package serving tiles.
// Messages to the Java side are recorded by a subclass at the manager's delivery seam.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "../../vi/CodePageEnv.h"
#include "CVMainGlobalMan.h"
#include "CZVDBBuffer.h"
#include "CZVDEDataCfg.h"
#include "CZVDEDataEngine.h"
#include "CZVMTAutoLock.h"
#include "CZVMDDataVMP.h"
#include "HttpClientPeer.h"
#include "NetPeer.h"
#include "ServiceAddress.h"
#include "StyleFixtures.h"
#include "TestService.h"
#include "TileFixture.h"

namespace {

struct Message {
    int type;
    unsigned int wParam;
    int32_t lParam;
};

class RecordingVMP : public CZVMDDataVMP {
public:
    std::vector<Message> Take()
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<Message> out;
        out.swap(m_messages);
        return out;
    }
    bool Has(unsigned int w, int32_t l)
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (const Message& m : m_messages)
            if (m.wParam == w && m.lParam == l)
                return true;
        return false;
    }

protected:
    void Deliver(EMSGTYPE type, unsigned int, unsigned int wParam, int32_t lParam) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_messages.push_back(Message{(int)type, wParam, lParam});
    }

private:
    std::mutex m_lock;
    std::vector<Message> m_messages;
};

RecordingVMP* g_vmp = nullptr;
char g_app;
// The notices after whose handling the manager had nothing left: its client idle and nothing
// queued. Looked at here, on the socket thread, right after the manager's handling: no answer can
// be waiting between the client and the manager then (the tests may not take the manager's request
// lock to look, as its answer handling only tries it once).
std::atomic<int> g_ends(0);
std::atomic<int> g_handling(0);
std::atomic<int> g_answerEnds(0);  // 1003 notices routed to the manager

int32_t Route(CAppMan*, CVWnd*, unsigned int code, unsigned int wParam, uint32_t lParam)
{
    if (g_vmp && ((wParam & 0xFF) == 13 || code == 1100)) {
        ++g_handling;
        g_vmp->MsgProc(code, wParam, lParam);
        if (code == 1003)
            ++g_answerEnds;
        if (!g_vmp->GetHttpClient().IsBusy(nullptr) && g_vmp->GetQueue().GetCount() == 0)
            ++g_ends;
        --g_handling;
    }
    return 0;
}

// Polls until done() holds; a wait that never ends is a failure that says what it waited for.
template <class DONE>
::testing::AssertionResult WaitFor(const std::string& what, DONE done, int seconds = 60)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return ::testing::AssertionFailure() << "still waiting after " << seconds << " s for " << what;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ::testing::AssertionSuccess();
}

bool Exists(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

class PackageManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SocketThreadEnv::Up();
        pages = new CodePageEnv;
        // The kill test's child works against its parent's service (a service of its own would
        // outlive the kill).
        const char* parentUrl = getenv("ME_UPDATE_CHILD_URL");
        if (parentUrl) {
            SetServiceAddress(SVC_VECTOR_MAP, CVString(parentUrl));
        } else {
            service = new testservice::TestService;
            std::string error;
            ASSERT_TRUE(service->Start(SampleCityDir(), &error)) << error;
            SetServiceAddress(SVC_VECTOR_MAP, CVString(service->BaseUrl().c_str()));
        }
        CVMainGlobalMan* g = GetGlobalMan();
        g->m_pAppMan = (CAppMan*)&g_app;
        g->m_pfnNetMsgProc = Route;
        // The data engine's notification callback passes notifications on only while it is ready.
        CZVDEDataEngine::s_bIntanceOK = 1;
    }
    static void TearDownTestSuite()
    {
        CZVDEDataEngine::s_bIntanceOK = 0;
        CVMainGlobalMan* g = GetGlobalMan();
        g->m_pfnNetMsgProc = nullptr;
        g->m_pAppMan = nullptr;
        delete service;
        service = nullptr;
        delete pages;
        ResetServiceAddresses();
        SocketThreadEnv::Down();
    }
    void SetUp() override
    {
        ASSERT_TRUE(pages->Loaded());
        // The updating child of the kill test works in its parent's folders, on its service.
        const char* shared = getenv("ME_UPDATE_CHILD_DIR");
        // A folder of its own only when not the child: the kill leaves no destructor to remove one.
        if (!shared)
            dir.reset(new TempDir);
        root = shared ? shared : dir->Path();
        cfgDir = root + "/cfg/";
        vmpDir = root + "/vmp/";
        if (!service)
            return;
        Control("/_offline/reset");
        ServiceLog(*service, true);
    }
    void TearDown() override { Stop(); }

    void Start()
    {
        ASSERT_EQ(1, cfg.Init(CVString(cfgDir.c_str()), CVString(vmpDir.c_str()), CVString((root + "/tmp/").c_str())));
        vmp.reset(new RecordingVMP);
        g_ends = 0;
        mark = 0;
        g_vmp = vmp.get();
        ASSERT_EQ(1, vmp->Init(CVString(vmpDir.c_str()), &cfg, &buffer, 64, &cache));
    }
    void Stop()
    {
        if (vmp) {
            vmp->Release();
            g_vmp = nullptr;
            vmp.reset();
        }
    }
    static bool Control(const std::string& q)
    {
        std::string body;
        int status = 0;
        return service->Get(q, &body, &status) && status == 200;
    }
    // Nothing running: no notice being handled, the client idle, nothing queued.
    bool Quiet()
    {
        return g_handling.load() == 0 && !vmp->GetHttpClient().IsBusy(nullptr) && vmp->GetQueue().GetCount() == 0;
    }
    std::string State()
    {
        return "ends " + std::to_string(g_ends.load()) + " (mark " + std::to_string(mark) + "), handling " +
               std::to_string(g_handling.load()) + ", client busy " +
               std::to_string(vmp->GetHttpClient().IsBusy(nullptr)) + ", queued " +
               std::to_string(vmp->GetQueue().GetCount());
    }
    // A command that sends requests; WaitSettled waits for the end of what it started.
    int Sending(int action, int* in)
    {
        mark = g_ends.load();
        return vmp->OnCommand(action, in, nullptr);
    }
    // Until the requests started by the manager's start or the last Sending have all been answered
    // and handled, and nothing runs.
    ::testing::AssertionResult WaitSettled()
    {
        ::testing::AssertionResult r =
            WaitFor("the manager's requests to be answered", [this] { return g_ends.load() > mark && Quiet(); });
        if (!r)
            r << " (" << State() << ")";
        return r;
    }
    // After a command that sends nothing (or stops what runs): until nothing runs.
    ::testing::AssertionResult WaitQuiet()
    {
        ::testing::AssertionResult r = WaitFor("the manager to stop", [this] { return Quiet(); });
        if (!r)
            r << " (" << State() << ")";
        return r;
    }
    // Until the city's download has ended (finished, or its state neither waiting nor downloading)
    // and the manager has settled.
    ::testing::AssertionResult WaitCity(int id)
    {
        ::testing::AssertionResult ended = WaitFor("city " + std::to_string(id) + "'s download to end", [&] {
            int state = -1;
            {
                CZVMTAutoLock hold(&cfg.m_userdat.GetLock());
                CZVDCUserdatRecord* r = cfg.m_userdat.GetAt(id);
                state = r ? r->m_local.m_cState : -1;
            }
            // a finished download stays in state 1 until the import, with its "_svc" file there
            return (state != 1 && state != 2) || Exists(vmpDir + "yunhu.dat_svc");
        });
        return ended ? WaitSettled() : ended;
    }
    std::vector<ServiceLogEntry> Offline(const char* qt)
    {
        std::vector<ServiceLogEntry> out;
        for (const ServiceLogEntry& e : ServiceLog(*service, false))
            if (e.query.count("qt") && e.query.at("qt") == qt)
                out.push_back(e);
        return out;
    }
    std::string PackageMD5Of(const std::string& file)
    {
        CVFile f;
        if (!f.Open(CVString(file.c_str()), VFILE_READ))
            return "";
        std::string m = CZVMDDataVMP::PackageMD5(f, f.GetLength());
        f.Close();
        return m;
    }
    std::string ServiceMD5()
    {
        std::string body;
        int status = 0;
        service->Get("/_offline/state", &body, &status);
        size_t at = body.find("\"131\": \"");
        return at == std::string::npos ? "" : body.substr(at + 8, 32);
    }
    CZVDCUserdatRecord* City(int id) { return cfg.m_userdat.GetAt(id); }
    // An installed package answers the tile. The lookup only tries the city list's and the
    // package reader's locks, so it misses while the manager's own threads hold them (the
    // start-up's answers, a download storing its list): asked again until it answers.
    ::testing::AssertionResult Serves(const CVRect& tile)
    {
        return WaitFor("the installed package to answer a tile", [&] {
            CZVDBEntiy* e = vmp->Query(18, &tile, 0);
            VDelete(e);
            return e != nullptr;
        });
    }
    // The demo city downloaded and imported by a started manager; the installed package's MD5.
    std::string InstallDemoCity()
    {
        Start();
        if (!WaitSettled() || cfg.m_directory.Init(CVString(cfgDir.c_str())) != 1)
            return "";
        int city = 131, zero = 0;
        if (Sending(202, &city) != 1 || !WaitSettled() || vmp->OnCommand(210, &zero, nullptr) != 1)
            return "";
        return PackageMD5Of(vmpDir + "yunhu.dat");
    }
    // The service's offer of the demo city in that version (command 203).
    int OfferDemoCity(int version)
    {
        CZVDCUserdatElementArray offered;
        CZVDCUserdatElement e;
        e.m_nId = 131;
        e.m_nVersion = version;
        e.m_nSize = 1;
        offered.Add(e);
        return vmp->OnCommand(203, &offered, nullptr);
    }

    static CodePageEnv* pages;
    static testservice::TestService* service;
    std::unique_ptr<TempDir> dir;
    std::string root, cfgDir, vmpDir;
    CZVDEDataCfg cfg;
    CZVDBBuffer buffer;
    CZVMDCache cache;
    std::unique_ptr<RecordingVMP> vmp;
    int mark = 0;  // the ends counted before the last Sending
};

CodePageEnv* PackageManagerTest::pages = nullptr;
testservice::TestService* PackageManagerTest::service = nullptr;

TEST_F(PackageManagerTest, StartUpFetchesChangedFilesInQueueOrder)
{
    Start();
    ASSERT_TRUE(WaitSettled());
    std::vector<ServiceLogEntry> files = Offline("vFile");
    std::vector<std::string> order;
    for (const ServiceLogEntry& e : files)
        order.push_back(e.query.at("c"));
    EXPECT_EQ((std::vector<std::string>{"cityidx", "hotcity", "mstyle", "istyle", "sstyle"}), order);
    for (const char* f : {"DVDirectory.cfg", "DVHotcity.cfg", "mapstyle.sty", "trafficstyle.sty", "satellitestyle.sty"})
        EXPECT_TRUE(Exists(cfgDir + f)) << f;
    EXPECT_EQ(3, cfg.m_version.m_rcdLocal.m_nDirectory);
    EXPECT_EQ(4, cfg.m_version.m_rcdLocal.m_nHotcity);
    EXPECT_EQ(1, cfg.m_version.m_rcdLocal.m_nData);
    EXPECT_TRUE(vmp->Has(7, 0));
    // The directory just installed is the one in use: the demo city can be added without a restart.
    EXPECT_EQ(3, cfg.m_directory.DataVersion());
    EXPECT_NE(nullptr, cfg.m_directory.GetAt(131));
    // So is the hot city list: the UI shows it without a restart.
    EXPECT_EQ(4, cfg.m_hotcity.DataVersion());
    EXPECT_EQ(2, cfg.m_hotcity.GetData()->GetSize());
    // A second start with everything installed fetches nothing more.
    Stop();
    ServiceLog(*service, true);
    Start();
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(0u, Offline("vFile").size());
    EXPECT_EQ(1u, Offline("vVer").size());
}

// The start-up's version answer arrives while another thread holds the manager's request lock (as
// the command that sent a request holds it until it lets go, and the answer may be quicker): the
// answer is kept and handled by the next entry point, and the files it names are fetched.
TEST_F(PackageManagerTest, AnAnswerThatFindsTheRequestLockHeldIsHandledLater)
{
    // Slow enough that the lock is held here before the answer comes.
    ASSERT_TRUE(Control("/_offline/fault?qt=vVer&times=1&apply=slow:2000"));
    const int ends = g_answerEnds.load();
    Start();
    {
        CZVMTAutoLock hold(&vmp->GetRequestLock());
        ASSERT_TRUE(WaitFor("the version answer", [&] { return g_answerEnds.load() > ends; }));
    }
    mark = g_ends.load();
    int interval = 0;  // the next call into the manager: the progress interval it has anyway
    ASSERT_EQ(1, vmp->OnCommand(215, &interval, nullptr));
    ASSERT_TRUE(WaitSettled());
    std::vector<ServiceLogEntry> files = Offline("vFile");
    EXPECT_FALSE(files.empty()) << "the version answer was lost";
}

TEST_F(PackageManagerTest, ProvinceDownloadsFirstCityFirstAndImports)
{
    Start();
    ASSERT_TRUE(WaitSettled());
    ASSERT_EQ(1, cfg.m_directory.Init(CVString(cfgDir.c_str())));
    int interval = 0;
    EXPECT_EQ(1, vmp->OnCommand(215, &interval, nullptr));
    vmp->Take();
    ServiceLog(*service, true);
    int province = 100;
    ASSERT_EQ(1, Sending(202, &province));
    EXPECT_TRUE(vmp->Has(9, 131));
    ASSERT_TRUE(WaitSettled());
    std::vector<ServiceLogEntry> asked = Offline("vCity");
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ("131", asked[0].query.at("c"));
    // the client splits the owner's "bytes=0-" into its own blocks
    EXPECT_EQ(0u, asked[0].headers.at("Range").find("bytes=0-"));
    // the neighbour has no package: 404, failed with its message
    ASSERT_TRUE(City(132));
    EXPECT_EQ(6, City(132)->m_local.m_cState);
    EXPECT_TRUE(vmp->Has(10, 132));
    std::vector<Message> m = vmp->Take();
    bool progress = false, finished = false;
    for (const Message& x : m) {
        if (x.wParam == 8 && ((uint32_t)x.lParam >> 16) == 131u)
            progress = true;
        if (x.type == EMSGTYPE_ENGINE && x.wParam == 12)
            finished = true;
    }
    EXPECT_TRUE(progress);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(Exists(vmpDir + "yunhu.dat_svc"));
    EXPECT_EQ(ServiceMD5(), PackageMD5Of(vmpDir + "yunhu.dat_svc"));

    int zero = 0;
    EXPECT_EQ(1, vmp->OnCommand(210, &zero, nullptr));
    EXPECT_TRUE(Exists(vmpDir + "yunhu.dat"));
    EXPECT_FALSE(Exists(vmpDir + "yunhu.dat_svc"));
    ASSERT_TRUE(City(131));
    EXPECT_EQ(4, City(131)->m_local.m_cState);
    EXPECT_EQ(100, City(131)->m_local.m_nRatio);
    EXPECT_TRUE(vmp->Has(0, 131));
    // the installed package serves the city's tiles
    CZVDCUserdatRecord* r = City(131);
    CVRect b = r->m_rcBound;
    CVRect tile(b.left + 1024 * 4, b.bottom + 1024 * 5, b.left + 1024 * 5, b.bottom + 1024 * 4);
    ASSERT_TRUE(Serves(tile));
    EXPECT_EQ(nullptr, vmp->Query(18, nullptr, 0));
    int size = vmp->OnCommand(208, nullptr, nullptr);
    EXPECT_GT(size, 0);
}

TEST_F(PackageManagerTest, ResumesWithRangeAndRestartsWhenTheServerSendsItAll)
{
    Start();
    ASSERT_TRUE(WaitSettled());
    ASSERT_EQ(1, cfg.m_directory.Init(CVString(cfgDir.c_str())));
    // A first part of the package from an earlier run.
    std::string full;
    {
        std::string body;
        int status = 0;
        ASSERT_TRUE(service->Get("/vmap/low/?qt=vCity&c=131&v=0", &full, &status));
        ASSERT_EQ(200, status);
    }
    struct Case {
        const char* apply;
        size_t part;
    } cases[] = {{"", 100000}, {"norange:1", 50000}};
    for (const Case& c : cases) {
        vmp->OnCommand(209, nullptr, nullptr);
        ASSERT_TRUE(WaitQuiet());
        WriteFile(vmpDir + "yunhu.dat_seg", full.substr(0, c.part));
        if (*c.apply) {
            ASSERT_TRUE(Control(std::string("/_offline/fault?qt=vCity&times=1&apply=") + c.apply));
        }
        ServiceLog(*service, true);
        int city = 131;
        ASSERT_EQ(1, Sending(202, &city));
        ASSERT_TRUE(WaitCity(131)) << c.apply;
        std::vector<ServiceLogEntry> asked = Offline("vCity");
        ASSERT_GE(asked.size(), 1u);
        EXPECT_EQ(0u, asked[0].headers.at("Range").find("bytes=" + std::to_string(c.part) + "-")) << c.apply;
        EXPECT_EQ(ServiceMD5(), PackageMD5Of(vmpDir + "yunhu.dat_svc")) << c.apply;
        EXPECT_EQ(full.size(), ReadFileBytes(vmpDir + "yunhu.dat_svc").size()) << c.apply;
    }
}

TEST_F(PackageManagerTest, APackageThatChangesMidwayIsFetchedAgainFromTheStart)
{
    Start();
    ASSERT_TRUE(WaitSettled());
    ASSERT_EQ(1, cfg.m_directory.Init(CVString(cfgDir.c_str())));
    // The first two answers carry one check code, every later one another: the third block does
    // not belong to the file the first two came from.
    ASSERT_TRUE(Control("/_offline/fault?qt=vCity&times=1000&apply=changeafter:2"));
    ServiceLog(*service, true);
    vmp->Take();
    int city = 131;
    ASSERT_EQ(1, Sending(202, &city));
    // The change fails the city for a moment (1006) before its restart (1009): what ends this
    // download is the whole package.
    ASSERT_TRUE(WaitFor("the package downloaded whole", [&] { return Exists(vmpDir + "yunhu.dat_svc"); }));
    ASSERT_TRUE(WaitSettled());
    std::vector<ServiceLogEntry> asked = Offline("vCity");
    ASSERT_GE(asked.size(), 4u);
    // After the third answer the download starts over at byte 0 and is then whole.
    size_t restart = 0;
    for (size_t i = 3; i < asked.size() && !restart; ++i)
        if (asked[i].headers.count("Range") && asked[i].headers.at("Range").find("bytes=0-") == 0)
            restart = i;
    EXPECT_GT(restart, 2u);
    EXPECT_EQ(ServiceMD5(), PackageMD5Of(vmpDir + "yunhu.dat_svc"));
    // The failure the change was first reported as does not stick: the city is downloaded.
    ASSERT_TRUE(City(131));
    EXPECT_EQ(1, City(131)->m_local.m_cState);
}

TEST_F(PackageManagerTest, ReadingTheRequestIdLeavesTheRequestLockFree)
{
    // The socket thread only tries the request lock and drops the notification when it is busy,
    // so a reader of the id must not take it: read while another thread holds the lock, the id
    // comes back at once.
    Start();
    ASSERT_TRUE(WaitSettled());
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        vmp->GetRequestLock().Lock();
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        vmp->GetRequestLock().Unlock();
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> read{false};
    std::thread reader([&] {
        (void)vmp->GetRequestId();
        read = true;
    });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!read && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(read.load());
    release = true;
    holder.join();
    reader.join();
}

TEST_F(PackageManagerTest, AServerWithoutRangesIsAskedOnceMoreWithoutThem)
{
    Start();
    ASSERT_TRUE(WaitSettled());
    ASSERT_EQ(1, cfg.m_directory.Init(CVString(cfgDir.c_str())));
    // The answer ignores the Range asked for; the notification for it may come more than once
    // (here the second one is handed in by hand while the repeat is under way): one repeat only.
    ASSERT_TRUE(Control("/_offline/fault?qt=vCity&times=1&apply=norange:1;slow:300"));
    ServiceLog(*service, true);
    int city = 131;
    ASSERT_EQ(1, Sending(202, &city));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (vmp->GetHttpClient().GetNoRange() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(1, vmp->GetHttpClient().GetNoRange());
    vmp->MsgProc(1008, 13, vmp->GetRequestId());
    ASSERT_TRUE(WaitCity(131));
    std::vector<ServiceLogEntry> asked = Offline("vCity");
    ASSERT_EQ(2u, asked.size());
    EXPECT_TRUE(asked[0].headers.count("Range"));
    EXPECT_FALSE(asked[1].headers.count("Range"));
    EXPECT_EQ(ServiceMD5(), PackageMD5Of(vmpDir + "yunhu.dat_svc"));
}

TEST_F(PackageManagerTest, ServerErrorsFailTheCityAndABadPackageIsMarked)
{
    Start();
    ASSERT_TRUE(WaitSettled());
    ASSERT_EQ(1, cfg.m_directory.Init(CVString(cfgDir.c_str())));
    ASSERT_TRUE(Control("/_offline/fault?qt=vCity&times=1&apply=status:500"));
    vmp->Take();
    int city = 131;
    ASSERT_EQ(1, Sending(202, &city));
    ASSERT_TRUE(WaitSettled());
    ASSERT_TRUE(City(131));
    EXPECT_EQ(6, City(131)->m_local.m_cState);
    EXPECT_TRUE(vmp->Has(10, 131));
    EXPECT_EQ(0, vmp->GetQueue().GetCount());  // not queued again

    // A package whose MD5 fails: the import after a download marks the city and keeps the file;
    // the start-up import removes it.
    ASSERT_TRUE(Control("/_offline/config?variant=badmd5"));
    ASSERT_EQ(1, Sending(204, &city));
    ASSERT_TRUE(WaitSettled());
    ASSERT_TRUE(Exists(vmpDir + "yunhu.dat_svc"));
    int zero = 0;
    int one = 1, *pone = &one;
    EXPECT_EQ(0, vmp->OnCommand(210, &zero, nullptr));
    EXPECT_EQ(5, City(131)->m_local.m_cState);
    EXPECT_TRUE(Exists(vmpDir + "yunhu.dat_svc"));
    EXPECT_EQ(0, vmp->OnCommand(210, &one, (void**)&pone));
    EXPECT_FALSE(Exists(vmpDir + "yunhu.dat_svc"));
    EXPECT_EQ(0, vmp->OnCommand(210, nullptr, nullptr));  // null flags are 0
}

// A downloaded package whose digest is right but whose coarsest layer is cut into cells of about
// one unit over the national square: the import refuses it like a package that fails its check
// (state 5, the failure posted, the file kept for the import after a download), installs nothing,
// and the start-up import removes it.
TEST_F(PackageManagerTest, APackageWithAOneUnitGridIsRefusedByTheImport)
{
    Start();
    ASSERT_TRUE(WaitSettled());
    ASSERT_EQ(1, cfg.m_directory.Init(CVString(cfgDir.c_str())));
    ASSERT_TRUE(Control("/_offline/config?variant=finegrid"));
    int city = 131;
    ASSERT_EQ(1, Sending(202, &city));
    ASSERT_TRUE(WaitCity(131));
    ASSERT_TRUE(Exists(vmpDir + "yunhu.dat_svc"));
    EXPECT_EQ(PackageMD5Of(vmpDir + "yunhu.dat_svc"), ServiceMD5()) << "the digest is right";
    vmp->Take();
    int zero = 0;
    EXPECT_EQ(0, vmp->OnCommand(210, &zero, nullptr));
    ASSERT_TRUE(City(131));
    EXPECT_EQ(5, City(131)->m_local.m_cState);
    EXPECT_TRUE(vmp->Has(0, 131));
    EXPECT_FALSE(Exists(vmpDir + "yunhu.dat"));
    EXPECT_TRUE(Exists(vmpDir + "yunhu.dat_svc"));
    int one = 1, *pone = &one;
    EXPECT_EQ(0, vmp->OnCommand(210, &one, (void**)&pone));
    EXPECT_FALSE(Exists(vmpDir + "yunhu.dat_svc"));
    ASSERT_TRUE(Control("/_offline/config?variant=none"));
}

TEST_F(PackageManagerTest, LaterDownloadListAndCommandResults)
{
    Start();
    ASSERT_TRUE(WaitSettled());
    ASSERT_EQ(1, cfg.m_directory.Init(CVString(cfgDir.c_str())));
    vmp->Take();
    int a = 131, b = 132, none = 999;
    EXPECT_EQ(1, vmp->OnCommand(102, &a, nullptr));
    EXPECT_EQ(0, vmp->OnCommand(102, &a, nullptr));
    EXPECT_EQ(2, vmp->OnCommand(102, &b, nullptr));
    EXPECT_EQ(0, vmp->OnCommand(102, &none, nullptr));
    EXPECT_TRUE(vmp->Has(1, 131));
    EXPECT_TRUE(vmp->Has(2, 132));
    EXPECT_EQ(0, vmp->OnCommand(204, &a, nullptr));  // not in the list
    EXPECT_EQ(0, vmp->OnCommand(205, &a, nullptr));
    EXPECT_EQ(0, vmp->OnCommand(206, &a, nullptr));
    EXPECT_EQ(0, vmp->OnCommand(207, &none, nullptr));
    void* out = nullptr;
    EXPECT_EQ(1, vmp->OnCommand(200, nullptr, &out));
    EXPECT_EQ(&cfg.m_userdat.m_aRecords, out);
    EXPECT_EQ(0, vmp->OnCommand(201, &a, &out));
    EXPECT_EQ(0, vmp->OnCommand(216, nullptr, nullptr));
    EXPECT_EQ(1, vmp->OnCommand(209, nullptr, nullptr));
    EXPECT_TRUE(cfg.m_wifilog.m_aRecords.IsEmpty());
}

}  // namespace

namespace {

TEST_F(PackageManagerTest, AnUpdateCutMidwayLeavesTheInstalledPackageServing)
{
    const std::string installed = InstallDemoCity();
    ASSERT_EQ(32u, installed.size());
    int city = 131;
    CVRect b = City(131)->m_rcBound;
    CVRect tile(b.left + 1024 * 4, b.bottom + 1024 * 5, b.left + 1024 * 5, b.bottom + 1024 * 4);
    auto serves = [&]() { return Serves(tile); };
    ASSERT_TRUE(serves());

    // The service offers version 2; the download of it is cut after 60000 bytes.
    ASSERT_TRUE(Control("/_offline/config?pkgver=2"));
    ASSERT_TRUE(Control("/_offline/fault?qt=vCity&times=3&apply=cut:60000"));
    ASSERT_EQ(1, OfferDemoCity(2));
    ASSERT_EQ(1, City(131)->m_local.m_nUpdate);
    ASSERT_EQ(1, Sending(205, &city));
    EXPECT_TRUE(serves());
    EXPECT_EQ(1, City(131)->m_local.m_nVersion) << "the installed version stays until the import";
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(installed, PackageMD5Of(vmpDir + "yunhu.dat"));
    EXPECT_TRUE(serves());
    EXPECT_EQ(1, City(131)->m_local.m_nVersion) << "downloaded, not yet imported";

    // Stopped here, as by a kill, and started again: the old package still serves, and nothing
    // downloads by itself.
    Stop();
    Start();
    EXPECT_TRUE(serves());
    EXPECT_NE(1, City(131)->m_local.m_cState);
    EXPECT_NE(2, City(131)->m_local.m_cState);
    EXPECT_EQ(installed, PackageMD5Of(vmpDir + "yunhu.dat"));
    EXPECT_EQ(1, City(131)->m_local.m_nVersion);
}

// An update whose download fails (the service answers 500) installs nothing: the city keeps its
// installed version, shows the failure and is offered the update again; the next update installs
// the new version at its import.
TEST_F(PackageManagerTest, AFailedUpdateKeepsTheInstalledVersionAndIsOfferedAgain)
{
    const std::string installed = InstallDemoCity();
    ASSERT_EQ(32u, installed.size());
    int city = 131;
    ASSERT_TRUE(Control("/_offline/config?pkgver=2"));
    ASSERT_EQ(1, OfferDemoCity(2));
    ASSERT_EQ(1, City(131)->m_local.m_nUpdate);
    ASSERT_TRUE(Control("/_offline/fault?qt=vCity&times=1&apply=status:500"));
    vmp->Take();
    ASSERT_EQ(1, Sending(205, &city));
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(6, City(131)->m_local.m_cState);
    EXPECT_TRUE(vmp->Has(10, 131)) << "the failure is posted";
    EXPECT_EQ(1, City(131)->m_local.m_nVersion) << "the failed update installed nothing";
    EXPECT_EQ(1, City(131)->m_local.m_nUpdate) << "and is offered again";
    EXPECT_EQ(installed, PackageMD5Of(vmpDir + "yunhu.dat"));
    Stop();
    Start();
    ASSERT_TRUE(WaitSettled());  // the start-up check offers the update again meanwhile
    EXPECT_EQ(1, City(131)->m_local.m_nVersion) << "also after a restart";
    EXPECT_EQ(1, City(131)->m_local.m_nUpdate);

    ASSERT_EQ(1, Sending(205, &city));
    ASSERT_TRUE(WaitCity(131));
    EXPECT_EQ(1, City(131)->m_local.m_nVersion) << "downloaded, not yet imported";
    int zero = 0;
    ASSERT_EQ(1, vmp->OnCommand(210, &zero, nullptr));
    EXPECT_EQ(4, City(131)->m_local.m_cState);
    EXPECT_EQ(2, City(131)->m_local.m_nVersion);
    EXPECT_EQ(0, City(131)->m_local.m_nUpdate);
    EXPECT_EQ(ServiceMD5(), PackageMD5Of(vmpDir + "yunhu.dat"));
}

}  // namespace

namespace {

int ProgressMessages(const std::vector<Message>& m)
{
    int n = 0;
    for (const Message& x : m)
        if (x.wParam == 8 && ((uint32_t)x.lParam >> 16) == 131u)
            ++n;
    return n;
}

TEST_F(PackageManagerTest, ProgressIsThrottledAndTheNotifyingImportReportsEachStep)
{
    Start();
    ASSERT_TRUE(WaitSettled());
    ASSERT_EQ(1, cfg.m_directory.Init(CVString(cfgDir.c_str())));
    int counts[2] = {0, 0};
    int intervals[2] = {0, 1000};
    double seconds[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        vmp->OnCommand(209, nullptr, nullptr);
        ASSERT_TRUE(WaitQuiet());
        ASSERT_EQ(1, vmp->OnCommand(215, &intervals[i], nullptr));
        vmp->Take();
        int city = 131;
        auto began = std::chrono::steady_clock::now();
        ASSERT_EQ(1, Sending(202, &city));
        ASSERT_TRUE(WaitSettled());
        seconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        counts[i] = ProgressMessages(vmp->Take());
    }
    // every change of the ratio with interval 0; at most one a second with 1000 (the first comes at
    // once), however long the download took on a loaded machine
    EXPECT_GE(counts[0], 5);
    EXPECT_LT(counts[1], counts[0]);
    EXPECT_LE(counts[1], 1 + (int)seconds[1] + 1) << seconds[1] << " s";

    int one = 1, *pone = &one;
    EXPECT_EQ(1, vmp->OnCommand(210, &one, (void**)&pone));
    EXPECT_TRUE(vmp->Has(101, 1));
    EXPECT_TRUE(vmp->Has(102, 1));
    EXPECT_TRUE(vmp->Has(6, 1));
    EXPECT_EQ(4, City(131)->m_local.m_cState);
    // nothing left to import
    EXPECT_EQ(0, vmp->OnCommand(210, &one, (void**)&pone));
}

}  // namespace

namespace {

// The manager of a separate process updating the city until it is killed; run only as the child
// of the kill test below (this binary started again with the folder in ME_UPDATE_CHILD_DIR).
TEST_F(PackageManagerTest, UpdateRunsUntilKilled)
{
    if (!getenv("ME_UPDATE_CHILD_DIR"))
        GTEST_SKIP() << "the kill test's child";
    Start();
    ASSERT_TRUE(WaitSettled());
    ASSERT_EQ(1, cfg.m_directory.Init(CVString(cfgDir.c_str())));
    ASSERT_EQ(1, OfferDemoCity(2));
    int city = 131;
    // The first round starts the update; later ones resume the one a kill interrupted (its
    // version already advanced, the city suspended by the start-up).
    ASSERT_TRUE(City(131));
    ASSERT_EQ(1, vmp->OnCommand(City(131)->m_local.m_nUpdate == 1 ? 205 : 204, &city, nullptr));
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST_F(PackageManagerTest, AManagerKilledMidUpdateLeavesTheInstalledPackageAndItsListWhole)
{
    if (getenv("ME_UPDATE_CHILD_DIR"))
        GTEST_SKIP();
    // Version 1 installed, then the manager stopped.
    const std::string installed = InstallDemoCity();
    ASSERT_EQ(32u, installed.size());
    Stop();
    int city = 131, zero = 0;
    const std::string list = ReadFileBytes(vmpDir + "DVUserdat.cfg");
    ASSERT_FALSE(list.empty());

    // Rounds of a separate process updating to version 2 (its blocks slowed down), killed a random
    // time after its download has begun storing bytes.
    ASSERT_TRUE(Control("/_offline/config?pkgver=2"));
    ASSERT_TRUE(Control("/_offline/fault?qt=vCity&times=100000&apply=slow:40"));
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::mt19937 rng(31);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("ME_UPDATE_CHILD_DIR", root.c_str(), 1);
            setenv("ME_UPDATE_CHILD_URL", service->BaseUrl().c_str(), 1);
            execl(self, self, "--gtest_filter=PackageManagerTest.UpdateRunsUntilKilled", (char*)nullptr);
            _exit(127);
        }
        bool storing = false;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!storing && std::chrono::steady_clock::now() < until) {
            struct stat st;
            storing = stat((vmpDir + "yunhu.dat_seg").c_str(), &st) == 0 && st.st_size > 0;
            int status = 0;
            ASSERT_EQ(0, waitpid(pid, &status, WNOHANG)) << "the updating child ended by itself";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 400));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(storing) << "the child never began storing the update";
        ASSERT_TRUE(WIFSIGNALED(status));
        // What was stored stays whole: the installed package, and the list of cities.
        EXPECT_EQ(installed, PackageMD5Of(vmpDir + "yunhu.dat"));
        EXPECT_FALSE(ReadFileBytes(vmpDir + "DVUserdat.cfg").empty());
    }

    // The next start serves the old package and resumes nothing by itself; the interrupted update
    // then resumes, completes and imports.
    Start();
    ASSERT_TRUE(City(131));
    EXPECT_NE(1, City(131)->m_local.m_cState);
    EXPECT_NE(2, City(131)->m_local.m_cState);
    CVRect b = City(131)->m_rcBound;
    CVRect tile(b.left + 1024 * 4, b.bottom + 1024 * 5, b.left + 1024 * 5, b.bottom + 1024 * 4);
    EXPECT_TRUE(Serves(tile));
    ASSERT_TRUE(WaitSettled());
    ASSERT_TRUE(Control("/_offline/fault?qt=vCity&times=0&apply="));
    EXPECT_EQ(0, City(131)->m_local.m_nUpdate);
    EXPECT_EQ(1, City(131)->m_local.m_nVersion) << "the installed version stays until the import";
    ASSERT_EQ(1, Sending(204, &city));
    ASSERT_TRUE(WaitCity(131));
    ASSERT_EQ(1, vmp->OnCommand(210, &zero, nullptr));
    EXPECT_EQ(ServiceMD5(), PackageMD5Of(vmpDir + "yunhu.dat"));
    EXPECT_NE(installed, PackageMD5Of(vmpDir + "yunhu.dat"));
    EXPECT_EQ(2, City(131)->m_local.m_nVersion);
}

}  // namespace

namespace {

TEST_F(PackageManagerTest, AResourcePackUpdateIsFetchedCheckedAndMergedAtStartUp)
{
    if (getenv("ME_UPDATE_CHILD_DIR"))
        GTEST_SKIP();
    const std::string packs = dir->Path() + "/packs";
    ASSERT_TRUE(stylefix::GenerateResPack(packs));
    ASSERT_EQ(0, system(("mkdir -p '" + cfgDir + "'").c_str()));
    ASSERT_TRUE(WriteFile(cfgDir + "ResPack.rs", ReadFileBytes(packs + "/ResPack.rs")));
    struct Case {
        const char* update;
        bool taken;
    } cases[] = {{"damaged/bad_md5.rs", false}, {"updates/partial.rs", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        std::string body = ReadFileBytes(packs + "/" + c.update);
        std::string request = "POST /_offline/rsc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        std::string answer;
        ASSERT_TRUE(Exchange(service->Port(), request, answer));
        ASSERT_EQ(0u, answer.find("HTTP/1.1 200")) << answer.substr(0, 100);
        ASSERT_TRUE(Control("/_offline/config?rsc=2"));
        ServiceLog(*service, true);
        Start();
        ASSERT_TRUE(WaitSettled());
        int asked = 0;
        for (const ServiceLogEntry& e : Offline("vFile"))
            asked += e.query.at("c") == "rsc";
        EXPECT_GE(asked, 1);  // in blocks of the client's size
        EXPECT_FALSE(Exists(cfgDir + "ResPack.rs_svc"));
        EXPECT_EQ(c.taken ? 2 : 0, cfg.m_version.m_rcdLocal.m_nMapRes);
        EXPECT_EQ(c.taken, Exists(cfgDir + "ResPack.rs_new"));
        Stop();
    }
    // The merged pack, read by the generator: the new file and the installed ones.
    std::string merged = stylefix::ReadPackWithGenerator(cfgDir + "ResPack.rs_new");
    EXPECT_NE(std::string::npos, merged.find("MapRes/overlay/new_badge.png"));
    EXPECT_NE(std::string::npos, merged.find("MapRes/overlay/focus.png"));
    std::string installed = stylefix::ReadPackWithGenerator(cfgDir + "ResPack.rs");
    EXPECT_EQ(std::string::npos, installed.find("new_badge"));
    // With the version in place nothing more is fetched.
    ServiceLog(*service, true);
    Start();
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(0u, Offline("vFile").size());
}

}  // namespace
