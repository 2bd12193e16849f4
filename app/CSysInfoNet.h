// CSysInfoNet: the network system of the UI model, a thin window onto the socket manager's
// connection (the global manager's). Without a socket manager it answers 0.
//
// Java thread.
#ifndef APP_CSYSINFONET_H
#define APP_CSYSINFONET_H

#include "CVArray.h"
#include "CVString.h"

class CSysInfoNet {
public:
    virtual ~CSysInfoNet() {}
    int GetStatus();
    int SetOption(int connection);
    int GetOption(CVArray<CVString, CVString&>& names);
    int GetOption() { return 0; }
};

#endif
