/*
 * Shows a tile for the owner and one for each staff row of the session, and unlocks the session
 * for the person picked. A click goes to pick(), which either unlocks at once or opens a PinDialog
 * and unlocks when that is accepted. The session's changed signal refreshes the shop name and the
 * tiles. Throughout, an id of nullopt stands for the owner.
 */
#include "screens/lock_screen/lock_screen.h"

#include "core/format/avatar_color.h"
#include "core/session/session.h"
#include "screens/lock_screen/person_tile.h"
#include "screens/lock_screen/tile_flow.h"
#include "screens/ui/auth_card.h"
#include "screens/ui/confirm_dialog.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tovik {

LockScreen::LockScreen(Session& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("LockScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(AuthCard::scrollStyle());
    outer->addWidget(scroll);
    auto* holder = new QWidget;
    auto* col = new QVBoxLayout(holder);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(10);
    col->addStretch();
    col->addWidget(AuthCard::logo(72, holder), 0, Qt::AlignHCenter);
    m_shopName = new Text(m_session.shopName(), holder);
    m_shopName->setObjectName(QStringLiteral("shopName"));
    m_shopName->setAlignment(Qt::AlignCenter);
    m_shopName->setStyleSheet(QStringLiteral("color: white; font-size: 24pt; font-weight: 700;"));
    col->addWidget(m_shopName);
    auto* who = new Text(QStringLiteral("Who is working?"), holder);
    who->setAlignment(Qt::AlignCenter);
    who->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200); font-size: 13pt;"));
    col->addWidget(who);
    col->addSpacing(18);
    // An empty flow that holds the place in the column; rebuildTiles() swaps it for a filled one.
    m_tiles = new TileFlow(14, holder);
    m_tiles->setObjectName(QStringLiteral("tiles"));
    col->addWidget(m_tiles);
    col->addSpacing(18);
    auto* signOut = new TrButton(QStringLiteral("Sign out of this account"), TrButton::Kind::TextOnly, holder);
    signOut->setObjectName(QStringLiteral("signOutButton"));
    signOut->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,0.08); color: white; "
                                          "border: 1px solid rgba(255,255,255,0.35); border-radius: 18px; "
                                          "padding: 8px 18px; }"
                                          "QPushButton:hover { background: rgba(255,255,255,0.16); }"));
    connect(signOut, &QPushButton::clicked, this, &LockScreen::signOut);
    col->addWidget(signOut, 0, Qt::AlignHCenter);
    col->addStretch();
    scroll->setWidget(holder);
    // Has to follow the layout work above, because it finds the holder and its layout through the
    // current m_tiles.
    rebuildTiles();
    connect(&m_session, &Session::changed, this, [this] {
        m_shopName->setSource(m_session.shopName());
        rebuildTiles();
    });
}

void LockScreen::rebuildTiles()
{
    // Rebuilt whole: the staff list is short and changes rarely.
    auto* holder = m_tiles->parentWidget();
    auto* tiles = new TileFlow(14, holder);
    tiles->setObjectName(QStringLiteral("tiles"));
    // replaceWidget() puts the new flow at the old one's position and returns the old layout item,
    // which the caller must delete. The old widget itself is not deleted by this.
    delete holder->layout()->replaceWidget(m_tiles, tiles);
    m_tiles->hide();
    // Deferred because the signal for a rebuild could arrive while a tile's own click is being
    // handled, and that tile must outlive its handler. It is hidden first, as it stays a child of
    // the holder until then and would show beside the new flow.
    m_tiles->deleteLater();
    m_tiles = tiles;

    auto* owner = new PersonTile(QStringLiteral("Owner"), QStringLiteral("Full access"), QColor(0x63, 0x66, 0xF1),
                                 QStringLiteral("admin_panel_settings"));
    owner->setObjectName(QStringLiteral("ownerTile"));
    connect(owner, &QAbstractButton::clicked, this, [this] { pick(std::nullopt); });
    m_tiles->addTile(owner);
    for (const Row& r : m_session.staff()) {
        const QString id = r.value(QStringLiteral("id")).toString();
        const QString name = r.value(QStringLiteral("name")).toString();
        // No icon is passed, which makes the tile draw the name's first letter and leave the name
        // untranslated.
        auto* tile = new PersonTile(name, r.value(QStringLiteral("role")).toString(), colorFor(name));
        tile->setObjectName(QStringLiteral("staffTile_") + id);
        // The id is captured by value, since the click comes long after the loop's row is gone.
        connect(tile, &QAbstractButton::clicked, this, [this, id] { pick(id); });
        m_tiles->addTile(tile);
    }
}

void LockScreen::pick(const std::optional<QString>& id)
{
    // An owner without a PIN hash gets in without a dialog. A staff member is asked for a PIN in
    // every case.
    if (!id && m_session.ownerPinHash().isEmpty()) {
        m_session.unlock(std::nullopt);
        return;
    }
    // One dialog at a time. The QPointer turns null by itself once the closed dialog is deleted,
    // and tiles work again from then on.
    if (m_dialog)
        return;
    auto* dialog = new PinDialog(m_session, id, m_clock, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    // open() returns at once, so the unlocking has to hang on the accepted signal. Cancelling the
    // dialog changes nothing in the session.
    connect(dialog, &QDialog::accepted, this, [this, id] { m_session.unlock(id); });
    dialog->open();
}

void LockScreen::signOut()
{
    if (confirm(this, QStringLiteral("Sign out of this account?"),
                QStringLiteral("You will need the account mobile number and password (and internet) to sign in again."),
                QStringLiteral("Sign out")))
        m_session.logout();
}

void LockScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Runs from corner to corner of the current size, so the colours stretch with the window.
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, QColor(0x1E, 0x1B, 0x4B));
    g.setColorAt(1, QColor(0x4C, 0x1D, 0x95));
    p.fillRect(rect(), g);
}

} // namespace tovik
