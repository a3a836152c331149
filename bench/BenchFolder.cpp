#include "BenchFolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

CBenchFolder::CBenchFolder() {
    // Under /tmp unless TMPDIR says otherwise; on this machine that is disk,
    // so the figures include real writes and flushes.
    const char* pszBase = std::getenv("TMPDIR");
    std::string strTemplate =
        std::string(pszBase && *pszBase ? pszBase : "/tmp") + "/zv-bench.XXXXXX";
    if (!::mkdtemp(strTemplate.data()))
        throw std::runtime_error("cannot create a folder under " + strTemplate);
    m_strPath = strTemplate;
}

CBenchFolder::~CBenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_strPath, ec);
}

std::string CBenchFolder::MakeFile(const std::string& strName, ULONGLONG nBytes, uint32_t nSeed) {
    const std::string strFile = m_strPath + "/" + strName;
    CFile file(strFile.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    std::vector<BYTE> piece(1u << 20);
    uint32_t x = nSeed ? nSeed : 1;
    for (ULONGLONG nDone = 0; nDone < nBytes;) {
        const size_t n = static_cast<size_t>(std::min<ULONGLONG>(nBytes - nDone, piece.size()));
        for (size_t i = 0; i < n; ++i) {
            // xorshift32: cheap, and no run of equal bytes for the disk to compress.
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            piece[i] = static_cast<BYTE>(x);
        }
        file.Write(piece.data(), n);
        nDone += n;
    }
    file.Close();
    return strFile;
}
