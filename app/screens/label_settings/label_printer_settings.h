#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QVBoxLayout;

namespace tovik {

class AppContext;
class Session;

// How labels are printed on this device: method, printer, printer language, label size and
// what goes on a label, with a test label. Rebuilds whenever the session changes.
class LabelPrinterSettings : public QWidget {
    Q_OBJECT

public:
    explicit LabelPrinterSettings(AppContext& ctx, QWidget* parent = nullptr);

    void _pickMode();
    void _pickPrinter();
    void _pickLang();
    void _pickSize();
    void _test();

    QCheckBox* nameSwitch() const { return m_name; }
    QCheckBox* priceSwitch() const { return m_price; }

private:
    void rebuild();
    QWidget* row(const QString& objectName, const QString& title, const QString& value,
                 void (LabelPrinterSettings::*action)());

    AppContext& m_ctx;
    Session& m_session;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QCheckBox* m_name = nullptr;
    QCheckBox* m_price = nullptr;
};

// Opens the label printer's settings as a page above `context`.
void openLabelPrinterSettings(AppContext& ctx, QWidget* context);

// The short texts of the settings (also used by the label screen).
QString labelModeText(const QString& mode);
QString labelLangText(const QString& lang);

} // namespace tovik
