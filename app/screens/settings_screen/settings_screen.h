#pragma once

#include <QHash>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tovik {

class AppContext;
struct BackupOutcome;
class ChoiceStrip;
class Session;
class SettingsRow;
class ToggleSwitch;
class TrButton;

// "Settings": the account, the shop's receipt details and tax, this device's printers, the
// language and look, sync, backups and the legal texts. It stores nothing itself: every
// change goes through the session, and everything shown is read back from it.
class SettingsScreen : public QWidget {
    Q_OBJECT

public:
    explicit SettingsScreen(AppContext& ctx, QWidget* parent = nullptr);

    // Every row by its object name ("shopNameRow", "paperWidthRow", ...).
    SettingsRow* row(const QString& name) const { return m_rows.value(name); }
    ChoiceStrip* languageStrip() const { return m_language; }
    ChoiceStrip* themeStrip() const { return m_theme; }
    ToggleSwitch* taxInclusiveSwitch() const { return m_taxInclusive; }
    ToggleSwitch* autoPrintSwitch() const { return m_autoPrint; }
    TrButton* syncButton() const { return m_syncButton; }

    // Reads every shown value again from the session, the sync and the backups.
    void refresh();

    // What the rows run.
    void editText(const QString& title, const QString& key, const QString& prefill);
    void pickMode();
    void pickPrinter();
    void editEmail();
    void deleteAccount();
    void logout();
    void testPrint();
    void backUpNow();
    void restoreBackup();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* group(const QString& title, const QString& subtitle = {});
    SettingsRow* addRow(QWidget* group, const QString& name, const QString& icon, const QString& title);
    void build();
    void askRestore(const BackupOutcome& checked);
    void rebuild();

    AppContext& m_ctx;
    Session& m_session;
    QWidget* m_header = nullptr;
    QWidget* m_scroll = nullptr;
    bool m_builtDark = false;
    QVBoxLayout* m_column = nullptr;
    QHash<QString, SettingsRow*> m_rows;
    ChoiceStrip* m_language = nullptr;
    ChoiceStrip* m_theme = nullptr;
    ToggleSwitch* m_taxInclusive = nullptr;
    ToggleSwitch* m_autoPrint = nullptr;
    TrButton* m_syncButton = nullptr;
    QLabel* m_backupNote = nullptr;
};

} // namespace tovik
