/*
 * Parse fills m_cmd, and Run sends the command on: status inspects each file's trailer, while
 * encrypt and decrypt walk the files, read one password and pass each file to m_engine's AddLayer
 * or RemoveLayer. Each file's exit status is 0, 1 or 2, and the run keeps the largest, so the
 * worst file decides; a received stop signal replaces it at the end. Every report goes through
 * PrintLine as one escaped, flushed line. Before a file is inspected or changed, any interrupted
 * rewrite of it is finished first or, if it cannot be, the file is left alone and refused.
 */
#include "CliRunner.h"

#include "CliText.h"
#include "Keystream.h"
#include "Messages.h"
#include "PasswordPrompt.h"
#include "Progress.h"
#include "ProgressLine.h"
#include "StopSignals.h"
#include "SystemCalls.h"
#include "WorkingCopy.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#ifndef ZV_VERSION
#error "ZV_VERSION must come from the build"
#endif

int CCliRunner::Run(int argc, const char* const* argv) {
    // A parse failure leaves its message in m_strError and ends the run with status 2 before
    // anything is touched.
    if (!m_cmd.Parse(argc, argv))
        return UsageError(m_cmd.m_strError);
    switch (m_cmd.m_eCommand) {
    case ECliCommand::Help:
        // The help text uses the positional %1$s, so this one program-name argument fills every
        // place it appears.
        std::fprintf(m_pOut, ZvCliText::kHelpFmt, ZvCliText::kProgram);
        return EXIT_DONE;
    case ECliCommand::Version:
        std::fprintf(m_pOut, "%s %s\n", ZvCliText::kProgram, ZV_VERSION);
        return EXIT_DONE;
    case ECliCommand::Status:
        return RunStatus();
    case ECliCommand::Encrypt:
    case ECliCommand::Decrypt:
        return RunOperation();
    case ECliCommand::None:
        break;
    }
    return UsageError(ZvCliText::kNoCommand);
}

// Writes two lines to the error stream, the message and the pointer to --help, and always gives
// status 2.
int CCliRunner::UsageError(const CString& strError) {
    std::fprintf(m_pErr, "%s: %s\n", ZvCliText::kProgram, strError.GetString());
    std::fprintf(m_pErr, ZvCliText::kTryHelpFmt, ZvCliText::kProgram);
    // kTryHelpFmt carries no line feed of its own.
    std::fputc('\n', m_pErr);
    return EXIT_FAILED;
}

namespace {
// Backslash, line feed and carriage return written as \\, \n and \r; true
// when anything was.
bool Escape(const std::string& in, std::string& rOut) {
    // Escaping the backslash too keeps the escapes readable both ways. For example, a line feed
    // between "a" and "b" becomes a, backslash, n, b, while a real backslash followed by n becomes
    // two backslashes and n.
    rOut.clear();
    bool bEscaped = false;
    for (char c : in) {
        const char* psz = c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
        if (psz) {
            rOut += psz;
            bEscaped = true;
        } else {
            rOut += c;
        }
    }
    return bEscaped;
}
} // namespace

// Both fields are escaped separately, but one leading backslash marks the whole line when either
// of them changed.
void CCliRunner::PrintLine(FILE* pStream, const CString& strFile, const CString& strText) {
    std::string file, text;
    const bool bEscapedFile = Escape(strFile.Str(), file);
    const bool bEscapedText = Escape(strText.Str(), text);
    if (bEscapedFile || bEscapedText)
        std::fputc('\\', pStream);
    std::fprintf(pStream, "%s\t%s\n", file.c_str(), text.c_str());
    // Each line as soon as its file is done, in order with the other stream.
    std::fflush(pStream);
}

CFolderWalk CCliRunner::Collect() const {
    CFolderWalk walk;
    // Add walks a folder under -r; AddAsGiven takes each argument as one entry.
    if (m_cmd.m_bRecursive) {
        for (const CString& strFile : m_cmd.m_files)
            walk.Add(strFile);
    } else {
        // Without -r every argument is a file, as given, folders included (and refused).
        for (const CString& strFile : m_cmd.m_files)
            walk.AddAsGiven(strFile);
    }
    return walk;
}

int CCliRunner::ReportEntry(const CWorkItem& item) {
    PrintLine(m_pErr, item.strPath, item.strText);
    // Only Error entries (a folder that could not be read) raise the status to 2; skipped links
    // and non-regular entries give 0, as the help promises.
    return item.eKind == CWorkItem::EKind::Error ? EXIT_FAILED : EXIT_DONE;
}

int CCliRunner::RunStatus() {
    int nExit = EXIT_DONE;
    const CFolderWalk walk = Collect();
    for (const CWorkItem& item : walk.Items())
        nExit = std::max(nExit, item.eKind == CWorkItem::EKind::File ? ShowStatus(item.strPath)
                                                                     : ReportEntry(item));
    return nExit;
}

int CCliRunner::ShowStatus(const CString& strFile) {
    try {
        CFileStatus status;
        if (!CFile::GetStatus(strFile, status)) {
            // Only ENOENT and ENOTDIR count as missing, with status 0; any other errno is thrown
            // and reported below as a file error with status 2.
            if (errno != ENOENT && errno != ENOTDIR)
                AfxThrowOsFileException(errno, strFile);
            PrintLine(m_pOut, strFile, ZvText::kStatusMissing);
            return EXIT_DONE;
        }
        // The window shows the program's own files so too.
        if (AfxIsProgramFile(strFile)) {
            PrintLine(m_pOut, strFile, ZvText::kStatusSelf);
            return EXIT_DONE;
        }
        // Done before Inspect so the status describes the finished file. Here a kept rewrite is
        // reported on the error stream, and its status 1 is returned even though a status line
        // follows.
        const int nExit = FinishInterruptedRewrite(strFile, m_pErr);
        // A folder or a FIFO passes the existence test and is refused here, unopened.
        const CTrailer::CInfo info = CTrailer::Inspect(strFile);
        CString strText;
        // A protected file's line gets a third tab-separated field, the maximum layer count.
        if (info.bProtected) {
            CString strMax;
            strText.Format(ZvText::kStatusLayersFmt, info.nLayers);
            strMax.Format("%s%d", ZvText::kMaxLayersLabel, info.nMaxLayers);
            strText += "\t" + strMax;
        } else {
            strText = ZvText::kStatusPlain;
        }
        PrintLine(m_pOut, strFile, strText);
        return nExit;
    } catch (const CException& e) {
        PrintLine(m_pErr, strFile, e.GetErrorMessage());
    } catch (const std::bad_alloc&) {
        PrintLine(m_pErr, strFile, CMemoryException().GetErrorMessage());
    }
    return EXIT_FAILED;
}

int CCliRunner::RunOperation() {
    const bool bEncrypt = m_cmd.m_eCommand == ECliCommand::Encrypt;
    CString strPassword;
    CString strError;
    int nExit = EXIT_DONE;
    // Folders are read before the password is asked for; with nothing to
    // work on, nobody is asked for one.
    const CFolderWalk walk = Collect();
    // With no file among the entries, only the entries are reported and no password is read.
    if (!walk.HasFiles()) {
        for (const CWorkItem& item : walk.Items())
            nExit = std::max(nExit, ReportEntry(item));
        return nExit;
    }
    {
        CPasswordPrompt prompt;
        // Refused gives status 1; any other failure to read the password gives 2, and no file is
        // touched either way.
        const EPasswordRead eRead = prompt.Read(bEncrypt, strPassword, strError);
        if (eRead != EPasswordRead::Ok) {
            std::fprintf(m_pErr, "%s: %s\n", ZvCliText::kProgram, strError.GetString());
            return eRead == EPasswordRead::Refused ? EXIT_REFUSED : EXIT_FAILED;
        }
    }
    // One password for every file: the keystream the files share is made once.
    std::unique_ptr<CKeystreamCache> pCache;
    // Made only when more than one entry was walked; otherwise pCache stays null and Operate
    // passes null on to the engine.
    if (walk.Items().size() > 1)
        pCache = std::make_unique<CKeystreamCache>();
    CStopSignals stop;
    // Received is checked before each file, so after a signal every remaining file gets only a
    // cancelled line.
    for (const CWorkItem& item : walk.Items()) {
        if (item.eKind != CWorkItem::EKind::File)
            nExit = std::max(nExit, ReportEntry(item));
        else if (CStopSignals::Received())
            PrintLine(m_pOut, item.strPath, ZvText::kCancelled); // left as it was
        else
            nExit = std::max(nExit, Operate(item.strPath, strPassword, pCache.get()));
    }
    // The password is wiped once the loop ends, before the exit status is chosen.
    strPassword.SecureEmpty();
    // The signal's status (130 or 143 per the help) replaces the worst file status.
    return CStopSignals::Received() ? CStopSignals::ExitStatus() : nExit;
}

// For example, a protected file with 3 layers and a stored maximum of 3 gives nAfter 4 on encrypt,
// so the maximum becomes 4. A plain file on encrypt gives max(1, 1) = 1. A plain file on decrypt
// gives nAfter -1, and the stored value 1 wins.
int CCliRunner::ChooseMaxLayers(const CTrailer::CInfo& info) const {
    if (m_cmd.m_nMaxLayers != 0)
        return m_cmd.m_nMaxLayers;
    const int nMax = info.bProtected ? info.nMaxLayers : 1;
    const int nLayers = info.bProtected ? info.nLayers : 0;
    // The count after the operation must fit under the maximum: a stored one
    // below it (or 0, which this program never writes) is raised to it.
    const int nAfter = m_cmd.m_eCommand == ECliCommand::Encrypt ? nLayers + 1 : nLayers - 1;
    // Clamped so the header's value stays within 1 to MAX_LAYERS.
    return std::clamp(std::max(nMax, nAfter), 1, CTrailer::MAX_LAYERS);
}

int CCliRunner::FinishInterruptedRewrite(const CString& strFile, FILE* pKept) {
    CString strMessage;
    // None and Finished give 0, with Finished also reported on the error stream; Kept is reported
    // on pKept and gives 1.
    switch (CWorkingCopy::FinishInterruptedRewrite(strFile, strMessage)) {
    case ERedo::None:
        return EXIT_DONE;
    case ERedo::Finished:
        PrintLine(m_pErr, strFile, strMessage);
        return EXIT_DONE;
    case ERedo::Kept:
        break;
    }
    PrintLine(pKept, strFile, strMessage);
    return EXIT_REFUSED;
}

int CCliRunner::Operate(const CString& strFile, const CString& strPassword,
                        CKeystreamCache* pCache) {
    CLayerRequest req;
    int nExit = EXIT_FAILED;
    try {
        // The program's own files are refused with status 1.
        if (AfxIsProgramFile(strFile)) {
            PrintLine(m_pOut, strFile, ZvText::kStatusSelf);
            return EXIT_REFUSED;
        }
        // In an operation a kept rewrite is a refusal, so its line goes to the output stream.
        if (FinishInterruptedRewrite(strFile, m_pOut) != EXIT_DONE)
            return EXIT_REFUSED;
        // Inspected right before the operation; the engine refuses if the
        // file is not this one any more once it holds it.
        CFile file(strFile, CFile::modeRead | CFile::typeBinary | CFile::osNoAccessTime);
        // Device, inode, size and mtime are recorded so the engine can tell whether the file it
        // opens is the one inspected here.
        CFileStatus status;
        file.GetStatus(status);
        BYTE header[CTrailer::HEADER_LEN + 1];
        const CTrailer::CInfo info = CTrailer::Inspect(file, header);
        file.Close();
        req.bInspected = true;
        req.nDev = status.m_dev;
        req.nIno = status.m_ino;
        req.nSize = status.m_size;
        req.mtime = status.m_mtime;
        req.strFile = strFile;
        req.strPassword = strPassword;
        req.nMode = m_cmd.m_nMode;
        req.nLayers = info.bProtected ? info.nLayers : 0;
        req.nMaxLayers = ChooseMaxLayers(info);
        req.pKeystreamCache = pCache;
        // The progress line goes to the error stream, and -q turns it off.
        CProgressLine line(m_pErr, strFile, !m_cmd.m_bQuiet);
        CProgress progress(
            [&line](ULONGLONG nDone, ULONGLONG nTotal) { line.Update(nDone, nTotal); });
        req.pProgress = &progress;
        CLayerOutcome outcome;
        {
            // The block limits the CActive to the engine call itself.
            const CStopSignals::CActive active(&progress);
            outcome = m_cmd.m_eCommand == ECliCommand::Encrypt ? m_engine.AddLayer(req)
                                                               : m_engine.RemoveLayer(req);
        }
        // Cleared before the result lines so they do not land on a half-drawn progress line.
        line.Clear();
        // Output order: notice on the error stream, then the result on the output stream, then any
        // warning on the error stream.
        if (!outcome.strNotice.IsEmpty())
            PrintLine(m_pErr, strFile, outcome.strNotice);
        PrintLine(m_pOut, strFile, outcome.strText);
        if (!outcome.strWarning.IsEmpty())
            PrintLine(m_pErr, strFile, outcome.strWarning);
        // Any result other than Done is a refusal (1); an exception skips this line and leaves
        // nExit at 2.
        nExit = outcome.eResult == ELayerResult::Done ? EXIT_DONE : EXIT_REFUSED;
    } catch (const CException& e) {
        PrintLine(m_pErr, strFile, e.GetErrorMessage());
    } catch (const std::bad_alloc&) {
        PrintLine(m_pErr, strFile, CMemoryException().GetErrorMessage());
    }
    return nExit;
}
