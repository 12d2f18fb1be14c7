#include "screens/pos_screen/pos_screen.h"

#include "core/cart/cart_state.h"
#include "core/db/app_db.h"
#include "core/db/db_util.h"
#include "core/format/number_format.h"
#include "core/fullscreen/sell_fullscreen.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "root/theme.h"
#include "screens/home_screen/nav_to.h"
#include "screens/icons/material_icon.h"
#include "screens/pos_screen/cart_panel.h"
#include "screens/pos_screen/cart_sheet.h"
#include "screens/pos_screen/chip_flow.h"
#include "screens/pos_screen/product_delegate.h"
#include "screens/pos_screen/product_list_model.h"
#include "screens/sync_badge/sync_badge.h"
#include "screens/ui/background_query.h"
#include "screens/ui/css_color.h"
#include "screens/ui/db_view.h"
#include "screens/ui/icon_text_button.h"
#include "screens/ui/text.h"
#include "screens/ui/tile_layout.h"
#include "screens/ui/toast_bar.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovik {
namespace {

constexpr int kWideWidth = 900;
constexpr int kNotFoundMs = 8000;

QToolButton* headerButton(QWidget* parent, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Sees every event of the application on behalf of the sell screen (keys that belong to the
// scanner, the window coming back after a dialog).
class KeyWatch : public QObject {
public:
    KeyWatch(QObject* owner, std::function<bool(QObject*, QEvent*)> fn) : QObject(owner), m_fn(std::move(fn)) {}
    bool eventFilter(QObject* watched, QEvent* event) override { return m_fn(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> m_fn;
};

} // namespace

PosScreen::PosScreen(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx), m_session(ctx.session())
{
    setObjectName(QStringLiteral("PosScreen"));
    m_addProduct = [](const QString&) { navTo(QStringLiteral("Products")); };
    const ThemeColors& t = currentTheme();
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(18, 14, 18, 14);
    outer->setSpacing(16);

    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* title = new Text(QStringLiteral("Sell"), this);
    title->setProperty("role", QStringLiteral("title"));
    header->addWidget(title, 1);
    m_gridToggle = headerButton(this, QStringLiteral("gridToggle"));
    connect(m_gridToggle, &QToolButton::clicked, this, [this] { _setGrid(!_isGrid()); });
    header->addWidget(m_gridToggle);
    m_fullToggle = headerButton(this, QStringLiteral("fullscreenToggle"));
    connect(m_fullToggle, &QToolButton::clicked, this, [] { setSellFullscreen(!sellFullscreen()); });
    header->addWidget(m_fullToggle);
    auto* badge = new SyncBadge(ctx.sync(), this);
    badge->setObjectName(QStringLiteral("syncBadge"));
    header->addWidget(badge);
    left->addLayout(header);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(materialIcon(QStringLiteral("search"), t.onSurfaceVariant, 20), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(46);
    m_search->setPlaceholderText(tovik::tr(QStringLiteral("Search product or scan barcode")));
    // The query reruns on the next turn of the event loop: the keys a scanner types in one
    // burst cost one query, and a scanned line is painted before the grid refreshes.
    m_rerun = new QTimer(this);
    m_rerun->setSingleShot(true);
    m_rerun->setInterval(0);
    connect(m_rerun, &QTimer::timeout, this, &PosScreen::rerunQuery);
    connect(m_search, &QLineEdit::textChanged, m_rerun, qOverload<>(&QTimer::start));
    connect(m_search, &QLineEdit::textChanged, this, [this] { ++m_textChanges; });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { _submit(m_search->text()); });
    left->addWidget(m_search);

    m_chipGroup = new QButtonGroup(this);
    // Chips wrap onto a second row; more than fits goes into the last chip's menu.
    m_chipFlow = new ChipFlow(2, this);
    m_chipFlow->setObjectName(QStringLiteral("categoryChips"));
    m_chipFlow->hide();
    left->addWidget(m_chipFlow);

    // The categories change only with the store, not with the search text: a view of their own.
    auto* categoryQuery =
        new DbView(m_session, inBackground([](AppDb& db) { return QVariant(db.categories()); }), {}, this);
    categoryQuery->setFixedHeight(0);
    connect(categoryQuery, &DbView::updated, this, [this](const QVariant& v) { fillChips(v.toStringList()); });
    left->addWidget(categoryQuery);

    // The grid is read beside the screen; until an answer comes the last one stays.
    m_query = new DbView(m_session, inBackground([](AppDb&) { return QVariant(); }), {}, this);
    m_query->setObjectName(QStringLiteral("productQuery"));
    connect(m_query, &DbView::updated, this, &PosScreen::showResult);
    m_results = new QStackedWidget(m_query);
    m_model = new ProductListModel(this);
    m_delegate = new ProductDelegate(this);
    m_view = new QListView(m_results);
    m_view->setObjectName(QStringLiteral("productView"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    m_view->setUniformItemSizes(true);
    m_view->setMouseTracking(true);
    m_view->setFocusPolicy(Qt::NoFocus); // the search field keeps the focus for the scanner
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The grid paints the page colour itself: opaque, a repaint of it (after a sale, under a
    // message) never goes down through the page behind it.
    m_view->viewport()->setBackgroundRole(QPalette::Window);
    m_view->viewport()->setAutoFillBackground(true);
    m_view->setAutoFillBackground(false);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex& index) {
        m_ctx.cart().add(m_model->rowAt(index.row()));
        focusSearch();
    });
    m_view->viewport()->installEventFilter(this);
    m_results->addWidget(m_view);
    auto* empty = new Text(QStringLiteral("No products. Add products in the Products tab."), m_results);
    empty->setObjectName(QStringLiteral("noProducts"));
    empty->setWordWrap(true);
    m_emptyText = empty;
    empty->setAlignment(Qt::AlignCenter);
    empty->setProperty("role", QStringLiteral("muted"));
    m_results->addWidget(empty);
    m_query->layout()->addWidget(m_results);
    left->addWidget(m_query, 1);

    m_viewCart = new IconTextButton(this);
    m_viewCart->setObjectName(QStringLiteral("viewCartButton"));
    m_viewCart->setMinimumHeight(52);
    m_viewCart->setCursor(Qt::PointingHandCursor);
    m_viewCart->setStyleSheet(QStringLiteral("QPushButton { background: #16A34A; color: white; border: none;"
                                             " border-radius: 14px; font-weight: 800; font-size: 15px; }"
                                             "QLabel { color: white; font-weight: 800; font-size: 15px; }"));
    m_viewCart->setProperty(ToastBar::kToastKeepsClear, true);
    connect(m_viewCart, &QPushButton::clicked, this, &PosScreen::openSheet);
    left->addWidget(m_viewCart);
    outer->addLayout(left, 1);

    m_cartBox = new QWidget(this);
    m_cartBox->setObjectName(QStringLiteral("cartBox"));
    m_cartBox->setAttribute(Qt::WA_StyledBackground);
    m_cartBox->setFixedWidth(440);
    m_cartBox->setProperty(ToastBar::kToastKeepsClear, true);
    m_cartBox->setStyleSheet(
        QStringLiteral("QWidget#cartBox { background: %1; border: 1px solid %2; border-radius: 20px; }")
            .arg(t.card.name(), cssColor(t.cardOutline)));
    auto* boxLayout = new QVBoxLayout(m_cartBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    m_panel = new CartPanel(ctx, false, m_cartBox);
    boxLayout->addWidget(m_panel);
    connect(m_panel, &CartPanel::doneEditing, this, &PosScreen::focusSearch);
    outer->addWidget(m_cartBox);

    connect(&ctx.cart(), &CartState::changed, this, &PosScreen::refreshCartBar);
    // Whatever changed the bill (a tap, + or -, a dialog, a recall, a sale), the next scan
    // must land in the search field.
    connect(&ctx.cart(), &CartState::changed, this, &PosScreen::restoreScanFocus);
    qApp->installEventFilter(new KeyWatch(this, [this](QObject* watched, QEvent* event) {
        if (event->type() == QEvent::WindowActivate && watched == window())
            restoreScanFocus();
        return event->type() == QEvent::KeyPress && redirectScan(watched, static_cast<QKeyEvent*>(event));
    }));
    connect(&SellFullscreen::instance(), &SellFullscreen::changed, this, &PosScreen::refreshHeader);
    connect(&m_session, &Session::changed, this, [this] {
        m_ctx.cart().configureTax(m_session.taxInclusive(), m_session.taxRate());
        if (m_delegate->currency() != m_session.currency()) {
            m_delegate->setCurrency(m_session.currency());
            m_view->viewport()->update();
        }
        // Laying the grid out again repaints all of it: only when the grid choice changed,
        // not on every session change (a sync pass brings the shop's settings after a sale).
        if (_isGrid() != m_delegate->grid())
            applyViewMode();
        refreshCartBar();
    });
    m_ctx.cart().configureTax(m_session.taxInclusive(), m_session.taxRate());
    m_delegate->setCurrency(m_session.currency());
    applyLayout();
    rerunQuery();
}

void PosScreen::rerunQuery()
{
    const QString search = m_search->text();
    const QString category = m_category;
    m_query->setAsyncQuery(inBackground([search, category](AppDb& db) {
        ProductQuery q;
        q.search = search;
        q.category = category;
        return QVariant(QVariantMap{{QStringLiteral("search"), search},
                                    {QStringLiteral("category"), category},
                                    {QStringLiteral("rows"), QVariant::fromValue(db.products(q))}});
    }));
}

void PosScreen::showResult(const QVariant& value)
{
    const QVariantMap answer = value.toMap();
    if (!answer.contains(QStringLiteral("rows")))
        return;
    // An answer for letters the field no longer holds (the next run is about to start) never
    // replaces what is shown: after a scan's Enter the grid goes straight to the whole list.
    if (answer.value(QStringLiteral("search")).toString() != m_search->text()
        || answer.value(QStringLiteral("category")).toString() != m_category)
        return;
    const Rows rows = answer.value(QStringLiteral("rows")).value<Rows>();
    m_model->setRows(rows);
    m_results->setCurrentIndex(rows.isEmpty() ? 1 : 0);
    // With a search or a category, an empty list means nothing matched, not an empty shop.
    const bool filtered = !m_search->text().trimmed().isEmpty() || !m_category.isEmpty();
    m_emptyText->setSource(filtered ? QStringLiteral("No product matches this search.")
                                    : QStringLiteral("No products. Add products in the Products tab."));
}

void PosScreen::fillChips(const QStringList& categories)
{
    if (categories == m_categories
        && m_chipGroup->buttons().size() == categories.size() + (categories.isEmpty() ? 0 : 1)) {
        for (QAbstractButton* b : m_chipGroup->buttons())
            b->setChecked(b->property("value").toString() == m_category);
        return;
    }
    m_categories = categories;
    for (QAbstractButton* b : m_chipGroup->buttons()) {
        m_chipGroup->removeButton(b);
        b->hide();
        b->deleteLater();
    }
    m_chipFlow->setVisible(!categories.isEmpty());
    QList<QAbstractButton*> chips;
    if (!categories.isEmpty()) {
        const ThemeColors& t = currentTheme();
        QStringList values{QString()};
        values << categories;
        for (const QString& v : values) {
            auto* chip = new QPushButton(v.isEmpty() ? tovik::tr(QStringLiteral("All")) : v, m_chipFlow);
            chip->setObjectName(QStringLiteral("categoryChip"));
            chip->setProperty("value", v);
            chip->setCheckable(true);
            chip->setChecked(v == m_category);
            chip->setFocusPolicy(Qt::NoFocus);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setStyleSheet(
                QStringLiteral("QPushButton { padding: 6px 14px; border-radius: 16px; border: 1px solid %1;"
                               " background: %2; color: %3; }"
                               "QPushButton:checked { background: %4; color: %5; border-color: %4;"
                               " font-weight: 700; }")
                    .arg(cssColor(t.fieldOutline), t.card.name(), t.onSurface.name(), t.primaryContainer.name(),
                         t.onPrimaryContainer.name()));
            // A long category name is shortened rather than pushing the others out of sight.
            chip->setMaximumWidth(220);
            chip->setText(chip->fontMetrics().elidedText(chip->text(), Qt::ElideRight, 180));
            chip->setToolTip(v.isEmpty() ? QString() : v);
            connect(chip, &QPushButton::clicked, this, [this, v] { setCategory(v); });
            m_chipGroup->addButton(chip);
            chips << chip;
        }
    }
    m_chipFlow->setChips(chips);
}

QStringList PosScreen::categoryChips() const
{
    QStringList out;
    for (QAbstractButton* b : m_chipGroup->buttons())
        out << b->property("value").toString();
    return out;
}

void PosScreen::setCategory(const QString& category)
{
    m_category = category;
    for (QAbstractButton* b : m_chipGroup->buttons())
        b->setChecked(b->property("value").toString() == category);
    rerunQuery();
    focusSearch();
}

void PosScreen::_submit(const QString& text)
{
    const QString code = text.trimmed();
    if (code.isEmpty())
        return;
    // Enter pressed again on the same text while it is still being looked up: one Enter.
    if (m_openSearches > 0 && m_textChanges == m_submittedAt)
        return;
    _addByCode(code);
    focusSearch();
}

void PosScreen::_addByCode(const QString& code)
{
    AppDb* db = m_session.db();
    if (!db)
        return;
    try {
        // A barcode is one index read: done at once, so the scanned product is on the bill
        // and the field empty before the scanner's next code arrives.
        if (const auto product = db->productByBarcode(code)) {
            m_ctx.cart().add(*product);
            m_search->clear();
            return;
        }
    } catch (const DbError& e) {
        toast(this, e.message(), kNotFoundMs);
        return;
    }
    // Not a barcode: a name, barcode or category that holds the text reads every product,
    // so that runs beside the screen. Meanwhile the text stays selected, so a scan that
    // comes first replaces it rather than running on behind it.
    m_search->selectAll();
    ++m_submits;
    ++m_openSearches;
    m_submittedAt = m_textChanges;
    const int submit = m_submits;
    readInBackground(
        db->filePath(), this,
        [code](AppDb& reader) {
            ProductQuery q;
            q.search = code;
            q.limit = 2;
            return QVariant::fromValue(reader.products(q));
        },
        [this, code, submit](const QVariant& value) {
            --m_openSearches;
            _codeSearched(code, submit, value.value<Rows>());
        },
        [this](const QString& failure) {
            --m_openSearches;
            if (isVisible())
                toast(this, failure, kNotFoundMs);
        });
}

void PosScreen::_codeSearched(const QString& code, int submit, const Rows& rows)
{
    if (!isVisible())
        return;
    // The field still holds what was submitted (nothing typed or scanned since).
    const bool current = submit == m_submits && m_search->text().trimmed() == code;
    if (rows.size() == 1) {
        // Enter asked for this product: it goes on the bill even when another code is
        // already in the field; only the field is left to what came after.
        m_ctx.cart().add(rows.first());
        if (current)
            m_search->clear();
    } else if (rows.isEmpty()) {
        _notFound(code, current);
    }
    // Two matches: the field keeps the text and the list shows both.
}

void PosScreen::_notFound(const QString& code, bool inField)
{
    // The code stays for the cashier to read, selected, so the next scan replaces it; a code
    // that something typed since has replaced leaves the field alone.
    if (inField) {
        m_search->setFocus(Qt::OtherFocusReason);
        m_search->selectAll();
    }
    const QString message = tovik::tr(QStringLiteral("No product with barcode \"") + isolate(code) + QLatin1Char('"'));
    if (m_session.can(QStringLiteral("products"))) {
        toast(this, message, 0, QStringLiteral("ADD PRODUCT"), [this, code] {
            if (m_addProduct)
                m_addProduct(code);
        });
    } else {
        toast(this, message, kNotFoundMs);
    }
}

bool PosScreen::_isGrid() const
{
    if (m_grid)
        return *m_grid;
    if (const auto pref = m_session.sellGrid())
        return *pref;
    return m_wide;
}

void PosScreen::_setGrid(bool grid)
{
    m_grid = grid;
    m_session.setPref(QStringLiteral("sell_grid"), grid);
    applyViewMode();
}

void PosScreen::applyViewMode()
{
    const bool grid = _isGrid();
    m_delegate->setGrid(grid);
    // Tiles at most 200 wide share the row evenly.
    if (const int w = layoutTiles(m_view, grid, ProductDelegate::kTileW, ProductDelegate::kTileH, 2))
        m_delegate->setTileWidth(w);
    m_view->doItemsLayout();
    m_gridToggle->setIcon(materialIcon(grid ? QStringLiteral("view_list") : QStringLiteral("grid_view"), QColor(), 22));
    m_gridToggle->setToolTip(tovik::tr(grid ? QStringLiteral("Show as list") : QStringLiteral("Show as grid")));
}

void PosScreen::refreshHeader()
{
    const bool full = sellFullscreen();
    m_fullToggle->setVisible(m_wide);
    m_fullToggle->setIcon(
        materialIcon(full ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen"), QColor(), 22));
    m_fullToggle->setToolTip(
        tovik::tr(full ? QStringLiteral("Exit full screen (Esc)") : QStringLiteral("Sell in full screen (F11)")));
}

void PosScreen::refreshCartBar()
{
    CartState& cart = m_ctx.cart();
    const bool show = !m_wide && (!cart.isEmpty() || !cart.held().isEmpty());
    m_viewCart->setVisible(show);
    m_viewCart->setContent(materialPixmap(QStringLiteral("shopping_cart"), Qt::white, 22, devicePixelRatioF()),
                           tovik::tr(QStringLiteral("View cart (") + isolate(qtyText(cart.itemCount()))
                                     + QStringLiteral(")  •  ")
                                     + isolate(m_session.currency() + QLatin1Char(' ') + money(cart.total()))));
}

void PosScreen::applyLayout()
{
    m_cartBox->setVisible(m_wide);
    if (m_wide && m_sheet)
        m_sheet->close();
    refreshHeader();
    refreshCartBar();
    applyViewMode();
}

QPushButton* PosScreen::viewCartButton() const { return m_viewCart; }

QString PosScreen::viewCartText() const { return m_viewCart->label(); }

CartSheet* PosScreen::openSheet()
{
    if (!m_sheet) {
        m_sheet = new CartSheet(m_ctx, window());
        connect(m_sheet->panel(), &CartPanel::doneEditing, this, &PosScreen::focusSearch);
    }
    return m_sheet;
}

void PosScreen::focusSearch()
{
    if (isVisible())
        m_search->setFocus(Qt::OtherFocusReason);
}

bool PosScreen::typingElsewhere() const
{
    QWidget* f = QApplication::focusWidget();
    if (!f || f == m_search || !f->window()->isVisible())
        return false;
    if (auto* combo = qobject_cast<QComboBox*>(f); combo && !combo->isEditable())
        return false;
    return f->testAttribute(Qt::WA_InputMethodEnabled) || qobject_cast<QAbstractSpinBox*>(f);
}

void PosScreen::restoreScanFocus()
{
    // After the event that changed things is done: a dialog that is closing has let go by then.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible() || QApplication::activeModalWidget() || typingElsewhere())
            return;
        // A closed dialog does not always hand the activation back (it depends on the window
        // manager; a dialog kept hidden for the next bill may even stay active); the till takes
        // it, so the scanner's keys reach it.
        const QWidget* active = QApplication::activeWindow();
        const bool none = !active || !active->isVisible();
        if (none)
            window()->activateWindow();
        if (none || window()->isActiveWindow())
            focusSearch();
    });
}

bool PosScreen::redirectScan(QObject* watched, QKeyEvent* key)
{
    // A scanner types faster than a person and ends with Enter; whatever it types while no
    // text field has the focus goes to the search field, so not one character is lost.
    if (!isVisible() || QApplication::activeModalWidget() || typingElsewhere())
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != window() || target == m_search || m_search->hasFocus())
        return false;
    if (target->testAttribute(Qt::WA_InputMethodEnabled) || qobject_cast<QAbstractSpinBox*>(target))
        return false; // keys for a text field stay there
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter ends a scan that went to the search field; other keys without text are not ours.
    if (enter ? m_search->text().isEmpty() : (text.isEmpty() || !text.at(0).isPrint()))
        return false;
    if (!m_search->isEnabled() || !m_search->isVisible())
        return false;
    m_search->setFocus(Qt::OtherFocusReason);
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), text, key->isAutoRepeat(), ushort(key->count()));
    QCoreApplication::sendEvent(m_search, &copy);
    return true;
}

bool PosScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Grid tiles share the row evenly, so they follow the view's own width.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize && _isGrid())
        applyViewMode();
    // An item view repaints all of itself when its window is activated or deactivated (the
    // payment dialog opens and closes on every sale); the tiles look the same either way.
    if (watched == m_view->viewport()
        && (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate))
        return true;
    return QWidget::eventFilter(watched, event);
}

void PosScreen::followWindowWidth()
{
    const bool wide = window()->width() >= kWideWidth;
    if (wide != m_wide) {
        m_wide = wide;
        applyLayout();
    }
}

void PosScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    followWindowWidth();
}

void PosScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followWindowWidth();
    if (m_wide)
        QTimer::singleShot(0, this, &PosScreen::focusSearch);
}

void PosScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && m_viewCart) {
        refreshHeader();
        refreshCartBar();
        applyViewMode();
        m_search->setPlaceholderText(tovik::tr(QStringLiteral("Search product or scan barcode")));
        const QStringList cats = m_categories;
        m_categories.clear();
        fillChips(cats);
    }
}

} // namespace tovik
