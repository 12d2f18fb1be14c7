#pragma once

#include <QFrame>

class QHBoxLayout;
class QLabel;

namespace tovik {

// One line of the settings list: an icon, a title, the current value under it and an
// optional control at the end. A click, Enter or Space activates it.
class SettingsRow : public QFrame {
    Q_OBJECT

public:
    SettingsRow(const QString& icon, const QString& title, QWidget* parent = nullptr);

    void setIcon(const QString& icon);
    void setTitle(const QString& english);
    // A fixed text (translated) or, with `translate` false, a value shown as it is.
    void setSubtitle(const QString& text, bool translate = true);
    void setTitleValue(const QString& value);
    // What the row says, without the marks that keep a value's direction.
    QString subtitleShown() const;
    QString titleShown() const;
    void setTrailing(QWidget* widget);
    void setDanger(bool danger);

signals:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void align();
    void paintIcon();

    QString m_icon;
    QString m_titleSource;
    bool m_translateTitle = true;
    QString m_subtitleSource;
    bool m_translateSubtitle = true;
    bool m_danger = false;
    QLabel* m_iconLabel;
    QLabel* m_title;
    QLabel* m_subtitle;
    QHBoxLayout* m_row;
};

} // namespace tovik
