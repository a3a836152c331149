/*
 * Reads the password from standard input into fixed buffers, one byte at a time, with echo off
 * when that input is a terminal. It then checks the password and converts it from UTF-8 into the
 * caller's GBK string. Read is the entry point: on a terminal it goes through ReadFromTerminal,
 * which turns echo off, prompts on the error stream and reads a second line when confirming, and
 * RestoreEcho puts back the settings and the earlier signal handlers. The saved settings and the
 * echo flag are globals because the signal handler must reach them.
 */
#include "PasswordPrompt.h"

#include "CliText.h"
#include "Encoding.h"
#include "LayerEngine.h"
#include "Messages.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace {
// The terminal's settings while echo is off, so a signal can put them back.
struct termios g_termSaved;
// Set just before the terminal is changed and cleared once it is put back, so neither the handler
// nor RestoreEcho restores settings that were never changed.
volatile sig_atomic_t g_bEchoOff = 0;
// The signals that end the process from the terminal or its session.
const int kSignals[CPasswordPrompt::SIGNAL_COUNT] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Puts the saved settings back and then raises the signal again with its default action, so the
// process still ends as that signal ends it: a shell reports 130 for SIGINT.
void RestoreEchoAndRaise(int nSignal) {
    if (g_bEchoOff)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_termSaved);
    g_bEchoOff = 0;
    ::signal(nSignal, SIG_DFL);
    ::raise(nSignal);
}

void Prompt(const char* pszText) {
    std::fputs(pszText, stderr);
    std::fflush(stderr);
}
} // namespace

CPasswordPrompt::~CPasswordPrompt() {
    RestoreEcho();
    WipeLine(m_line);
    WipeLine(m_lineAgain);
}

bool CPasswordPrompt::EchoOff() {
    if (::tcgetattr(STDIN_FILENO, &g_termSaved) != 0)
        return false;
    // The handlers go in before echo is turned off, so no signal can end the process with echo off
    // and nothing to restore it; RestoreEcho reinstalls the old actions.
    struct sigaction sa {};
    sa.sa_handler = RestoreEchoAndRaise;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < SIGNAL_COUNT; ++i)
        ::sigaction(kSignals[i], &sa, &m_oldActions[i]);
    struct termios quiet = g_termSaved;
    // The user's own newline is still shown (ECHONL), so what follows starts
    // on a line of its own.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
    quiet.c_lflag |= ECHONL;
    // Raised before tcsetattr, so a signal that arrives during the call still restores; writing
    // the saved settings back is harmless if the change never took.
    g_bEchoOff = 1;
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0)
        return true;
    RestoreEcho();
    return false;
}

void CPasswordPrompt::RestoreEcho() {
    if (!g_bEchoOff)
        return;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_termSaved);
    g_bEchoOff = 0;
    for (size_t i = 0; i < SIGNAL_COUNT; ++i)
        ::sigaction(kSignals[i], &m_oldActions[i], nullptr);
}

void CPasswordPrompt::WipeLine(CLine& line) {
    ::explicit_bzero(line.m_sz, sizeof line.m_sz);
    line.m_nLength = 0;
    line.m_bTooLong = false;
}

bool CPasswordPrompt::ReadLine(int fd, CLine& line) {
    WipeLine(line);
    // One byte at a time: nothing beyond the line is consumed, and no stdio
    // buffer ever holds a copy of the password.
    for (;;) {
        char ch;
        const ssize_t n = ::read(fd, &ch, 1);
        // A signal that did not end the process interrupted the read, so it is tried again rather
        // than taken as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // End of input without a newline also ends the line, so piped input without a final
        // newline is accepted, and empty input gives an empty line.
        if (n == 0 || ch == '\n')
            break;
        // Bytes past MAX_LINE are still read, so the whole line is consumed, but they are dropped
        // and the line is marked too long.
        if (line.m_nLength < sizeof line.m_sz)
            line.m_sz[line.m_nLength++] = ch;
        else
            line.m_bTooLong = true;
    }
    // A CRLF ending: "pw\r" of length 3 becomes "pw" of length 2.
    if (!line.m_bTooLong && line.m_nLength > 0 && line.m_sz[line.m_nLength - 1] == '\r')
        line.m_sz[--line.m_nLength] = 0;
    return true;
}

EPasswordRead CPasswordPrompt::ReadFromTerminal(bool bConfirm, CString& rError) {
    if (!EchoOff()) {
        rError = ZvCliText::kTerminalFailed;
        return EPasswordRead::Failed;
    }
    Prompt(ZvCliText::kPrompt);
    if (!ReadLine(STDIN_FILENO, m_line)) {
        rError = ZvCliText::kReadFailed;
        return EPasswordRead::Failed;
    }
    if (!bConfirm)
        return EPasswordRead::Ok;
    Prompt(ZvCliText::kPromptAgain);
    if (!ReadLine(STDIN_FILENO, m_lineAgain)) {
        rError = ZvCliText::kReadFailed;
        return EPasswordRead::Failed;
    }
    // The too-long flags are compared too, because two entries can share their first 1024 bytes
    // and differ after them.
    const bool bSame = m_line.m_nLength == m_lineAgain.m_nLength &&
                       m_line.m_bTooLong == m_lineAgain.m_bTooLong &&
                       std::memcmp(m_line.m_sz, m_lineAgain.m_sz, m_line.m_nLength) == 0;
    WipeLine(m_lineAgain);
    if (!bSame) {
        rError = ZvCliText::kPasswordsDiffer;
        return EPasswordRead::Refused;
    }
    return EPasswordRead::Ok;
}

EPasswordRead CPasswordPrompt::Read(bool bConfirm, CString& rPassword, CString& rError) {
    rPassword.SecureEmpty();
    EPasswordRead eRead = EPasswordRead::Ok;
    // Without a terminal there is no prompt and no second entry, whatever bConfirm says.
    if (::isatty(STDIN_FILENO)) {
        eRead = ReadFromTerminal(bConfirm, rError);
        // Echo comes back whatever ReadFromTerminal returned, including its early failure returns.
        RestoreEcho();
    } else if (!ReadLine(STDIN_FILENO, m_line)) {
        rError = ZvCliText::kReadFailed;
        eRead = EPasswordRead::Failed;
    }
    if (eRead == EPasswordRead::Ok && m_line.m_bTooLong) {
        rError.Format(ZvText::kMaxCharsFmt, 255);
        eRead = EPasswordRead::Refused;
    }
    // Nobody can type a NUL into the window, and a C string would end there.
    if (eRead == EPasswordRead::Ok && std::memchr(m_line.m_sz, 0, m_line.m_nLength)) {
        rError = ZvText::kPasswordNul;
        eRead = EPasswordRead::Refused;
    }
    if (eRead == EPasswordRead::Ok &&
        !AfxUtf8ToAnsi(std::string_view(m_line.m_sz, m_line.m_nLength), rPassword)) {
        rError = ZvText::kPasswordNotGbk;
        eRead = EPasswordRead::Refused;
    }
    // Both raw lines are wiped before the engine's check, so after this point only the converted
    // password remains.
    WipeLine(m_line);
    WipeLine(m_lineAgain);
    if (eRead == EPasswordRead::Ok) {
        if (const char* why = CLayerEngine::CheckPassword(rPassword)) {
            rError = why;
            eRead = EPasswordRead::Refused;
        }
    }
    // Any refusal or failure leaves rPassword empty, even after the conversion has filled it.
    if (eRead != EPasswordRead::Ok)
        rPassword.SecureEmpty();
    return eRead;
}
