#pragma once

#include "core/db/db_util.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace tovik {

class DbView;
class Session;

// "Staff & permissions": the owner's PIN and every staff member, inactive ones included.
class StaffScreen : public QWidget {
    Q_OBJECT

public:
    explicit StaffScreen(Session& session, QWidget* parent = nullptr);
    DbView* view() const { return m_view; }

    // Opens the staff dialog for `member` (none: a new one), asking for an owner PIN first
    // when there is none.
    void edit(const std::optional<Row>& member);
    // Asks for the owner's PIN, then runs `then` (also after Cancel).
    void setOwnerPin(std::function<void()> then = {});

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* build(const Rows& rows);
    QWidget* ownerCard(QWidget* parent);
    QWidget* memberCard(const Row& row, QWidget* parent);
    void placeAddButton();

    Session& m_session;
    DbView* m_view;
    QPushButton* m_add;
};

} // namespace tovik
