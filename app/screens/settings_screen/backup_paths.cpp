/*
 * Asks for a backup folder or file with the system's dialogs, unless a path was set beforehand.
 * Both choosers share that one path, so whichever is called first uses it up.
 */
#include "screens/settings_screen/backup_paths.h"

#include "core/i18n/translate.h"

#include <QDir>
#include <QFileDialog>

#include <optional>

namespace tovik {
namespace {

// An optional, so that an empty path set beforehand still counts as an answer: it plays a
// cancelled dialog.
std::optional<QString>& nextPath()
{
    static std::optional<QString> next;
    return next;
}

std::optional<QString> takeNext()
{
    // Copied out before the reset, so the path answers one call and the next shows its dialog.
    std::optional<QString> out = nextPath();
    nextPath().reset();
    return out;
}

} // namespace

void setNextChosenPath(const QString& path) { nextPath() = path; }

QString chooseBackupFolder(QWidget* parent)
{
    if (const auto next = takeNext())
        return *next;
    return QFileDialog::getExistingDirectory(parent, tovik::tr(QStringLiteral("Choose where to save the backup")),
                                             QDir::homePath());
}

QString chooseBackupFile(QWidget* parent, const QString& startIn)
{
    if (const auto next = takeNext())
        return *next;
    return QFileDialog::getOpenFileName(parent, tovik::tr(QStringLiteral("Choose a backup to restore")), startIn,
                                        tovik::tr(QStringLiteral("Tovik POS backups")) + QStringLiteral(" (*.db)"));
}

} // namespace tovik
