// Adding and removing one layer of protection on a file. The fronts (the
// window and the command line) fill a request, run it, and present the
// outcome; file failures arrive as CFileException, the user's file untouched.
#pragma once

#include "CFile.h"
#include "Md5.h"
#include "Trailer.h"

struct CLayerRequest {
    CString strFile;     // path, in the file system's bytes
    CString strPassword; // the password's GBK bytes, 1 to 255 of them
    int nMode = 0;       // 0 partial, 1 full
    int nLayers = 0;     // the count the last inspection found
    int nMaxLayers = 1;  // the maximum to write into the header, 1 to 255
    ~CLayerRequest() { strPassword.SecureEmpty(); }
};

enum class ELayerResult {
    Done,          // one layer added or removed
    PasswordInUse, // adding: a layer already uses this password
    NoMatch,       // removing: no layer has this password and mode
    Refused,       // the request or the file is not fit for the operation
};

struct CLayerOutcome {
    ELayerResult eResult = ELayerResult::Refused;
    CString strText;    // the message to show (UTF-8)
    CString strCaption; // its caption
    UINT nIcon = 0;     // MB_ICON*
    int nLayers = 0;    // the file's layer count afterwards
};

class CLayerEngine {
public:
    CLayerOutcome AddLayer(const CLayerRequest& req);
    CLayerOutcome RemoveLayer(const CLayerRequest& req);

    // Why a password cannot be used, or null when it can.
    static const char* CheckPassword(const CString& strPassword);

    CMd5 m_md5;
    // Mirror of the trailer last read or written.
    CString m_layerHashes[CTrailer::MAX_LAYERS];
    BYTE m_layerModes[CTrailer::MAX_LAYERS] = {};
    BYTE m_header[CTrailer::HEADER_LEN + 1] = {};

private:
    // Checks the request and the working copy's trailer against each other;
    // the refusal text, or null when the operation may go on.
    const char* CheckTrailer(const CLayerRequest& req, CFile& copy, bool bAdding);
    void ReadTrailer(CFile& file, int nLayers);
    void MaskMirror(BYTE k, int nLayers);
    void WriteTrailer(CFile& file, int nLayers, int nSkip);
};
