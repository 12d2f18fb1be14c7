/*
 * Lets the user pick how many labels to print for each product, then sends the selection to the
 * label printer. The search text drives a database query whose rows fill the list, while the
 * chosen counts are kept apart from those rows, so a product filtered out by a later search stays
 * selected. Scans, card buttons and the plus and minus keys all change counts through _set, which
 * ends in refresh to bring the info line, the print button and the cards up to date. Printing
 * takes the items in the order they were first added.
 */
#include "screens/labels_screen/labels_screen.h"

#include "core/db/app_db.h"
#include "core/i18n/translate.h"
#include "core/labels/label_format.h"
#include "core/session/session.h"
#include "print/label_print.h"
#include "root/app_context.h"
#include "root/navigator.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/label_settings/label_printer_settings.h"
#include "screens/labels_screen/label_card_delegate.h"
#include "screens/products_screen/product_rows_model.h"
#include "screens/ui/db_view.h"
#include "screens/ui/navigator_of.h"
#include "screens/ui/text.h"
#include "screens/ui/title_bar.h"
#include "screens/ui/toast_bar.h"
#include "screens/ui/tr_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovik {
namespace {

// Any mode other than the two named here, an empty one included, reads as the print dialog.
QString methodName(const QString& mode)
{
    if (mode == QLatin1String("direct"))
        return QStringLiteral("Windows printer");
    if (mode == QLatin1String("bluetooth"))
        return QStringLiteral("Bluetooth printer");
    return QStringLiteral("print dialog");
}

} // namespace

// Builds the page once; later changes go through refresh and rerunQuery. Both are called at the
// end because they use widgets created throughout the constructor.
LabelsScreen::LabelsScreen(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx), m_session(ctx.session())
{
    setObjectName(QStringLiteral("LabelsScreen"));
    const ThemeColors& t = currentTheme();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new TitleBar(QStringLiteral("Print barcode labels"), this);
    auto* settings = new QToolButton(bar);
    settings->setObjectName(QStringLiteral("labelSettingsButton"));
    settings->setIcon(materialIcon(QStringLiteral("settings"), t.onSurface, 22));
    settings->setIconSize(QSize(22, 22));
    settings->setAutoRaise(true);
    settings->setCursor(Qt::PointingHandCursor);
    settings->setToolTip(tovik::tr(QStringLiteral("Label printer settings")));
    connect(settings, &QToolButton::clicked, this, [this] { openLabelPrinterSettings(m_ctx, this); });
    bar->layout()->addWidget(settings);
    outer->addWidget(bar);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(18, 6, 18, 84); // room below for the print button
    body->setSpacing(10);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(materialIcon(QStringLiteral("search"), t.onSurfaceVariant, 20), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(46);
    m_search->setPlaceholderText(tovik::tr(QStringLiteral("Search name, barcode, category")));
    connect(m_search, &QLineEdit::textChanged, this, &LabelsScreen::rerunQuery);
    // Scanning a product's code counts one more label of it, so a shelf can be scanned through.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // Looked up on each scan, as the session may have no open database.
        AppDb* db = m_session.db();
        const QString code = m_search->text().trimmed();
        if (!db || code.isEmpty())
            return;
        try {
            // Clearing the field after a hit makes it ready for the next scan and, through
            // textChanged, brings back the full list. An unknown code stays in the field as an
            // ordinary search.
            if (const auto product = db->productByBarcode(code)) {
                _set(*product, countOf(product->value(QStringLiteral("id")).toString()) + 1);
                m_search->clear();
            }
        } catch (const DbError& e) {
            toast(this, e.message());
        }
    });
    body->addWidget(m_search);

    auto* infoRow = new QHBoxLayout;
    m_info = new Text(QString(), this);
    m_info->setObjectName(QStringLiteral("labelInfo"));
    m_info->setProperty("role", QStringLiteral("muted"));
    infoRow->addWidget(m_info, 1);
    m_clear = new TrButton(QStringLiteral("Clear"), TrButton::Kind::TextOnly, this);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    connect(m_clear, &QPushButton::clicked, this, &LabelsScreen::clear);
    infoRow->addWidget(m_clear);
    body->addLayout(infoRow);

    // Starts with a query that yields nothing; rerunQuery at the end of the constructor puts the
    // product query in its place.
    m_query = new DbView(m_session, DbView::Query([](AppDb&) { return QVariant(); }), {}, this);
    m_query->setObjectName(QStringLiteral("productQuery"));
    connect(m_query, &DbView::updated, this, &LabelsScreen::showResult);
    m_results = new QStackedWidget(m_query);
    m_model = new ProductRowsModel(this);
    // Reads the counts through the callback at paint time, so the delegate needs no copy. The view
    // does not take ownership of its delegate or model, which is why both have this screen as
    // parent.
    m_delegate = new LabelCardDelegate([this](const QString& id) { return countOf(id); }, this);
    m_view = new QListView(m_results);
    m_view->setObjectName(QStringLiteral("productView"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    // Holds because the delegate gives each row the same height, and spares the view from
    // measuring up to a thousand rows.
    m_view->setUniformItemSizes(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // The count is read again here and the new one is absolute: plus on 2 sets 3, and stock
    // replaces the count with the stock figure. A part other than plus or minus is taken as the
    // stock button.
    connect(m_delegate, &LabelCardDelegate::pressed, this, [this](const QModelIndex& i, LabelCardDelegate::Part part) {
        const Row row = m_model->rowAt(i.row());
        const int count = countOf(row.value(QStringLiteral("id")).toString());
        if (part == LabelCardDelegate::Part::Plus)
            _set(row, count + 1);
        else if (part == LabelCardDelegate::Part::Minus)
            _set(row, count - 1);
        else if (const auto stock = stockButtonCount(row, count))
            _set(row, *stock);
    });
    m_results->addWidget(m_view);
    // Must be added after the list: showResult selects the pages by index, 0 for the list and 1
    // for this text.
    auto* empty = new Text(QStringLiteral("No products"), m_results);
    empty->setObjectName(QStringLiteral("noProducts"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setProperty("role", QStringLiteral("muted"));
    m_results->addWidget(empty);
    m_query->layout()->addWidget(m_results);
    body->addWidget(m_query, 1);
    outer->addLayout(body, 1);

    // Left out of the layouts so that it floats above the list; placePrintButton sets its
    // geometry.
    m_printButton = new TrButton(QString(), TrButton::Kind::Filled, this);
    m_printButton->setObjectName(QStringLiteral("printLabelsButton"));
    m_printButton->setIcon(materialIcon(QStringLiteral("print"), t.onPrimary));
    m_printButton->setMinimumHeight(52);
    m_printButton->setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 12px 22px; }"));
    connect(m_printButton, &QPushButton::clicked, this, &LabelsScreen::_print);

    // The currency goes to the delegate before refresh, which has the cards drawn again.
    connect(&m_session, &Session::changed, this, [this] {
        m_delegate->setCurrency(m_session.currency());
        refresh();
    });
    m_delegate->setCurrency(m_session.currency());
    refresh();
    rerunQuery();
}

void LabelsScreen::rerunQuery()
{
    // Copied into the query, which therefore does not depend on the search field whenever DbView
    // runs it.
    const QString search = m_search->text();
    m_query->setQuery(
        [search](AppDb& db) { return QVariant::fromValue(db.products(ProductQuery(search, QString(), false, 1000))); });
}

void LabelsScreen::showResult(const QVariant& value)
{
    // A value that holds no Rows converts to an empty list and shows the "No products" page.
    const Rows rows = value.value<Rows>();
    m_model->setRows(rows);
    m_results->setCurrentIndex(rows.isEmpty() ? 1 : 0);
}

// Sets the count of one product; callers pass the new total, not a difference. Zero or less
// removes it, so minus on 1 ends the selection, and larger values are capped at kMaxCount. A row
// without an id is ignored, as the id is the key to all three containers.
void LabelsScreen::_set(const Row& product, int count)
{
    const QString id = product.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        return;
    // Keeps the row itself, since the model loses it when the search changes and printing still
    // needs it. It is replaced by the newest row on each change.
    m_products.insert(id, product);
    if (count > 0) {
        // Appended on the first count only, so m_order holds no duplicates and changing a count
        // keeps the product's place. A product removed and added again goes to the end.
        if (!m_counts.contains(id))
            m_order.append(id);
        m_counts.insert(id, std::min(count, kMaxCount));
    } else {
        m_counts.remove(id);
        m_order.removeAll(id);
    }
    refresh();
}

int LabelsScreen::_total() const
{
    int total = 0;
    for (int n : m_counts)
        total += n;
    return total;
}

QList<QPair<Row, int>> LabelsScreen::_items() const
{
    QList<QPair<Row, int>> out;
    // m_order decides what is printed; rows in m_products with no count do not appear. Adding B
    // twice and then A once gives B with 2, then A with 1.
    for (const QString& id : m_order)
        out.append({m_products.value(id), m_counts.value(id)});
    return out;
}

void LabelsScreen::clear()
{
    // Counts and order are emptied together because _set relies on both holding the same ids. The
    // stored rows can stay, as _items reaches them through m_order.
    m_counts.clear();
    m_order.clear();
    refresh();
}

void LabelsScreen::_print()
{
    // Ignores a second press that arrives while a job is still running.
    if (m_busy)
        return;
    // Turns null if the screen is destroyed during printLabelItems; the check below then returns
    // before any member is used.
    QPointer<LabelsScreen> self(this);
    m_busy = true;
    refresh();
    QString message;
    try {
        // No value means there is nothing to tell the user. Errors end up in the same message, so
        // both outcomes clear the busy state and share one toast.
        message = printLabelItems(m_session, _items()).value_or(QString());
    } catch (const LabelJobError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    if (!self)
        return;
    m_busy = false;
    refresh();
    if (!message.isEmpty())
        toast(this, message);
}

// Brings everything that depends on the counts, the session's label settings or the busy state up
// to date. It does not run the query again, so the rows stay as they are.
void LabelsScreen::refresh()
{
    m_info->setSource(QStringLiteral("Label ")
                      + isolate(labelSizeText(m_session.labelWidthMm(), m_session.labelHeightMm()))
                      + QStringLiteral("  •  ") + methodName(m_session.labelMode()));
    m_clear->setEnabled(!m_counts.isEmpty());
    const int total = _total();
    // Hidden at a total of 0, so an empty selection offers nothing to print.
    m_printButton->setVisible(total > 0);
    m_printButton->setSource(QStringLiteral("Print ") + isolate(QString::number(total)) + QStringLiteral(" label")
                             + (total == 1 ? QString() : QStringLiteral("s")));
    m_printButton->setBusy(m_busy);
    // The counts live in this screen and not in the model, so the model has to be told that the
    // cards need drawing again.
    m_model->touch();
    // Comes last because the new text can change the button's size hint: going from 9 to 10 labels
    // may widen it.
    placePrintButton();
}

void LabelsScreen::placePrintButton()
{
    // Resize and change events can arrive before the constructor has created the button.
    if (!m_printButton)
        return;
    // At least 160 x 52, placed 22 from the bottom and from the end side. In a screen 1000 wide a
    // button of 180 gets x = 1000 - 180 - 22 = 798, or 22 right to left. The body's bottom margin
    // of 84 covers 52 + 22 and leaves 10 free above a button of that height.
    const QSize s = m_printButton->sizeHint().expandedTo(QSize(160, 52));
    const int x = layoutDirection() == Qt::RightToLeft ? 22 : width() - s.width() - 22;
    m_printButton->setGeometry(x, height() - s.height() - 22, s.width(), s.height());
    m_printButton->raise();
}

void LabelsScreen::keyPressEvent(QKeyEvent* event)
{
    // + and - change the count of the product under the keyboard focus.
    const QModelIndex i = m_view->currentIndex();
    if (i.isValid() && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus)) {
        const Row row = m_model->rowAt(i.row());
        // A product without a barcode gets no count here either, just as its card has no buttons;
        // the key then goes on to the base class.
        if (!row.value(QStringLiteral("barcode")).toString().trimmed().isEmpty()) {
            const int count = countOf(row.value(QStringLiteral("id")).toString());
            _set(row, event->key() == Qt::Key_Plus ? count + 1 : count - 1);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void LabelsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePrintButton();
}

void LabelsScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (!m_printButton)
        return;
    // The placeholder and the painted cards hold text translated earlier or while painting, so
    // they are renewed here.
    if (event->type() == QEvent::LanguageChange) {
        m_search->setPlaceholderText(tovik::tr(QStringLiteral("Search name, barcode, category")));
        m_model->touch();
    }
    if (event->type() == QEvent::LayoutDirectionChange)
        placePrintButton();
}

// Opens the screen above context and returns it, or null when context has no navigator. The
// navigator is looked up first so that no parentless screen is created without a place to go.
LabelsScreen* openLabelsScreen(AppContext& ctx, QWidget* context)
{
    Navigator* nav = navigatorOf(context);
    if (!nav)
        return nullptr;
    auto* screen = new LabelsScreen(ctx);
    nav->push(screen);
    return screen;
}

} // namespace tovik
