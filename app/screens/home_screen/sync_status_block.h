#pragma once

#include <QAbstractButton>

namespace tovik {

class Session;
class SyncService;

// The sidebar's sync line: what the sync service is doing, and the last error or the
// signed-in user's name below it. Tapping it starts a sync.
class SyncStatusBlock : public QAbstractButton {
    Q_OBJECT

public:
    SyncStatusBlock(Session& session, SyncService& sync, QWidget* parent = nullptr);

    QString headline() const;
    QString detail() const;
    QString iconName() const;
    QColor iconColor() const;
    QSize sizeHint() const override { return {232, 62}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Session& m_session;
    SyncService& m_sync;
};

} // namespace tovik
