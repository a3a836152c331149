// Small helpers for tests that work on real files in a fresh folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Names in the folder, sorted.
    std::vector<std::string> List() const;

private:
    std::string m_path;
};

Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, const Bytes& data);
// Deterministic pseudo-random bytes.
Bytes RandomBytes(size_t n, uint32_t seed);
// md5sum's answer for the bytes (runs coreutils).
std::string SystemMd5(const Bytes& data);
