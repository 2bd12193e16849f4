// A simulated magnetometer chip, accelerometer and driver behind the daemon's driver table, with
// a clock that runs in virtual time (or real time for the interactive build).
//
// The chip computes its raw data from a known earth field, a scripted orientation, a hard-iron
// offset and noise, so that tests compare the daemon's output with the truth.
//
// Frames: the device frame has x to the right, y to the top edge and z out of the screen; the
// accelerometer reports the reaction to gravity (up) in it. The chip's axes relate to the device
// frame by the mounting layout. An orientation is given as yaw (heading of the top edge, clockwise
// from north), pitch (positive when the top edge is lowered) and roll (positive when the left edge
// is lowered), in degrees; the phone is turned to the heading and then tilted about a horizontal
// axis, which is the orientation the daemon reports these three angles for.
#ifndef COMPASSD_SIM_TZXSIM_H
#define COMPASSD_SIM_TZXSIM_H

#include <signal.h>
#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "TzxClock.h"
#include "TzxDriver.h"

namespace tzx {
namespace sim {

struct Orientation {
  double yaw = 0, pitch = 0, roll = 0;  // degrees
};

struct Session {
  double openAt = 0;       // seconds of simulated time
  double closeAt = 1e300;  // seconds; the close wait returns then
  int64_t delays[3] = {-1, 200000000, 200000000};  // ns: acceleration, magnetic, orientation
  int openStatus = 1;       // 0: the open wait reports a suspend
  bool failClose = false;   // the close wait fails (at closeAt)
};

struct Config {
  double fieldUT = 45.0;         // earth field strength
  double inclinationDeg = 55.0;  // downward inclination of the field
  double offset[3] = {0, 0, 0};  // hard-iron offset in chip axes, 0.06 uT units
  double magNoiseLsb = 0.0;      // standard deviation of the magnetometer noise, raw steps
  double accNoise = 0.0;         // standard deviation of the accelerometer noise, fraction of g
  int accPerG = 1024;            // accelerometer units of one g
  uint8_t fuse[3] = {134, 122, 150};  // sensitivity-adjustment values
  int chipLayout = 1;            // how the chip is mounted (the daemon's layouts 1..8)
  uint8_t layoutByte = 1;        // what the driver reports as the layout
  bool virtualTime = true;
  uint32_t seed = 1;
  double measureTime = 0.0072;   // seconds until a single measurement is ready
  int16_t selfTest[3] = {12, -25, -600};  // adjusted self-test field
  bool endWithSigint = true;
  // The delays the driver reports while no client session is open (console mode).
  int64_t idleDelays[3] = {-1, 200000000, 200000000};     // after the last session the open wait raises SIGINT (else it fails)
};

struct YprRecord {
  double t;
  int32_t w[12];
  Orientation truth;
};

// Vector helpers of the physics (also used by tests to build expectations).
struct Vec3 {
  double x, y, z;
};
// Rows: the world's north, west and up axes in the daemon's rotation frame for an orientation.
void WorldAxes(const Orientation& o, Vec3* north, Vec3* west, Vec3* up);
// Device-frame vectors of the earth field (uT) and of the accelerometer's up reaction (unit).
void DeviceVectors(const Orientation& o, double fieldUT, double inclinationDeg, Vec3* field, Vec3* up);
// Device <-> chip axes for a mounting layout (device = L chip).
Vec3 ChipFromDevice(int layout, const Vec3& device);

class Simulator {
 public:
  explicit Simulator(const Config& config);
  ~Simulator();

  // The driver table and the clock to install in the daemon.
  const DriverOps* Ops() const { return &ops_; }
  const ClockOps* Clock() const { return &clock_; }
  // Installs both (and restores the real ones in the destructor).
  void Install();

  void SetOrientation(std::function<Orientation(double)> script);
  void AddSession(const Session& s);
  void SetDelays(const int64_t delays[3]);  // the current session's delays
  // Sends the signal to the process once the simulated time reaches t.
  void InterruptAt(double t, int signal = SIGINT);
  // The next `count` commands of this request fail with errno `err`.
  void FailRequest(uint32_t request, int err, int count = 1);
  // The next measurement reports these status-2 bits (0x04 data error, 0x08 overflow).
  void InjectStatus2(uint8_t bits);
  void SetRegister(uint8_t reg, uint8_t value);
  void SetFuse(int axis, uint8_t value);
  void SetOffset(const double offset[3]);

  double Now();
  std::vector<YprRecord> Records();
  Orientation TruthAt(double t);
  int Opens();
  int Closes();
  int Measurements();
  uint8_t Mode();
  int OpenFds();

 private:
  static int OpOpen(void* ctx, const char* path, int flags);
  static int OpIoctl(void* ctx, int fd, uint32_t request, void* arg);
  static int OpClose(void* ctx, int fd);
  static int ClkNow(void* ctx, struct timespec* out);
  static int ClkSleep(void* ctx, const struct timespec* span);

  int Ioctl(uint32_t request, void* arg);
  double NowLocked();
  void AdvanceLocked(double seconds);
  void AdvanceNsLocked(int64_t ns);
  void StartMeasurementLocked(uint8_t mode);
  bool CompleteMeasurementLocked(std::unique_lock<std::mutex>& lock);
  void WaitUntil(std::unique_lock<std::mutex>& lock, double t);
  uint8_t ReadRegLocked(uint8_t reg);
  void WriteRegLocked(uint8_t reg, uint8_t v);
  void CheckInterruptLocked(int* signal);

  Config cfg_;
  DriverOps ops_;
  ClockOps clock_;
  bool installed_ = false;

  std::mutex mu_;
  std::condition_variable cv_;
  int64_t vtNs_ = 0;          // virtual time, nanoseconds
  double realStart_ = 0;
  std::mt19937 rng_;
  std::function<Orientation(double)> script_;
  std::vector<Session> sessions_;
  size_t nextSession_ = 0;
  int currentSession_ = -1;
  double interruptAt_ = -1;
  int interruptSignal_ = SIGINT;
  std::map<uint32_t, std::pair<int, int>> failures_;  // request -> (errno, count)
  uint8_t regs_[0x13] = {0};
  uint8_t pendingSt2_ = 0;
  bool measuring_ = false;
  double measureStart_ = 0, readyAt_ = 0;
  bool unread_ = false, overrun_ = false;
  uint8_t block_[8] = {0};
  std::vector<YprRecord> records_;
  int opens_ = 0, closes_ = 0, measurements_ = 0, fds_ = 0;
};

}  // namespace sim
}  // namespace tzx

#endif
