// The driver wrappers against a recording table in front of the simulated chip: the literal
// request numbers, the bytes that cross the boundary, the size limits and the error reports.
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "TzxDriver.h"
#include "TzxState.h"
#include "TzxTestSupport.h"
#include "sim/TzxSim.h"

using namespace tzx;

namespace {

struct Call {
  uint32_t request;
  std::vector<unsigned char> sent;      // argument bytes before the call
  std::vector<unsigned char> received;  // after it
};

size_t ArgSize(uint32_t request) {
  switch (request) {
    case TZX_IOC_RXDATA:
    case TZX_IOC_TXDATA: return 16;
    case TZX_IOC_SET_MODE: return 2;
    case TZX_IOC_GET_DATA: return 8;
    case TZX_IOC_SET_YPR: return 48;
    case TZX_IOC_GET_OPEN_STATUS:
    case TZX_IOC_GET_CLOSE_STATUS: return 4;
    case TZX_IOC_GET_DELAY: return 24;
    case TZX_IOC_GET_LAYOUT: return 1;
    case TZX_IOC_GET_ACCEL: return 6;
  }
  return 0;
}

// Records every command and hands it on to the simulator.
struct Recorder {
  const DriverOps* peer;
  std::vector<Call> calls;
  int opens = 0;
  DriverOps ops;

  explicit Recorder(const DriverOps* p) : peer(p) { ops = {Open, Ioctl, Close, this}; }
  static int Open(void* ctx, const char* path, int flags) {
    Recorder* r = static_cast<Recorder*>(ctx);
    ++r->opens;
    return r->peer->open(r->peer->ctx, path, flags);
  }
  static int Ioctl(void* ctx, int fd, uint32_t request, void* arg) {
    Recorder* r = static_cast<Recorder*>(ctx);
    size_t n = ArgSize(request);
    unsigned char* b = static_cast<unsigned char*>(arg);
    Call c{request, std::vector<unsigned char>(b, b + n), {}};
    int rc = r->peer->ioctl(r->peer->ctx, fd, request, arg);
    c.received.assign(b, b + n);
    r->calls.push_back(c);
    return rc;
  }
  static int Close(void* ctx, int fd) {
    Recorder* r = static_cast<Recorder*>(ctx);
    return r->peer->close(r->peer->ctx, fd);
  }
};

class DriverTest : public ::testing::Test {
 protected:
  DriverTest() : sim(Cfg()), rec(sim.Ops()) {
    sim.Install();
    SetDriverOps(&rec.ops);
    g_consoleMode = 0;
    g_debugMask = 0;
  }
  ~DriverTest() override {
    TZD_CloseDevice();
    SetDriverOps(nullptr);
  }
  static sim::Config Cfg() {
    sim::Config c;
    c.layoutByte = 6;
    return c;
  }
  tzxtest::Capture cap;
  sim::Simulator sim;
  Recorder rec;
};

uint32_t Le32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}

}  // namespace

TEST_F(DriverTest, EveryCommandUsesItsLiteralRequestAndLayout) {
  sim::Session s;
  s.delays[0] = 50000000;
  s.delays[1] = 200000000;
  s.delays[2] = -1;
  sim.AddSession(s);
  ASSERT_EQ(TZD_InitDevice(), 1);

  uint8_t fuse[3];
  ASSERT_EQ(TZD_SetMode(TZX_MODE_FUSE_ACCESS), 1);
  ASSERT_EQ(TZD_RxData(0x10, fuse, 3), 1);
  const uint8_t on = 0x40;
  ASSERT_EQ(TZD_TxData(0x0C, &on, 1), 1);
  ASSERT_EQ(TZD_SetMode(TZX_MODE_SINGLE_MEASURE), 1);
  uint8_t block[8];
  ASSERT_EQ(TZD_GetMagneticData(block), 1);
  int32_t ypr[12] = {7, -1, 2, 3, 3, 100, -200, 300, 2, 23039, -11520, 5760};
  TZD_SetYPR(ypr);
  int st = -1;
  ASSERT_EQ(TZD_GetOpenStatus(&st), 1);
  int64_t d[3];
  ASSERT_EQ(TZD_GetDelay(d), 1);
  int16_t layout = 0;
  ASSERT_EQ(TZD_GetLayout(&layout), 1);
  int16_t acc[3];
  ASSERT_EQ(ReadAcceleration(acc), 1);

  const uint32_t expected[] = {0x4002A103u, 0xC004A101u, 0x4004A102u, 0x4002A103u, 0x8008A104u,
                               0x4030A105u, 0x8004A106u, 0x8018A108u, 0x8001A109u, 0x8006A130u};
  ASSERT_EQ(rec.calls.size(), sizeof(expected) / sizeof(expected[0]));
  for (size_t i = 0; i < rec.calls.size(); ++i) EXPECT_EQ(rec.calls[i].request, expected[i]) << i;

  // Set mode: the declared two bytes, the mode first and a zero after it.
  EXPECT_EQ(rec.calls[0].sent, (std::vector<unsigned char>{15, 0}));
  EXPECT_EQ(rec.calls[3].sent, (std::vector<unsigned char>{1, 0}));
  // Register read: [0] length, [1] register; the data comes back from byte 1.
  EXPECT_EQ(rec.calls[1].sent[0], 3);
  EXPECT_EQ(rec.calls[1].sent[1], 0x10);
  EXPECT_EQ(rec.calls[1].received[1], 134);
  EXPECT_EQ(rec.calls[1].received[3], 150);
  EXPECT_EQ(fuse[0], 134);
  EXPECT_EQ(fuse[1], 122);
  EXPECT_EQ(fuse[2], 150);
  // Register write: [0] length + 1, [1] register, data from byte 2.
  EXPECT_EQ(rec.calls[2].sent[0], 2);
  EXPECT_EQ(rec.calls[2].sent[1], 0x0C);
  EXPECT_EQ(rec.calls[2].sent[2], 0x40);
  // Measurement block: ST1 with data ready, then little-endian values.
  EXPECT_EQ(block[0], 0x01);
  EXPECT_EQ(memcmp(block, rec.calls[4].received.data(), 8), 0);
  // Result record: twelve little-endian 32-bit words in order.
  for (int i = 0; i < 12; ++i) EXPECT_EQ((int32_t)Le32(rec.calls[5].sent, 4 * i), ypr[i]) << i;
  EXPECT_EQ(st, 1);
  // Delays: three 64-bit values, acceleration, magnetic, orientation.
  EXPECT_EQ(d[0], 50000000);
  EXPECT_EQ(d[1], 200000000);
  EXPECT_EQ(d[2], -1);
  EXPECT_EQ(Le32(rec.calls[7].received, 8), 200000000u);
  EXPECT_EQ(Le32(rec.calls[7].received, 20), 0xFFFFFFFFu);
  EXPECT_EQ(layout, 6);
  // Flat phone: the up reaction on device z.
  EXPECT_EQ(acc[0], 0);
  EXPECT_EQ(acc[1], 0);
  EXPECT_EQ(acc[2], 1024);
  EXPECT_EQ(rec.calls[9].received[4] | (rec.calls[9].received[5] << 8), 1024);
}

TEST_F(DriverTest, RegisterTransfersAreBoundedBeforeTheDriverIsCalled) {
  ASSERT_EQ(TZD_InitDevice(), 1);
  uint8_t buf[16];
  struct Case {
    bool read;
    uint8_t length;
    int16_t result;
    const char* log;
  } cases[] = {
      {true, 16, 0, "6/TZXD2: TZD_RxData: Rx size is too large."},
      {true, 15, 1, nullptr},
      {false, 15, 0, "6/TZXD2: TZD_TxData: Tx size is too large."},
      {false, 14, 1, nullptr},
  };
  for (const Case& c : cases) {
    rec.calls.clear();
    memset(buf, 0xEE, sizeof(buf));
    int16_t r = c.read ? TZD_RxData(0, buf, c.length) : TZD_TxData(0, buf, c.length);
    EXPECT_EQ(r, c.result) << (int)c.length;
    EXPECT_EQ(rec.calls.size(), c.result ? 1u : 0u);
    if (c.log) {
      EXPECT_TRUE(cap.HasLog(c.log)) << c.log;
    }
  }
}

TEST_F(DriverTest, OpensOnceAndRefusesCommandsWhileClosed) {
  uint8_t b[8];
  int16_t l;
  int64_t d[3];
  EXPECT_EQ(TZD_SetMode(0), 0);
  EXPECT_EQ(TZD_GetMagneticData(b), 0);
  EXPECT_EQ(TZD_RxData(0, b, 1), 0);
  EXPECT_EQ(TZD_TxData(0x0A, b, 1), 0);
  EXPECT_EQ(TZD_GetLayout(&l), 0);
  EXPECT_EQ(TZD_GetDelay(d), 0);
  EXPECT_TRUE(rec.calls.empty());
  for (const char* name : {"TZD_SetMode", "TZD_GetMagneticData", "TZD_RxData", "TZD_TxData", "TZD_GetLayout",
                           "TZD_GetDelay"})
    EXPECT_TRUE(cap.HasLog(std::string("6/TZXD2: ") + name + ": Device file is not opened.")) << name;

  EXPECT_EQ(TZD_InitDevice(), 1);
  EXPECT_EQ(TZD_InitDevice(), 1);
  EXPECT_EQ(rec.opens, 1);
  EXPECT_EQ(sim.OpenFds(), 1);
  TZD_CloseDevice();
  EXPECT_EQ(TZD_Descriptor(), -1);
  EXPECT_EQ(sim.OpenFds(), 0);
}

TEST_F(DriverTest, FailedCommandsAreReportedInTheirFormAndWhere) {
  ASSERT_EQ(TZD_InitDevice(), 1);
  sim.FailRequest(TZX_IOC_SET_MODE, EIO, 2);
  EXPECT_EQ(TZD_SetMode(1), 0);
  std::vector<std::string> logs = cap.Logs();
  ASSERT_FALSE(logs.empty());
  EXPECT_TRUE(tzxtest::Glob(logs.back(), "6/TZXD2: TZD_SetMode:# ioctl Error (Input/output error)."))
      << logs.back();
  g_consoleMode = 1;
  EXPECT_EQ(TZD_SetMode(1), 0);
  g_consoleMode = 0;
  EXPECT_TRUE(tzxtest::Glob(cap.Err(), "TZD_SetMode:# ioctl Error (Input/output error).\n"))
      << cap.Err();
  EXPECT_EQ(sim.Mode(), 0) << "a failed command changes nothing";
}

TEST(DriverRealTest, TheRealTableOpensTheDeviceNode) {
  tzxtest::Capture cap;
  SetDriverOps(nullptr);
  if (access(kDeviceNode, F_OK) == 0) GTEST_SKIP() << "this machine has the device node";
  EXPECT_EQ(TZD_InitDevice(), 0);
  EXPECT_EQ(TZD_Descriptor(), -1);
  std::vector<std::string> logs = cap.Logs();
  ASSERT_FALSE(logs.empty());
  EXPECT_TRUE(tzxtest::Glob(logs.back(), "6/TZXD2: TZD_InitDevice:# open Error (No such file or directory)."))
      << logs.back();
}

// The simulated chip itself, through the wrappers: what the daemon relies on.
TEST_F(DriverTest, SimulatedChipMeasuresAfterItsDelayAndFlagsItsStatus) {
  ASSERT_EQ(TZD_InitDevice(), 1);
  uint8_t b[13];
  // Fuse ROM reads as zero unless the chip is in fuse-access mode.
  ASSERT_EQ(TZD_RxData(0x10, b, 3), 1);
  EXPECT_EQ(b[0], 0);
  // A single measurement is ready after its delay; the read waits for it.
  double t0 = sim.Now();
  ASSERT_EQ(TZD_SetMode(TZX_MODE_SINGLE_MEASURE), 1);
  ASSERT_EQ(TZD_RxData(0x0A, b, 1), 1);
  EXPECT_EQ(b[0], 1);
  uint8_t block[8];
  ASSERT_EQ(TZD_GetMagneticData(block), 1);
  EXPECT_GE(sim.Now() - t0, 0.0072 - 1e-9);
  EXPECT_EQ(block[0], 0x01);
  ASSERT_EQ(TZD_RxData(0x0A, b, 1), 1);
  EXPECT_EQ(b[0], 0) << "a single measurement ends in power-down";
  // Flat and facing north: the horizontal field lies on device y, the vertical one on -z.
  int16_t x = (int16_t)(block[1] | block[2] << 8), y = (int16_t)(block[3] | block[4] << 8),
          z = (int16_t)(block[5] | block[6] << 8);
  EXPECT_EQ(x, 0);
  EXPECT_NEAR(y * 5.0 * (122 + 128) / 256 * 0.06, 45 * cos(55 * M_PI / 180), 0.3);
  EXPECT_NEAR(z * 5.0 * (150 + 128) / 256 * 0.06, -45 * sin(55 * M_PI / 180), 0.3);

  // Two measurements without a read in between: the second reports the overrun.
  ASSERT_EQ(TZD_SetMode(TZX_MODE_SINGLE_MEASURE), 1);
  ASSERT_EQ(TZD_GetMagneticData(block), 1);
  ASSERT_EQ(TZD_SetMode(TZX_MODE_SINGLE_MEASURE), 1);
  sim.InjectStatus2(0x04);
  ASSERT_EQ(TZD_SetMode(TZX_MODE_SINGLE_MEASURE), 1);
  ASSERT_EQ(TZD_GetMagneticData(block), 1);
  EXPECT_EQ(block[0], 0x03);
  EXPECT_EQ(block[7], 0x04);

  // A field beyond the chip's range sets the overflow bit.
  const double huge[3] = {30000, 0, 0};
  sim.SetOffset(huge);
  ASSERT_EQ(TZD_SetMode(TZX_MODE_SINGLE_MEASURE), 1);
  ASSERT_EQ(TZD_GetMagneticData(block), 1);
  EXPECT_EQ(block[7] & 0x08, 0x08);
  // No measurement started: the read fails instead of returning stale data.
  EXPECT_EQ(TZD_GetMagneticData(block), 0);
}
