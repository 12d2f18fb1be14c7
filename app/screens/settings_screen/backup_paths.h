#pragma once

#include <QString>

class QWidget;

namespace tovik {

// Where a backup goes, or which copy to restore, asked with the system's file dialogs.
// An empty text when the person cancels.
QString chooseBackupFolder(QWidget* parent);
QString chooseBackupFile(QWidget* parent, const QString& startIn);

// Test seam: the next chooser answers `path` without showing.
void setNextChosenPath(const QString& path);

} // namespace tovik
