#pragma once

#include <QToolButton>

namespace tovik {

class SyncService;

// The sync status button of the title bars: its icon and tooltip follow the sync service;
// pressing it starts a pass and says what the status was.
class SyncBadge : public QToolButton {
    Q_OBJECT

public:
    explicit SyncBadge(SyncService& sync, QWidget* parent = nullptr);

    // The icon name and the (English) tooltip for the current state.
    QString iconName() const;
    QString statusText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void press();

    SyncService& m_sync;
};

} // namespace tovik
