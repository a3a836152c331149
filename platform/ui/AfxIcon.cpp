/*
 * Loads icon nID once into a process-wide map that owns each handle, so every returned HICON stays
 * valid for the run.
 */
#include "AfxIcon.h"

#include "DialogTemplate.h"

#include <map>
#include <memory>

HICON AfxLoadIconResource(UINT nID) {
    static std::map<UINT, std::unique_ptr<HICON__>> loaded;
    if (auto it = loaded.find(nID); it != loaded.end())
        return it->second.get();
    const std::vector<std::string>* files = AfxFindIcon(nID);
    // An unknown ID is not cached and is looked up again on every call.
    if (!files)
        return nullptr;
    auto handle = std::make_unique<HICON__>();
    for (const std::string& file : *files)
        handle->icon.addFile(QString::fromStdString(file));
    HICON h = handle.get();
    loaded.emplace(nID, std::move(handle));
    return h;
}
