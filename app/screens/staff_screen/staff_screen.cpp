/*
 * Shows the owner PIN state and the staff list, and opens the dialogs that change them. A DbView
 * reads the rows and build() turns them into one scrolling page. A tap on a member and the add
 * button both end in edit(), which wants an owner PIN to exist: without one it runs setOwnerPin()
 * first and goes on only if a PIN is set afterwards. The dialogs do not block, so what follows
 * them sits in handlers of their signals.
 */
#include "screens/staff_screen/staff_screen.h"

#include "core/db/app_db.h"
#include "core/format/avatar_color.h"
#include "core/session/permissions.h"
#include "core/session/session.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/staff_screen/owner_pin_dialog.h"
#include "screens/staff_screen/staff_card.h"
#include "screens/staff_screen/staff_dialog.h"
#include "screens/ui/auth_card.h"
#include "screens/ui/db_view.h"
#include "screens/ui/text.h"
#include "screens/ui/title_bar.h"
#include "screens/ui/toast_bar.h"
#include "screens/ui/tr_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tovik {

StaffScreen::StaffScreen(Session& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("StaffScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TitleBar(QStringLiteral("Staff & permissions"), this));
    // The first function packs the rows into a QVariant and the second unpacks them. Both must
    // agree on the type, because value<Rows>() gives an empty list for a variant it cannot
    // convert, and the page would then say there is no staff.
    m_view = new DbView(
        session, [](AppDb& db) { return QVariant::fromValue(db.staffList()); },
        [this](const QVariant& v) { return build(v.value<Rows>()); }, this);
    outer->addWidget(m_view, 1);

    // Left out of the layout so that it can float over the list; placeAddButton() sets its
    // position.
    m_add = new TrButton(QStringLiteral("Add staff"), TrButton::Kind::Filled, this);
    m_add->setObjectName(QStringLiteral("addStaffButton"));
    m_add->setIcon(materialIcon(QStringLiteral("person_add"), currentTheme().onPrimary));
    m_add->setMinimumHeight(52);
    m_add->setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 12px 20px; }"));
    connect(m_add, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
    m_add->raise();
}

// Makes the whole page anew on each call and stores no pointer to its parts in the screen, so
// nothing here depends on an earlier page.
QWidget* StaffScreen::build(const Rows& rows)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(AuthCard::scrollStyle());
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    // At its least height the button takes 52 px plus 24 px below it, 76 in all, so the end of the
    // list can scroll clear of it with 12 px to spare.
    col->setContentsMargins(16, 8, 16, 88); // room below for the floating button
    col->setSpacing(6);
    col->addWidget(ownerCard(content));
    if (rows.isEmpty()) {
        auto* empty = new Text(QStringLiteral("No staff yet. Add a cashier so each person signs in with their own PIN "
                                              "and only sees what you allow."),
                               content);
        empty->setObjectName(QStringLiteral("emptyText"));
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        empty->setProperty("role", QStringLiteral("muted"));
        empty->setContentsMargins(24, 24, 24, 24);
        col->addWidget(empty);
    }
    for (const Row& r : rows)
        col->addWidget(memberCard(r, content));
    auto* foot =
        new Text(QStringLiteral("Staff PINs are checked on each device and sync to all devices of this account. "
                                "This keeps honest staff inside their role; it is not protection against "
                                "someone with technical access to the device."),
                 content);
    foot->setWordWrap(true);
    foot->setProperty("role", QStringLiteral("muted"));
    QFont f = foot->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    foot->setFont(f);
    foot->setContentsMargins(6, 10, 6, 0);
    col->addWidget(foot);
    col->addStretch();
    scroll->setWidget(content);
    return scroll;
}

QWidget* StaffScreen::ownerCard(QWidget* parent)
{
    const ThemeColors& t = currentTheme();
    // Read once per build: the state line and the button's label both follow from it and change
    // when the page is built again.
    const bool set = !m_session.ownerPinHash().isEmpty();
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("ownerPinCard"));
    card->setProperty("card", true);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    auto* icon = new QLabel(card);
    icon->setPixmap(materialPixmap(QStringLiteral("admin_panel_settings"), t.primary, 32, devicePixelRatioF()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new Text(QStringLiteral("Owner PIN"), card);
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    texts->addWidget(title);
    auto* line = new Text(set ? QStringLiteral("Set. Needed to switch back to the owner.")
                              : QStringLiteral("Not set. Required before staff can sign in."),
                          card);
    line->setObjectName(QStringLiteral("ownerPinState"));
    line->setProperty("role", QStringLiteral("muted"));
    line->setWordWrap(true);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    auto* button =
        new TrButton(set ? QStringLiteral("Change") : QStringLiteral("Set PIN"), TrButton::Kind::Outlined, card);
    button->setObjectName(QStringLiteral("ownerPinButton"));
    connect(button, &QPushButton::clicked, this, [this] { setOwnerPin(); });
    row->addWidget(button);
    return card;
}

QWidget* StaffScreen::memberCard(const Row& r, QWidget* parent)
{
    const ThemeColors& t = currentTheme();
    const QString name = r.value(QStringLiteral("name")).toString();
    auto* card = new StaffCard(parent);
    card->setObjectName(QStringLiteral("staffCard_") + r.value(QStringLiteral("id")).toString());
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(14);
    const QColor c = colorFor(name);
    QColor soft = c;
    soft.setAlphaF(0.15);
    auto* avatar = new QLabel(name.left(1).toUpper(), card);
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    // The background needs the form with alpha, since plain name() would drop the 0.15. A radius
    // of 22 is half the 44 px side and makes the label a circle.
    avatar->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 22px; font-weight: 700; "
                                         "font-size: 15pt;")
                              .arg(soft.name(QColor::HexArgb), c.name()));
    row->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameLabel = new QLabel(name, card);
    nameLabel->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(t.onSurface.name()));
    // A Latin name would otherwise sit on the left in Urdu; names start where reading starts.
    texts->addWidget(nameLabel, 0, Qt::AlignLeading);
    // Counted from the member's own stored list and not looked up by role, since permissions can
    // be changed one by one.
    const int count = splitPerms(r.value(QStringLiteral("perms")).toString()).size();
    auto* line = new Text(r.value(QStringLiteral("role")).toString() + QStringLiteral("  •  ") + QString::number(count)
                              + QStringLiteral(" permissions"),
                          card);
    line->setObjectName(QStringLiteral("memberLine"));
    line->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(line);
    row->addLayout(texts, 1);
    // The same test as for the Active box in StaffDialog: a value other than 1 counts as off.
    if (num0(r.value(QStringLiteral("active"))) != 1) {
        auto* off = new Text(QStringLiteral("Off"), card);
        off->setObjectName(QStringLiteral("offChip"));
        off->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 2px 10px;")
                               .arg(t.cardOutline.name(QColor::HexArgb), t.onSurfaceVariant.name()));
        row->addWidget(off);
    }
    // The handler holds its own copy of the row, so the dialog starts from the values this card
    // was built with.
    connect(card, &StaffCard::clicked, this, [this, r] { edit(r); });
    return card;
}

// Runs `then` however the dialog ends, also after a cancel or a PIN that is too short, so the
// callback must find out for itself whether a PIN is now set.
void StaffScreen::setOwnerPin(std::function<void()> then)
{
    auto* dialog = new OwnerPinDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Delete on close is deferred to the event loop, so the dialog still exists here and its PIN
    // can be read.
    connect(dialog, &QDialog::finished, this, [this, dialog, then](int result) {
        if (result == QDialog::Accepted) {
            // Three characters or fewer store nothing and show the other toast; the dialog has
            // closed by then either way.
            if (dialog->pin().size() >= 4) {
                m_session.setOwnerPin(dialog->pin());
                toast(this, QStringLiteral("Owner PIN saved"));
            } else {
                toast(this, QStringLiteral("PIN must be at least 4 digits"));
            }
        }
        if (then)
            then();
    });
    dialog->open();
}

void StaffScreen::edit(const std::optional<Row>& member)
{
    // Kept as a function because it may run now or after the PIN dialog. It copies the member,
    // since the caller's object may be gone by that time: the add button passes a temporary.
    const auto openDialog = [this, member] {
        auto* dialog = new StaffDialog(m_session, member, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Covers a save and a delete alike; a cancelled dialog changes nothing and needs no
        // refresh.
        connect(dialog, &QDialog::accepted, this, [this] {
            // The change is already stored at this point, so a failure to read the staff again is
            // only reported.
            try {
                m_session.refreshStaff();
            } catch (const DbError& e) {
                toast(this, e.message());
            }
        });
        dialog->open();
    };
    if (!m_session.ownerPinHash().isEmpty())
        return openDialog();
    toast(this, QStringLiteral("Set an owner PIN first, so staff cannot open the owner account."));
    // The callback belongs to this screen, so a closed screen never opens the dialog.
    setOwnerPin([this, openDialog] {
        // Asked again because this also runs after a cancel or a refused PIN; in those cases the
        // staff dialog stays closed.
        if (!m_session.ownerPinHash().isEmpty())
            openDialog();
    });
}

void StaffScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

void StaffScreen::placeAddButton()
{
    // sizeHint() ignores the minimum height set in the constructor, so the 52 is applied again
    // here.
    const QSize s = m_add->sizeHint().expandedTo(QSize(0, 52));
    // 24 px from the edge where reading ends: in a window 800 wide, a button of 150 starts at 626,
    // or at 24 from right to left.
    const int x = layoutDirection() == Qt::RightToLeft ? 24 : width() - s.width() - 24;
    m_add->setGeometry(x, height() - s.height() - 24, s.width(), s.height());
    // Keeps the button above the list, which covers the same area.
    m_add->raise();
}

} // namespace tovik
