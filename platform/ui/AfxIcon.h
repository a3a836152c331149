// What stands behind an HICON: a Qt icon with every size of the resource.
// Internal to the window layer.
#pragma once

#include "WinUser.h"

#include <QIcon>

struct HICON__ {
    QIcon icon;
};

// The icon resource nID, loaded once and kept for the whole run; null when
// the resource table has no such icon.
HICON AfxLoadIconResource(UINT nID);
