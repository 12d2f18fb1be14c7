/*
 * Builds the settings page as a scrolling column of cards and keeps it in step with the session,
 * the sync service and the backup service. build() makes the widgets and connects each row to its
 * action; refresh() then fills in the current values, and runs again on the services' changed
 * signals, when the page is shown and when the layout direction changes. The two meet through row
 * names, which serve as keys in m_rows, so build() has to run first. A switch between light and
 * dark replaces the widgets through rebuild().
 */
#include "screens/settings_screen/settings_screen.h"

#include "core/backup/backup_service.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/labels/label_format.h"
#include "core/session/session.h"
#include "core/sync/sync_service.h"
#include "root/app_context.h"
#include "root/theme.h"
#include "screens/home_screen/section_page.h"
#include "screens/icons/material_icon.h"
#include "screens/label_settings/label_printer_settings.h"
#include "screens/legal_screen/legal_screen.h"
#include "screens/settings_screen/choice_strip.h"
#include "screens/settings_screen/settings_row.h"
#include "screens/settings_screen/settings_texts.h"
#include "screens/ui/auth_card.h"
#include "screens/ui/css_color.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tovik {
namespace {

constexpr int kColumnWidth = 760;

// The order must match the entries of the Appearance strip: build() turns a strip index into one
// of these strings and refresh() turns the stored string back into an index.
const QStringList kThemes{QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark")};

} // namespace

SettingsScreen::SettingsScreen(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx), m_session(ctx.session())
{
    setObjectName(QStringLiteral("SettingsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Needs the outer layout above, since build() adds the scroll area to layout().
    build();
    // Connected here and not in build(), so a rebuild doesn't add a second set. They come after
    // build() because refresh() needs the rows.
    connect(&m_session, &Session::changed, this, &SettingsScreen::refresh);
    connect(&m_ctx.sync(), &SyncService::changed, this, &SettingsScreen::refresh);
    connect(&m_ctx.backups(), &BackupService::changed, this, &SettingsScreen::refresh);
    refresh();
}

// Adds a card at the end of m_column, so the order of calls is the order on the page. The card
// starts without a parent and gets one when it is added to the column. With both texts empty it
// has no heading and no gap under it.
QWidget* SettingsScreen::group(const QString& title, const QString& subtitle)
{
    auto* card = new QFrame;
    card->setProperty("card", true);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(8, 12, 8, 8);
    col->setSpacing(0);
    if (!title.isEmpty()) {
        auto* heading = new Text(title, card);
        heading->setObjectName(QStringLiteral("groupTitle"));
        heading->setStyleSheet(
            QStringLiteral("font-weight: 700; color: %1; padding: 0 12px;").arg(cssColor(currentTheme().primary)));
        col->addWidget(heading);
    }
    if (!subtitle.isEmpty()) {
        auto* sub = new Text(subtitle, card);
        sub->setProperty("role", QStringLiteral("muted"));
        sub->setWordWrap(true);
        sub->setStyleSheet(QStringLiteral("padding: 0 12px;"));
        col->addWidget(sub);
    }
    if (!title.isEmpty() || !subtitle.isEmpty())
        col->addSpacing(4);
    m_column->addWidget(card);
    return card;
}

// Makes a row at the end of a card and files it in m_rows. `group` must be a card from group(),
// because its layout is cast to QVBoxLayout without a check. The name is map key, object name and
// style selector in one, so it has to be unique on the page. For "taxRateRow" the rule
// "QFrame#settingsRow:hover" becomes "QFrame#taxRateRow:hover"; without that replacement the row
// would lose its hover and focus look.
SettingsRow* SettingsScreen::addRow(QWidget* group, const QString& name, const QString& icon, const QString& title)
{
    auto* r = new SettingsRow(icon, title, group);
    r->setObjectName(name);
    // The row's own style rule names it by its object name.
    r->setStyleSheet(r->styleSheet().replace(QStringLiteral("#settingsRow"), u'#' + name));
    static_cast<QVBoxLayout*>(group->layout())->addWidget(r);
    // QHash and QMap inserts replace an existing entry, so a repeated name would leave the earlier
    // row on the page but out of reach of refresh().
    m_rows.insert(name, r);
    return r;
}

void SettingsScreen::rebuild()
{
    // Colours are fixed when widgets are made; a new theme gets new widgets.
    m_scroll->hide();
    // Deletion waits for the event loop, so the old page is hidden first; otherwise both pages
    // would share the layout until then.
    m_scroll->deleteLater();
    // The map still points at the old rows, which are about to be deleted; build() fills it with
    // the new ones.
    m_rows.clear();
    build();
    // build() makes a new title that is visible by default, and showEvent() doesn't run again for
    // a screen already on show.
    m_header->setVisible(!qobject_cast<SectionPage*>(parentWidget()));
    refresh();
}

// Creates every widget but few values: the texts that depend on state are left to refresh(), so
// build() must be followed by it. Besides the constructor, rebuild() calls this, and each member
// pointer set here then moves to the new widget.
void SettingsScreen::build()
{
    // Remembers which theme these widgets were coloured for; refresh() compares against it.
    m_builtDark = currentTheme().dark;
    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(AuthCard::scrollStyle());
    layout()->addWidget(scroll);
    auto* page = new QWidget;
    auto* center = new QHBoxLayout(page);
    center->setContentsMargins(18, 14, 18, 24);
    auto* column = new QWidget(page);
    column->setMaximumWidth(kColumnWidth);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    center->addStretch();
    // The stretch of 100 gives the column all the width up to its maximum, and the two side
    // stretches share the rest. In a page 1200 wide the margins leave 1164, the column takes 760,
    // and about 202 remain on each side.
    center->addWidget(column, 100);
    center->addStretch();
    scroll->setWidget(page);

    auto* title = new Text(QStringLiteral("Settings"), column);
    title->setProperty("role", QStringLiteral("title"));
    m_header = title;
    m_column->addWidget(title);

    // The account and its recovery e-mail.
    QWidget* g = group(QString());
    addRow(g, QStringLiteral("accountRow"), QStringLiteral("person"), QString())->setCursor(Qt::ArrowCursor);
    // Nothing is connected to this row's activated(), so it is kept out of the Tab order and shows
    // the ordinary arrow.
    m_rows[QStringLiteral("accountRow")]->setFocusPolicy(Qt::NoFocus);
    SettingsRow* r =
        addRow(g, QStringLiteral("recoveryEmailRow"), QStringLiteral("email"), QStringLiteral("Recovery email"));
    auto* pen = new QLabel;
    pen->setPixmap(materialPixmap(QStringLiteral("edit"), currentTheme().onSurfaceVariant, 20, devicePixelRatioF()));
    r->setTrailing(pen);
    connect(r, &SettingsRow::activated, this, &SettingsScreen::editEmail);

    g = group(QStringLiteral("Receipt & shop"));
    // One editable text: the row's name, icon and title, then the dialog's title and the key under
    // which the text is edited. The dialog title is separate because it can differ, as with
    // "Currency" and "Currency symbol".
    struct TextRow {
        const char* name;
        const char* icon;
        const char* title;
        const char* dialog;
        const char* key;
    };
    // A row added here also needs a line in refresh(), which sets each of these subtitles by name.
    const TextRow texts[] = {
        {"shopNameRow", "storefront", "Shop name", "Shop name", "shop_name"},
        {"addressRow", "place", "Address", "Address", "shop_address"},
        {"phoneRow", "phone", "Phone on receipt", "Phone", "shop_phone"},
        {"footerRow", "notes", "Receipt footer", "Receipt footer", "receipt_footer"},
        {"currencyRow", "payments", "Currency", "Currency symbol", "currency"},
    };
    for (const TextRow& t : texts) {
        r = addRow(g, QLatin1String(t.name), QLatin1String(t.icon), QLatin1String(t.title));
        // Copied into QStrings because the lambda outlives the loop and the array.
        const QString dialog = QLatin1String(t.dialog);
        const QString key = QLatin1String(t.key);
        connect(r, &SettingsRow::activated, this, [this, r, dialog, key] {
            // The prefill is what the row shows, except an address shown as "-".
            editText(dialog, key, key == QLatin1String("shop_address") ? m_session.shopAddress() : r->subtitleShown());
        });
    }

    g = group(QStringLiteral("Tax / GST"), QStringLiteral("Shared by all devices"));
    r = addRow(g, QStringLiteral("taxNameRow"), QStringLiteral("percent"), QStringLiteral("Tax name"));
    // Prefills the stored name, or "GST" if none is stored. The lambda reads it when the row is
    // activated, so the dialog opens with the value of that moment.
    connect(r, &SettingsRow::activated, this, [this] {
        editText(QStringLiteral("Tax name (e.g. GST, VAT)"), QStringLiteral("tax_name"),
                 m_session.prefs().getString(QStringLiteral("tax_name")).value_or(QStringLiteral("GST")));
    });
    r = addRow(g, QStringLiteral("taxRateRow"), QStringLiteral("calculate"), QStringLiteral("Tax rate (%)"));
    connect(r, &SettingsRow::activated, this, [this] {
        const double rate = m_session.taxRate();
        // A rate of 0 opens an empty field instead of one showing "0".
        editText(QStringLiteral("Tax rate in percent (0 = no tax)"), QStringLiteral("tax_rate"),
                 rate == 0 ? QString() : qtyText(rate));
    });
    r = addRow(g, QStringLiteral("taxInclusiveRow"), QStringLiteral("price_check"),
               QStringLiteral("Prices already include tax"));
    m_taxInclusive = new ToggleSwitch;
    m_taxInclusive->setObjectName(QStringLiteral("taxInclusiveSwitch"));
    r->setTrailing(m_taxInclusive);
    // Listens to clicked, not toggled: setChecked() in refresh() emits only toggled, so showing a
    // stored value doesn't write it back.
    connect(m_taxInclusive, &QAbstractButton::clicked, this, [this](bool on) {
        // Stored as the text "1" or "0"; refresh() compares with "1" when it picks the subtitle.
        m_session.setPref(QStringLiteral("tax_inclusive"), on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    // Goes through the switch's click(), so the row and the switch share one path and the
    // preference is written in one place.
    connect(r, &SettingsRow::activated, m_taxInclusive, &QAbstractButton::click);

    g = group(QString());
    r = addRow(g, QStringLiteral("autoPrintRow"), QStringLiteral("receipt"),
               QStringLiteral("Print receipt by default"));
    m_autoPrint = new ToggleSwitch;
    m_autoPrint->setObjectName(QStringLiteral("autoPrintSwitch"));
    r->setTrailing(m_autoPrint);
    connect(m_autoPrint, &QAbstractButton::clicked, this,
            [this](bool on) { m_session.setPref(QStringLiteral("auto_print"), on); });
    connect(r, &SettingsRow::activated, m_autoPrint, &QAbstractButton::click);

    g = group(QStringLiteral("Language"));
    // Each language is named in its own script, whatever the display language.
    m_language = new ChoiceStrip({{QStringLiteral("English"), false}, {QStringLiteral("اردو"), false}}, g);
    m_language->setObjectName(QStringLiteral("languageStrip"));
    m_language->setContentsMargins(12, 6, 12, 8);
    g->layout()->addWidget(m_language);
    // Index 1 is Urdu and any other index English; refresh() makes the same mapping in reverse.
    // The order of the two entries above therefore matters.
    connect(m_language, &ChoiceStrip::chosen, this,
            [this](int i) { m_session.setLang(i == 1 ? QStringLiteral("ur") : QStringLiteral("en")); });

    g = group(QStringLiteral("Appearance"));
    m_theme = new ChoiceStrip({{QStringLiteral("Auto")}, {QStringLiteral("Light")}, {QStringLiteral("Dark")}}, g);
    m_theme->setObjectName(QStringLiteral("themeStrip"));
    m_theme->setContentsMargins(12, 6, 12, 8);
    g->layout()->addWidget(m_theme);
    // An index outside the list falls back to the first entry, "system".
    connect(m_theme, &ChoiceStrip::chosen, this,
            [this](int i) { m_session.setPref(QStringLiteral("theme"), kThemes.value(i, kThemes.first())); });

    g = group(QStringLiteral("Printer (this device)"));
    r = addRow(g, QStringLiteral("printMethodRow"), QStringLiteral("print"), QStringLiteral("Print method"));
    connect(r, &SettingsRow::activated, this, &SettingsScreen::pickMode);
    r = addRow(g, QStringLiteral("selectedPrinterRow"), QStringLiteral("local_printshop"),
               QStringLiteral("Selected printer"));
    connect(r, &SettingsRow::activated, this, &SettingsScreen::pickPrinter);
    r = addRow(g, QStringLiteral("paperWidthRow"), QStringLiteral("straighten"), QStringLiteral("Paper width"));
    // Switches between two widths without a dialog. An unset width counts as 80, so the first tap
    // gives 58 and the next gives 80 again; a stored width other than 80 also leads to 80. Only
    // paperMm is filled in, and the other fields of PrinterChoice keep their defaults.
    connect(r, &SettingsRow::activated, this, [this] {
        const auto stored = m_session.prefs().getInt(QStringLiteral("paper_mm"));
        PrinterChoice c;
        c.paperMm = !stored || *stored == 80 ? 58 : 80;
        m_session.setPrinter(c);
    });
    r = addRow(g, QStringLiteral("labelPrinterRow"), QStringLiteral("label"), QStringLiteral("Barcode label printer"));
    connect(r, &SettingsRow::activated, this, [this] { openLabelPrinterSettings(m_ctx, this); });
    r = addRow(g, QStringLiteral("testPrintRow"), QStringLiteral("print"), QStringLiteral("Test print"));
    connect(r, &SettingsRow::activated, this, &SettingsScreen::testPrint);

    g = group(QStringLiteral("Sync"));
    r = addRow(g, QStringLiteral("syncRow"), QStringLiteral("cloud_done"), QString());
    r->setCursor(Qt::ArrowCursor);
    m_syncButton = new TrButton(QStringLiteral("Sync now"), TrButton::Kind::Outlined);
    m_syncButton->setObjectName(QStringLiteral("syncNowButton"));
    r->setTrailing(m_syncButton);
    connect(m_syncButton, &QPushButton::clicked, this, [this] { m_ctx.sync().syncNow(); });
    // click() does nothing on a disabled button, so activating the row during a sync is ignored
    // too.
    connect(r, &SettingsRow::activated, m_syncButton, &QPushButton::click);

    g = group(QStringLiteral("Backups"));
    // A bare QLabel, not a SettingsRow, so its wording and its side are set by refresh().
    m_backupNote = new QLabel(g);
    m_backupNote->setObjectName(QStringLiteral("backupNote"));
    m_backupNote->setProperty("role", QStringLiteral("muted"));
    m_backupNote->setWordWrap(true);
    m_backupNote->setTextFormat(Qt::PlainText);
    m_backupNote->setStyleSheet(QStringLiteral("padding: 0 12px 4px 12px;"));
    g->layout()->addWidget(m_backupNote);
    r = addRow(g, QStringLiteral("backUpNowRow"), QStringLiteral("backup"), QStringLiteral("Back up now"));
    connect(r, &SettingsRow::activated, this, &SettingsScreen::backUpNow);
    r = addRow(g, QStringLiteral("restoreRow"), QStringLiteral("settings_backup_restore"),
               QStringLiteral("Restore from a backup"));
    connect(r, &SettingsRow::activated, this, &SettingsScreen::restoreBackup);

    g = group(QStringLiteral("About"));
    r = addRow(g, QStringLiteral("privacyRow"), QStringLiteral("privacy_tip"), QStringLiteral("Privacy Policy"));
    // The last argument picks the document: false here for the privacy policy, true below for the
    // terms.
    connect(r, &SettingsRow::activated, this, [this] { LegalScreen::open(this, m_session, false); });
    r = addRow(g, QStringLiteral("termsRow"), QStringLiteral("description"), QStringLiteral("Terms of Service"));
    connect(r, &SettingsRow::activated, this, [this] { LegalScreen::open(this, m_session, true); });
    r = addRow(g, QStringLiteral("deleteAccountRow"), QStringLiteral("delete_forever"),
               QStringLiteral("Delete my account"));
    r->setDanger(true);
    // Fixed text, so it is set once here and refresh() leaves this row alone.
    r->setSubtitle(QStringLiteral("Permanently removes your account and all its data"));
    connect(r, &SettingsRow::activated, this, &SettingsScreen::deleteAccount);

    g = group(QString());
    r = addRow(g, QStringLiteral("logoutRow"), QStringLiteral("logout"), QStringLiteral("Logout"));
    connect(r, &SettingsRow::activated, this, &SettingsScreen::logout);
    // Takes up spare height, so on a tall window the cards stay together at the top.
    m_column->addStretch();
}

// Copies the current state into the existing widgets and can be run at any time after build(). It
// sets every value afresh without asking what changed, because the signals that call it carry no
// such detail here. Text already put together by trValues() is passed with `translate` false, so
// that the row doesn't look up the finished sentence as a phrase.
void SettingsScreen::refresh()
{
    Session& s = m_session;
    // Signed out and with no user data there is nothing to show, so the widgets keep what they
    // had.
    if (!s.signedIn() && s.user().isEmpty())
        return;
    if (currentTheme().dark != m_builtDark) {
        // Set at once, before the queued rebuild runs, so that further refreshes in the meantime
        // don't queue another one.
        m_builtDark = currentTheme().dark;
        // Queued, so the widgets are replaced only after the current signal handlers have
        // returned; a tap on the Appearance strip may be what led here. The return skips filling
        // widgets that are about to go, and rebuild() calls refresh() for the new ones.
        QMetaObject::invokeMethod(this, &SettingsScreen::rebuild, Qt::QueuedConnection);
        return;
    }
    // Returns an optional: a key that was never stored stays distinct from an empty text.
    const auto stored = [&s](const char* key) { return s.prefs().getString(QLatin1String(key)); };

    SettingsRow* account = row(QStringLiteral("accountRow"));
    // Name and phone are values, so neither is looked up in the phrase table.
    account->setTitleValue(s.user().value(QStringLiteral("name")).toString());
    account->setSubtitle(s.user().value(QStringLiteral("phone")).toString(), false);

    const QString email = s.recoveryEmail();
    if (email.isEmpty())
        row(QStringLiteral("recoveryEmailRow"))
            ->setSubtitle(QStringLiteral("Not set. Add one to reset a forgotten password by email."));
    else
        row(QStringLiteral("recoveryEmailRow"))
            ->setSubtitle(trValues(s.recoveryEmailVerified()
                                       ? QStringLiteral("%1  (confirmed)")
                                       : QStringLiteral("%1  (not confirmed: tap to confirm, until then only SMS "
                                                        "reset works)"),
                                   {email}),
                          false);

    row(QStringLiteral("shopNameRow"))->setSubtitle(s.shopName(), false);
    const QString address = s.shopAddress();
    row(QStringLiteral("addressRow"))->setSubtitle(address.isEmpty() ? QStringLiteral("-") : address, false);
    row(QStringLiteral("phoneRow"))->setSubtitle(s.shopPhone(), false);
    row(QStringLiteral("footerRow"))->setSubtitle(s.receiptFooter(), false);
    row(QStringLiteral("currencyRow"))->setSubtitle(s.currency(), false);

    row(QStringLiteral("taxNameRow"))->setSubtitle(s.taxName(), false);
    const double rate = s.taxRate();
    if (rate == 0)
        row(QStringLiteral("taxRateRow"))->setSubtitle(QStringLiteral("No tax charged"));
    else
        row(QStringLiteral("taxRateRow"))->setSubtitle(qtyText(rate) + QStringLiteral("%"), false);
    // With no stored value the optional compares unequal to "1", which gives the "added on top"
    // text.
    const bool inclusive = stored("tax_inclusive") == QStringLiteral("1");
    m_taxInclusive->setChecked(s.taxInclusive());
    row(QStringLiteral("taxInclusiveRow"))
        ->setSubtitle(inclusive ? QStringLiteral("Tax is shown inside the price")
                                : QStringLiteral("Tax is added on top of the price"));
    m_autoPrint->setChecked(s.autoPrint());

    m_language->setCurrent(s.lang() == QLatin1String("ur") ? 1 : 0);
    // indexOf() gives -1 for an unknown choice, and max() turns that into 0, "Auto": "dark"
    // selects 2, an unlisted word 0. The template argument is needed because indexOf() returns
    // qsizetype while 0 is an int.
    m_theme->setCurrent(std::max<qsizetype>(0, kThemes.indexOf(s.themeChoice())));

    const QString mode = s.printerMode();
    row(QStringLiteral("printMethodRow"))->setSubtitle(printMethodLabel(mode));
    SettingsRow* chosen = row(QStringLiteral("selectedPrinterRow"));
    // In "dialog" mode no printer is chosen in advance, so the row is hidden, though its subtitle
    // is still filled below.
    chosen->setVisible(mode != QLatin1String("dialog"));
    // Only "direct" uses the printer name; in the other modes the Bluetooth name is shown.
    const QString printer = mode == QLatin1String("direct") ? s.printerName() : s.bluetoothName();
    if (printer.isEmpty())
        chosen->setSubtitle(QStringLiteral("Tap to choose"));
    else
        chosen->setSubtitle(printer, false);
    row(QStringLiteral("paperWidthRow"))
        ->setSubtitle(trValues(QStringLiteral("%1 mm"), {QString::number(s.paperMm())}), false);
    // The size is isolated by itself because it shares the line with a translated label; otherwise
    // its digits could change places in a right-to-left text.
    row(QStringLiteral("labelPrinterRow"))
        ->setSubtitle(isolate(labelSizeText(s.labelWidthMm(), s.labelHeightMm())) + QStringLiteral("  •  ")
                          + tovik::tr(labelMethodLabel(s.labelMode())),
                      false);

    SyncService& sync = m_ctx.sync();
    SettingsRow* syncRow = row(QStringLiteral("syncRow"));
    const int pending = sync.pending();
    const QStringList clocks = sync.clockWarnings();
    // Clock warnings come before the upload state: with a warning and 3 pending changes the icon
    // is "schedule", with the 3 changes alone "cloud_off".
    syncRow->setIcon(!clocks.isEmpty() ? QStringLiteral("schedule")
                     : pending < 1     ? QStringLiteral("cloud_done")
                                       : QStringLiteral("cloud_off"));
    // The title switches between a phrase and a finished sentence with a number, so the two
    // branches use different setters, each of which also sets the translation flag.
    if (pending < 1)
        syncRow->setTitle(QStringLiteral("Everything is synced"));
    else
        syncRow->setTitleValue(trValues(QStringLiteral("%1 changes waiting to upload"), {QString::number(pending)}));
    // The first that applies wins: an error, clock warnings, the time of the last sync, then the
    // general hint. An error that is present but empty is passed over.
    if (const auto error = sync.lastError(); error && !error->isEmpty())
        syncRow->setSubtitle(*error);
    else if (!clocks.isEmpty())
        syncRow->setSubtitle(clocks.join(QLatin1Char('\n')));
    else if (const auto last = sync.lastSync())
        syncRow->setSubtitle(
            trValues(QStringLiteral("Last sync %1"), {last->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))}),
            false);
    else
        syncRow->setSubtitle(QStringLiteral("Works offline. Syncs automatically when online."));
    m_syncButton->setSource(sync.busy() ? QStringLiteral("Syncing...") : QStringLiteral("Sync now"));
    m_syncButton->setEnabled(!sync.busy());

    BackupService& backups = m_ctx.backups();
    // SettingsRow aligns its own labels, but this label stands outside any row. AlignAbsolute
    // keeps Qt from mirroring the chosen side a second time.
    m_backupNote->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft)
                               | Qt::AlignAbsolute);
    // The daily schedule and the 7 copies are only stated here, not enforced; the sentence has to
    // follow the backup service if that changes.
    m_backupNote->setText(trValues(QStringLiteral("A copy is made every day in %1; the last 7 are kept."),
                                   {QDir::toNativeSeparators(BackupService::dailyFolder())}));
    SettingsRow* now = row(QStringLiteral("backUpNowRow"));
    now->setSubtitle(backups.busy()
                         ? QStringLiteral("Making a copy...")
                         : QStringLiteral("Save a copy of the shop's data to a USB stick or another folder"));
    // A running check comes before the date of the last daily copy, so the row shows progress
    // after a file was picked.
    if (backups.checking())
        row(QStringLiteral("restoreRow"))->setSubtitle(QStringLiteral("Checking the backup..."));
    else if (const auto last = backups.lastDaily())
        row(QStringLiteral("restoreRow"))
            ->setSubtitle(
                trValues(QStringLiteral("Last daily copy %1"), {last->toString(QStringLiteral("yyyy-MM-dd HH:mm"))}),
                false);
    else
        row(QStringLiteral("restoreRow"))->setSubtitle(QStringLiteral("No daily copy yet"));
}

void SettingsScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The side of the backup note is worked out in refresh(), so a new direction needs another
    // run. The test on m_backupNote keeps that from happening before build() has made the widgets.
    if (event->type() == QEvent::LayoutDirectionChange && m_backupNote)
        refresh();
}

void SettingsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opened as a page from "More", the page's own bar already names it.
    m_header->setVisible(!qobject_cast<SectionPage*>(parentWidget()));
    // Picks up whatever changed without one of the connected signals, such as a theme switched
    // while the page was hidden.
    refresh();
}

} // namespace tovik
