// tzxd: the compass daemon on the phone, talking to the real driver node.
#include "TzxDaemon.h"

int main(int argc, char** argv) { return tzx::DaemonMain(argc, argv); }
