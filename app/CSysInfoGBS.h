// CSysInfoGBS: the location-source system of the UI model: the chosen source option (0 GPS, 1 base
// station).
//
// Java thread.
#ifndef APP_CSYSINFOGBS_H
#define APP_CSYSINFOGBS_H

class CSysInfoGBS {
public:
    virtual ~CSysInfoGBS() {}
    int SetOption(int option)
    {
        m_nOption = option;
        return 1;
    }
    int GetOption() const { return m_nOption; }

private:
    int m_nOption = 0;
};

#endif
