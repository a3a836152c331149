// A fresh folder for the files a benchmark works on, removed with everything
// in it when the benchmark is done.
#pragma once

#include "CFile.h"

#include <cstdint>
#include <string>

class CBenchFolder {
public:
    CBenchFolder();
    ~CBenchFolder();
    CBenchFolder(const CBenchFolder&) = delete;
    CBenchFolder& operator=(const CBenchFolder&) = delete;

    const std::string& GetPath() const { return m_strPath; }
    // Writes a file of nBytes pseudo-random bytes (the same for the same seed),
    // in 1 MiB pieces so a large file costs no large buffer; returns its path.
    std::string MakeFile(const std::string& strName, ULONGLONG nBytes, uint32_t nSeed = 1);

private:
    std::string m_strPath;
};
