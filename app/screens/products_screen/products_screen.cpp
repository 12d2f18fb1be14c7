/*
 * Runs a searchable product list: rows come from a background query through a DbView, go into a
 * model and are drawn by a tile delegate. A change of the search text or the low-stock chip sets a
 * new query, and its answer reaches showResult, which fills the model and swaps between the list
 * and the empty text. Session changes go through applyAccess and applyViewMode, which set the
 * visible actions, the cost display and the layout. The constructor builds the widgets first and
 * runs those steps at its end, because they use widgets from all over the screen.
 */
#include "screens/products_screen/products_screen.h"

#include "core/db/app_db.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/labels_screen/labels_screen.h"
#include "screens/product_form/product_form.h"
#include "screens/products_screen/csv_actions.h"
#include "screens/products_screen/product_rows_model.h"
#include "screens/products_screen/product_tile_delegate.h"
#include "screens/sync_badge/sync_badge.h"
#include "screens/ui/background_query.h"
#include "screens/ui/css_color.h"
#include "screens/ui/db_view.h"
#include "screens/ui/text.h"
#include "screens/ui/tile_layout.h"
#include "screens/ui/tr_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace tovik {
namespace {

// Compared with the width of the whole window, not of this screen: 899 gives a list, 900 a grid,
// as long as no choice has been made or saved.
constexpr int kWideWidth = 900;

QToolButton* headerButton(QWidget* parent, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

ProductsScreen::ProductsScreen(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx), m_session(ctx.session())
{
    setObjectName(QStringLiteral("ProductsScreen"));
    const ThemeColors& t = currentTheme();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 14, 18, 14);
    col->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = new Text(QStringLiteral("Products"), this);
    title->setProperty("role", QStringLiteral("title"));
    header->addWidget(title, 1);
    m_labelsButton = headerButton(this, QStringLiteral("labelsButton"));
    m_labelsButton->setIcon(materialIcon(QStringLiteral("label"), QColor(), 22));
    connect(m_labelsButton, &QToolButton::clicked, this, &ProductsScreen::openLabels);
    header->addWidget(m_labelsButton);
    m_gridToggle = headerButton(this, QStringLiteral("gridToggle"));
    connect(m_gridToggle, &QToolButton::clicked, this, [this] { _setGrid(!_isGrid()); });
    header->addWidget(m_gridToggle);
    m_lowChip = new QPushButton(this);
    m_lowChip->setObjectName(QStringLiteral("lowStockChip"));
    m_lowChip->setCheckable(true);
    m_lowChip->setCursor(Qt::PointingHandCursor);
    // Focus by Tab only: a click on the chip leaves the keyboard in the search field, so typing or
    // scanning can go on.
    m_lowChip->setFocusPolicy(Qt::TabFocus);
    // %4 fills both the background and the border of the checked state, so the outline blends into
    // the chip once it is on.
    m_lowChip->setStyleSheet(
        QStringLiteral("QPushButton#lowStockChip { padding: 6px 14px; border-radius: 13px; border: 1px solid %1;"
                       " background: %2; color: %3; }"
                       "QPushButton#lowStockChip:checked { background: %4; color: %5; border-color: %4;"
                       " font-weight: 700; }")
            .arg(cssColor(t.fieldOutline), t.card.name(), t.onSurface.name(), QStringLiteral("#FEE2E2"),
                 QStringLiteral("#B91C1C")));
    connect(m_lowChip, &QPushButton::toggled, this, &ProductsScreen::setLowOnly);
    header->addWidget(m_lowChip);
    m_csvButton = headerButton(this, QStringLiteral("csvButton"));
    m_csvButton->setIcon(materialIcon(QStringLiteral("import_export"), QColor(), 22));
    m_csvButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_csvButton);
    menu->setObjectName(QStringLiteral("csvMenu"));
    // Both actions start without text; retranslate() looks them up by object name to fill it in,
    // so the names here and there must stay the same.
    QAction* importAction = menu->addAction(QString());
    importAction->setObjectName(QStringLiteral("importCsv"));
    connect(importAction, &QAction::triggered, this, &ProductsScreen::importCsv);
    QAction* exportAction = menu->addAction(QString());
    exportAction->setObjectName(QStringLiteral("exportCsv"));
    connect(exportAction, &QAction::triggered, this, &ProductsScreen::exportCsv);
    m_csvButton->setMenu(menu);
    header->addWidget(m_csvButton);
    auto* badge = new SyncBadge(ctx.sync(), this);
    badge->setObjectName(QStringLiteral("syncBadge"));
    header->addWidget(badge);
    col->addLayout(header);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(materialIcon(QStringLiteral("search"), t.onSurfaceVariant, 20), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(46);
    connect(m_search, &QLineEdit::textChanged, this, &ProductsScreen::rerunQuery);
    // A scanned code that leaves one product opens it, as Enter on a single match does.
    // The list may still be on its way for the last letters: then the answer for this very
    // text decides.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (m_query->isLoading())
            m_enterWaiting = true;
        else if (m_model->rowCount() == 1)
            openProduct(0);
    });
    col->addWidget(m_search);

    // Read beside the screen: a search on a large catalogue never holds up typing.
    m_query = new DbView(m_session, inBackground([](AppDb&) { return QVariant(); }), {}, this);
    // The query given to the constructor is only a placeholder; rerunQuery() at the end of this
    // constructor puts the real one in.
    m_query->setObjectName(QStringLiteral("productQuery"));
    connect(m_query, &DbView::updated, this, &ProductsScreen::showResult);
    m_results = new QStackedWidget(m_query);
    m_model = new ProductRowsModel(this);
    m_delegate = new ProductTileDelegate(this);
    m_view = new QListView(m_results);
    m_view->setObjectName(QStringLiteral("productView"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    // Qt then takes one item's size for all, so the delegate has to give every row the same size
    // within a mode.
    m_view->setUniformItemSizes(true);
    m_view->setMouseTracking(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex& i) { openProduct(i.row()); });
    connect(m_view, &QListView::activated, this, [this](const QModelIndex& i) { openProduct(i.row()); });
    m_view->viewport()->installEventFilter(this);
    // The order of the two addWidget calls fixes the page numbers showResult() relies on: 0 is the
    // list, 1 the empty text.
    m_results->addWidget(m_view);
    auto* empty = new Text(QStringLiteral("No products yet"), m_results);
    empty->setObjectName(QStringLiteral("noProducts"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setProperty("role", QStringLiteral("muted"));
    m_empty = empty;
    m_results->addWidget(empty);
    m_query->layout()->addWidget(m_results);
    col->addWidget(m_query, 1);

    // Kept out of the column layout so that it can float over the list; placeAddButton() positions
    // it by hand.
    m_add = new TrButton(QStringLiteral("Add product"), TrButton::Kind::Filled, this);
    m_add->setObjectName(QStringLiteral("addProductButton"));
    m_add->setIcon(materialIcon(QStringLiteral("add"), t.onPrimary));
    m_add->setMinimumHeight(52);
    m_add->setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 12px 22px; }"));
    connect(m_add, &QPushButton::clicked, this, &ProductsScreen::addProduct);

    // The saved grid preference, the rights and the currency all live in the session, so one
    // signal refreshes all three. The product query is not set again here.
    connect(&m_session, &Session::changed, this, [this] {
        m_delegate->setCurrency(m_session.currency());
        applyAccess();
        applyViewMode();
    });
    m_delegate->setCurrency(m_session.currency());
    retranslate();
    applyAccess();
    applyViewMode();
    rerunQuery();
}

// Builds the query from the current text and chip state. Both are copied into the lambda because
// it runs in the background, where the widgets must not be touched and the text may already have
// moved on.
void ProductsScreen::rerunQuery()
{
    const QString search = m_search->text();
    const bool low = m_lowOnly;
    // An Enter pressed for the text before this one is void: that list never shows.
    m_enterWaiting = false;
    m_query->setAsyncQuery(inBackground([search, low](AppDb& db) {
        return QVariant::fromValue(db.products(ProductQuery(search, QString(), low, kLimit)));
    }));
}

// Takes each answer of the query. A value that holds no Rows converts to an empty list and shows
// the empty text.
void ProductsScreen::showResult(const QVariant& value)
{
    const Rows rows = value.value<Rows>();
    m_model->setRows(rows);
    m_results->setCurrentIndex(rows.isEmpty() ? 1 : 0);
    // The exchange reads and clears the flag in one step, so an Enter counts for one answer only.
    // With "123" typed, Enter pressed while loading and one row in the answer, that product opens;
    // with two rows nothing opens and later updates do not open anything either.
    if (std::exchange(m_enterWaiting, false) && rows.size() == 1)
        openProduct(0);
}

// Keeps the chip and m_lowOnly in step, whether the change comes from a click or from a caller.
// For a call with true while both are off, setChecked() re-enters this method through toggled,
// sets the field and runs the query; back in the outer call the field already matches, so the
// query runs once.
void ProductsScreen::setLowOnly(bool low)
{
    if (m_lowChip->isChecked() != low)
        m_lowChip->setChecked(low); // comes back here through toggled
    if (m_lowOnly == low)
        return;
    m_lowOnly = low;
    rerunQuery();
}

// Resolves the mode in order: the choice made on this screen, then the one saved in the session,
// then the window width. The first one that is set wins.
bool ProductsScreen::_isGrid() const
{
    if (m_grid)
        return *m_grid;
    if (const auto pref = m_session.productsGrid())
        return *pref;
    return window()->width() >= kWideWidth;
}

void ProductsScreen::_setGrid(bool grid)
{
    // Set before the session is told, so that _isGrid() already gives the new answer if the
    // session reacts with a signal.
    m_grid = grid;
    m_session.setProductsGrid(grid);
    applyViewMode();
}

// Brings delegate, view and toggle button in line with _isGrid(). It may be called at any time
// after construction, and is called again whenever width, preference or language may have changed.
void ProductsScreen::applyViewMode()
{
    const bool grid = _isGrid();
    m_delegate->setGrid(grid);
    // As many tiles of at most 230 as fit, with a few pixels spare.
    if (const int w = layoutTiles(m_view, grid, ProductTileDelegate::kTileW, ProductTileDelegate::kTileH, 20))
        m_delegate->setTileWidth(w);
    // Tile sizes are kept in the delegate, so the view has to be laid out again to measure its
    // items anew.
    m_view->doItemsLayout();
    // Icon and tooltip name the mode a click leads to, not the current one: in grid mode the
    // button offers the list.
    m_gridToggle->setIcon(materialIcon(grid ? QStringLiteral("view_list") : QStringLiteral("grid_view"), QColor(), 22));
    m_gridToggle->setToolTip(tovik::tr(grid ? QStringLiteral("Show as list") : QStringLiteral("Show as grid")));
}

void ProductsScreen::applyAccess()
{
    const bool edit = m_session.can(QStringLiteral("products"));
    m_add->setVisible(edit);
    // Room below the list for the floating button, so the last product is never under it.
    layout()->setContentsMargins(18, 14, 18, edit ? 84 : 14);
    m_csvButton->setVisible(edit);
    m_view->setCursor(edit ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const bool cost = m_session.can(QStringLiteral("cost"));
    m_delegate->setShowCost(cost);
    // The rows are the same and only their drawing differs, so the model is touched instead of
    // running the query again.
    m_model->touch();
    placeAddButton();
}

// Asks for the right here too, because clicks, Enter and outside callers all end in this method,
// and the list stays clickable for users who may only look. A row outside the model, such as -1
// from an invalid index, is ignored.
void ProductsScreen::openProduct(int row)
{
    if (!m_session.can(QStringLiteral("products")) || row < 0 || row >= m_model->rowCount())
        return;
    openProductForm(m_ctx, this, m_model->rowAt(row));
}

void ProductsScreen::addProduct()
{
    if (m_session.can(QStringLiteral("products")))
        openProductForm(m_ctx, this, std::nullopt);
}

void ProductsScreen::openLabels() { openLabelsScreen(m_ctx, this); }

void ProductsScreen::importCsv()
{
    if (m_session.can(QStringLiteral("products")))
        runCsvImport(m_session, this);
}

void ProductsScreen::exportCsv() { runCsvExport(m_session, this); }

// Puts the button in the bottom corner at the end of the reading direction. At a width of 1000 and
// a button width of 160, x is 818; in a right-to-left layout it is 22.
void ProductsScreen::placeAddButton()
{
    if (!m_add)
        return;
    m_add->adjustSize();
    // sizeHint() does not include the minimum height, while setGeometry() enforces it. With a hint
    // of 44 and no correction, the button would start 66 above the bottom, grow to 52 and keep a
    // gap of only 14.
    const QSize s = m_add->sizeHint().expandedTo(QSize(0, 52));
    const int x = layoutDirection() == Qt::RightToLeft ? 22 : width() - s.width() - 22;
    m_add->setGeometry(x, height() - s.height() - 22, s.width(), s.height());
    m_add->raise();
}

// Sets the texts that do not depend on the state. The tooltip of the grid toggle does, so
// applyViewMode() sets it and a language change has to call both.
void ProductsScreen::retranslate()
{
    m_search->setPlaceholderText(tovik::tr(QStringLiteral("Search name, barcode, category")));
    m_lowChip->setText(tovik::tr(QStringLiteral("Low stock")));
    m_labelsButton->setToolTip(tovik::tr(QStringLiteral("Print barcode labels")));
    m_csvButton->setToolTip(tovik::tr(QStringLiteral("Import or export products (CSV)")));
    if (auto* a = m_csvButton->menu()->findChild<QAction*>(QStringLiteral("importCsv")))
        a->setText(tovik::tr(QStringLiteral("Import products from CSV…")));
    if (auto* a = m_csvButton->menu()->findChild<QAction*>(QStringLiteral("exportCsv")))
        a->setText(tovik::tr(QStringLiteral("Export products to CSV…")));
}

// The viewport can change width without the screen being resized, for instance when a scroll bar
// appears, and the tile width depends on it. The event is only observed and still reaches the
// viewport.
bool ProductsScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize && _isGrid())
        applyViewMode();
    return QWidget::eventFilter(watched, event);
}

void ProductsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
    // Only the automatic mode depends on the window width; a chosen grid gets its new tile width
    // through eventFilter().
    if (!m_grid && !m_session.productsGrid())
        applyViewMode();
}

// Until it is shown, the screen may not yet be in its final window, so the width read by _isGrid()
// and the button position are worked out again here.
void ProductsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyViewMode();
    placeAddButton();
}

void ProductsScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Change events can arrive while the constructor is still running. The button is the last
    // widget it creates, so once it exists everything used below does too.
    if (!m_add)
        return;
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        applyViewMode();
        m_model->touch();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        placeAddButton();
    }
}

} // namespace tovik
