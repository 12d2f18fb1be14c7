#pragma once

#include <QAbstractButton>
#include <QColor>

namespace tovik {

// One person on the lock screen: a round avatar (a letter or an icon), the name on one
// line and a second line, white on the dark background.
class PersonTile : public QAbstractButton {
    Q_OBJECT

public:
    PersonTile(const QString& name, const QString& subtitle, const QColor& avatar, const QString& icon = {},
               QWidget* parent = nullptr);
    QSize sizeHint() const override { return {150, 156}; }
    QString name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_name;
    QString m_subtitle;
    QColor m_avatar;
    QString m_icon;
    bool m_hover = false;
};

} // namespace tovik
