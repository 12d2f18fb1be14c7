/*
 * Asks for one line's discount without changing the line, which is only read for the starting
 * values. OK stores the chosen unit and the parsed number in m_answer, Remove stores an amount of
 * 0, and Cancel stores nothing. ask() runs the dialog and returns that answer, so applying it is
 * up to the caller.
 */
#include "screens/pos_screen/line_discount_dialog.h"

#include "core/cart/cart_line.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "screens/pos_screen/ask_number.h"
#include "screens/pos_screen/segmented_switch.h"
#include "screens/ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovik {

LineDiscountDialog::LineDiscountDialog(const CartLine& line, const QString& currency, QWidget* parent)
    : QDialog(parent), m_percent(line.discountPct), m_currency(currency)
{
    setObjectName(QStringLiteral("lineDiscountDialog"));
    const QString title =
        tovik::tr(QStringLiteral("Discount - ") + isolate(line.product.value(QStringLiteral("name")).toString()));
    setWindowTitle(title);
    setMinimumWidth(340);
    auto* col = new QVBoxLayout(this);
    col->addWidget(dialogHeading(title, this));

    auto* sw = new SegmentedSwitch(currency, QStringLiteral("%"), this);
    sw->setSecond(m_percent);
    // Connected after the starting unit is set, so setPercent() cannot run through the switch
    // before m_suffix, which it writes to, exists.
    connect(sw, &SegmentedSwitch::toggled, this, &LineDiscountDialog::setPercent);
    col->addWidget(sw, 0, Qt::AlignLeft);

    col->addWidget(new QLabel(tovik::tr(QStringLiteral("Discount")), this));
    auto* row = new QHBoxLayout;
    // A discount of 0 starts as an empty field, so the user can type without deleting a zero
    // first.
    m_field = new QLineEdit(line.discountValue == 0 ? QString() : qtyText(line.discountValue), this);
    m_field->setObjectName(QStringLiteral("discountField"));
    allowDecimalOnly(m_field);
    row->addWidget(m_field, 1);
    m_suffix = new QLabel(this);
    row->addWidget(m_suffix);
    col->addLayout(row);
    // Writes the suffix for the starting unit, which is possible only now that the label has been
    // created.
    setPercent(m_percent);

    auto* buttons = new QHBoxLayout;
    // Either test is enough: a stored value of 10 on a line where lineDiscount() comes to 0 can
    // still be removed.
    if (line.lineDiscount() > 0 || line.discountValue > 0) {
        auto* remove = new QPushButton(tovik::tr(QStringLiteral("Remove")), this);
        remove->setObjectName(QStringLiteral("removeButton"));
        // Dialog buttons are auto-default in Qt and could claim Enter. With this off here and on
        // Cancel, Enter in the field goes to OK.
        remove->setAutoDefault(false);
        connect(remove, &QPushButton::clicked, this, [this] {
            // An explicit zero, which the caller can tell apart from the missing answer after
            // Cancel.
            m_answer = LineDiscountAnswer{false, 0};
            accept();
        });
        buttons->addWidget(remove);
    }
    buttons->addStretch();
    auto* cancel = new QPushButton(tovik::tr(QStringLiteral("Cancel")), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* ok = new QPushButton(tovik::tr(QStringLiteral("OK")), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setProperty("filled", true);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        m_answer = LineDiscountAnswer{m_percent, parseNum(m_field->text())};
        accept();
    });
    buttons->addWidget(ok);
    col->addLayout(buttons);
    m_field->setFocus();
}

// Only the unit changes and the typed number stays: 10 percent becomes 10 in the currency, with no
// conversion.
void LineDiscountDialog::setPercent(bool percent)
{
    m_percent = percent;
    m_suffix->setText(percent ? QStringLiteral("%") : m_currency);
}

// The result of exec() is not needed, because just the OK and Remove handlers set an answer.
std::optional<LineDiscountAnswer> LineDiscountDialog::ask(const CartLine& line, const QString& currency,
                                                          QWidget* parent)
{
    LineDiscountDialog d(line, currency, parent);
    d.exec();
    return d.answer();
}

} // namespace tovik
