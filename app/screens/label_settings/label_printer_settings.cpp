/*
 * Shows the label printing settings as rows and writes the user's choices back to the session. The
 * rows are filled from the session and the page keeps no copy of the settings, so it relies on
 * Session::changed to call rebuild() and show new values. Clicking a row runs one of the pick
 * methods, which ask in a dialog and pass the session a LabelPrinterChoice with just the chosen
 * fields set. The test row prints a sample through printLabels() with that same session.
 */
#include "screens/label_settings/label_printer_settings.h"

#include "core/i18n/translate.h"
#include "core/labels/label_format.h"
#include "core/session/session.h"
#include "core/thermal/bluetooth_print.h"
#include "print/direct_print.h"
#include "print/label_print.h"
#include "root/app_context.h"
#include "root/navigator.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/label_settings/label_size_dialog.h"
#include "screens/label_settings/list_choice_dialog.h"
#include "screens/staff_screen/staff_card.h"
#include "screens/ui/auth_card.h"
#include "screens/ui/navigator_of.h"
#include "screens/ui/text.h"
#include "screens/ui/title_bar.h"
#include "screens/ui/toast_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tovik {

QString labelModeText(const QString& mode)
{
    // Takes the stored mode id, not a display text. An id other than these two, "dialog" included,
    // gets the text for asking every time.
    if (mode == QLatin1String("direct"))
        return QStringLiteral("Windows printer, no dialog");
    if (mode == QLatin1String("bluetooth"))
        return QStringLiteral("Bluetooth label / barcode printer");
    return QStringLiteral("Ask every time (system print dialog)");
}

QString labelLangText(const QString& lang)
{
    // Everything except "tspl" is shown as ESC/POS, so an empty or unknown id reads that way too.
    return lang == QLatin1String("tspl") ? QStringLiteral("TSPL") : QStringLiteral("ESC/POS image");
}

LabelPrinterSettings::LabelPrinterSettings(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_session(ctx.session())
{
    setObjectName(QStringLiteral("LabelPrinterSettings"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new TitleBar(QStringLiteral("Barcode label printer"), this));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(AuthCard::scrollStyle());
    auto* content = new QWidget;
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 8, 16, 24);
    m_list = new QWidget(content);
    m_list->setMaximumWidth(720);
    centre->addStretch();
    // The list gets the width first, up to its maximum of 720; on a wider window the stretches on
    // both sides share the rest and keep it centred.
    centre->addWidget(m_list, 10);
    centre->addStretch();
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    // The rows exist only through rebuild(), so it is connected for later changes and also called
    // once directly to fill the page.
    connect(&m_session, &Session::changed, this, &LabelPrinterSettings::rebuild);
    rebuild();
}

// Makes a clickable card and returns it without placing it; rebuild() adds it to the layout. The
// action is a pointer to one of this class's methods, run on this page when the card is clicked.
QWidget* LabelPrinterSettings::row(const QString& objectName, const QString& title, const QString& value,
                                   void (LabelPrinterSettings::*action)())
{
    auto* card = new StaffCard(m_list);
    card->setObjectName(objectName);
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(16, 10, 16, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* t = new Text(title, card);
    t->setStyleSheet(QStringLiteral("font-weight: 700;"));
    texts->addWidget(t);
    auto* v = new Text(value, card);
    // The name is the same in each card, so a lookup for "value" has to start from the card with
    // the wanted object name.
    v->setObjectName(QStringLiteral("value"));
    // A printer name or a size starts where the screen reads from, not where its letters do.
    const Qt::Alignment side =
        (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    t->setAlignment(side);
    v->setAlignment(side);
    v->setProperty("role", QStringLiteral("muted"));
    v->setWordWrap(true);
    texts->addWidget(v);
    line->addLayout(texts, 1);
    auto* chevron = new QLabel(card);
    chevron->setPixmap(materialPixmap(layoutDirection() == Qt::RightToLeft ? QStringLiteral("chevron_left")
                                                                           : QStringLiteral("chevron_right"),
                                      currentTheme().onSurfaceVariant, 22, devicePixelRatioF()));
    line->addWidget(chevron);
    connect(card, &StaffCard::clicked, this, action);
    return card;
}

void LabelPrinterSettings::rebuild()
{
    // Rows are few and fixed; rebuilt whole on every change of the session.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // takeAt() hands over the layout item but not its widget, so both are disposed of here.
        // The widget goes through deleteLater() because it may be the sender of the signal that
        // led to this call, such as a check box just toggled. The stretch at the end has no
        // widget, hence the test.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The mode decides which rows exist: "dialog" has neither a printer nor a language row,
    // "direct" has the printer row, and "bluetooth" has both.
    const QString mode = m_session.labelMode();
    auto* intro =
        new Text(QStringLiteral("Settings for printing product barcode labels. They are kept on this device and "
                                "are separate from the receipt printer."),
                 m_list);
    intro->setWordWrap(true);
    intro->setProperty("role", QStringLiteral("muted"));
    m_rows->addWidget(intro);
    m_rows->addWidget(row(QStringLiteral("modeRow"), QStringLiteral("Print method"), labelModeText(mode),
                          &LabelPrinterSettings::_pickMode));
    if (mode != QLatin1String("dialog")) {
        // Windows and Bluetooth printers are stored under separate names, so the row shows the one
        // that belongs to the current mode.
        const QString name = mode == QLatin1String("direct") ? m_session.labelPrinterName() : m_session.labelBtName();
        m_rows->addWidget(row(QStringLiteral("printerRow"), QStringLiteral("Selected printer"),
                              name.isEmpty() ? QStringLiteral("Tap to choose") : isolate(name),
                              &LabelPrinterSettings::_pickPrinter));
    }
    if (mode == QLatin1String("bluetooth"))
        m_rows->addWidget(row(QStringLiteral("langRow"), QStringLiteral("Printer language"),
                              labelLangText(m_session.labelLang()), &LabelPrinterSettings::_pickLang));
    m_rows->addWidget(row(QStringLiteral("sizeRow"), QStringLiteral("Label size"),
                          isolate(labelSizeText(m_session.labelWidthMm(), m_session.labelHeightMm())),
                          &LabelPrinterSettings::_pickSize));
    auto switchRow = [this](const QString& name, const QString& text, bool on, auto store) {
        auto* box = new QCheckBox(tovik::tr(text), m_list);
        box->setObjectName(name);
        // Set before the connection is made, so that filling in the stored state doesn't count as
        // a toggle and write to the session.
        box->setChecked(on);
        box->setMinimumHeight(40);
        connect(box, &QCheckBox::toggled, this, store);
        m_rows->addWidget(box);
        return box;
    };
    m_name = switchRow(QStringLiteral("nameSwitch"), QStringLiteral("Print product name"), m_session.labelShowName(),
                       [this](bool on) {
                           // The choice starts out blank and carries just this switch, so the
                           // handler never passes on values it read earlier for the other
                           // settings.
                           m_session.setLabelPrinter([&] {
                               LabelPrinterChoice c;
                               c.showName = on;
                               return c;
                           }());
                       });
    m_price = switchRow(QStringLiteral("priceSwitch"), QStringLiteral("Print price"), m_session.labelShowPrice(),
                        [this](bool on) {
                            m_session.setLabelPrinter([&] {
                                LabelPrinterChoice c;
                                c.showPrice = on;
                                return c;
                            }());
                        });
    m_rows->addWidget(row(QStringLiteral("testRow"), QStringLiteral("Test label"),
                          QStringLiteral("Prints one sample label with the settings above"),
                          &LabelPrinterSettings::_test));
    auto* tips =
        new Text(QStringLiteral("Tips: on Windows install the label printer driver and use \"Windows printer\". "
                                "On Android pair the printer in phone Bluetooth settings first. If a Bluetooth "
                                "printout is blank or inverted, switch the printer language. Barcodes that are "
                                "valid EAN-13 print as EAN-13, anything else as Code 128."),
                 m_list);
    tips->setObjectName(QStringLiteral("tips"));
    tips->setWordWrap(true);
    tips->setProperty("role", QStringLiteral("muted"));
    tips->setContentsMargins(4, 8, 4, 0);
    m_rows->addWidget(tips);
    m_rows->addStretch();
}

void LabelPrinterSettings::_pickMode()
{
    // The page can be gone by the time the dialog returns. The guard is tested before any member
    // is touched, and a cancelled dialog changes nothing.
    QPointer<LabelPrinterSettings> self(this);
    const auto mode = chooseFromList(
        this, QStringLiteral("Label print method"),
        {{QStringLiteral("Ask every time (system print dialog)"), QStringLiteral("dialog")},
         {QStringLiteral("Windows printer, no dialog (label printer driver)"), QStringLiteral("direct")}});
    if (!mode || !self)
        return;
    m_session.setLabelPrinter([&] {
        LabelPrinterChoice c;
        c.mode = *mode;
        return c;
    }());
    // Goes straight on to the choice of printer. The mode has to be stored before this, because
    // _pickPrinter() reads it back from the session to decide which printers to list.
    if (*mode == QLatin1String("direct"))
        _pickPrinter();
}

// Lists the printers that suit the stored mode, lets the user pick one and stores it. "direct"
// lists Windows printers; any other mode lists paired Bluetooth ones.
void LabelPrinterSettings::_pickPrinter()
{
    QPointer<LabelPrinterSettings> self(this);
    const bool direct = m_session.labelMode() == QLatin1String("direct");
    PrinterEntries printers;
    QString error;
    if (direct)
        printers = windowsPrinters();
    else
        printers = pairedBluetoothPrinters(&error);
    if (!self)
        return;
    // Only the Bluetooth listing can fill in an error. It is reported instead of an empty list,
    // which would wrongly suggest that no printer is paired.
    if (!error.isEmpty()) {
        toast(this, QStringLiteral("Could not list printers: ") + error);
        return;
    }
    // The name is what the user sees and the id is what the dialog gives back, so two printers
    // with the same name can still be told apart if their ids differ.
    QList<QPair<QString, QString>> choices;
    for (const PrinterEntry& p : printers)
        choices.append({p.name, p.id});
    const auto chosen = chooseFromList(
        this, direct ? QStringLiteral("Choose label printer") : QStringLiteral("Choose paired Bluetooth printer"),
        choices,
        QStringLiteral("None found. For Bluetooth, pair the printer in phone Settings first. On Windows, install the "
                       "printer driver first."));
    if (!chosen || !self)
        return;
    // For a Windows printer the chosen id is stored as the printer's name, and the Bluetooth
    // fields are not set.
    if (direct) {
        m_session.setLabelPrinter([&] {
            LabelPrinterChoice c;
            c.name = *chosen;
            return c;
        }());
        return;
    }
    // The dialog returns the id alone, so the entry is looked up again to store its name as well;
    // rebuild() shows that name in the printer row.
    for (const PrinterEntry& p : printers)
        if (p.id == *chosen)
            m_session.setLabelPrinter([&] {
                LabelPrinterChoice c;
                c.btMac = p.id;
                c.btName = p.name;
                return c;
            }());
}

void LabelPrinterSettings::_pickLang()
{
    // The second string of each pair is the id that gets stored and that labelLangText() later
    // turns back into a short text.
    const auto lang = chooseFromList(
        this, QStringLiteral("Printer language"),
        {{QStringLiteral("TSPL (most label printers: TSC, Xprinter, Gprinter, HPRT...)"), QStringLiteral("tspl")},
         {QStringLiteral("ESC/POS image (thermal receipt printers used for labels)"), QStringLiteral("escpos")}});
    if (lang)
        m_session.setLabelPrinter([&] {
            LabelPrinterChoice c;
            c.lang = *lang;
            return c;
        }());
}

void LabelPrinterSettings::_pickSize()
{
    const auto size = askLabelSize(this, m_session.labelWidthMm(), m_session.labelHeightMm());
    // Width and height go into the session in one call, so no reader meets a new width with an old
    // height. A cancelled dialog leaves both as they were.
    if (size)
        m_session.setLabelPrinter([&] {
            LabelPrinterChoice c;
            c.w = size->width();
            c.h = size->height();
            return c;
        }());
}

// Prints one made-up product with the stored settings and shows whatever message comes back,
// whether returned or thrown.
void LabelPrinterSettings::_test()
{
    QPointer<LabelPrinterSettings> self(this);
    const Row sample{{QStringLiteral("name"), QStringLiteral("Test product")},
                     {QStringLiteral("barcode"), QStringLiteral("8964000100007")},
                     {QStringLiteral("sale_price"), 199.0}};
    QString message;
    try {
        // No returned value becomes an empty string, which means there is nothing to show and no
        // toast appears.
        message = printLabels(m_session, sample, 1).value_or(QString());
    } catch (const LabelJobError& e) {
        // LabelJobError has its own handler, placed first, so that its message() is used and not
        // the general what() text.
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    // The page may have been closed while the label was printing, and a toast needs it as its
    // parent.
    if (self && !message.isEmpty())
        toast(this, message);
}

void openLabelPrinterSettings(AppContext& ctx, QWidget* context)
{
    Navigator* nav = navigatorOf(context);
    // Without a navigator around the given widget nothing is opened, and the page isn't created,
    // so none is left without an owner.
    if (!nav)
        return;
    nav->push(new LabelPrinterSettings(ctx));
}

} // namespace tovik
