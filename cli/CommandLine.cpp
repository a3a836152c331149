/*
 * Parse reads argv once, left to right: the first word that is not an option becomes the command,
 * and every later one becomes a file. Options set m_bRecursive, m_bQuiet, m_nMode and m_nMaxLayers
 * as they come. Any failure goes through Fail, which stores the message in m_strError and returns
 * false for Parse to pass straight back. --help and --version end the parse the moment they are
 * met.
 */
#include "CommandLine.h"

#include "CliText.h"
#include "Messages.h"
#include "Trailer.h"

#include <cstring>

namespace {
bool IsOption(const char* psz) {
    // A lone "-" is not an option, so it is taken as a file name, or as an unknown command when no
    // command has been given yet.
    return psz[0] == '-' && psz[1] != '\0';
}
} // namespace

bool CCommandLine::Fail(const CString& strError) {
    m_strError = strError;
    return false;
}

bool CCommandLine::ParseMax(const char* pszValue) {
    // Digits only: "7x", "+7" or " 7" are refused rather than read as 7.
    const size_t n = std::strlen(pszValue);
    // An empty value, as in "--max=", is refused here as well.
    if (n == 0 || std::strspn(pszValue, "0123456789") != n) {
        CString str;
        str.Format("--max: %s", ZvText::kNotInteger);
        return Fail(str);
    }
    // Leading zeros are still the same number ("0255" is 255); past three
    // significant digits the value is out of range anyway, no overflow to fear.
    while (pszValue[0] == '0' && pszValue[1] != '\0')
        ++pszValue;
    // For example, "0255" is trimmed to "255" and accepted. "1000" has four digits, so it is
    // treated as MAX_LAYERS + 1 and refused. "0" stays "0" because of the guard on the next
    // character, and is refused as below 1.
    const long nValue = std::strlen(pszValue) > 3 ? CTrailer::MAX_LAYERS + 1L
                                                  : std::strtol(pszValue, nullptr, 10);
    if (nValue < 1 || nValue > CTrailer::MAX_LAYERS) {
        CString strRange;
        strRange.Format(ZvText::kMinMaxIntFmt, 1, CTrailer::MAX_LAYERS);
        return Fail("--max: " + strRange);
    }
    m_nMaxLayers = static_cast<int>(nValue);
    return true;
}

bool CCommandLine::Parse(int argc, const char* const* argv) {
    bool bFilesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (bFilesOnly || !IsOption(arg)) {
            // Because the command is fixed by the first plain word, options may sit before or
            // after the files.
            if (m_eCommand != ECliCommand::None) {
                m_files.emplace_back(arg);
                continue;
            }
            if (std::strcmp(arg, "status") == 0)
                m_eCommand = ECliCommand::Status;
            else if (std::strcmp(arg, "encrypt") == 0)
                m_eCommand = ECliCommand::Encrypt;
            else if (std::strcmp(arg, "decrypt") == 0)
                m_eCommand = ECliCommand::Decrypt;
            else {
                CString str;
                str.Format(ZvCliText::kUnknownCommandFmt, arg);
                return Fail(str);
            }
            continue;
        }
        // Help and version win over everything else on the line.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            m_eCommand = ECliCommand::Help;
            return true;
        }
        if (std::strcmp(arg, "--version") == 0) {
            m_eCommand = ECliCommand::Version;
            return true;
        }
        // "--" counts only after the command; before it, it falls through to the unknown-option
        // error.
        if (m_eCommand != ECliCommand::None && std::strcmp(arg, "--") == 0) {
            bFilesOnly = true;
            continue;
        }
        // -r is accepted for status as well as for the operations.
        if (std::strcmp(arg, "-r") == 0 || std::strcmp(arg, "--recursive") == 0) {
            if (m_eCommand == ECliCommand::None)
                return Fail(ZvCliText::kNoCommand);
            m_bRecursive = true;
            continue;
        }
        const bool bOperation =
            m_eCommand == ECliCommand::Encrypt || m_eCommand == ECliCommand::Decrypt;
        const bool bMax = std::strcmp(arg, "--max") == 0 || std::strncmp(arg, "--max=", 6) == 0;
        const bool bQuiet = std::strcmp(arg, "-q") == 0 || std::strcmp(arg, "--quiet") == 0;
        // An unknown option is reported before any complaint that the option does not fit the
        // command.
        if (std::strcmp(arg, "--full") != 0 && !bMax && !bQuiet) {
            CString str;
            str.Format(ZvCliText::kUnknownOptionFmt, arg);
            return Fail(str);
        }
        // --full, --max and -q belong to encrypt and decrypt only; status gets its own message,
        // and no command yet gets kNoCommand.
        if (!bOperation) {
            CString str;
            if (m_eCommand == ECliCommand::Status)
                str.Format(ZvCliText::kOptionNotForStatusFmt, arg);
            else
                str = ZvCliText::kNoCommand;
            return Fail(str);
        }
        if (bQuiet) {
            m_bQuiet = true;
            continue;
        }
        // The only option left at this point is --full, which selects full mode.
        if (!bMax) {
            m_nMode = 1;
            continue;
        }
        // bMax guarantees at least five characters, so arg[5] is either '=' (inline value) or the
        // terminating null of a bare "--max".
        const char* pszValue = arg[5] == '=' ? arg + 6 : nullptr;
        if (!pszValue) {
            if (i + 1 >= argc) {
                CString str;
                str.Format(ZvCliText::kMissingValueFmt, "--max");
                return Fail(str);
            }
            // The next argument is taken whatever it is, so "--max --full" fails in ParseMax as
            // not an integer.
            pszValue = argv[++i];
        }
        if (!ParseMax(pszValue))
            return false;
    }
    // A successful parse needs both a command and at least one file.
    if (m_eCommand == ECliCommand::None)
        return Fail(ZvCliText::kNoCommand);
    if (m_files.empty())
        return Fail(ZvCliText::kNoFiles);
    return true;
}
