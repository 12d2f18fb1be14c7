/*
 * Builds the screen that creates or edits one product and turns its fields back into a row for the
 * store. The constructor fills the fields from the optional row; without one they start blank or
 * at defaults. Saving validates, collects the row, checks the barcode, writes, and emits saved
 * before leaving through the navigator. Stock is not part of that row: it travels as a difference
 * from the quantity the form opened with. The profit line and the tax texts are derived, and are
 * worked out again when their inputs or the language change.
 */
#include "screens/product_form/product_form.h"

#include "core/db/app_db.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/labels/barcode_symbol.h"
#include "core/session/session.h"
#include "print/label_print.h"
#include "root/app_context.h"
#include "root/navigator.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/product_form/label_count_dialog.h"
#include "screens/ui/auth_card.h"
#include "screens/ui/confirm_dialog.h"
#include "screens/ui/form_field.h"
#include "screens/ui/navigator_of.h"
#include "screens/ui/text.h"
#include "screens/ui/title_bar.h"
#include "screens/ui/toast_bar.h"
#include "screens/ui/tr_button.h"

#include <QCheckBox>
#include <QCompleter>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tovik {
namespace {

const QColor kGood(0xFF16A34A);
const QColor kBad(0xFFDC2626);

// Empty for an absent or zero value, else the quantity text (12.5 shows as 12.500).
QString numberText(const Row& row, const char* key)
{
    const QVariant v = row.value(QString::fromLatin1(key));
    const double n = num0(v);
    return v.isNull() || n == 0 ? QString() : qtyText(n);
}

QToolButton* barButton(QWidget* parent, const QString& name, const QString& icon, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(materialIcon(icon, currentTheme().onSurface, 22));
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    // Keeps the untranslated text, since the tooltip holds only the translated one; changeEvent
    // translates it again from here after a language switch.
    b->setProperty("tip", tip);
    b->setToolTip(tovik::tr(tip));
    return b;
}

// This is a hint to input methods and sets no validator, so other characters can still reach the
// field and whoever reads it has to cope with them.
void decimalKeys(QLineEdit* e) { e->setInputMethodHints(Qt::ImhFormattedNumbersOnly); }

} // namespace

ProductForm::ProductForm(AppContext& ctx, const std::optional<Row>& product, const QString& barcode, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_session(ctx.session()), m_product(product)
{
    setObjectName(QStringLiteral("ProductForm"));
    const Row row = product.value_or(Row());
    // The baseline for the stock change worked out in _save. It is 0 for a new product, so the
    // whole opening quantity counts as the change.
    m_openedQty = product ? num0(row.value(QStringLiteral("qty"))) : 0;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new TitleBar(_isNew() ? QStringLiteral("New product") : QStringLiteral("Edit product"), this);
    if (!_isNew()) {
        auto* labels = barButton(bar, QStringLiteral("labelsButton"), QStringLiteral("label"),
                                 QStringLiteral("Print barcode labels"));
        connect(labels, &QToolButton::clicked, this, &ProductForm::_labels);
        bar->layout()->addWidget(labels);
        auto* del = barButton(bar, QStringLiteral("deleteButton"), QStringLiteral("delete"), QStringLiteral("Delete"));
        connect(del, &QToolButton::clicked, this, &ProductForm::_delete);
        bar->layout()->addWidget(del);
    }
    outer->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(AuthCard::scrollStyle());
    // Created without a parent; setWidget further down hands it to the scroll area, which then
    // owns it.
    auto* content = new QWidget;
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 8, 16, 24);
    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("productCard"));
    card->setProperty("card", true);
    card->setMaximumWidth(680);
    // Stretch 10 against 0 gives the card the width first. Once it reaches its maximum of 680, the
    // two side stretches share the rest and keep it centred.
    centre->addStretch();
    centre->addWidget(card, 10);
    centre->addStretch();
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(10);

    m_name = new FormField(QStringLiteral("Product name *"), QString(), card);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->edit()->setText(row.value(QStringLiteral("name")).toString());
    col->addWidget(m_name);
    // Words start with a capital as they are typed, as a shop writes its product names.
    connect(m_name->edit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        QString out = text;
        for (qsizetype i = 0; i < out.size(); ++i)
            if ((i == 0 || out.at(i - 1).isSpace()) && out.at(i).isLower())
                out[i] = out.at(i).toUpper();
        // setText does not emit textEdited, so this slot does not call itself again. It does move
        // the cursor to the end, hence the saved position, which still fits because each letter is
        // replaced by exactly one. For example "milk pack 1l" becomes "Milk Pack 1l": the last
        // word starts with a digit and is left as typed.
        if (out != text) {
            const int at = m_name->edit()->cursorPosition();
            m_name->edit()->setText(out);
            m_name->edit()->setCursorPosition(at);
        }
    });

    auto* descLabel = new Text(QStringLiteral("Description"), card);
    descLabel->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600;").arg(currentTheme().onSurfaceVariant.name()));
    col->addWidget(descLabel);
    m_description = new QPlainTextEdit(row.value(QStringLiteral("description")).toString(), card);
    m_description->setObjectName(QStringLiteral("descriptionField"));
    // Without this, Tab would insert a tab character instead of moving on to the next field.
    m_description->setTabChangesFocus(true);
    m_description->setFixedHeight(QFontMetrics(m_description->font()).lineSpacing() * 2 + 22);
    col->addWidget(m_description);

    auto* codeRow = new QHBoxLayout;
    m_barcode = new FormField(QStringLiteral("Barcode"), QStringLiteral("qr_code_scanner"), card);
    m_barcode->setObjectName(QStringLiteral("barcodeField"));
    const QString ownCode = row.value(QStringLiteral("barcode")).toString();
    // The product's own code wins; the barcode argument is used only when the row has none.
    m_barcode->edit()->setText(!ownCode.isEmpty() ? ownCode : barcode);
    codeRow->addWidget(m_barcode, 1);
    auto* wand = barButton(card, QStringLiteral("generateButton"), QStringLiteral("auto_fix_high"),
                           QStringLiteral("Generate barcode"));
    connect(wand, &QToolButton::clicked, this, &ProductForm::_generate);
    codeRow->addWidget(wand, 0, Qt::AlignTop);
    codeRow->setAlignment(wand, Qt::AlignVCenter);
    col->addLayout(codeRow);

    auto* catRow = new QHBoxLayout;
    m_category = new FormField(QStringLiteral("Category"), QString(), card);
    m_category->setObjectName(QStringLiteral("categoryField"));
    m_category->edit()->setText(row.value(QStringLiteral("category")).toString());
    catRow->addWidget(m_category, 3);
    m_unit = new FormField(QStringLiteral("Unit"), QString(), card);
    m_unit->setObjectName(QStringLiteral("unitField"));
    const QString unit = row.value(QStringLiteral("unit")).toString();
    // _row applies the same fallback, so clearing the field also saves "pcs".
    m_unit->edit()->setText(unit.isEmpty() ? QStringLiteral("pcs") : unit);
    catRow->addWidget(m_unit, 1, Qt::AlignTop);
    col->addLayout(catRow);

    auto* priceRow = new QHBoxLayout;
    m_cost = new FormField(QStringLiteral("Cost price"), QString(), card);
    m_cost->setObjectName(QStringLiteral("costField"));
    m_cost->edit()->setText(numberText(row, "purchase_price"));
    decimalKeys(m_cost->edit());
    priceRow->addWidget(m_cost, 1, Qt::AlignTop);
    m_price = new FormField(QStringLiteral("Sale price *"), QString(), card);
    m_price->setObjectName(QStringLiteral("priceField"));
    m_price->edit()->setText(numberText(row, "sale_price"));
    decimalKeys(m_price->edit());
    priceRow->addWidget(m_price, 1, Qt::AlignTop);
    col->addLayout(priceRow);
    // Connected after the prefill on purpose: textChanged fires for setText too, and refreshProfit
    // writes to m_profitLine, which is created only below.
    connect(m_cost->edit(), &QLineEdit::textChanged, this, &ProductForm::refreshProfit);
    connect(m_price->edit(), &QLineEdit::textChanged, this, &ProductForm::refreshProfit);

    m_profitLine = new QLabel(card);
    m_profitLine->setObjectName(QStringLiteral("profitLine"));
    col->addWidget(m_profitLine);

    auto* stockRow = new QHBoxLayout;
    m_qty = new FormField(_isNew() ? QStringLiteral("Opening qty") : QStringLiteral("Stock qty"), QString(), card);
    m_qty->setObjectName(QStringLiteral("qtyField"));
    // The text as shown is kept so that _save can tell an untouched field from an edited one. A
    // stored 0 is shown blank, and a field left blank then still compares equal.
    m_openedQtyText = _isNew() ? QString() : numberText(row, "qty");
    m_qty->edit()->setText(m_openedQtyText);
    decimalKeys(m_qty->edit());
    if (!_isNew())
        m_qty->setNote(QStringLiteral("Change to adjust stock"));
    stockRow->addWidget(m_qty, 1, Qt::AlignTop);
    m_minStock = new FormField(QStringLiteral("Alert at"), QString(), card);
    m_minStock->setObjectName(QStringLiteral("minStockField"));
    m_minStock->edit()->setText(numberText(row, "min_stock"));
    decimalKeys(m_minStock->edit());
    stockRow->addWidget(m_minStock, 1, Qt::AlignTop);
    col->addLayout(stockRow);

    m_taxable = new QCheckBox(card);
    m_taxable->setObjectName(QStringLiteral("taxableSwitch"));
    // Ticked unless the row has the key with a value that reads as 0, so a new product or a row
    // without the key starts as taxable.
    m_taxable->setChecked(
        !(row.contains(QStringLiteral("taxable")) && num0(row.value(QStringLiteral("taxable"))) == 0));
    col->addWidget(m_taxable);
    m_taxNote = new Text(QStringLiteral("Turn off for tax-exempt items"), card);
    m_taxNote->setProperty("role", QStringLiteral("muted"));
    col->addWidget(m_taxNote);
    m_rate = new FormField(QString(), QString(), card);
    m_rate->setObjectName(QStringLiteral("rateField"));
    const QString rate = row.value(QStringLiteral("tax_rate")).toString();
    // A blank rate stays blank rather than becoming 0, because the two differ: blank falls back to
    // the shop rate, as the note set in refreshTax says, while a typed 0 passes validation and is
    // stored as a rate.
    m_rate->edit()->setText(rate.trimmed().isEmpty() ? QString() : qtyText(parseNum(rate)));
    decimalKeys(m_rate->edit());
    col->addWidget(m_rate);
    connect(m_taxable, &QCheckBox::toggled, this, &ProductForm::refreshTax);

    m_saveButton = new TrButton(QStringLiteral("Save product"), TrButton::Kind::Filled, card);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setMinimumHeight(48);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { _save(); });
    col->addSpacing(6);
    col->addWidget(m_saveButton);
    // Enter in any single-line field saves, as at a till with a scanner and a keyboard.
    for (FormField* f : {m_name, m_category, m_unit, m_cost, m_price, m_qty, m_minStock, m_rate})
        connect(f->edit(), &QLineEdit::returnPressed, this, [this] { _save(); });
    // A scanner ends the code with Enter: go on to the next field rather than save half a form.
    connect(m_barcode->edit(), &QLineEdit::returnPressed, this,
            [this] { m_category->edit()->setFocus(Qt::TabFocusReason); });
    // With no open store the field just has no suggestions. The list is read once, so a category
    // added later appears only in a form opened after that.
    if (AppDb* db = m_session.db()) {
        try {
            auto* completer = new QCompleter(db->categories(), m_category->edit());
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            m_category->edit()->setCompleter(completer);
        } catch (const DbError&) {
            // Suggestions only; the field works without them.
        }
    }

    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    // The connections above report later changes only, so the first state is worked out here.
    refreshProfit();
    refreshTax();
    // Has to come after setWidget: until then the content has no parent, and findChildren on this
    // form would not reach its line edits.
    followDirection();
    m_name->edit()->setFocus(Qt::OtherFocusReason);
}

// AlignAbsolute stops Qt from mirroring the side a second time: without it, AlignRight in a
// right-to-left layout would come out on the left. The description is a plain text edit, so it
// takes its alignment through the document's text option instead.
void ProductForm::followDirection()
{
    // Fields start where the screen reads from, whatever the first letter typed.
    const Qt::Alignment side =
        (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    for (QLineEdit* e : findChildren<QLineEdit*>())
        e->setAlignment(side);
    QTextOption option = m_description->document()->defaultTextOption();
    option.setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    m_description->document()->setDefaultTextOption(option);
}

double ProductForm::_profit() const { return parseNum(m_price->text()) - parseNum(m_cost->text()); }

// The margin is the profit as a share of the sale price, not of the cost: cost 80 and price 100
// give 20, where a markup on cost would be 25. A price of 0 gives 0 instead of dividing by zero.
double ProductForm::_margin() const
{
    const double price = parseNum(m_price->text());
    return price == 0 ? 0 : _profit() / price * 100;
}

void ProductForm::refreshProfit()
{
    const double profit = _profit();
    // One phrase with its places, so Urdu can put the amount and the margin where they belong.
    m_profitLine->setText(
        tovik::tr(QStringLiteral("Profit per unit: %1  (%2% margin)"))
            .arg(isolate(m_session.currency() + u' ' + money(profit)), isolate(QString::number(_margin(), 'f', 1))));
    // A profit of exactly 0 still counts as good; only a loss takes the red.
    m_profitLine->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600;").arg((profit >= 0 ? kGood : kBad).name()));
}

void ProductForm::refreshTax()
{
    const QString tax = isolate(m_session.taxName());
    m_taxable->setText(tovik::tr(QStringLiteral("Charge ") + tax + QStringLiteral(" on this product")));
    const bool on = m_taxable->isChecked();
    // The rate is hidden, not cleared, so unticking and ticking again brings back what was typed.
    // _validate and _row both ignore it while the box is off.
    m_rate->setVisible(on);
    const double shopRate = m_session.taxRate();
    m_rate->setNote(shopRate > 0
                        ? QStringLiteral("Empty = shop rate (") + isolate(qtyText(shopRate)) + QStringLiteral("%)")
                        : QStringLiteral("Empty = no tax (the shop has no default rate)"));
    // The field's label carries the tax name; FormField keeps the first Text as its label.
    if (auto* label = m_rate->findChild<Text*>())
        label->setSource(tax + QStringLiteral(" rate for this product (%)"));
}

// Sets the error of all three checked fields in one pass, blank where a field passes, so the user
// sees every problem at once and old marks do not linger.
bool ProductForm::_validate()
{
    m_name->setError(m_name->text().trimmed().isEmpty() ? QStringLiteral("Required") : QString());
    m_price->setError(parseNum(m_price->text()) > 0 ? QString() : QStringLiteral("Enter price"));
    QString rateError;
    if (m_taxable->isChecked()) {
        const QString text = m_rate->text().trimmed();
        if (!text.isEmpty()) {
            bool ok = false;
            const double rate = QString(text).remove(u',').toDouble(&ok);
            if (!ok || !std::isfinite(rate) || rate < 0 || rate > 100)
                rateError = QStringLiteral("Enter a rate between 0 and 100");
        }
    }
    m_rate->setError(rateError);
    return m_name->error().isEmpty() && m_price->error().isEmpty() && rateError.isEmpty();
}

// Replaces whatever code the field holds. Nothing is stored until _save, which also checks whether
// the code is taken.
void ProductForm::_generate() { m_barcode->edit()->setText(generateEan13()); }

Row ProductForm::_row() const
{
    Row row;
    // An existing product keeps its id; for a new one _save adds a fresh id afterwards.
    if (m_product)
        row.insert(QStringLiteral("id"), m_product->value(QStringLiteral("id")));
    row.insert(QStringLiteral("name"), m_name->text().trimmed());
    row.insert(QStringLiteral("description"), m_description->toPlainText().trimmed());
    row.insert(QStringLiteral("barcode"), m_barcode->text().trimmed());
    row.insert(QStringLiteral("category"), m_category->text().trimmed());
    const QString unit = m_unit->text().trimmed();
    row.insert(QStringLiteral("unit"), unit.isEmpty() ? QStringLiteral("pcs") : unit);
    row.insert(QStringLiteral("purchase_price"), parseNum(m_cost->text()));
    row.insert(QStringLiteral("sale_price"), parseNum(m_price->text()));
    row.insert(QStringLiteral("min_stock"), parseNum(m_minStock->text()));
    // Written whatever the opened row held, so the saved row is always active and not deleted.
    row.insert(QStringLiteral("active"), 1);
    row.insert(QStringLiteral("deleted"), 0);
    row.insert(QStringLiteral("taxable"), m_taxable->isChecked() ? 1 : 0);
    const QString rate = m_rate->text().trimmed();
    // The rate is stored as text so that an empty string can stand for "no rate of its own".
    // Unticking tax stores the empty string too, even if the hidden field still holds a number.
    row.insert(QStringLiteral("tax_rate"),
               m_taxable->isChecked() && !rate.isEmpty() ? AppDb::decimalText(parseNum(rate)) : QStringLiteral(""));
    return row;
}

// Returns true only once the store has taken the product. Failed validation, no open store, a
// taken barcode and a DbError each return false and leave the form open with its values.
bool ProductForm::_save()
{
    if (!_validate())
        return false;
    AppDb* db = m_session.db();
    if (!db)
        return false;
    // The row carries no quantity; the change below does. Opened at 12.5 and edited to 10 gives 10
    // - 12.5 = -2.5. A stored 12.3456, shown with three decimals and left alone, gives 0 instead
    // of a tiny rounding difference.
    Row row = _row();
    // A stock field left as it was shown is no change, even when the stored sum carries
    // more decimals than the three on screen.
    const double change = m_qty->text().trimmed() == m_openedQtyText ? 0.0 : parseNum(m_qty->text()) - m_openedQty;
    // A new product's id is made here so the caller can find what was saved.
    if (!m_product)
        row.insert(QStringLiteral("id"), newId());
    try {
        // Checked before the write, so a clash ends the save with nothing stored and the user can
        // enter another code.
        if (db->barcodeTaken(row.value(QStringLiteral("barcode")).toString(),
                             m_product ? m_product->value(QStringLiteral("id")).toString() : QString())) {
            toast(this, QStringLiteral("Another product already uses this barcode"));
            return false;
        }
        db->saveProduct(row, _isNew(), change);
    } catch (const DbError& e) {
        toast(this, tovik::tr(QStringLiteral("Could not save the product.")) + u' ' + e.message());
        return false;
    }
    // A slot connected to saved may destroy the form. The guarded pointer then turns null and
    // close is skipped, and no member is touched after that.
    QPointer<ProductForm> self(this);
    emit saved(row);
    if (self)
        close();
    return true;
}

void ProductForm::_delete()
{
    if (!m_product)
        return;
    // The form can be destroyed while the question is open, so self is tested before any member is
    // used again.
    QPointer<ProductForm> self(this);
    if (!confirm(this, QStringLiteral("Delete product?"), QStringLiteral("Past sales keep their history."),
                 QStringLiteral("Delete")))
        return;
    if (!self)
        return;
    AppDb* db = m_session.db();
    if (!db)
        return;
    try {
        db->deleteProduct(m_product->value(QStringLiteral("id")).toString());
    } catch (const DbError& e) {
        toast(this, e.message());
        return;
    }
    // Leaves without emitting saved, so a caller that listens to that signal hears nothing of a
    // deletion.
    close();
}

// Bounds the count to 1 to 500 and then drops the fraction: 2.9 gives 2, 0 gives 1 and 900 gives
// 500. Clamping first keeps the value within the range of int for the cast.
int ProductForm::labelCopies(const QString& text) { return int(std::trunc(std::clamp(parseNum(text), 1.0, 500.0))); }

// Starts from the opened product and lays the name, barcode and price as typed now over it, so
// labels show edits not yet saved; the other columns stay as they were opened.
Row ProductForm::_labelRow() const
{
    Row row = m_product.value_or(Row());
    row.insert(QStringLiteral("name"), m_name->text());
    row.insert(QStringLiteral("barcode"), m_barcode->text());
    row.insert(QStringLiteral("sale_price"), parseNum(m_price->text()));
    return row;
}

void ProductForm::_labels()
{
    QPointer<ProductForm> self(this);
    // The dialog runs its own event loop, in which the form can go away, so self is tested before
    // the session and the fields are read.
    const std::optional<QString> count = askLabelCount(this);
    if (!count || !self)
        return;
    QString message;
    try {
        // No message, or an empty one, ends without a toast. A returned message and the text of
        // either kind of error share the toast at the end, which tests self once more.
        message = printLabels(m_session, _labelRow(), labelCopies(*count)).value_or(QString());
    } catch (const LabelJobError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    if (self && !message.isEmpty())
        toast(this, message);
}

// Hides QWidget::close: leaving this screen means popping the navigator, and without a navigator
// nothing happens. _save and _delete call it last and use no member afterwards.
void ProductForm::close()
{
    if (Navigator* nav = navigatorOf(this))
        nav->pop();
}

void ProductForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A null m_taxable means the fields are not built yet, so there is nothing to realign or
    // translate.
    if (event->type() == QEvent::LayoutDirectionChange && m_taxable)
        followDirection();
    if (event->type() == QEvent::LanguageChange && m_taxable) {
        refreshTax();
        refreshProfit();
        // Tool buttons without a "tip" property keep the tooltip they have.
        for (auto* b : findChildren<QToolButton*>())
            if (b->property("tip").isValid())
                b->setToolTip(tovik::tr(b->property("tip").toString()));
    }
}

// Returns null, with no form created, when context has no navigator. onSaved is optional and runs
// before the form closes, since _save emits first; the connection ends with the form.
ProductForm* openProductForm(AppContext& ctx, QWidget* context, const std::optional<Row>& product,
                             const QString& barcode, std::function<void(const Row&)> onSaved)
{
    Navigator* nav = navigatorOf(context);
    if (!nav)
        return nullptr;
    auto* form = new ProductForm(ctx, product, barcode);
    if (onSaved)
        QObject::connect(form, &ProductForm::saved, form, [onSaved](const Row& row) { onSaved(row); });
    nav->push(form);
    // Asked for again after the push, because the constructor's own request came while the form
    // had no parent.
    form->nameField()->edit()->setFocus(Qt::OtherFocusReason);
    return form;
}

} // namespace tovik
