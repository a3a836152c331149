// The command-line front: runs one command over its files, one after the
// other, and reports each file on a line of its own ("path<TAB>text").
// Results (status, success, refusals) go to the output stream; file errors,
// usage errors and a refused password to the error stream.
#pragma once

#include "CommandLine.h"
#include "FolderWalk.h"
#include "LayerEngine.h"

#include <cstdio>

class CCliRunner {
public:
    static constexpr int EXIT_DONE = 0;
    static constexpr int EXIT_REFUSED = 1;
    static constexpr int EXIT_FAILED = 2; // usage or file error

    CCliRunner(FILE* pOut, FILE* pErr) : m_pOut(pOut), m_pErr(pErr) {}

    // The process's exit status.
    int Run(int argc, const char* const* argv);

private:
    int RunStatus();
    int RunOperation();
    // The files of the command line, folders walked under -r.
    CFolderWalk Collect() const;
    // A walked entry that is not a file to work on: reported, and for a
    // folder that could not be read, the exit status of a file error.
    int ReportEntry(const CWorkItem& item);
    int ShowStatus(const CString& strFile);
    int Operate(const CString& strFile, const CString& strPassword, CKeystreamCache* pCache);
    // The maximum for the header: --max when given, else the file's own,
    // raised on encrypting when the new count would pass it.
    int ChooseMaxLayers(const CTrailer::CInfo& info) const;
    // Finishes an interrupted rewrite of the file first, and says so; exit
    // status 1 when one is there but had to be left alone.
    int FinishInterruptedRewrite(const CString& strFile, FILE* pKept);

    // One line, "path<TAB>text"; a path or text holding a line break or a
    // backslash is escaped as sha256sum does, so one file is always one line.
    void PrintLine(FILE* pStream, const CString& strFile, const CString& strText);
    int UsageError(const CString& strError);

    CCommandLine m_cmd;
    CLayerEngine m_engine;
    FILE* m_pOut;
    FILE* m_pErr;
};
