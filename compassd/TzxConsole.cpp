/*
 * Handles the interactive side on g_in and g_out: a menu prompt, a chip check and a text printout
 * of one measurement state. The check steps the chip through power-down, fuse access, single
 * measurement and self test, and hands the values it reads to PrintTestData, which prints a row
 * and folds its verdict into a running total. That total is 1 while the rows pass, -1 after a
 * failed row and 0 when a driver call failed, which ends the check at once. FactoryShipmentTest
 * puts the header before these rows and the verdict after them.
 */
#include "TzxConsole.h"

#include <errno.h>
#include <string.h>

#include "TzxDriver.h"
#include "TzxMath.h"

namespace tzx {

namespace {

void PrintMenu() {
  fprintf(g_out, " --------------------  TZ3160 Console Application -------------------- \n");
  fprintf(g_out, "   T. Start Factory Shipment Test. \n");
  fprintf(g_out, "   1. Start Single Measurement. \n");
  fprintf(g_out, "   Q. Quit application. \n");
  fprintf(g_out, " --------------------------------------------------------------------- \n\n");
  fprintf(g_out, " Please select a number.\n");
  fprintf(g_out, "   ---> ");
  // The prompt ends without a newline, so a line-buffered stream would hold it back while the read
  // waits.
  fflush(g_out);
}

}  // namespace

int ConsoleMenu() {
  char line[10];
  for (;;) {
    PrintMenu();
    if (fgets(line, sizeof(line), g_in)) break;
    // errno is tested before the next fprintf, which may overwrite it; ferror tells a failed read
    // from a plain end of input.
    const bool interrupted = ferror(g_in) && errno == EINTR;
    fprintf(g_out, "\n");
    // The signal handler does not restart reads, so Ctrl-C at the prompt ends the read with EINTR:
    // that is no end of input, and the menu is shown again. A stop request (SIGTERM) leaves.
    if (interrupted) {
      // The error flag is sticky: left set, it would make a later end of input pass the ferror
      // test above.
      clearerr(g_in);
      LogPendingSignal();
      if (g_termRequested.load() != 0) return 3;
      continue;
    }
    // Standard input is closed: no further choice can come, so leave instead of showing the menu
    // for ever.
    return 3;
  }
  // Drop the rest of an over-long line so that it is not taken as the next choices.
  if (strchr(line, '\n') == nullptr && !feof(g_in)) {
    int c;
    while ((c = fgetc(g_in)) != EOF && c != '\n') {
    }
    // An interrupted drain only loses the rest of that line; the next read starts clean.
    if (ferror(g_in)) clearerr(g_in);
  }
  fprintf(g_out, "\n");
  // Only the first character counts: "10" starts a measurement, while an empty line or a leading
  // space gives 0, which the caller reports as unknown.
  switch (line[0]) {
    case 'T':
    case 't':
      return 1;
    case '1':
      return 2;
    case 'Q':
    case 'q':
      return 3;
    default:
      return 0;
  }
}

// A null number with a name starting with START or END prints the header or the verdict instead of
// a row, and low, high and value are then ignored. Otherwise both limits are inclusive, so equal
// limits demand an exact value, as 72 to 72 does for RST_WIA.
int16_t PrintTestData(const char* number, const char* name, int16_t value, int16_t low, int16_t high,
                      int16_t* total) {
  static const char kDash[] = "--------------------------------------------------------------------\n";
  int16_t result = 1;
  if (number == nullptr && strncmp(name, "START", 5) == 0) {
    fprintf(g_out, "%s", kDash);
    fprintf(g_out, " Test No. Test Name    Fail    Test Data    [      Low         High]\n");
    fprintf(g_out, "%s", kDash);
  } else if (number == nullptr && strncmp(name, "END", 3) == 0) {
    fprintf(g_out, "%s", kDash);
    if (*total == 1) fprintf(g_out, "Factory shipment test was passed.\n\n");
    else fprintf(g_out, "Factory shipment test was failed.\n\n");
  } else {
    result = (low <= value && value <= high) ? 1 : -1;
    fprintf(g_out, " %7s  %-10s      %c    %9d    [%9d    %9d]\n", number ? number : "", name,
            result == 1 ? '.' : 'F', value, low, high);
  }
  // A total of 0 stays 0, and -1 never climbs back to 1, so one failed row decides the verdict
  // whatever passes later.
  if (*total != 0) *total = (*total == 1 && result == 1) ? 1 : -1;
  return result;
}

int16_t FctShipmntTestProcess_Body() {
  int16_t total = 1;
  uint8_t b[16];
  uint8_t block[8];
  const uint8_t on = 0x40, off = 0x00;
#define TZX_STEP(call)                                   \
  do {                                                   \
    if (!(call)) {                                       \
      ReportError("FctShipmntTestProcess_Body", __LINE__); \
      return 0;                                          \
    }                                                    \
  } while (0)

  TZX_STEP(TZD_SetMode(TZX_MODE_POWER_DOWN));
  TZX_STEP(TZD_RxData(TZX_REG_WIA, b, 13));
  PrintTestData("1-3", "RST_WIA", b[0], 72, 72, &total);
  PrintTestData("1-4", "RST_INFO", b[1], 0, 255, &total);
  PrintTestData("1-5", "RST_ST1", b[2], 0, 0, &total);
  PrintTestData("1-6", "RST_HXL", b[3], 0, 0, &total);
  PrintTestData("1-7", "RST_HXH", b[4], 0, 0, &total);
  PrintTestData("1-8", "RST_HYL", b[5], 0, 0, &total);
  PrintTestData("1-9", "RST_HYH", b[6], 0, 0, &total);
  PrintTestData("1-10", "RST_HZL", b[7], 0, 0, &total);
  PrintTestData("1-11", "RST_HZH", b[8], 0, 0, &total);
  PrintTestData("1-12", "RST_ST2", b[9], 0, 0, &total);
  PrintTestData("1-13", "RST_CNTL", b[10], 0, 0, &total);
  PrintTestData("1-14", "RST_ASTC", b[12], 0, 0, &total);

  TZX_STEP(TZD_RxData(TZX_REG_I2CDIS, b, 1));
  PrintTestData("1-15", "RST_I2CDIS", b[0], 0, 0, &total);

  // The gain bytes are read in this mode and kept in u, because the self-test rows further down
  // scale their values with them.
  TZX_STEP(TZD_SetMode(TZX_MODE_FUSE_ACCESS));
  uint8_t u[3];
  TZX_STEP(TZD_RxData(TZX_FUSE_ASAX, u, 3));
  PrintTestData("1-17", "UQEX", u[0], 1, 254, &total);
  PrintTestData("1-18", "UQEY", u[1], 1, 254, &total);
  PrintTestData("1-19", "UQEZ", u[2], 1, 254, &total);

  // The mode register is read back while fuse access is still set, since the row expects 15; after
  // the power-down it would no longer show that mode.
  TZX_STEP(TZD_RxData(TZX_REG_CNTL, b, 1));
  TZX_STEP(TZD_SetMode(TZX_MODE_POWER_DOWN));
  PrintTestData("1-20", "WR_CNTL", b[0], 15, 15, &total);

  TZX_STEP(TZD_SetMode(TZX_MODE_SINGLE_MEASURE));
  TZX_STEP(TZD_GetMagneticData(block));
  PrintTestData("2-3", "SNG_ST1", block[0], 1, 1, &total);
  PrintTestData("2-4", "SNG_HX", Trunc16(block[1] | (block[2] << 8)), -4095, 4094, &total);
  PrintTestData("2-6", "SNG_HY", Trunc16(block[3] | (block[4] << 8)), -4095, 4094, &total);
  PrintTestData("2-8", "SNG_HZ", Trunc16(block[5] | (block[6] << 8)), -4095, 4094, &total);
  PrintTestData("2-10", "SNG_ST2", block[7], 0, 0, &total);

  TZX_STEP(TZD_TxData(TZX_REG_ASTC, &on, 1));
  TZX_STEP(TZD_SetMode(TZX_MODE_SELF_TEST));
  TZX_STEP(TZD_GetMagneticData(block));
  PrintTestData("2-14", "SLF_ST1", block[0], 1, 1, &total);
  static const char* const kNo[3] = {"2-15", "2-17", "2-19"};
  static const char* const kName[3] = {"SLF_REVSHX", "SLF_REVSHY", "SLF_REVSHZ"};
  static const int16_t kLow[3] = {-100, -100, -1000}, kHigh[3] = {100, 100, -300};
  for (int k = 0; k < 3; ++k) {
    int16_t v = Trunc16(block[1 + 2 * k] | (block[2 + 2 * k] << 8));
    // The gain is 1.0 at u = 128 and moves by 1/256 a step: u = 176 gives 1.1875, so a raw -400
    // becomes -475, which lies within the z limits.
    float f = (float)v * (((float)u[k] - 128.0f) * 0.5f * 0.0078125f + 1.0f);
    // Truncation toward zero, clamped first: the product may leave the 16-bit range.
    if (f > 32767.0f) f = 32767.0f;
    if (f < -32768.0f) f = -32768.0f;
    PrintTestData(kNo[k], kName[k], (int16_t)f, kLow[k], kHigh[k], &total);
  }
  PrintTestData("2-21", "SLF_ST2", block[7], 0, 0, &total);
  TZX_STEP(TZD_TxData(TZX_REG_ASTC, &off, 1));
#undef TZX_STEP
  return total;
}

int16_t FactoryShipmentTest() {
  int16_t total = 1;
  PrintTestData(nullptr, "START", 0, 0, 0, &total);
  total = FctShipmntTestProcess_Body();
  PrintTestData(nullptr, "END", 0, 0, 0, &total);
  return total;
}

void PrintMeasurement(const MeasureState* s) {
  const float k64 = 1.0f / 64.0f, k006 = 0.06f;
  fprintf(g_out, "FORMATION = %d\n", s->form);
  // Bit 0 of dirStatus covers the yaw and bit 1 the pitch and roll; a cleared bit prints dashes in
  // place of an angle that was not computed.
  if (s->dirStatus & 1) fprintf(g_out, "THETA[deg]=%6.1f, ", (double)(s->theta * k64));
  else fprintf(g_out, "THETA[deg]= -    , ");
  if (s->dirStatus & 2)
    fprintf(g_out, "PITCH[deg]=%6.1f(%6.1f), ROLL[deg]=%6.1f(%6.1f)\n", (double)(s->pitch * k64),
            (double)(s->pitch2 * k64), (double)(s->roll * k64), (double)(s->roll2 * k64));
  else fprintf(g_out, "PITCH[deg]= -    ( -    ), ROLL[deg]= -    ( -    )\n");
  fprintf(g_out, "HR[uT]=%5.1f\n", (double)(s->hr * k006));
  fprintf(g_out, "HR HORIZ[uT]=%5.1f\n", (double)(s->hrhoriz * k006));
  fprintf(g_out, "INCLINATION[deg]=%6.1f\n", (double)(s->delta * k64));
  fprintf(g_out, "HDOE Parameter Set:%s\n", s->hdoe.paramSet == 1 ? "Normal" : (s->hdoe.paramSet == 0 ? "Small" : ""));
  fprintf(g_out, "LEVEL=%2d\n", (int)s->level);
  // ho is relative to hbase, so their sum is the full offset: -200 + 30200 = 30000 prints as
  // 1800.0.
  fprintf(g_out, "HOFFSET[uT]:  x=%8.1f, y=%8.1f, z=%8.1f\n", (double)((float)(s->ho[0] + s->hbase[0]) * k006),
          (double)((float)(s->ho[1] + s->hbase[1]) * k006), (double)((float)(s->ho[2] + s->hbase[2]) * k006));
  fprintf(g_out, "DOE HR[uT]=%5.1f\n", (double)(s->hdoe.radius1 * k006));
  fprintf(g_out, "\n");
  fflush(g_out);
}

}  // namespace tzx
