/*
 * Gives tests a private temporary folder that is deleted with its contents when the object goes
 * away. It also provides whole-file binary reads and writes that throw std::runtime_error on
 * failure, repeatable pseudo-random bytes from a seed, and an MD5 reference taken from the md5sum
 * tool rather than from the code under test.
 */
#include "TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <random>
#include <stdexcept>

CTempFolder::CTempFolder() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; mkdtemp replaces the X characters in place, so tmpl then
    // holds the created path.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/zvtest.XXXXXX";
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

CTempFolder::~CTempFolder() {
    // Write permission is restored first because rm cannot delete the entries of a folder that a
    // test made read-only.
    std::system(("chmod -R u+w '" + m_path + "' 2>/dev/null; rm -rf '" + m_path + "'").c_str());
}

std::vector<std::string> CTempFolder::List() const {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list; the sort below makes the order
    // independent of readdir.
    if (DIR* d = opendir(m_path.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

Bytes ReadAll(const std::string& path) {
    // Opening at the end lets tellg report the size before seeking back to read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // In one read: the tests read files of megabytes, also in the slow builds.
    Bytes b(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size())))
        throw std::runtime_error("cannot read " + path);
    return b;
}

void WriteAll(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& c : b)
        c = static_cast<unsigned char>(gen());
    return b;
}

std::string SystemMd5(const Bytes& data) {
    char name[] = "/tmp/zvmd5.XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    FILE* f = fdopen(fd, "wb");
    if (!data.empty())
        fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    FILE* p = popen((std::string("md5sum ") + name).c_str(), "r");
    char out[64] = {};
    // md5sum prints the 32 hex digits before the file name, so reading 32 bytes keeps the digest
    // alone.
    const size_t n = fread(out, 1, 32, p);
    pclose(p);
    std::remove(name);
    return std::string(out, n);
}
