/*
 * Adds or removes one protection layer on a file through a working copy, so the user's file
 * changes only at the final copy-back. Each operation checks the password, opens and locks the
 * file, and checks the trailer against the request. It then reads the trailer into the engine's
 * mirror and unmasks it, XORs the body with the password's keystream into the copy, masks and
 * appends a new trailer, passes the point of no return, and copies back. The mirror fields are
 * shared by ReadTrailer, MaskMirror and WriteTrailer, so within one operation they run in that
 * order. Stoppable turns a stop honoured before the commit into a Cancelled outcome.
 */
#include "LayerEngine.h"

#include "Keystream.h"
#include "Messages.h"
#include "Progress.h"
#include "WorkingCopy.h"

namespace {
// Builds an outcome with an empty notice and warning; Noted copies those in afterwards.
CLayerOutcome Outcome(ELayerResult e, const char* text, const char* caption, UINT icon,
                      int nLayers) {
    CLayerOutcome outcome;
    outcome.eResult = e;
    outcome.strText = text;
    outcome.strCaption = caption;
    outcome.nIcon = icon;
    outcome.nLayers = nLayers;
    return outcome;
}
// The notes of the opening (an interrupted rewrite met) and of the copy-back
// (status not given back) go with whatever the outcome is.
CLayerOutcome Noted(CLayerOutcome outcome, const CLayerOutcome& notes) {
    outcome.strNotice = notes.strNotice;
    outcome.strWarning = notes.strWarning;
    return outcome;
}
// Every refusal shows the result caption and the error icon; nLayers reports the count the file
// keeps.
CLayerOutcome Refusal(const char* text, int nLayers) {
    return Outcome(ELayerResult::Refused, text, ZvText::kCaptionResult, MB_ICONERROR, nLayers);
}
} // namespace

CLayerOutcome CLayerEngine::AddLayer(const CLayerRequest& req) {
    return Stoppable(&CLayerEngine::DoAddLayer, req);
}

CLayerOutcome CLayerEngine::RemoveLayer(const CLayerRequest& req) {
    return Stoppable(&CLayerEngine::DoRemoveLayer, req);
}

// The notice is cleared first so that a stopped operation reports only the note from its own
// opening.
CLayerOutcome CLayerEngine::Stoppable(Operation pfnOperation, const CLayerRequest& req) {
    m_strNotice.Empty();
    try {
        return (this->*pfnOperation)(req);
    } catch (const CCancelledException& e) {
        return Stopped(req, e);
    }
}

CLayerOutcome CLayerEngine::Stopped(const CLayerRequest& req, const CCancelledException& e) {
    // The working copy went with the exception; the user's file was never touched.
    CLayerOutcome outcome = Outcome(ELayerResult::Cancelled, ZvText::kCancelled,
                                    ZvText::kCaptionCancel, MB_ICONINFORMATION, req.nLayers);
    // The exception's own text replaces kCancelled, although CCancelledException gives that same
    // text.
    outcome.strText = e.GetErrorMessage();
    // The outcome OpenFile filled was left behind by the exception, so the notice comes from the
    // copy OpenFile kept in m_strNotice.
    outcome.strNotice = m_strNotice;
    return outcome;
}

void CLayerEngine::PassPointOfNoReturn(const CLayerRequest& req) {
    // A stop asked for up to here is honoured; from here the file is replaced
    // or rewritten, and the operation completes whatever is asked.
    if (req.pProgress) {
        req.pProgress->CheckCancel();
        // Commit comes after the last check: from then on CheckCancel never throws, so a stop
        // asked for during the copy-back is ignored.
        req.pProgress->Commit();
    }
}

const char* CLayerEngine::CheckPassword(const CString& strPassword) {
    if (strPassword.IsEmpty())
        return ZvText::kPasswordEmpty;
    if (strPassword.GetLength() > 255)
        return "“请填入不多于255个的字符。”";
    return nullptr;
}

// Inspect fills stored with the header; nFound treats an unprotected file as 0 layers whatever
// count Inspect reports.
const char* CLayerEngine::CheckTrailer(const CLayerRequest& req, CFile& copy, bool bAdding) {
    BYTE stored[CTrailer::HEADER_LEN + 1];
    const CTrailer::CInfo info = CTrailer::Inspect(copy, stored);
    const int nFound = info.bProtected ? info.nLayers : 0;
    // A protected file that claims no layers, or a trailer longer than the whole file, cannot be
    // read back and is refused.
    if (info.bProtected && (info.nLayers == 0 || CTrailer::Length(info.nLayers) > info.nLength))
        return ZvText::kTrailerDamaged;
    // The caller decided on what it saw; if the file is not that any more, stop.
    if (nFound != req.nLayers || (info.bProtected && req.nLayers == 0))
        return ZvText::kFileChanged;
    // Removing from an unprotected file is reported as kNoMatch, which DoRemoveLayer turns into
    // the NoMatch result.
    if (!bAdding && !info.bProtected)
        return ZvText::kNoMatch;
    if (bAdding && req.nLayers >= CTrailer::MAX_LAYERS)
        return ZvText::kLayerLimit;
    // For example, adding to a file with 3 layers gives nAfter 4, so nMaxLayers must lie between 4
    // and MAX_LAYERS.
    const int nAfter = bAdding ? req.nLayers + 1 : req.nLayers - 1;
    // Removing the last layer writes no header, so no maximum either.
    if (nAfter == 0)
        return nullptr;
    if (req.nMaxLayers < 1 || req.nMaxLayers > CTrailer::MAX_LAYERS || req.nMaxLayers < nAfter)
        return ZvText::kMaxOutOfRange;
    return nullptr;
}

// A kept redo's message is not a fixed text, so it is stored in m_strRefusal to outlive the
// pointer returned. A finished redo's message goes into outcome.strNotice and into m_strNotice for
// Stopped.
const char* CLayerEngine::OpenFile(const CLayerRequest& req, CWorkingCopy& copy,
                                   CLayerOutcome& outcome) {
    copy.Open();
    if (copy.GetRedo() == ERedo::Kept) {
        m_strRefusal = copy.GetRedoMessage();
        return m_strRefusal.GetString();
    }
    if (copy.GetRedo() == ERedo::Finished) {
        outcome.strNotice = copy.GetRedoMessage();
        m_strNotice = outcome.strNotice;
    }
    const CFileStatus& st = copy.GetSavedStatus();
    // Device, inode, size and modification time to the nanosecond must all match what the front
    // inspected.
    if (req.bInspected &&
        (st.m_dev != req.nDev || st.m_ino != req.nIno || st.m_size != req.nSize ||
         st.m_mtime.tv_sec != req.mtime.tv_sec || st.m_mtime.tv_nsec != req.mtime.tv_nsec))
        return ZvText::kFileChanged;
    return nullptr;
}

// Seeks back over the whole trailer, then reads the records, the mode bytes and the header in that
// order.
void CLayerEngine::ReadTrailer(CFile& file, int nLayers) {
    file.Seek(-static_cast<LONGLONG>(CTrailer::Length(nLayers)), CFile::end);
    for (int i = 0; i < nLayers; ++i) {
        char record[CTrailer::RECORD_LEN];
        file.ReadExactly(record, sizeof record);
        // Exactly 32 bytes: a masked record may hold zero bytes.
        m_layerHashes[i] = CString(record, CTrailer::RECORD_LEN);
    }
    file.ReadExactly(m_layerModes, static_cast<size_t>(nLayers));
    file.ReadExactly(m_header, CTrailer::HEADER_LEN);
    // The extra byte keeps m_header terminated.
    m_header[CTrailer::HEADER_LEN] = 0;
}

// XOR with k is its own inverse. The same call unmasks a trailer read with MaskByMagic's k and
// masks one about to be written with a fresh DrawMask. It covers only slots 0 to nLayers-1.
void CLayerEngine::MaskMirror(BYTE k, int nLayers) {
    for (int i = 0; i < nLayers; ++i) {
        for (int c = 0; c < CTrailer::RECORD_LEN; ++c)
            m_layerHashes[i].SetAt(c, static_cast<char>(m_layerHashes[i].GetAt(c) ^ k));
        m_layerModes[i] ^= k;
    }
    for (int c = 0; c < CTrailer::HEADER_LEN; ++c)
        m_header[c] ^= k;
}

// Appends at the end of the file, so the body must already be in place. nSkip leaves out one
// layer's record and mode; -1 keeps every layer.
void CLayerEngine::WriteTrailer(CFile& file, int nLayers, int nSkip) {
    file.SeekToEnd();
    for (int i = 0; i < nLayers; ++i)
        if (i != nSkip)
            file.Write(m_layerHashes[i].GetString(), CTrailer::RECORD_LEN);
    for (int i = 0; i < nLayers; ++i)
        if (i != nSkip)
            file.Write(&m_layerModes[i], 1);
    file.Write(m_header, CTrailer::HEADER_LEN);
}

// Nothing is written before copy.Prepare, so every return above it leaves the user's file as it
// was.
CLayerOutcome CLayerEngine::DoAddLayer(const CLayerRequest& req) {
    if (const char* why = CheckPassword(req.strPassword))
        return Refusal(why, req.nLayers);
    CWorkingCopy copy(req.strFile);
    CLayerOutcome opened;
    if (const char* why = OpenFile(req, copy, opened))
        return Noted(Refusal(why, req.nLayers), opened);
    // Read from the user's file; the copy is made once nothing refuses.
    CFile& source = copy.Source();
    if (const char* why = CheckTrailer(req, source, true))
        return Noted(Refusal(why, req.nLayers), opened);

    const int m = req.nLayers;
    const int n = m + 1;
    // TransformBody leaves out the old trailer, and the trailer written afterwards covers all n
    // layers.
    const ULONGLONG nOldTrailer = m == 0 ? 0 : CTrailer::Length(m);
    // With no old trailer the template serves as the header; ReadTrailer overwrites it otherwise.
    CTrailer::BuildTemplate(m_header);
    m_header[CTrailer::HEADER_LEN] = 0;
    if (m > 0)
        ReadTrailer(source, m);

    CKeystream keystream(m_md5, req.strPassword);
    const CString strVerifier = keystream.ComputeVerifier();
    // Slot m gets the plain verifier. MaskMirror(k, m) touches only slots below m, so slot m stays
    // plain until every slot is masked below.
    m_layerHashes[m] = strVerifier;
    // With no old trailer the mirror holds the template, which gives k = 0.
    const BYTE k = CTrailer::MaskByMagic(m_header);
    MaskMirror(k, m);
    // The stored verifiers are now unmasked. A password already used for any layer is rejected,
    // whatever that layer's mode.
    for (int i = 0; i < m; ++i)
        if (m_layerHashes[i] == strVerifier)
            return Noted(Outcome(ELayerResult::PasswordInUse, ZvText::kPasswordInUse,
                                 ZvText::kCaptionCancel, MB_ICONWARNING, m),
                         opened);

    copy.Prepare();
    CFile& file = copy.File();
    keystream.TransformBody(source, file, nOldTrailer, strVerifier, req.nMode, req.pKeystreamCache,
                            req.pProgress);
    m_layerModes[m] = static_cast<BYTE>(req.nMode);
    m_header[0] = static_cast<BYTE>(n);
    m_header[1] = static_cast<BYTE>(req.nMaxLayers);
    // One fresh mask covers all n slots, the old layers and the new one alike.
    MaskMirror(CTrailer::DrawMask(), n);
    WriteTrailer(file, n, -1);
    PassPointOfNoReturn(req);
    // A false CopyBack is reported as the file having changed, with the old count m.
    if (!copy.CopyBack())
        return Noted(Refusal(ZvText::kFileChanged, m), opened);
    opened.strWarning = copy.GetWarning();
    if (req.pProgress)
        req.pProgress->Finish();
    return Noted(Outcome(ELayerResult::Done, ZvText::kEncrypted, ZvText::kCaptionResult,
                         MB_ICONWARNING, n),
                 opened);
}

// The layer removed is the first whose verifier and mode both match. Its keystream is XORed over
// the body again, and its slot is left out of the rewritten trailer.
CLayerOutcome CLayerEngine::DoRemoveLayer(const CLayerRequest& req) {
    if (const char* why = CheckPassword(req.strPassword))
        return Refusal(why, req.nLayers);
    CWorkingCopy copy(req.strFile);
    CLayerOutcome opened;
    if (const char* why = OpenFile(req, copy, opened))
        return Noted(Refusal(why, req.nLayers), opened);
    CFile& source = copy.Source();
    if (const char* why = CheckTrailer(req, source, false)) {
        // The pointer comparison works because CheckTrailer returns the kNoMatch constant itself.
        if (why == ZvText::kNoMatch)
            return Noted(Outcome(ELayerResult::NoMatch, why, ZvText::kCaptionResult,
                                 MB_ICONERROR, req.nLayers),
                         opened);
        return Noted(Refusal(why, req.nLayers), opened);
    }

    const int nRead = req.nLayers;
    const ULONGLONG nTrailer = CTrailer::Length(nRead);
    ReadTrailer(source, nRead);
    CKeystream keystream(m_md5, req.strPassword);
    const CString strVerifier = keystream.ComputeVerifier();
    MaskMirror(CTrailer::MaskByMagic(m_header), nRead);

    int j = -1;
    for (int i = 0; i < nRead && j < 0; ++i)
        if (m_layerHashes[i] == strVerifier && m_layerModes[i] == req.nMode)
            j = i;
    if (j < 0)
        return Noted(Outcome(ELayerResult::NoMatch, ZvText::kNoMatch, ZvText::kCaptionResult,
                             MB_ICONERROR, nRead),
                     opened);

    copy.Prepare();
    CFile& file = copy.File();
    keystream.TransformBody(source, file, nTrailer, strVerifier, req.nMode, req.pKeystreamCache,
                            req.pProgress);
    // Removing the only layer leaves the bare body with no trailer at all.
    const int n = nRead - 1;
    if (n > 0) {
        m_header[0] = static_cast<BYTE>(n);
        m_header[1] = static_cast<BYTE>(req.nMaxLayers);
        // All nRead slots are masked, including j; WriteTrailer then skips slot j.
        MaskMirror(CTrailer::DrawMask(), nRead);
        WriteTrailer(file, nRead, j);
    }
    PassPointOfNoReturn(req);
    if (!copy.CopyBack())
        return Noted(Refusal(ZvText::kFileChanged, nRead), opened);
    opened.strWarning = copy.GetWarning();
    if (req.pProgress)
        req.pProgress->Finish();
    return Noted(Outcome(ELayerResult::Done, ZvText::kDecrypted, ZvText::kCaptionResult,
                         MB_ICONWARNING, n),
                 opened);
}
