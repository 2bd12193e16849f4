// Console mode: the menu, the factory shipment test and the printout of a measurement. Main thread
// only. The menu's read is not restarted after a signal: Ctrl-C there shows the menu again, a
// stop request (SIGTERM) or the end of input quits.
#ifndef COMPASSD_TZXCONSOLE_H
#define COMPASSD_TZXCONSOLE_H

#include <stdint.h>

#include "TzxState.h"

namespace tzx {

int ConsoleMenu();
int16_t FactoryShipmentTest();
int16_t FctShipmntTestProcess_Body();
int16_t PrintTestData(const char* number, const char* name, int16_t value, int16_t low, int16_t high,
                      int16_t* total);
void PrintMeasurement(const MeasureState* s);

}  // namespace tzx

#endif
