/*
 * Recognises the masked 16-byte header block that ends a protected file. The mask is recovered
 * from the marker byte, bytes 3 to 15 must equal the masked template, and only then are the layer
 * count and maximum unmasked. Inspect does this on an open file's last bytes or on a path.
 */
#include "Trailer.h"

#include "SystemCalls.h"

#include <cstdlib>
#include <cstring>

void CTrailer::BuildTemplate(BYTE header[HEADER_LEN]) {
    std::memcpy(header, "000ZANDROVELKIS0", HEADER_LEN);
    header[2] = MARKER;
    header[15] = MARKER;
}

BYTE CTrailer::DrawMask() {
    srand(GetTickCount());
    // rand() % 250 is 0 to 249, so adding 2 never yields 0 or 1.
    return static_cast<BYTE>(rand() % 250 + 2);
}

bool CTrailer::Recognise(const BYTE stored[HEADER_LEN], int& nLayers, int& nMaxLayers) {
    BYTE tmpl[HEADER_LEN];
    BuildTemplate(tmpl);
    // Template byte 2 is MARKER, so stored byte 2 XOR MARKER gives the mask itself.
    const BYTE k = MaskByMarker(stored);
    for (int i = 3; i < HEADER_LEN; ++i)
        if (stored[i] != static_cast<BYTE>(tmpl[i] ^ k))
            return false;
    nLayers = stored[0] ^ k;
    nMaxLayers = stored[1] ^ k;
    return true;
}

CTrailer::CInfo CTrailer::Inspect(CFile& file, BYTE header[HEADER_LEN + 1]) {
    CInfo info;
    info.nLength = file.GetLength();
    // The terminating zero is written even when the file turns out too short.
    header[HEADER_LEN] = 0;
    if (info.nLength < MIN_PROTECTED_LEN)
        return info;
    // Seeks to 16 bytes before the end, which the length check guarantees exist.
    file.Seek(-HEADER_LEN, CFile::end);
    file.ReadExactly(header, HEADER_LEN);
    info.bProtected = Recognise(header, info.nLayers, info.nMaxLayers);
    return info;
}

CTrailer::CInfo CTrailer::Inspect(const CString& strPath) {
    // Looking must not move the access time the operation will give back.
    CFile file(strPath, CFile::modeRead | CFile::typeBinary | CFile::osNoAccessTime);
    BYTE header[HEADER_LEN + 1];
    CInfo info = Inspect(file, header);
    file.Close();
    return info;
}
