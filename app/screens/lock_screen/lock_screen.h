#pragma once

#include "screens/lock_screen/pin_dialog.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tovik {

class Session;
class Text;
class TileFlow;

// "Who is working?": the owner and each active staff member as a tile; a PIN opens the
// till for that person.
class LockScreen : public QWidget {
    Q_OBJECT

public:
    explicit LockScreen(Session& session, QWidget* parent = nullptr);

    // The clock the PIN dialogs count their wait with (tests pass their own).
    void setClock(PinDialog::Clock clock) { m_clock = std::move(clock); }
    // The dialog that is open, if any.
    PinDialog* pinDialog() const { return m_dialog; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildTiles();
    void pick(const std::optional<QString>& id);
    void signOut();

    Session& m_session;
    PinDialog::Clock m_clock;
    Text* m_shopName;
    TileFlow* m_tiles = nullptr;
    QPointer<PinDialog> m_dialog;
};

} // namespace tovik
