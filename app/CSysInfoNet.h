// CSysInfoNet: the network system of the UI model; the router answers its commands with 0, and
// its own state comes with the network system's work.
#ifndef APP_CSYSINFONET_H
#define APP_CSYSINFONET_H

class CSysInfoNet {
public:
    virtual ~CSysInfoNet() {}
};

#endif
