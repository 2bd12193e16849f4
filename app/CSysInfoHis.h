// CSysInfoHis: the history system of the UI model; the router answers its commands with 0, and
// its lists come with the history system's work.
#ifndef APP_CSYSINFOHIS_H
#define APP_CSYSINFOHIS_H

class CSysInfoHis {
public:
    virtual ~CSysInfoHis() {}
};

#endif
