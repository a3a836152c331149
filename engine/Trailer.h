// The trailer that ends every protected file: the layer records, one mode
// byte per layer and the 16-byte header block, every byte XORed with a mask.
#pragma once

#include "CFile.h"

class CTrailer {
public:
    static constexpr int RECORD_LEN = 32;
    static constexpr int HEADER_LEN = 16;
    static constexpr int MAX_LAYERS = 255;
    static constexpr ULONGLONG MIN_PROTECTED_LEN = 33 + HEADER_LEN;
    static constexpr BYTE MARKER = 0xDF;
    static constexpr BYTE MAGIC_FIRST = 'Z';

    // 33n + 16; the length of a trailer of n layers.
    static constexpr ULONGLONG Length(int nLayers) {
        return 33ull * static_cast<ULONGLONG>(nLayers) + HEADER_LEN;
    }
    // "000ZANDROVELKIS0" with bytes 2 and 15 set to the marker.
    static void BuildTemplate(BYTE header[HEADER_LEN]);
    // srand(GetTickCount()), then rand() % 250 + 2: a mask from 2 to 251.
    static BYTE DrawMask();
    // Marker rule: stored byte 2 XOR 0xDF.
    static BYTE MaskByMarker(const BYTE stored[HEADER_LEN]) { return stored[2] ^ MARKER; }
    // Magic-word rule: stored byte 3 XOR 'Z'.
    static BYTE MaskByMagic(const BYTE stored[HEADER_LEN]) { return stored[3] ^ MAGIC_FIRST; }
    // True when bytes 3..15 match the template under the marker rule's mask;
    // then the unmasked count and maximum are returned.
    static bool Recognise(const BYTE stored[HEADER_LEN], int& nLayers, int& nMaxLayers);

    struct CInfo {
        bool bProtected = false;
        int nLayers = 0;
        int nMaxLayers = 0;
        ULONGLONG nLength = 0;
    };
    // Reads the last 16 bytes of an open file into header (and its terminating
    // zero) and recognises them; a file under 49 bytes is not protected and
    // leaves header untouched.
    static CInfo Inspect(CFile& file, BYTE header[HEADER_LEN + 1]);
    // The same on a path; raises CFileException when the file cannot be read.
    static CInfo Inspect(const CString& strPath);
};
