// CStandInService: the common part of the stand-ins for services not built yet: Init, UnInit and
// MsgProc enter a journal line under the stand-in's class name and answer as the real ones do when
// there is nothing to do (1, 1 and 0). Each stand-in adds the further calls the application core
// makes on it.
//
// Java thread; MsgProc may also be reached from the socket thread for the data engine's request
// types, which no stand-in owns.
#ifndef APP_CSTANDINSERVICE_H
#define APP_CSTANDINSERVICE_H

#include <stdint.h>

class CStandInService {
public:
    explicit CStandInService(const char* name) : m_pName(name) {}
    virtual ~CStandInService() {}

    int Init();
    int UnInit();
    int MsgProc(unsigned int message, unsigned int wParam, int32_t lParam);
    const char* Name() const { return m_pName; }

protected:
    // Enters "Name::call" (with the printf-formatted rest).
    void Note(const char* call, const char* format = nullptr, ...) __attribute__((format(printf, 3, 4)));

private:
    const char* m_pName;
};

#endif
