// Access to the magnetometer driver: the device node, its ioctl commands and their byte layouts.
// Every call goes through one table of operations (open, ioctl, close); the real one is the
// default, and a simulated chip installs its own.
#ifndef COMPASSD_TZXDRIVER_H
#define COMPASSD_TZXDRIVER_H

#include <stdint.h>

namespace tzx {

// Full request codes of the driver. They are the numbers of the phone's kernel, taken as they
// stand: some encode the size of a 32-bit pointer, so they must not be rebuilt with this machine's
// _IOW/_IOR macros.
constexpr uint32_t TZX_IOC_RXDATA = 0xC004A101u;
constexpr uint32_t TZX_IOC_TXDATA = 0x4004A102u;
constexpr uint32_t TZX_IOC_SET_MODE = 0x4002A103u;
constexpr uint32_t TZX_IOC_GET_DATA = 0x8008A104u;
constexpr uint32_t TZX_IOC_SET_YPR = 0x4030A105u;
constexpr uint32_t TZX_IOC_GET_OPEN_STATUS = 0x8004A106u;
constexpr uint32_t TZX_IOC_GET_CLOSE_STATUS = 0x8004A107u;
constexpr uint32_t TZX_IOC_GET_DELAY = 0x8018A108u;
constexpr uint32_t TZX_IOC_GET_LAYOUT = 0x8001A109u;
constexpr uint32_t TZX_IOC_GET_ACCEL = 0x8006A130u;

constexpr const char* kDeviceNode = "/dev/tzx3160_dev";

// Chip modes.
enum {
  TZX_MODE_POWER_DOWN = 0,
  TZX_MODE_SINGLE_MEASURE = 1,
  TZX_MODE_SELF_TEST = 8,
  TZX_MODE_FUSE_ACCESS = 15,
};

// Chip registers.
enum {
  TZX_REG_WIA = 0x00,
  TZX_REG_INFO = 0x01,
  TZX_REG_ST1 = 0x02,
  TZX_REG_HXL = 0x03,
  TZX_REG_ST2 = 0x09,
  TZX_REG_CNTL = 0x0A,
  TZX_REG_ASTC = 0x0C,
  TZX_REG_I2CDIS = 0x0F,
  TZX_FUSE_ASAX = 0x10,
};

// Buffers that cross the driver boundary.
constexpr int kRwBufferSize = 16;  // register read/write: [0] length, [1] register, data after
constexpr int kMeasureBlockSize = 8;
constexpr int kYprWords = 12;

// The table of driver operations. Results follow open(2), ioctl(2) and close(2): -1 with errno set.
struct DriverOps {
  int (*open)(void* ctx, const char* path, int flags);
  int (*ioctl)(void* ctx, int fd, uint32_t request, void* arg);
  int (*close)(void* ctx, int fd);
  void* ctx;
};

// The real device node.
const DriverOps* RealDriverOps();
// Installs a table (null restores the real one). Only while the node is closed.
void SetDriverOps(const DriverOps* ops);

// Wrappers: 1 on success, 0 on failure (the failure is reported).
int16_t TZD_InitDevice();
void TZD_CloseDevice();
int16_t TZD_RxData(uint8_t reg, uint8_t* out, uint8_t length);
int16_t TZD_TxData(uint8_t reg, const uint8_t* data, uint8_t length);
int16_t TZD_SetMode(uint8_t mode);
int16_t TZD_GetMagneticData(uint8_t out[8]);
void TZD_SetYPR(const int32_t record[12]);
int16_t TZD_GetOpenStatus(int* status);
int16_t TZD_GetCloseStatus(int* status);
int16_t TZD_GetDelay(int64_t delays[3]);
int16_t TZD_GetLayout(int16_t* layout);
int16_t QEV_GetAccelerationData(int16_t out[3]);
int16_t ReadAcceleration(int16_t out[3]);
// The process-wide descriptor (-1 while closed).
int TZD_Descriptor();

}  // namespace tzx

#endif
