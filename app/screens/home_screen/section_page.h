#pragma once

#include <QWidget>

namespace tovik {

// A section opened as a page above the home screen: a bar with a back button and the
// section's title over the section's screen.
class SectionPage : public QWidget {
    Q_OBJECT

public:
    SectionPage(const QString& title, QWidget* screen, QWidget* parent = nullptr);
    QWidget* screen() const { return m_screen; }

signals:
    void back();

private:
    QWidget* m_screen;
};

} // namespace tovik
