// A menu as a list of items; shown as a Qt popup when it is tracked.
#pragma once

#include "CString.h"
#include "WinUser.h"

#include <vector>

class QPoint;
class QWidget;

class CMenu {
public:
    struct CItem {
        UINT nFlags;
        UINT nID;
        CString strText; // UTF-8, '&' marks the mnemonic
    };

    BOOL AppendMenu(UINT nFlags, UINT nIDNewItem = 0, const char* pszNewItem = nullptr);
    UINT GetMenuItemCount() const { return static_cast<UINT>(m_items.size()); }
    const std::vector<CItem>& GetItems() const { return m_items; }

    // Shows the menu at a global position; the chosen command, 0 for none.
    UINT TrackPopupMenu(const QPoint& pos, QWidget* pOwner) const;

private:
    std::vector<CItem> m_items;
};
