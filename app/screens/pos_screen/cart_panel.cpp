/*
 * Builds the bill panel's widgets once, in the constructor, and then keeps them in step with the
 * cart and the session through rebuild(). That function runs on the change signals of both, on a
 * language change and after a checkout. The discount box, the switch and the hold and clear
 * buttons write to the cart and not to the labels, whose figures are read back from the cart. Line
 * rows are reused between rebuilds, and the discount box is rewritten only when the cart's
 * revision has moved. Checkout is guarded by a flag and must allow for the panel being destroyed
 * while it runs.
 */
#include "screens/pos_screen/cart_panel.h"

#include "core/cart/cart_state.h"
#include "core/cart/tax_rules.h"
#include "core/format/money_tolerance.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/payment_flow/checkout.h"
#include "screens/pos_screen/ask_number.h"
#include "screens/pos_screen/cart_line_row.h"
#include "screens/pos_screen/held_bills_dialog.h"
#include "screens/pos_screen/segmented_switch.h"
#include "screens/ui/css_color.h"
#include "screens/ui/icon_text_button.h"
#include "screens/ui/text.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovik {
namespace {

const char* kGreen = "#16A34A";

// The stretch keeps the label at the start and the value at the end of the row. The layout has no
// parent until the caller hands it to addLayout(), which takes ownership.
QHBoxLayout* amountRow(QWidget* label, QLabel* value)
{
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addStretch();
    row->addWidget(value);
    return row;
}

// With a default rate of 15, one taxable line whose own rate resolves to 5 makes this true, while
// lines whose own rate is also 15 leave it false.
bool ownRateDiffers(const CartState& cart)
{
    // A taxable line with a rate of its own that is not the default hides the rate from the label.
    for (const CartLinePtr& l : cart.lines()) {
        const Row& p = l->product;
        // A product without the key counts as taxable, because the fallback is 1.
        if (num0(p.value(QStringLiteral("taxable"), 1)) == 0)
            continue;
        const QString own = p.value(QStringLiteral("tax_rate")).toString().trimmed();
        // An empty rate means the line follows the default, so only a written rate is compared.
        if (!own.isEmpty() && lineTaxRate(p, cart.taxRate()) != cart.taxRate())
            return true;
    }
    return false;
}

} // namespace

// Creates the widgets from top to bottom and leaves the texts that depend on cart or session
// empty, since the rebuild() at the end fills them. Cart and session are held as references taken
// from the context, so they must outlive the panel.
CartPanel::CartPanel(AppContext& ctx, bool inSheet, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_session(ctx.session()), m_cart(ctx.cart()), m_inSheet(inSheet)
{
    setObjectName(QStringLiteral("CartPanel"));
    const ThemeColors& t = currentTheme();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 14, 16, 16);
    col->setSpacing(8);

    // Header.
    auto* header = new QHBoxLayout;
    auto* cartIcon = new QLabel(this);
    cartIcon->setPixmap(materialPixmap(QStringLiteral("shopping_cart"), t.primary, 22, devicePixelRatioF()));
    header->addWidget(cartIcon);
    auto* title = new Text(QStringLiteral("Current bill"), this);
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.2);
    tf.setBold(true);
    title->setFont(tf);
    header->addWidget(title, 1);
    m_hold = new QPushButton(materialIcon(QStringLiteral("pause"), t.primary, 18), QString(), this);
    m_hold->setObjectName(QStringLiteral("holdButton"));
    m_held = new QPushButton(materialIcon(QStringLiteral("inventory"), t.primary, 18), QString(), this);
    m_held->setObjectName(QStringLiteral("heldButton"));
    for (QPushButton* b : {m_hold, m_held}) {
        // A click on these buttons does not take the keyboard focus away from the field that has
        // it.
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 5px 10px; border: 1px solid %1; border-radius: 10px;"
                                        " background: transparent; color: %2; font-weight: 600; }")
                             .arg(cssColor(t.fieldOutline), t.primary.name()));
        header->addWidget(b);
    }
    connect(m_hold, &QPushButton::clicked, this, [this] { m_cart.hold(); });
    connect(m_held, &QPushButton::clicked, this, &CartPanel::showHeld);
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setIcon(materialIcon(QStringLiteral("delete_sweep"), t.error, 20));
    m_clear->setAutoRaise(true);
    m_clear->setFocusPolicy(Qt::NoFocus);
    connect(m_clear, &QToolButton::clicked, this, [this] { m_cart.clear(); });
    header->addWidget(m_clear);
    col->addLayout(header);

    // Lines.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lines = new QWidget;
    m_lines->setObjectName(QStringLiteral("cartLines"));
    m_lines->setStyleSheet(CartLineRow::styleSheet());
    m_linesLayout = new QVBoxLayout(m_lines);
    m_linesLayout->setContentsMargins(0, 0, 4, 0);
    m_linesLayout->setSpacing(0);
    // This stretch stays the last item for as long as the panel lives. It pushes a short bill to
    // the top, and rebuildLines() relies on it when it clears the layout and inserts rows.
    m_linesLayout->addStretch();
    m_scroll->setWidget(m_lines);
    col->addWidget(m_scroll, 1);

    // Takes the same place and stretch factor as the scroll area; rebuildLines() shows one of the
    // two and hides the other.
    m_empty = new QWidget(this);
    auto* emptyCol = new QVBoxLayout(m_empty);
    emptyCol->addStretch();
    auto* scanner = new QLabel(m_empty);
    scanner->setPixmap(materialPixmap(QStringLiteral("qr_code_scanner"), t.onSurfaceVariant, 56, devicePixelRatioF()));
    scanner->setAlignment(Qt::AlignCenter);
    emptyCol->addWidget(scanner);
    auto* hint = new Text(QStringLiteral("Scan or tap a product to add it"), m_empty);
    hint->setProperty("role", QStringLiteral("muted"));
    hint->setAlignment(Qt::AlignCenter);
    emptyCol->addWidget(hint);
    emptyCol->addStretch();
    col->addWidget(m_empty, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(t.cardOutline)));
    col->addWidget(line);

    // Footer.
    m_subtotal = new QLabel(this);
    m_subtotal->setObjectName(QStringLiteral("subtotal"));
    col->addLayout(amountRow(new Text(QStringLiteral("Subtotal"), this), m_subtotal));

    // A widget and not a bare layout, so that rebuild() can hide the whole row with one call. The
    // tax row is built the same way.
    m_discountRow = new QWidget(this);
    auto* dr = new QHBoxLayout(m_discountRow);
    dr->setContentsMargins(0, 0, 0, 0);
    dr->addWidget(new Text(QStringLiteral("Discount"), m_discountRow));
    dr->addStretch();
    m_discountSwitch = new SegmentedSwitch(m_session.currency(), QStringLiteral("%"), m_discountRow);
    m_discountSwitch->setObjectName(QStringLiteral("discountSwitch"));
    connect(m_discountSwitch, &SegmentedSwitch::toggled, this, [this](bool pct) { m_cart.setDiscountPercent(pct); });
    dr->addWidget(m_discountSwitch);
    m_discountBox = new QLineEdit(m_discountRow);
    m_discountBox->setObjectName(QStringLiteral("discountBox"));
    m_discountBox->setFixedWidth(96);
    m_discountBox->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_discountBox->setPlaceholderText(QStringLiteral("0"));
    allowDecimalOnly(m_discountBox);
    // textEdited fires for typing but not for setText(), so when rebuild() fills the box nothing
    // is written back to the cart.
    connect(m_discountBox, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_cart.setDiscount(parseNum(text)); });
    // Enter ends the discount: the scanner has the search field again.
    connect(m_discountBox, &QLineEdit::returnPressed, this, &CartPanel::doneEditing);
    dr->addWidget(m_discountBox);
    m_percentSuffix = new QLabel(QStringLiteral("%"), m_discountRow);
    dr->addWidget(m_percentSuffix);
    col->addWidget(m_discountRow);
    m_saves = new QLabel(this);
    m_saves->setObjectName(QStringLiteral("customerSaves"));
    m_saves->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(QLatin1String(kGreen)));
    col->addWidget(m_saves);

    m_taxRow = new QWidget(this);
    auto* tr = new QHBoxLayout(m_taxRow);
    tr->setContentsMargins(0, 0, 0, 0);
    m_taxLabel = new QLabel(m_taxRow);
    m_taxLabel->setObjectName(QStringLiteral("taxLabel"));
    m_tax = new QLabel(m_taxRow);
    m_tax->setObjectName(QStringLiteral("taxAmount"));
    tr->addWidget(m_taxLabel);
    tr->addStretch();
    tr->addWidget(m_tax);
    col->addWidget(m_taxRow);

    auto* totalLabel = new Text(QStringLiteral("Total"), this);
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("total"));
    for (QLabel* l : {static_cast<QLabel*>(totalLabel), m_total}) {
        QFont f = l->font();
        f.setPointSizeF(f.pointSizeF() * 1.55);
        f.setWeight(QFont::ExtraBold);
        l->setFont(f);
    }
    col->addLayout(amountRow(totalLabel, m_total));

    m_pay = new IconTextButton(this);
    m_pay->setObjectName(QStringLiteral("payButton"));
    m_pay->setMinimumHeight(54);
    m_pay->setCursor(Qt::PointingHandCursor);
    m_pay->setFocusPolicy(Qt::NoFocus);
    m_pay->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 14px;"
                                        " font-size: 17px; font-weight: 800; }"
                                        "QPushButton:disabled { background: %2; color: %3; }"
                                        "QLabel { color: white; font-size: 17px; font-weight: 800; }"
                                        "QLabel:disabled { color: %3; }")
                             .arg(QLatin1String(kGreen), cssColor(t.cardOutline), t.onSurfaceVariant.name()));
    connect(m_pay, &QPushButton::clicked, this, [this] { _checkout(); });
    col->addWidget(m_pay);

    // Connected after all the widgets exist, because rebuild() uses nearly all of them without a
    // null check. The direct call does the first fill, as no signal has come yet.
    connect(&m_cart, &CartState::changed, this, &CartPanel::rebuild);
    connect(&m_session, &Session::changed, this, &CartPanel::rebuild);
    rebuild();
}

// Change events can arrive while the constructor is still running. m_pay is the last widget it
// creates, so once that pointer is set everything rebuild() touches exists.
void CartPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && m_pay)
        rebuild();
}

// Brings every visible part in line with the cart and the session, and can be called at any time
// after construction. The order matters in places: the tax settings go into the cart before any
// amount is read from it, and the discount row's visibility is set before the savings line asks
// for it.
void CartPanel::rebuild()
{
    m_cart.configureTax(m_session.taxInclusive(), m_session.taxRate());
    const QString cur = m_session.currency() + QLatin1Char(' ');
    // Without this test each keystroke would come back through the cart and replace the typed
    // text: a half-typed "12." would turn into qtyText's form of the number. A discount of 0
    // leaves the box empty, so that the placeholder shows.
    if (m_cart.revision() != m_seenRevision) {
        m_seenRevision = m_cart.revision();
        m_discountBox->setText(m_cart.discountValue() == 0 ? QString() : qtyText(m_cart.discountValue()));
    }
    const bool hasLines = !m_cart.isEmpty();
    m_hold->setText(tovik::tr(QStringLiteral("Hold")));
    m_hold->setShortcut(QKeySequence(Qt::Key_F8)); // after setText, which resets it
    m_hold->setToolTip(tovik::tr(QStringLiteral("Hold")) + QStringLiteral(" (F8)"));
    m_hold->setVisible(hasLines);
    m_held->setText(tovik::tr(QStringLiteral("Held")) + QStringLiteral("  ")
                    + isolate(QString::number(m_cart.held().size())));
    m_held->setVisible(!m_cart.held().isEmpty());
    m_clear->setToolTip(tovik::tr(QStringLiteral("Clear bill")));
    m_clear->setVisible(hasLines);
    rebuildLines();

    m_subtotal->setText(isolate(cur + money(m_cart.subtotal())));
    m_discountRow->setVisible(m_session.can(QStringLiteral("discount")));
    m_discountSwitch->setFirstText(m_session.currency());
    m_discountSwitch->setSecond(m_cart.discountPct());
    m_percentSuffix->setVisible(m_cart.discountPct());
    // isVisibleTo() asks whether the row would show if the panel did. isVisible() would be false
    // during the first rebuild, when the panel is not on screen yet. Someone without the discount
    // right sees no savings line, even if the cart carries a discount.
    const bool saves = isPositiveAmount(m_cart.discount()) && m_discountRow->isVisibleTo(this);
    m_saves->setVisible(saves);
    m_saves->setText(tovik::tr(QStringLiteral("Customer saves ") + isolate(cur + money(m_cart.discount()))));
    m_taxRow->setVisible(taxRowShown());
    m_taxLabel->setText(taxLabel());
    m_tax->setText(isolate(cur + money(m_cart.tax())));
    m_total->setText(totalText());
    // Set before the icon is made, because the icon's colour is picked from isEnabled(). The flag
    // keeps the button off when the cart changes in the middle of a checkout.
    m_pay->setEnabled(hasLines && !m_inCheckout);
    m_pay->setContent(materialPixmap(QStringLiteral("payments"),
                                     m_pay->isEnabled() ? QColor(Qt::white) : currentTheme().onSurfaceVariant, 22,
                                     devicePixelRatioF()),
                      tovik::tr(QStringLiteral("Pay")));
    m_pay->setShortcut(QKeySequence(Qt::Key_F12));
    m_pay->setToolTip(tovik::tr(QStringLiteral("Pay")) + QStringLiteral(" (F12)"));
    m_pay->setEnabled(hasLines && !m_inCheckout);
}

// Matches the rows to the cart's lines by the address of the line object and puts them in cart
// order. With rows for A, B and C and a cart of A, C and D, the rows of A and C are refreshed, D
// gets a new one, and B is left over in m_rows and goes.
void CartPanel::rebuildLines()
{
    // Rows are kept while their line stays, so a scan costs one row at most. Rows that go are
    // deleted later: the button that changed the cart may belong to one of them.
    const bool canDiscount = m_session.can(QStringLiteral("discount"));
    const bool canPrice = m_session.can(QStringLiteral("price_edit"));
    // refresh() covers price, discount, quantity and net, so a change in either right has all the
    // rows built anew.
    const bool rightsChanged = canDiscount != m_canDiscount || canPrice != m_canPrice;
    m_canDiscount = canDiscount;
    m_canPrice = canPrice;
    // Empties the layout down to the closing stretch. Only the layout items are deleted; the row
    // widgets stay alive as children of m_lines.
    while (m_linesLayout->count() > 1)
        delete m_linesLayout->takeAt(0);
    QHash<const void*, CartLineRow*> kept;
    const auto& lines = m_cart.lines();
    for (const CartLinePtr& line : lines) {
        // take() removes the entry, so after the loop m_rows holds just the rows that found no
        // line. When the rights changed nothing is taken, and all the old rows are left over.
        CartLineRow* row = rightsChanged ? nullptr : m_rows.take(line.get());
        if (row) {
            row->refresh();
        } else {
            row = new CartLineRow(m_session, m_cart, line, m_lines);
        }
        kept.insert(line.get(), row);
        // The index in front of the stretch: 0 for the first row, when the stretch is the only
        // item, then 1, and so on.
        m_linesLayout->insertWidget(m_linesLayout->count() - 1, row);
    }
    for (CartLineRow* gone : std::as_const(m_rows)) {
        // Hidden at once, since the row is out of the layout but remains a child of m_lines until
        // the event loop deletes it.
        gone->hide();
        gone->deleteLater();
    }
    m_rows = kept;
    m_scroll->setVisible(!lines.isEmpty());
    m_empty->setVisible(lines.isEmpty());
}

QPushButton* CartPanel::payButton() const { return m_pay; }

// Gives the same answer whether or not the panel itself is on screen, and an empty string when the
// line is hidden.
QString CartPanel::savesText() const { return m_saves->isVisibleTo(this) ? m_saves->text() : QString(); }

// The second test covers a default rate of 0 with a line that is taxed at its own rate. With a
// default above 0 the row shows even for an empty bill.
bool CartPanel::taxRowShown() const { return m_session.taxRate() > 0 || m_cart.tax() > 0; }

// With the name VAT, a rate of 15 and prices that include tax, this gives "VAT 15% (included)". If
// a line has a differing rate of its own, the percentage is dropped and "VAT (included)" remains,
// since one figure would not describe the amount.
QString CartPanel::taxLabel() const
{
    QString label = isolate(m_session.taxName());
    if (!ownRateDiffers(m_cart))
        label += QLatin1Char(' ') + isolate(qtyText(m_session.taxRate()) + QLatin1Char('%'));
    if (m_session.taxInclusive())
        label += QLatin1Char(' ') + tovik::tr(QStringLiteral("(included)"));
    return label;
}

QString CartPanel::totalText() const
{
    return isolate(m_session.currency() + QLatin1Char(' ') + money(m_cart.total()));
}

// exec() blocks here but keeps events running, so the panel still follows the cart while bills are
// dropped or recalled in the dialog.
void CartPanel::showHeld()
{
    HeldBillsDialog d(m_cart, m_session.currency(), window());
    d.exec();
}

// Returns false at once for an empty bill or when a checkout is already under way, so a second
// press cannot start another one. Otherwise it returns what runCheckout() reports.
bool CartPanel::_checkout()
{
    if (m_cart.isEmpty() || m_inCheckout)
        return false;
    m_inCheckout = true;
    m_pay->setEnabled(false);
    // CartSheet answers sheetDone by scheduling its own deletion, which takes this panel with it.
    // Both the callback and the code after runCheckout() therefore go through this pointer, which
    // turns null when the panel dies.
    QPointer<CartPanel> self(this);
    const bool done = runCheckout(m_ctx, this, [self] {
        if (self && self->m_inSheet)
            emit self->sheetDone();
    });
    // With the panel gone no member may be touched any more; the result is a local and can still
    // be returned.
    if (!self)
        return done;
    // Cleared before rebuild(), which would otherwise leave the pay button disabled.
    m_inCheckout = false;
    rebuild();
    return done;
}

} // namespace tovik
