// Runs the engine the way a front does: inspect, then operate on what was seen.
#pragma once

#include "LayerEngine.h"
#include "Messages.h"
#include "TestFiles.h"

// Inspects the trailer first, so the request carries the count the file shows (0 for a plain file,
// whose stored maximum counts as 1). A positive nMax wins; otherwise adding to 3 layers with
// maximum 3 asks for max(3, 4) = 4, and removing asks for max(3, 1) = 3.
inline CLayerOutcome RunLayer(CLayerEngine& engine, const std::string& path,
                              const std::string& password, bool bAdd, int nMode = 0,
                              int nMax = -1) {
    const CTrailer::CInfo info = CTrailer::Inspect(CString(path));
    CLayerRequest req;
    req.strFile = CString(path);
    req.strPassword = CString(password);
    req.nMode = nMode;
    req.nLayers = info.bProtected ? info.nLayers : 0;
    const int nFileMax = info.bProtected ? info.nMaxLayers : 1;
    req.nMaxLayers = nMax > 0 ? nMax : std::max(nFileMax, bAdd ? req.nLayers + 1 : 1);
    return bAdd ? engine.AddLayer(req) : engine.RemoveLayer(req);
}

// True if any entry name starts with the prefix; rfind at position 0 tests only the start.
inline bool HasWorkingCopy(const CTempFolder& dir) {
    for (const auto& name : dir.List())
        if (name.rfind("$$zandrovelkis$$", 0) == 0)
            return true;
    return false;
}
