/*
 * Handles the two backup actions of the settings screen. Both give up early while the backup
 * service is busy, and an empty path from a chooser ends them quietly. A restore runs in stages:
 * checkRestore() examines the chosen file, askRestore() gets the user's consent, and only then
 * does restore() replace the data. Between check and restore the BackupOutcome carries the state,
 * and each way out before restore() hands it to discard().
 */
#include "core/backup/backup_service.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "core/sync/sync_service.h"
#include "root/app_context.h"
#include "screens/settings_screen/backup_paths.h"
#include "screens/settings_screen/settings_screen.h"
#include "screens/settings_screen/settings_texts.h"
#include "screens/ui/confirm_dialog.h"
#include "screens/ui/toast_bar.h"

#include <QDateTime>
#include <QDir>

namespace tovik {

void SettingsScreen::backUpNow()
{
    if (m_ctx.backups().busy()) {
        toast(this, QStringLiteral("A backup is already being made. Try again in a moment."));
        return;
    }
    const QString folder = chooseBackupFolder(this);
    if (folder.isEmpty())
        return;
    // The result arrives in a callback. `this` is also passed on its own, beside the lambda that
    // captures it.
    m_ctx.backups().backUpTo(folder, this, [this](const BackupOutcome& out) {
        if (!out.error.isEmpty()) {
            toast(this, out.error, 0);
            return;
        }
        toast(this, trValues(QStringLiteral("Backup saved: %1"), {QDir::toNativeSeparators(out.path)}), 8000);
    });
}

void SettingsScreen::restoreBackup()
{
    if (m_ctx.backups().busy()) {
        toast(this, QStringLiteral("A backup is being made. Try again in a moment."));
        return;
    }
    const QString file = chooseBackupFile(this, BackupService::dailyFolder());
    if (file.isEmpty())
        return;
    m_ctx.backups().checkRestore(file, this, [this](const BackupOutcome& checked) {
        if (!checked.error.isEmpty()) {
            toast(this, checked.error, 0);
            return;
        }
        askRestore(checked);
    });
}

void SettingsScreen::askRestore(const BackupOutcome& checked)
{
    BackupService& backups = m_ctx.backups();
    // madeAt counts milliseconds since the epoch; QDateTime turns it into local time. The same
    // text is used again in the success toast.
    const QString made = QDateTime::fromMSecsSinceEpoch(checked.madeAt).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    QString text = trValues(QStringLiteral("The shop's data on this till is replaced by the copy made on %1. The "
                                           "current data is kept aside in %2."),
                            {made, QDir::toNativeSeparators(BackupService::replacedFolder())});
    // With 0 pending changes the warning paragraph is left out; from 1 on it names the number that
    // would be lost.
    if (checked.pending >= 1)
        text += QStringLiteral("\n\n")
                + trValues(QStringLiteral("%1 changes on this till have not been uploaded yet and are not in the "
                                          "backup. Restoring loses them; sync first to keep them."),
                           {QString::number(checked.pending)});
    if (!confirm(this, QStringLiteral("Restore this backup?"), text, QStringLiteral("Restore"))) {
        backups.discard(checked);
        return;
    }
    // Asked only after the confirmation, since a sync can start while the dialog is open.
    if (m_ctx.sync().busy()) {
        backups.discard(checked);
        toast(this, QStringLiteral("Sync is running. Try again in a moment."));
        return;
    }
    // An empty string means success. With a reason, the method ends here and no sync is started.
    const QString why = backups.restore(checked);
    if (!why.isEmpty()) {
        toast(this, trValues(QStringLiteral("The backup was not restored: %1"), {tovik::tr(why)}), 0);
        return;
    }
    // Everything newer than the copy comes back from the other devices through the service.
    m_ctx.sync().syncNow();
    toast(this, trValues(QStringLiteral("Backup of %1 restored. Syncing brings back what was sent since."), {made}),
          8000);
}

} // namespace tovik
