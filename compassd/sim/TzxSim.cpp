/*
 * Simulates the driver, the chip and the clock so that the daemon runs against a scripted
 * orientation. Install points the driver and clock hooks at static callbacks, which find the
 * Simulator through their context pointer. A mode write starts a measurement, the data request
 * completes it from the scripted field, and result records are stored beside the true orientation.
 * Time is either real or a virtual counter that sleeps and waits move forward. The callbacks share
 * this state under mu_; methods whose names end in Locked expect it held.
 */
#include "TzxSim.h"

#include <errno.h>
#include <math.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "TzxDaemon.h"

namespace tzx {
namespace sim {

namespace {

const double kRad = 3.14159265358979323846 / 180.0;

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Rodrigues rotation of v about the unit axis k.
Vec3 Rotate(const Vec3& v, const Vec3& k, double angle) {
  double c = cos(angle), s = sin(angle), d = Dot(k, v);
  Vec3 kv = Cross(k, v);
  return {v.x * c + kv.x * s + k.x * d * (1 - c), v.y * c + kv.y * s + k.y * d * (1 - c),
          v.z * c + kv.z * s + k.z * d * (1 - c)};
}

// Rotation frame (top edge, left edge, screen normal) to the device frame (right, top, normal).
Vec3 DeviceFromFrame(const Vec3& f) { return {-f.y, f.x, f.z}; }

// Device from chip for each layout, row by row.
const int kLayouts[8][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}},
};

double RealSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

}  // namespace

// Gives the world axes in frame coordinates (top edge, left edge, normal). Pitch and roll fix the
// up vector: pitch 30 without roll gives (-0.5, 0, 0.87). North and west are laid out by yaw for a
// flat phone, then turned by the rotation that tips the normal onto up, so the three stay
// perpendicular.
void WorldAxes(const Orientation& o, Vec3* north, Vec3* west, Vec3* up) {
  double sp = sin(o.pitch * kRad), sr = sin(o.roll * kRad);
  // Pitch and roll too steep together would need the root of a negative number; z is held at 0
  // then, and the screen never faces down.
  double zz = 1.0 - sp * sp - sr * sr;
  Vec3 u = {-sp, -sr, zz > 0 ? sqrt(zz) : 0.0};
  Vec3 n = {cos(o.yaw * kRad), sin(o.yaw * kRad), 0};
  Vec3 w = {-sin(o.yaw * kRad), cos(o.yaw * kRad), 0};
  Vec3 axis = Cross({0, 0, 1}, u);
  double len = sqrt(Dot(axis, axis));
  // For a level phone the axis vanishes; skipping the turn avoids a division by zero.
  if (len > 1e-12) {
    axis = {axis.x / len, axis.y / len, axis.z / len};
    double angle = acos(u.z > 1 ? 1 : u.z);
    n = Rotate(n, axis, angle);
    w = Rotate(w, axis, angle);
  }
  *north = n;
  *west = w;
  *up = u;
}

// The field is the horizontal part along north minus the vertical part along up, so a positive
// inclination points down: 50 uT at 60 degrees gives 25 uT north and 43.3 uT down.
void DeviceVectors(const Orientation& o, double fieldUT, double inclinationDeg, Vec3* field, Vec3* up) {
  Vec3 n, w, u;
  WorldAxes(o, &n, &w, &u);
  double bh = fieldUT * cos(inclinationDeg * kRad), bv = fieldUT * sin(inclinationDeg * kRad);
  Vec3 b = {bh * n.x - bv * u.x, bh * n.y - bv * u.y, bh * n.z - bv * u.z};
  *field = DeviceFromFrame(b);
  *up = DeviceFromFrame(u);
}

// Multiplies by the transposed matrix, which for these signed axis permutations is the inverse of
// device-from-chip. Layout 2 turns (1, 2, 3) into (-2, 1, 3); a layout outside 1 to 8 passes the
// vector through.
Vec3 ChipFromDevice(int layout, const Vec3& d) {
  if (layout < 1 || layout > 8) return d;
  const int(*L)[3] = kLayouts[layout - 1];
  double in[3] = {d.x, d.y, d.z}, out[3];
  for (int j = 0; j < 3; ++j) out[j] = L[0][j] * in[0] + L[1][j] * in[1] + L[2][j] * in[2];
  return {out[0], out[1], out[2]};
}

Simulator::Simulator(const Config& config) : cfg_(config), rng_(config.seed) {
  // The tables carry this object's address, so it must stay in place and alive while installed.
  ops_ = {OpOpen, OpIoctl, OpClose, this};
  clock_ = {ClkNow, ClkSleep, this};
  realStart_ = RealSeconds();
  regs_[TZX_REG_WIA] = 0x48;
  regs_[TZX_REG_INFO] = 0x9A;
  for (int k = 0; k < 3; ++k) regs_[TZX_FUSE_ASAX + k] = cfg_.fuse[k];
  script_ = [](double) { return Orientation(); };
}

Simulator::~Simulator() {
  if (installed_) {
    SetDriverOps(nullptr);
    SetClockOps(nullptr);
  }
}

void Simulator::Install() {
  SetDriverOps(&ops_);
  SetClockOps(&clock_);
  installed_ = true;
}

// The script runs with mu_ held, so it must not call back into methods that lock it.
void Simulator::SetOrientation(std::function<Orientation(double)> script) {
  std::lock_guard<std::mutex> l(mu_);
  script_ = std::move(script);
}

void Simulator::AddSession(const Session& s) {
  std::lock_guard<std::mutex> l(mu_);
  sessions_.push_back(s);
}

// Changes the current session only, and does nothing before the first one. The new values show at
// the next delay request.
void Simulator::SetDelays(const int64_t delays[3]) {
  std::lock_guard<std::mutex> l(mu_);
  if (currentSession_ >= 0)
    for (int i = 0; i < 3; ++i) sessions_[currentSession_].delays[i] = delays[i];
}

void Simulator::InterruptAt(double t, int signal) {
  std::lock_guard<std::mutex> l(mu_);
  interruptAt_ = t;
  interruptSignal_ = signal;
}

// The next count calls of this request fail with err before they have any effect; after that it
// works again.
void Simulator::FailRequest(uint32_t request, int err, int count) {
  std::lock_guard<std::mutex> l(mu_);
  failures_[request] = {err, count};
}

void Simulator::InjectStatus2(uint8_t bits) {
  std::lock_guard<std::mutex> l(mu_);
  pendingSt2_ = bits;
}

void Simulator::SetRegister(uint8_t reg, uint8_t value) {
  std::lock_guard<std::mutex> l(mu_);
  if (reg < sizeof(regs_)) regs_[reg] = value;
}

// Both copies must agree: cfg_ scales the simulated data, regs_ is what a register read returns.
void Simulator::SetFuse(int axis, uint8_t value) {
  std::lock_guard<std::mutex> l(mu_);
  cfg_.fuse[axis] = value;
  regs_[TZX_FUSE_ASAX + axis] = value;
}

void Simulator::SetOffset(const double offset[3]) {
  std::lock_guard<std::mutex> l(mu_);
  for (int k = 0; k < 3; ++k) cfg_.offset[k] = offset[k];
}

double Simulator::Now() {
  std::lock_guard<std::mutex> l(mu_);
  return NowLocked();
}

std::vector<YprRecord> Simulator::Records() {
  std::lock_guard<std::mutex> l(mu_);
  return records_;
}

Orientation Simulator::TruthAt(double t) {
  std::lock_guard<std::mutex> l(mu_);
  return script_(t);
}

int Simulator::Opens() {
  std::lock_guard<std::mutex> l(mu_);
  return opens_;
}

int Simulator::Closes() {
  std::lock_guard<std::mutex> l(mu_);
  return closes_;
}

int Simulator::Measurements() {
  std::lock_guard<std::mutex> l(mu_);
  return measurements_;
}

uint8_t Simulator::Mode() {
  std::lock_guard<std::mutex> l(mu_);
  return regs_[TZX_REG_CNTL];
}

int Simulator::OpenFds() {
  std::lock_guard<std::mutex> l(mu_);
  return fds_;
}

double Simulator::NowLocked() { return cfg_.virtualTime ? vtNs_ * 1e-9 : RealSeconds() - realStart_; }

// Only hands the signal number out; the caller sends it after releasing mu_. Clearing the time
// makes it fire once.
void Simulator::CheckInterruptLocked(int* signal) {
  if (interruptAt_ >= 0 && NowLocked() >= interruptAt_) {
    interruptAt_ = -1;
    *signal = interruptSignal_;
  }
}

// Rounds up so that the clock does not stop just short of the target, which would leave a waiter
// looping.
void Simulator::AdvanceLocked(double seconds) {
  if (seconds > 0) AdvanceNsLocked((int64_t)ceil(seconds * 1e9));
}

void Simulator::AdvanceNsLocked(int64_t ns) {
  if (ns > 0) vtNs_ += ns;
  cv_.notify_all();
}

// Waits until the simulated time reaches t. In virtual time another thread (the measurement
// loop) moves the clock; when nothing has moved it for a while, the clock jumps to t so that a
// wait never hangs a test.
void Simulator::WaitUntil(std::unique_lock<std::mutex>& lock, double t) {
  // Real time cannot be moved, so this polls every 20 ms and gives up the lock in between for
  // other threads' calls.
  if (!cfg_.virtualTime) {
    while (NowLocked() < t && !StopRequested()) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      lock.lock();
    }
    return;
  }
  int64_t last = vtNs_;
  int idle = 0;
  while (NowLocked() < t && !StopRequested()) {
    cv_.wait_for(lock, std::chrono::milliseconds(10));
    if (vtNs_ == last) {
      if (++idle >= 100) AdvanceLocked(t - NowLocked());
    } else {
      last = vtNs_;
      idle = 0;
    }
  }
}

void Simulator::StartMeasurementLocked(uint8_t mode) {
  // A start while the last data is pending or unread is an overrun, reported in bit 0x02 of the
  // next first status byte.
  if (measuring_ || unread_) overrun_ = true;
  measuring_ = true;
  measureStart_ = NowLocked();
  readyAt_ = measureStart_ + cfg_.measureTime;
  regs_[TZX_REG_CNTL] = mode;
}

// Returns false if there is nothing to fetch. For a running measurement it lets the remaining time
// pass, by moving the virtual clock or sleeping unlocked, and then builds the 8-byte block.
bool Simulator::CompleteMeasurementLocked(std::unique_lock<std::mutex>& lock) {
  if (!measuring_) return unread_;
  double now = NowLocked();
  if (now < readyAt_) {
    if (cfg_.virtualTime) {
      AdvanceLocked(readyAt_ - now);
    } else {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::duration<double>(readyAt_ - now));
      lock.lock();
    }
  }
  // Self-test data needs both the mode and the 0x40 bit of ASTC; with the mode alone the normal
  // field is measured.
  bool selfTest = regs_[TZX_REG_CNTL] == TZX_MODE_SELF_TEST && (regs_[TZX_REG_ASTC] & 0x40);
  double raw[3];
  std::normal_distribution<double> noise(0.0, 1.0);
  if (selfTest) {
    for (int k = 0; k < 3; ++k) raw[k] = cfg_.selfTest[k] * 256.0 / (cfg_.fuse[k] + 128.0);
  } else {
    Vec3 field, up;
    // The orientation is taken at the start of the measurement, however late the data is fetched.
    DeviceVectors(script_(measureStart_), cfg_.fieldUT, cfg_.inclinationDeg, &field, &up);
    Vec3 chip = ChipFromDevice(cfg_.chipLayout, field);
    // Converts to units of 0.06 uT, in which the offset is also given. With fuse 128 and no noise,
    // 30 uT is 500 units; an offset of 1200 makes 1700, and dividing by 5 gives raw 340.
    double v[3] = {chip.x / 0.06, chip.y / 0.06, chip.z / 0.06};
    for (int k = 0; k < 3; ++k) {
      // One raw step is 5 units of 0.06 uT at the nominal sensitivity; the fuse value corrects it.
      raw[k] = (v[k] + cfg_.offset[k]) * 256.0 / (5.0 * (cfg_.fuse[k] + 128.0));
      if (cfg_.magNoiseLsb > 0) raw[k] += cfg_.magNoiseLsb * noise(rng_);
    }
  }
  uint8_t st2 = pendingSt2_;
  pendingSt2_ = 0;
  int16_t r[3];
  for (int k = 0; k < 3; ++k) {
    double x = nearbyint(raw[k]);
    // The output is clamped to 13 signed bits, and bit 0x08 of the second status byte marks the
    // clipping.
    if (x > 4095 || x < -4096) {
      st2 |= 0x08;
      x = x > 0 ? 4095 : -4096;
    }
    r[k] = (int16_t)x;
  }
  // Block order: first status byte, three axes with the low byte first, second status byte. A
  // value of -2 is stored as FE FF.
  block_[0] = (uint8_t)(0x01 | (overrun_ ? 0x02 : 0));
  for (int k = 0; k < 3; ++k) {
    block_[1 + 2 * k] = (uint8_t)(r[k] & 0xff);
    block_[2 + 2 * k] = (uint8_t)((r[k] >> 8) & 0xff);
  }
  block_[7] = st2;
  for (int i = 0; i < 8; ++i) regs_[TZX_REG_ST1 + i] = block_[i];
  regs_[TZX_REG_CNTL] = TZX_MODE_POWER_DOWN;  // a single measurement ends in power-down
  measuring_ = false;
  overrun_ = false;
  unread_ = true;
  ++measurements_;
  return true;
}

// Fuse registers read as 0 outside fuse-access mode, so a caller has to switch mode first;
// addresses past the register file also give 0.
uint8_t Simulator::ReadRegLocked(uint8_t reg) {
  if (reg >= TZX_FUSE_ASAX && reg < TZX_FUSE_ASAX + 3)
    return regs_[TZX_REG_CNTL] == TZX_MODE_FUSE_ACCESS ? regs_[reg] : 0;
  return reg < sizeof(regs_) ? regs_[reg] : 0;
}

void Simulator::WriteRegLocked(uint8_t reg, uint8_t v) {
  if (reg == TZX_REG_CNTL) {
    if (v == TZX_MODE_SINGLE_MEASURE || v == TZX_MODE_SELF_TEST) StartMeasurementLocked(v);
    else regs_[TZX_REG_CNTL] = v;
  } else if (reg == TZX_REG_ASTC || reg == TZX_REG_I2CDIS) {
    regs_[reg] = v;
  }
}

// A successful open returns the same descriptor 3, the only one OpIoctl accepts; fds_ counts opens
// minus closes.
int Simulator::OpOpen(void* ctx, const char* path, int) {
  Simulator* s = static_cast<Simulator*>(ctx);
  if (strcmp(path, kDeviceNode) != 0) {
    errno = ENOENT;
    return -1;
  }
  std::lock_guard<std::mutex> l(s->mu_);
  ++s->fds_;
  return 3;
}

int Simulator::OpClose(void* ctx, int) {
  Simulator* s = static_cast<Simulator*>(ctx);
  std::lock_guard<std::mutex> l(s->mu_);
  --s->fds_;
  return 0;
}

int Simulator::OpIoctl(void* ctx, int fd, uint32_t request, void* arg) {
  Simulator* s = static_cast<Simulator*>(ctx);
  if (fd != 3) {
    errno = EBADF;
    return -1;
  }
  return s->Ioctl(request, arg);
}

int Simulator::Ioctl(uint32_t request, void* arg) {
  std::unique_lock<std::mutex> lock(mu_);
  auto f = failures_.find(request);
  if (f != failures_.end() && f->second.second > 0) {
    int err = f->second.first;
    if (--f->second.second == 0) failures_.erase(f);
    errno = err;
    return -1;
  }
  unsigned char* b = static_cast<unsigned char*>(arg);
  switch (request) {
    case TZX_IOC_RXDATA: {
      // On entry b[0] holds the count and b[1] the first register; the data overwrites from b[1]
      // on, so both are read out first. The checks keep the buffer and the register file in
      // bounds.
      int len = b[0], reg = b[1];
      if (len < 1 || len >= kRwBufferSize || reg + len > (int)sizeof(regs_)) {
        errno = EINVAL;
        return -1;
      }
      for (int i = 0; i < len; ++i) b[1 + i] = ReadRegLocked((uint8_t)(reg + i));
      return 0;
    }
    case TZX_IOC_TXDATA: {
      // Here b[0] also counts the register byte: {3, reg, x, y} writes two registers, with data
      // from b[2] on.
      int len = b[0] - 1, reg = b[1];
      if (len < 1 || len > kRwBufferSize - 2 || reg + len > (int)sizeof(regs_)) {
        errno = EINVAL;
        return -1;
      }
      for (int i = 0; i < len; ++i) WriteRegLocked((uint8_t)(reg + i), b[2 + i]);
      return 0;
    }
    case TZX_IOC_SET_MODE:
      WriteRegLocked(TZX_REG_CNTL, b[0]);
      return 0;
    case TZX_IOC_GET_DATA: {
      if (!CompleteMeasurementLocked(lock)) {
        errno = ETIMEDOUT;
        return -1;
      }
      memcpy(b, block_, 8);
      // Clearing unread_ keeps the next start from counting as an overrun.
      unread_ = false;
      regs_[TZX_REG_ST1] = 0;
      return 0;
    }
    case TZX_IOC_SET_YPR: {
      YprRecord r;
      r.t = NowLocked();
      for (int i = 0; i < 12; ++i) {
        int32_t w;
        memcpy(&w, b + 4 * i, 4);
        r.w[i] = w;
      }
      r.truth = script_(r.t);
      records_.push_back(r);
      return 0;
    }
    case TZX_IOC_GET_OPEN_STATUS: {
      // With no session left the request returns an error, after a SIGINT if so configured. The
      // lock is dropped first, since an unblocked handler runs before raise returns.
      if (nextSession_ >= sessions_.size()) {
        if (cfg_.endWithSigint) {
          lock.unlock();
          raise(SIGINT);
          errno = EINTR;
        } else {
          errno = EIO;
        }
        return -1;
      }
      const Session& next = sessions_[nextSession_];
      if (cfg_.virtualTime) {
        if (NowLocked() < next.openAt) AdvanceLocked(next.openAt - NowLocked());
      } else {
        WaitUntil(lock, next.openAt);
        if (StopRequested()) {
          errno = EINTR;
          return -1;
        }
      }
      currentSession_ = (int)nextSession_++;
      int v = next.openStatus;
      if (v != 0) ++opens_;
      memcpy(b, &v, sizeof(v));
      return 0;
    }
    case TZX_IOC_GET_CLOSE_STATUS: {
      if (currentSession_ < 0) {
        errno = EINVAL;
        return -1;
      }
      // Copied out because WaitUntil releases the lock, and AddSession may then move the vector's
      // storage.
      double closeAt = sessions_[currentSession_].closeAt;
      bool failClose = sessions_[currentSession_].failClose;
      WaitUntil(lock, closeAt);
      if (NowLocked() < closeAt) {  // the wait gave up on a stop request
        errno = EINTR;
        return -1;
      }
      ++closes_;
      if (failClose) {
        errno = EIO;
        return -1;
      }
      int v = 1;
      memcpy(b, &v, sizeof(v));
      return 0;
    }
    case TZX_IOC_GET_DELAY: {
      int64_t d[3] = {cfg_.idleDelays[0], cfg_.idleDelays[1], cfg_.idleDelays[2]};
      if (currentSession_ >= 0)
        for (int i = 0; i < 3; ++i) d[i] = sessions_[currentSession_].delays[i];
      memcpy(b, d, sizeof(d));
      return 0;
    }
    case TZX_IOC_GET_LAYOUT:
      b[0] = cfg_.layoutByte;
      return 0;
    case TZX_IOC_GET_ACCEL: {
      Vec3 field, up;
      // Only gravity is modelled, as a reading along up: lying flat gives about accPerG on z. The
      // noise setting is in g, so it is scaled as well.
      DeviceVectors(script_(NowLocked()), cfg_.fieldUT, cfg_.inclinationDeg, &field, &up);
      std::normal_distribution<double> noise(0.0, 1.0);
      double v[3] = {up.x, up.y, up.z};
      int16_t a[3];
      for (int k = 0; k < 3; ++k) {
        double x = v[k] * cfg_.accPerG;
        if (cfg_.accNoise > 0) x += cfg_.accNoise * cfg_.accPerG * noise(rng_);
        a[k] = (int16_t)lround(x);
      }
      memcpy(b, a, sizeof(a));
      return 0;
    }
    default:
      errno = ENOTTY;
      return -1;
  }
}

int Simulator::ClkNow(void* ctx, struct timespec* out) {
  Simulator* s = static_cast<Simulator*>(ctx);
  std::lock_guard<std::mutex> l(s->mu_);
  if (s->cfg_.virtualTime) {
    out->tv_sec = (time_t)(s->vtNs_ / 1000000000);
    out->tv_nsec = (long)(s->vtNs_ % 1000000000);
    return 0;
  }
  return clock_gettime(CLOCK_MONOTONIC, out);
}

int Simulator::ClkSleep(void* ctx, const struct timespec* span) {
  Simulator* s = static_cast<Simulator*>(ctx);
  int raiseSignal = 0;
  if (s->cfg_.virtualTime) {
    std::unique_lock<std::mutex> l(s->mu_);
    int64_t target = s->vtNs_ + (int64_t)span->tv_sec * 1000000000 + span->tv_nsec;
    int64_t limit = INT64_MAX;
    // A closeAt of 1e9 s or more sets no limit, which also keeps the nanoseconds within 64 bits.
    if (s->currentSession_ >= 0 && s->sessions_[s->currentSession_].closeAt < 1e9)
      limit = (int64_t)ceil(s->sessions_[s->currentSession_].closeAt * 1e9);
    // With closeAt 5.0 s, a 0.2 s sleep from 4.9 s halts at 5.0 s. A stop seen there ends the
    // sleep; without one within 2 real seconds it goes on to 5.1 s.
    if (target > limit && s->vtNs_ <= limit) {
      // The client closes the compass at `limit`: the measuring thread may not run past that
      // instant before the daemon has seen the close and stopped it, as on the phone, where the
      // close and the measurements happen in the same real time.
      s->AdvanceNsLocked(limit - s->vtNs_);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (!StopRequested() && std::chrono::steady_clock::now() < deadline)
        s->cv_.wait_for(l, std::chrono::milliseconds(5));
      if (StopRequested()) target = s->vtNs_;
    }
    s->AdvanceNsLocked(target - s->vtNs_);
    s->CheckInterruptLocked(&raiseSignal);
  } else {
    // Slept without the lock, so other threads' requests go through meanwhile.
    nanosleep(span, nullptr);
    std::lock_guard<std::mutex> l(s->mu_);
    s->CheckInterruptLocked(&raiseSignal);
  }
  // Sent to the process, as a user's interrupt or a stop request is: the daemon's measuring
  // thread blocks both signals.
  if (raiseSignal) kill(getpid(), raiseSignal);
  return 0;
}

}  // namespace sim
}  // namespace tzx
