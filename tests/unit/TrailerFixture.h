// Builds protected-file bytes by hand, independently of the engine's writer,
// so tests can make trailers the engine would never write.
#pragma once

#include "TestFiles.h"

#include <string>
#include <vector>

struct CLayerSpec {
    std::string strRecord; // 32 characters, unmasked
    unsigned char nMode;
};

inline Bytes MakeTrailer(const std::vector<CLayerSpec>& layers, int nCount, int nMax,
                         unsigned char k) {
    Bytes t;
    for (const auto& l : layers)
        for (char c : l.strRecord)
            t.push_back(static_cast<unsigned char>(c) ^ k);
    for (const auto& l : layers)
        t.push_back(l.nMode ^ k);
    const std::string tmpl = "000ZANDROVELKIS0";
    Bytes header(tmpl.begin(), tmpl.end());
    header[2] = header[15] = 0xDF;
    header[0] = static_cast<unsigned char>(nCount);
    header[1] = static_cast<unsigned char>(nMax);
    for (auto b : header)
        t.push_back(b ^ k);
    return t;
}

inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The unmasked trailer of a file the engine wrote: mask by the marker rule.
struct CReadTrailer {
    unsigned char k = 0;
    int nCount = 0;
    int nMax = 0;
    std::vector<CLayerSpec> layers;
    Bytes header; // unmasked
};

inline CReadTrailer ReadTrailerOf(const Bytes& file) {
    CReadTrailer r;
    const size_t L = file.size();
    r.k = file[L - 16 + 2] ^ 0xDF;
    for (size_t i = L - 16; i < L; ++i)
        r.header.push_back(file[i] ^ r.k);
    r.nCount = r.header[0];
    r.nMax = r.header[1];
    const size_t start = L - (33u * static_cast<size_t>(r.nCount) + 16);
    for (int i = 0; i < r.nCount; ++i) {
        CLayerSpec l;
        for (int c = 0; c < 32; ++c)
            l.strRecord.push_back(static_cast<char>(file[start + 32 * i + c] ^ r.k));
        l.nMode = file[L - 16 - r.nCount + i] ^ r.k;
        r.layers.push_back(l);
    }
    return r;
}
