/*
 * Builds the signed-in page from the sections the session permits and keeps it in step with
 * session, window width, sell full screen and language. Each of these triggers leads to rebuild,
 * which recomputes the visible list and selection, calls restructure only when a key of the
 * layout's inputs differs, and ends in applySelection. Section screens live in a cache keyed by
 * screen id and are moved from frame to frame, so a new layout does not reset them. m_selected is
 * an index into the visible list, except that on narrow windows the index just past the bar means
 * the "More" page.
 */
#include "screens/home_screen/home_screen.h"

#include "core/fullscreen/sell_fullscreen.h"
#include "core/i18n/language.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "root/navigator.h"
#include "screens/home_screen/bottom_bar.h"
#include "screens/home_screen/more_page.h"
#include "screens/home_screen/nav_to.h"
#include "screens/home_screen/section_page.h"
#include "screens/home_screen/section_registry.h"
#include "screens/home_screen/side_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tovik {
namespace {

// Never a staff id (those are UUIDs): the owner at the till.
const QString kOwnerMarker = QStringLiteral("<owner>");

// Must equal the screen id of the "Sell" entry in the navItems table, or full-screen selling can't
// find its section.
const QString kSellScreen = QStringLiteral("PosScreen");

// Returns the index in the given list, not in the full table, so it fits m_selected and the stack;
// -1 when the screen is not in the list.
int positionOf(const QList<NavItem>& items, const QString& screen)
{
    for (int i = 0; i < items.size(); ++i)
        if (items[i].screen == screen)
            return i;
    return -1;
}

int sellPosition(const QList<NavItem>& items) { return positionOf(items, kSellScreen); }

} // namespace

// The width read here may not be the final one; resizeEvent switches the layout once the window
// has its real size. The signals are connected before the first rebuild, which needs m_escape to
// exist because it enables or disables that shortcut.
HomeScreen::HomeScreen(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("HomeScreen"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
    f11->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f11, &QShortcut::activated, this, &HomeScreen::onF11);
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escape->setContext(Qt::WidgetWithChildrenShortcut);
    // Enabled by rebuild only in the sell-only layout, so that elsewhere Escape stays free for
    // other widgets.
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, [] { setSellFullscreen(false); });

    connect(&ctx.session(), &Session::changed, this, &HomeScreen::rebuild);
    connect(&SellFullscreen::instance(), &SellFullscreen::changed, this, &HomeScreen::rebuild);
    connect(&NavTo::instance(), &NavTo::changed, this, &HomeScreen::onNavTo);
    m_wide = width() >= kWideWidth;
    rebuild();
}

// Disconnects first, so that leaving full screen can't call rebuild on a page that is being
// destroyed.
HomeScreen::~HomeScreen()
{
    // Never leave the window in full screen on the sign-in or lock screen.
    disconnect(&SellFullscreen::instance(), nullptr, this, nullptr);
    if (sellFullscreen())
        setSellFullscreen(false);
}

// A section passes when its permission list is empty or the session holds at least one of its
// permissions. With only "stock" granted the result is Products and Stock in, as both list it.
QList<NavItem> HomeScreen::_visible(const Session& session)
{
    QList<NavItem> out;
    for (const NavItem& item : navItems()) {
        bool ok = item.perms.isEmpty();
        for (const QString& perm : item.perms)
            ok = ok || session.can(perm);
        if (ok)
            out << item;
    }
    return out;
}

// Safe to call repeatedly: the order is visible list, operator, selection, sell-only flag, then
// structure, and each step uses the ones before it. When nobody is signed in or the session is
// locked it returns early and leaves the old structure in place.
void HomeScreen::rebuild()
{
    Session& s = m_ctx.session();
    if (!s.signedIn() || !s.unlocked()) {
        // The root is about to take this page down; the window leaves full screen now.
        if (sellFullscreen())
            setSellFullscreen(false);
        return;
    }
    m_visible = _visible(s);
    // The marker gives the owner an identity of their own, so switching between owner and a staff
    // member counts as a change of operator and goes back to the first section.
    const QString op = s.operatorRow() ? s.operatorRow()->value(QStringLiteral("id")).toString() : kOwnerMarker;
    if (!m_haveOperator || op != m_operator) {
        m_haveOperator = true;
        m_operator = op;
        m_selected = 0;
    }
    const int bar = std::min<int>(kBarEntries, m_visible.size());
    // On narrow windows the "More" destination (index = bar entries) is a valid choice too,
    // even when it holds nothing but "Lock".
    const bool moreChosen = !m_wide && m_selected == bar;
    if (m_selected >= m_visible.size() && !moreChosen)
        m_selected = 0;
    // m_selected is left alone in this mode, so a person who was on Products returns to it when
    // full screen ends.
    m_sellOnly = m_wide && sellFullscreen() && sellPosition(m_visible) >= 0;
    m_escape->setEnabled(m_sellOnly);

    QStringList ids;
    for (const NavItem& item : m_visible)
        ids << item.screen;
    // Holds what restructure bakes into the widgets: layout kind, section ids, whether "Lock" is
    // offered, language and operator. Anything new that changes the structure has to be added
    // here, or the old frame stays.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(m_wide)
                            .arg(m_sellOnly)
                            .arg(ids.join(QLatin1Char(',')))
                            .arg(s.hasStaff())
                            .arg(currentLanguage(), op);
    if (key != m_structureKey) {
        m_structureKey = key;
        restructure();
    }
    // Runs on rebuilds that kept the structure too.
    if (m_sideBar)
        m_sideBar->refresh();
    applySelection();
}

// Makes the screen on first use and returns the same one afterwards. It has no parent until the
// caller puts it into a stack.
QWidget* HomeScreen::takeSection(const NavItem& item)
{
    QWidget* w = m_sections.value(item.screen);
    if (!w) {
        w = makeSectionScreen(m_ctx, item);
        m_sections.insert(item.screen, w);
    }
    return w;
}

// Null both for an unknown label and for a section whose screen has not been made, such as one
// that has only been listed under "More".
QWidget* HomeScreen::section(const QString& label) const
{
    const NavItem* item = navItemByLabel(label);
    return item ? m_sections.value(item->screen) : nullptr;
}

// Replaces the whole frame. Cached screens are first taken out of the old frame, then placed in
// the new stack in the order of the selection index; what finds no place is parked, hidden, under
// this widget.
void HomeScreen::restructure()
{
    // Keep the section screens (and their state); drop those no longer visible.
    QStringList keep;
    for (const NavItem& item : m_visible)
        keep << item.screen;
    for (auto it = m_sections.begin(); it != m_sections.end();) {
        // Detaching is essential: the old frame deletes its children, and a screen still inside it
        // would leave a dangling pointer in m_sections.
        it.value()->setParent(nullptr);
        if (!keep.contains(it.key())) {
            delete it.value();
            it = m_sections.erase(it);
        } else {
            ++it;
        }
    }
    if (m_frame) {
        // Deleted later: the rebuild may run inside a signal of one of its buttons.
        layout()->removeWidget(m_frame);
        m_frame->hide();
        m_frame->deleteLater();
    }
    m_frame = new QWidget(this);
    m_sideBar = nullptr;
    m_bottomBar = nullptr;
    m_more = nullptr;
    m_stack = new QStackedWidget(m_frame);
    m_stack->setObjectName(QStringLiteral("homeContent"));
    Session& s = m_ctx.session();

    // The stack holds just the sell screen here, at index 0, whatever position it has in
    // m_visible.
    if (m_sellOnly) {
        auto* l = new QVBoxLayout(m_frame);
        l->setContentsMargins(0, 0, 0, 0);
        m_stack->addWidget(takeSection(m_visible[sellPosition(m_visible)]));
        l->addWidget(m_stack);
    } else if (m_wide) {
        auto* l = new QHBoxLayout(m_frame);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        m_sideBar = new SideBar(s, m_ctx.sync(), m_visible, m_frame);
        connect(m_sideBar, &SideBar::chosen, this, &HomeScreen::select);
        l->addWidget(m_sideBar);
        for (const NavItem& item : m_visible)
            m_stack->addWidget(takeSection(item));
        l->addWidget(m_stack, 1);
    } else {
        auto* l = new QVBoxLayout(m_frame);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        const int bar = std::min<int>(kBarEntries, m_visible.size());
        for (int i = 0; i < bar; ++i)
            m_stack->addWidget(takeSection(m_visible[i]));
        // Takes the entries after the bar. With all 11 sections visible the bar gets 0 to 3 and
        // this page 4 to 10; with 4 or fewer the list is empty, but the page still takes its place
        // in the stack.
        m_more = new MorePage(s, m_visible.mid(bar), m_stack);
        connect(m_more, &MorePage::open, this, [this](const QString& screen) {
            // The lock entry is not part of m_visible, so it has to be handled before the lookup
            // by screen id.
            if (screen == lockNavItem().screen) {
                m_ctx.session().lock();
                return;
            }
            const int pos = positionOf(m_visible, screen);
            if (pos >= 0)
                openAsPage(m_visible[pos]);
        });
        m_stack->addWidget(m_more);
        l->addWidget(m_stack, 1);
        m_bottomBar = new BottomBar(m_visible.mid(0, bar), m_frame);
        connect(m_bottomBar, &BottomBar::chosen, this, &HomeScreen::select);
        l->addWidget(m_bottomBar);
    }
    // Sections dropped from the layout (full-screen sell, narrow "More" entries) stay owned here.
    for (QWidget* w : std::as_const(m_sections)) {
        if (!w->parent()) {
            w->setParent(this);
            w->hide();
        }
    }
    layout()->addWidget(m_frame);
}

// Expects the stack to match the current mode, which is why rebuild calls it after restructure.
void HomeScreen::applySelection()
{
    if (m_sellOnly) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_wide) {
        if (m_sideBar)
            m_sideBar->setSelected(m_selected);
        if (m_selected < m_stack->count())
            m_stack->setCurrentIndex(m_selected);
        return;
    }
    const int bar = std::min<int>(kBarEntries, m_visible.size());
    // Clamping changes what is shown, not m_selected: section 7 chosen on a wide window appears as
    // "More" (4) when narrowed, and comes back when the window is widened again.
    const int shown = std::clamp(m_selected, 0, bar);
    m_stack->setCurrentIndex(shown);
    m_bottomBar->setSelected(shown);
}

QWidget* HomeScreen::currentContent() const { return m_stack ? m_stack->currentWidget() : nullptr; }

void HomeScreen::select(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    rebuild();
}

void HomeScreen::onNavTo()
{
    const auto label = NavTo::instance().value();
    if (!label)
        return;
    // Clearing emits changed again, and the nested call returns at the empty value. It comes
    // before opening because NavTo ignores an unchanged value, so a label left there could not be
    // requested a second time.
    NavTo::instance().set(std::nullopt);
    const NavItem* item = navItemByLabel(*label);
    const int pos = item ? positionOf(m_visible, item->screen) : -1;
    if (pos < 0)
        return;
    // With all sections visible, "Suppliers" is at 5: a wide window selects it, a narrow one has
    // no bar entry for it and opens a page.
    if (m_wide || pos < kBarEntries)
        select(pos);
    else
        openAsPage(m_visible[pos]);
}

// Searches the parents for a Navigator and does nothing without one. The page gets a newly made
// screen, separate from the cached one in m_sections.
void HomeScreen::openAsPage(const NavItem& item)
{
    Navigator* nav = nullptr;
    for (QWidget* w = parentWidget(); w && !nav; w = w->parentWidget())
        nav = qobject_cast<Navigator*>(w);
    if (!nav)
        return;
    auto* page = new SectionPage(item.label, makeSectionScreen(m_ctx, item));
    connect(page, &SectionPage::back, nav, &Navigator::pop);
    nav->push(page);
}

// Enters full screen only on wide windows where the sell section is visible; leaving needs just
// the sell-only state.
void HomeScreen::onF11()
{
    if (m_sellOnly)
        setSellFullscreen(false);
    else if (m_wide && sellPosition(m_visible) >= 0)
        setSellFullscreen(true);
}

void HomeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The shortcuts react only while focus is inside this page, so it takes focus itself unless a
    // child already has it.
    if (!isAncestorOf(focusWidget()))
        setFocus();
    if (!m_startedSync) {
        m_startedSync = true;
        // Background sync begins once the first frame is on screen.
        QTimer::singleShot(0, this, [this] { m_ctx.sync().start(); });
    }
}

void HomeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only on crossing the limit, for instance from 899 to 900, not on each resize step.
    const bool wide = width() >= kWideWidth;
    if (wide != m_wide) {
        m_wide = wide;
        rebuild();
    }
}

void HomeScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Deferred to the event loop so that widgets are not replaced while the event is still being
    // delivered to them. An empty key never equals a computed one, which forces restructure.
    if (event->type() == QEvent::LanguageChange && m_frame)
        QTimer::singleShot(0, this, [this] {
            m_structureKey.clear();
            rebuild();
        });
}

} // namespace tovik
