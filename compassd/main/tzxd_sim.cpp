// tzxd-sim: the compass daemon against the simulated chip, in real time, for trying the program
// on this machine. The simulated phone is tumbled slowly so that the offset estimation can find
// the chip's hard-iron offset; in daemon mode a client opens the compass after half a second and
// keeps it open until SIGINT or SIGTERM. The settings file is $TZXD_SETTINGS, or /tmp/tzxd_sim_set.txt.
#include <math.h>
#include <stdlib.h>

#include "TzxDaemon.h"
#include "TzxSettings.h"
#include "sim/TzxSim.h"

int main(int argc, char** argv) {
  tzx::sim::Config cfg;
  cfg.virtualTime = false;
  cfg.magNoiseLsb = 0.5;
  cfg.accNoise = 0.01;
  cfg.offset[0] = 1200;
  cfg.offset[1] = -700;
  cfg.offset[2] = 450;
  tzx::sim::Simulator sim(cfg);
  sim.SetOrientation([](double t) {
    tzx::sim::Orientation o;
    o.yaw = fmod(40.0 * t, 360.0);
    o.pitch = 50.0 * sin(0.9 * t);
    o.roll = 35.0 * sin(0.55 * t + 1.0);
    return o;
  });
  tzx::sim::Session session;
  session.openAt = 0.5;
  sim.AddSession(session);
  sim.Install();
  const char* path = getenv("TZXD_SETTINGS");
  tzx::SetSettingsPath(path && *path ? path : "/tmp/tzxd_sim_set.txt");
  return tzx::DaemonMain(argc, argv);
}
