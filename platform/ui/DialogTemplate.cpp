/*
 * Keeps dialog templates and icon file lists in two maps keyed by resource id, each created on
 * first use. Registering an id again replaces its entry; lookups answer a pointer into the map, or
 * null for an unknown id.
 */
#include "DialogTemplate.h"

#include <map>

namespace {
std::map<UINT, CDialogTemplate>& Templates() {
    static std::map<UINT, CDialogTemplate> templates;
    return templates;
}
std::map<UINT, std::vector<std::string>>& Icons() {
    static std::map<UINT, std::vector<std::string>> icons;
    return icons;
}
} // namespace

void AfxRegisterDialogTemplate(const CDialogTemplate& tmpl) {
    Templates()[tmpl.nID] = tmpl;
}

const CDialogTemplate* AfxFindDialogTemplate(UINT nID) {
    auto it = Templates().find(nID);
    return it == Templates().end() ? nullptr : &it->second;
}

void AfxRegisterIcon(UINT nID, std::vector<std::string> files) {
    Icons()[nID] = std::move(files);
}

const std::vector<std::string>* AfxFindIcon(UINT nID) {
    auto it = Icons().find(nID);
    return it == Icons().end() ? nullptr : &it->second;
}
