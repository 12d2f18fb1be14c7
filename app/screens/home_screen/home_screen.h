#pragma once

#include "screens/home_screen/nav_item.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QShortcut;
class QStackedWidget;

namespace tovik {

class AppContext;
class BottomBar;
class MorePage;
class Session;
class SideBar;

// The frame of the signed-in, unlocked application: the sections the person at the till
// may use, in a sidebar on wide windows or a bottom bar with a "More" page on narrow ones.
class HomeScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWideWidth = 900;
    static constexpr int kBarEntries = 4;

    explicit HomeScreen(AppContext& ctx, QWidget* parent = nullptr);
    ~HomeScreen() override;

    // The sections the session's person may open, in table order.
    static QList<NavItem> _visible(const Session& session);

    QList<NavItem> visible() const { return m_visible; }
    int selectedIndex() const { return m_selected; }
    bool isWide() const { return m_wide; }
    bool isSellOnly() const { return m_sellOnly; }
    // The section screen shown now (the "More" page on narrow windows past the bar).
    QWidget* currentContent() const;
    // The screen of the section with this label, once it was made.
    QWidget* section(const QString& label) const;
    SideBar* sideBar() const { return m_sideBar; }
    BottomBar* bottomBar() const { return m_bottomBar; }
    MorePage* morePage() const { return m_more; }

    void select(int index);
    // Re-reads the session and the window width; the structure is rebuilt only when it changes.
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restructure();
    void applySelection();
    void onNavTo();
    void openAsPage(const NavItem& item);
    void onF11();
    QWidget* takeSection(const NavItem& item);

    AppContext& m_ctx;
    QList<NavItem> m_visible;
    int m_selected = 0;
    bool m_haveOperator = false;
    QString m_operator;
    bool m_wide = true;
    bool m_sellOnly = false;
    bool m_startedSync = false;
    QString m_structureKey;
    QHash<QString, QWidget*> m_sections; // by screen id; kept across layouts, so hidden screens keep their state
    QWidget* m_frame = nullptr;
    QStackedWidget* m_stack = nullptr;
    SideBar* m_sideBar = nullptr;
    BottomBar* m_bottomBar = nullptr;
    MorePage* m_more = nullptr;
    QShortcut* m_escape = nullptr;
};

} // namespace tovik
