// What the command-line tests share: a fresh folder, the CLI run on files in
// it, and the expected lines built from the program's own texts.
#pragma once

#include "CFileException.h"
#include "CliProcess.h"
#include "Messages.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

inline std::string Line(const std::string& path, const std::string& text) {
    return path + "\t" + text + "\n";
}

inline std::string LayersText(int nLayers, int nMax) {
    char sz[128];
    std::snprintf(sz, sizeof sz, ZvText::kStatusLayersFmt, nLayers);
    return std::string(sz) + "\t允许加密最大层数: " + std::to_string(nMax);
}

// The file-error text the framework gives for a cause on a path.
inline std::string FileError(int cause, const std::string& path) {
    return CFileException(cause, 0, CString(path)).GetErrorMessage().Str();
}

inline bool Contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

class CliTest : public ::testing::Test {
protected:
    std::string Make(const std::string& name, const Bytes& data) {
        const std::string path = m_dir.File(name);
        WriteAll(path, data);
        return path;
    }
    static CCliResult Cli(const std::vector<std::string>& args, const std::string& input = "") {
        CCliResult r = CCliProcess::Run(args, input);
        EXPECT_FALSE(r.bHung) << "the CLI hung and was killed";
        return r;
    }
    // encrypt/decrypt with the password as the first line of standard input.
    static CCliResult Op(const std::string& command, const std::string& path,
                         const std::string& password, std::vector<std::string> options = {}) {
        std::vector<std::string> args{command};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(path);
        return Cli(args, password + "\n");
    }
    static std::string StatusOf(const std::string& path) { return Cli({"status", path}).strOut; }
    // True when nothing but the named files is in the folder: no working copy left.
    bool OnlyFiles(std::vector<std::string> names) const {
        std::sort(names.begin(), names.end());
        return m_dir.List() == names;
    }

    CTempFolder m_dir;
};
