/*
 * Keeps one process-wide descriptor for the magnetometer node and wraps each driver request in a
 * function that turns a negative result into a reported failure. The calls go through the table in
 * g_ops, so the same wrappers serve the real node and a substitute. TZD_InitDevice has to succeed
 * before the register, mode and data requests, and TZD_CloseDevice returns the state to -1.
 * Nothing here locks g_ops or g_fd, so callers on several threads have to order open, close and
 * table changes themselves.
 */
#include "TzxDriver.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "TzxState.h"

namespace tzx {

namespace {

int RealOpen(void*, const char* path, int flags) { return ::open(path, flags); }
// The request is unsigned before it is widened, so a code with its top bit set, such as
// 0xC004A101, is zero-extended and not sign-extended.
int RealIoctl(void*, int fd, uint32_t request, void* arg) { return ::ioctl(fd, (unsigned long)request, arg); }
int RealClose(void*, int fd) { return ::close(fd); }

const DriverOps kReal = {RealOpen, RealIoctl, RealClose, nullptr};
const DriverOps* g_ops = &kReal;
int g_fd = -1;

bool CheckOpen(const char* func) {
  if (g_fd == -1) {
    LogErr("%s: Device file is not opened.", func);
    return false;
  }
  return true;
}

}  // namespace

const DriverOps* RealDriverOps() { return &kReal; }
// A descriptor belongs to the table that opened it. Swapping tables while g_fd is set would hand
// that number to the other table's ioctl and close.
void SetDriverOps(const DriverOps* ops) { g_ops = ops ? ops : &kReal; }
int TZD_Descriptor() { return g_fd; }

int16_t TZD_InitDevice() {
  // An already open node counts as success, so repeated calls neither reopen it nor leak a
  // descriptor.
  if (g_fd == -1) {
    g_fd = g_ops->open(g_ops->ctx, kDeviceNode, O_RDWR);
    if (g_fd < 0) {
      // The other functions compare with exactly -1, so every negative result is folded to that
      // value.
      g_fd = -1;
      ReportCallError("TZD_InitDevice", __LINE__, "open");
      return 0;
    }
  }
  // The accelerometer needs no start step of its own.
  return 1;
}

void TZD_CloseDevice() {
  if (g_fd != -1) {
    g_ops->close(g_ops->ctx, g_fd);
    g_fd = -1;
  }
}

// Clears out first, so a failed read leaves zeros and not old data. The largest length is 15,
// because the reply starts at buf[1] and must end inside the 16 bytes.
int16_t TZD_RxData(uint8_t reg, uint8_t* out, uint8_t length) {
  memset(out, 0, length);
  if (!CheckOpen("TZD_RxData")) return 0;
  if (length >= kRwBufferSize) {
    LogErr("%s: Rx size is too large.", "TZD_RxData");
    return 0;
  }
  uint8_t buf[kRwBufferSize] = {0};
  buf[0] = length;
  buf[1] = reg;
  if (g_ops->ioctl(g_ops->ctx, g_fd, TZX_IOC_RXDATA, buf) < 0) {
    ReportCallError("TZD_RxData", __LINE__, "ioctl");
    return 0;
  }
  // The reply overwrites the register number: the request had it in buf[1], and the first data
  // byte comes back in the same place.
  memcpy(out, buf + 1, length);
  if (g_debugMask & 0x10) {
    fprintf(g_out, "addr(HEX)=%02x len=%d data(HEX)=", reg, length);
    for (int i = 0; i < length; ++i) fprintf(g_out, " %02x", out[i]);
    fprintf(g_out, "\n");
  }
  return 1;
}

int16_t TZD_TxData(uint8_t reg, const uint8_t* data, uint8_t length) {
  if (!CheckOpen("TZD_TxData")) return 0;
  // Two bytes go before the data, so 14 is the largest length: 2 + 14 fills the 16-byte buffer.
  if (length >= kRwBufferSize - 1) {
    LogErr("%s: Tx size is too large.", "TZD_TxData");
    return 0;
  }
  uint8_t buf[kRwBufferSize] = {0};
  // The length sent counts the register byte too: three data bytes give 4.
  buf[0] = (uint8_t)(length + 1);
  buf[1] = reg;
  memcpy(buf + 2, data, length);
  if (g_debugMask & 0x10) {
    fprintf(g_out, "addr(HEX)=%02x data(HEX)=", reg);
    for (int i = 0; i < length; ++i) fprintf(g_out, " %02x", data[i]);
    fprintf(g_out, "\n");
  }
  if (g_ops->ioctl(g_ops->ctx, g_fd, TZX_IOC_TXDATA, buf) < 0) {
    ReportCallError("TZD_TxData", __LINE__, "ioctl");
    return 0;
  }
  return 1;
}

int16_t TZD_SetMode(uint8_t mode) {
  if (!CheckOpen("TZD_SetMode")) return 0;
  // The request declares a two-byte argument and a driver may copy all of it: the mode is the
  // first byte, the second is zero.
  uint8_t m[2] = {mode, 0};
  if (g_ops->ioctl(g_ops->ctx, g_fd, TZX_IOC_SET_MODE, m) < 0) {
    ReportCallError("TZD_SetMode", __LINE__, "ioctl");
    return 0;
  }
  return 1;
}

int16_t TZD_GetMagneticData(uint8_t out[8]) {
  memset(out, 0, kMeasureBlockSize);
  if (!CheckOpen("TZD_GetMagneticData")) return 0;
  if (g_ops->ioctl(g_ops->ctx, g_fd, TZX_IOC_GET_DATA, out) < 0) {
    ReportCallError("TZD_GetMagneticData", __LINE__, "ioctl");
    return 0;
  }
  if (g_debugMask & 0x10)
    fprintf(g_out, "bdata(HEX)= %02x %02x %02x %02x %02x %02x %02x %02x\n", out[0], out[1], out[2], out[3],
            out[4], out[5], out[6], out[7]);
  return 1;
}

void TZD_SetYPR(const int32_t record[12]) {
  int32_t buf[kYprWords];
  memcpy(buf, record, sizeof(buf));
  if (g_ops->ioctl(g_ops->ctx, g_fd, TZX_IOC_SET_YPR, buf) < 0)
    ReportCallError("TZD_SetYPR", __LINE__, "ioctl");
}

int16_t TZD_GetOpenStatus(int* status) {
  int v = 0;
  if (g_ops->ioctl(g_ops->ctx, g_fd, TZX_IOC_GET_OPEN_STATUS, &v) < 0) {
    ReportCallError("TZD_GetOpenStatus", __LINE__, "ioctl");
    return 0;
  }
  *status = v;
  return 1;
}

int16_t TZD_GetCloseStatus(int* status) {
  int v = 0;
  if (g_ops->ioctl(g_ops->ctx, g_fd, TZX_IOC_GET_CLOSE_STATUS, &v) < 0) {
    ReportCallError("TZD_GetCloseStatus", __LINE__, "ioctl");
    return 0;
  }
  *status = v;
  return 1;
}

int16_t TZD_GetDelay(int64_t delays[3]) {
  if (!CheckOpen("TZD_GetDelay")) return 0;
  int64_t buf[3] = {0, 0, 0};
  if (g_ops->ioctl(g_ops->ctx, g_fd, TZX_IOC_GET_DELAY, buf) < 0) {
    ReportCallError("TZD_GetDelay", __LINE__, "ioctl");
    return 0;
  }
  for (int i = 0; i < 3; ++i) delays[i] = buf[i];
  return 1;
}

int16_t TZD_GetLayout(int16_t* layout) {
  if (!CheckOpen("TZD_GetLayout")) return 0;
  uint8_t b = 0;
  if (g_ops->ioctl(g_ops->ctx, g_fd, TZX_IOC_GET_LAYOUT, &b) < 0) {
    ReportCallError("TZD_GetLayout", __LINE__, "ioctl");
    return 0;
  }
  *layout = b;
  return 1;
}

int16_t QEV_GetAccelerationData(int16_t out[3]) {
  int16_t buf[3] = {0, 0, 0};
  if (g_ops->ioctl(g_ops->ctx, g_fd, TZX_IOC_GET_ACCEL, buf) < 0) {
    ReportCallError("QEV_GetAccelerationData", __LINE__, "ioctl");
    return 0;
  }
  for (int i = 0; i < 3; ++i) out[i] = buf[i];
  if (g_debugMask & 0x20) fprintf(g_out, "%s: acc=%d, %d, %d\n", "QEV_GetAccelerationData", out[0], out[1], out[2]);
  return 1;
}

int16_t ReadAcceleration(int16_t out[3]) { return QEV_GetAccelerationData(out); }

}  // namespace tzx
