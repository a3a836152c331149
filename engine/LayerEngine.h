// Adding and removing one layer of protection on a file. The fronts (the
// window and the command line) fill a request, run it, and present the
// outcome; file failures arrive as CFileException, the user's file untouched.
#pragma once

#include "CFile.h"
#include "Md5.h"
#include "Trailer.h"

class CCancelledException;
class CProgress;
class CKeystreamCache;
class CWorkingCopy;

struct CLayerRequest {
    CString strFile;     // path, in the file system's bytes
    CString strPassword; // the password's GBK bytes, 1 to 255 of them
    int nMode = 0;       // 0 partial, 1 full
    int nLayers = 0;     // the count the last inspection found
    int nMaxLayers = 1;  // the maximum to write into the header, 1 to 255
    // The file the front inspected. When set, a file that is not that one any
    // more once it is locked is refused as changed.
    bool bInspected = false;
    dev_t nDev = 0;
    ino_t nIno = 0;
    ULONGLONG nSize = 0;
    struct timespec mtime {};
    // Where the operation reports how far it is and learns that it should
    // stop; null for none.
    CProgress* pProgress = nullptr;
    // A batch's keystream of this password, shared by its files; may be null.
    CKeystreamCache* pKeystreamCache = nullptr;
    ~CLayerRequest() { strPassword.SecureEmpty(); }
};

enum class ELayerResult {
    Done,          // one layer added or removed
    PasswordInUse, // adding: a layer already uses this password
    NoMatch,       // removing: no layer has this password and mode
    Refused,       // the request or the file is not fit for the operation
    Cancelled,     // stopped on request before the file changed: it is as it was
};

struct CLayerOutcome {
    ELayerResult eResult = ELayerResult::Refused;
    CString strText;    // the message to show (UTF-8)
    CString strCaption; // its caption
    UINT nIcon = 0;     // MB_ICON*
    int nLayers = 0;    // the file's layer count afterwards
    // An interrupted rewrite of the file that the operation met first: what
    // became of it (UTF-8), empty when there was none.
    CString strNotice;
    // Done, but part of the file's status could not be given back (UTF-8).
    CString strWarning;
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
    CLayerOutcome DoAddLayer(const CLayerRequest& req);
    CLayerOutcome DoRemoveLayer(const CLayerRequest& req);
    // Runs an operation; a stop it honoured becomes the Cancelled outcome.
    using Operation = CLayerOutcome (CLayerEngine::*)(const CLayerRequest&);
    CLayerOutcome Stoppable(Operation pfnOperation, const CLayerRequest& req);
    CLayerOutcome Stopped(const CLayerRequest& req, const CCancelledException& e);
    static void PassPointOfNoReturn(const CLayerRequest& req);
    CString m_strNotice; // the opening's note on an interrupted rewrite, for a stopped operation
    // Opens and locks the file; a refusal when it is not the one the front
    // inspected or an interrupted rewrite of it cannot be finished.
    const char* OpenFile(const CLayerRequest& req, CWorkingCopy& copy, CLayerOutcome& outcome);
    // Checks the request and the working copy's trailer against each other;
    // the refusal text, or null when the operation may go on.
    const char* CheckTrailer(const CLayerRequest& req, CFile& copy, bool bAdding);
    void ReadTrailer(CFile& file, int nLayers);
    CString m_strRefusal; // a refusal text that is not one of the fixed ones
    void MaskMirror(BYTE k, int nLayers);
    void WriteTrailer(CFile& file, int nLayers, int nSkip);
};
