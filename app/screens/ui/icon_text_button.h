#pragma once

#include <QPushButton>

class QLabel;

namespace tovik {

// A wide button whose icon and label sit together in the middle, the icon at the reading
// start (left in English, right in Urdu); a plain QPushButton with a style sheet puts them
// apart in right-to-left layouts.
class IconTextButton : public QPushButton {
    Q_OBJECT

public:
    explicit IconTextButton(QWidget* parent = nullptr);
    void setContent(const QPixmap& icon, const QString& text);
    QString label() const;
    QLabel* textLabel() const { return m_text; }

private:
    QLabel* m_icon;
    QLabel* m_text;
};

} // namespace tovik
