/*
 * Keeps appended items in order and builds a fresh QMenu from them on every track, so items
 * appended later show in the next popup; each action carries its item's id back as the result.
 */
#include "CMenu.h"

#include <QAction>
#include <QMenu>

BOOL CMenu::AppendMenu(UINT nFlags, UINT nIDNewItem, const char* pszNewItem) {
    m_items.push_back(CItem{nFlags, (nFlags & MF_SEPARATOR) ? 0 : nIDNewItem,
                            CString(pszNewItem ? pszNewItem : "")});
    return TRUE;
}

UINT CMenu::TrackPopupMenu(const QPoint& pos, QWidget* pOwner) const {
    QMenu menu(pOwner);
    for (const CItem& item : m_items) {
        if (item.nFlags & MF_SEPARATOR) {
            menu.addSeparator();
            continue;
        }
        // Windows puts the accelerator after a tab; Qt shows it as a shortcut.
        QAction* pAction = menu.addAction(QString::fromUtf8(item.strText.GetString()));
        pAction->setData(item.nID);
    }
    QAction* pChosen = menu.exec(pos);
    // Returns 0 when the menu closes with no action chosen.
    return pChosen ? pChosen->data().toUInt() : 0;
}
