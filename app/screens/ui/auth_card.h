#pragma once

#include <QFrame>

class QVBoxLayout;

namespace tovik {

// The centred card on the page colour that the sign-in and recovery forms sit in; scrolls
// when the window is shorter than the form.
class AuthCard : public QFrame {
    Q_OBJECT

public:
    explicit AuthCard(QWidget* page);
    QVBoxLayout* body() const { return m_body; }
    // The brand logo with rounded corners, `size` square.
    static QWidget* logo(int size, QWidget* parent);
    // A transparent scrolling area with a thin scroll bar in the theme's colours.
    static QString scrollStyle();

private:
    QVBoxLayout* m_body;
};

} // namespace tovik
