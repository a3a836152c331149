#include "CliRunner.h"

#include "CliText.h"
#include "Messages.h"
#include "PasswordPrompt.h"

#include <algorithm>
#include <cerrno>
#include <new>

#ifndef ZV_VERSION
#error "ZV_VERSION must come from the build"
#endif

int CCliRunner::Run(int argc, const char* const* argv) {
    if (!m_cmd.Parse(argc, argv))
        return UsageError(m_cmd.m_strError);
    switch (m_cmd.m_eCommand) {
    case ECliCommand::Help:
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

int CCliRunner::UsageError(const CString& strError) {
    std::fprintf(m_pErr, "%s: %s\n", ZvCliText::kProgram, strError.GetString());
    std::fprintf(m_pErr, ZvCliText::kTryHelpFmt, ZvCliText::kProgram);
    std::fputc('\n', m_pErr);
    return EXIT_FAILED;
}

void CCliRunner::PrintLine(FILE* pStream, const CString& strFile, const CString& strText) {
    std::fprintf(pStream, "%s\t%s\n", strFile.GetString(), strText.GetString());
    // Each line as soon as its file is done, in order with the other stream.
    std::fflush(pStream);
}

int CCliRunner::RunStatus() {
    int nExit = EXIT_DONE;
    for (const CString& strFile : m_cmd.m_files)
        nExit = std::max(nExit, ShowStatus(strFile));
    return nExit;
}

int CCliRunner::ShowStatus(const CString& strFile) {
    try {
        CFileStatus status;
        if (!CFile::GetStatus(strFile, status)) {
            if (errno != ENOENT && errno != ENOTDIR)
                AfxThrowOsFileException(errno, strFile);
            PrintLine(m_pOut, strFile, ZvText::kStatusMissing);
            return EXIT_DONE;
        }
        // A folder or a FIFO passes the existence test and is refused here, unopened.
        const CTrailer::CInfo info = CTrailer::Inspect(strFile);
        CString strText;
        if (info.bProtected) {
            CString strMax;
            strText.Format(ZvText::kStatusLayersFmt, info.nLayers);
            strMax.Format("%s%d", ZvText::kMaxLayersLabel, info.nMaxLayers);
            strText += "\t" + strMax;
        } else {
            strText = ZvText::kStatusPlain;
        }
        PrintLine(m_pOut, strFile, strText);
        return EXIT_DONE;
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
    {
        CPasswordPrompt prompt;
        const EPasswordRead eRead = prompt.Read(bEncrypt, strPassword, strError);
        if (eRead != EPasswordRead::Ok) {
            std::fprintf(m_pErr, "%s: %s\n", ZvCliText::kProgram, strError.GetString());
            return eRead == EPasswordRead::Refused ? EXIT_REFUSED : EXIT_FAILED;
        }
    }
    for (const CString& strFile : m_cmd.m_files)
        nExit = std::max(nExit, Operate(strFile, strPassword));
    strPassword.SecureEmpty();
    return nExit;
}

int CCliRunner::ChooseMaxLayers(const CTrailer::CInfo& info) const {
    if (m_cmd.m_nMaxLayers != 0)
        return m_cmd.m_nMaxLayers;
    int nMax = info.bProtected ? info.nMaxLayers : 1;
    if (m_cmd.m_eCommand == ECliCommand::Encrypt) {
        const int nAfter = (info.bProtected ? info.nLayers : 0) + 1;
        nMax = std::max(nMax, std::min(nAfter, CTrailer::MAX_LAYERS));
    }
    return nMax;
}

int CCliRunner::Operate(const CString& strFile, const CString& strPassword) {
    CLayerRequest req;
    int nExit = EXIT_FAILED;
    try {
        // Inspected right before the operation; the engine refuses if the
        // file changes between the two.
        const CTrailer::CInfo info = CTrailer::Inspect(strFile);
        req.strFile = strFile;
        req.strPassword = strPassword;
        req.nMode = m_cmd.m_nMode;
        req.nLayers = info.bProtected ? info.nLayers : 0;
        req.nMaxLayers = ChooseMaxLayers(info);
        const CLayerOutcome outcome = m_cmd.m_eCommand == ECliCommand::Encrypt
                                          ? m_engine.AddLayer(req)
                                          : m_engine.RemoveLayer(req);
        PrintLine(m_pOut, strFile, outcome.strText);
        nExit = outcome.eResult == ELayerResult::Done ? EXIT_DONE : EXIT_REFUSED;
    } catch (const CException& e) {
        PrintLine(m_pErr, strFile, e.GetErrorMessage());
    } catch (const std::bad_alloc&) {
        PrintLine(m_pErr, strFile, CMemoryException().GetErrorMessage());
    }
    return nExit;
}
