// The password of an operation: typed at the terminal without echo, or the
// first line of standard input when that is not a terminal. Never taken from
// the arguments, where every user of the machine could read it. Every buffer
// that held it is wiped before it is let go.
#pragma once

#include "CString.h"

#include <csignal>
#include <cstddef>

enum class EPasswordRead {
    Ok,
    Refused, // the password itself is not usable (or the two entries differ)
    Failed,  // it could not be read at all
};

class CPasswordPrompt {
public:
    // A line this long holds more than 255 GBK bytes whatever its characters.
    static constexpr size_t MAX_LINE = 1024;
    static constexpr size_t SIGNAL_COUNT = 4;

    CPasswordPrompt() = default;
    ~CPasswordPrompt();
    CPasswordPrompt(const CPasswordPrompt&) = delete;
    CPasswordPrompt& operator=(const CPasswordPrompt&) = delete;

    // On success rPassword holds the password's GBK bytes. Otherwise rError
    // says why; nothing is kept.
    EPasswordRead Read(bool bConfirm, CString& rPassword, CString& rError);

private:
    struct CLine {
        char m_sz[MAX_LINE];
        size_t m_nLength = 0;
        bool m_bTooLong = false;
    };
    EPasswordRead ReadFromTerminal(bool bConfirm, CString& rError);
    // Echo off until RestoreEcho, also if a signal ends the process meanwhile.
    bool EchoOff();
    void RestoreEcho();
    // One line from the descriptor, without its LF or CRLF; false on a read error.
    static bool ReadLine(int fd, CLine& line);
    static void WipeLine(CLine& line);

    CLine m_line;
    CLine m_lineAgain;
    struct sigaction m_oldActions[SIGNAL_COUNT] {};
};
