#pragma once

#include <QStackedWidget>

namespace tovik {

// The root's page stack: the first page is the one the session chooses (sign-in, lock or
// home); screens push further pages above it.
class Navigator : public QStackedWidget {
    Q_OBJECT

public:
    explicit Navigator(QWidget* parent = nullptr);

    void setFirstPage(QWidget* page);
    QWidget* firstPage() const;
    void push(QWidget* page);
    void pop();
    void popToFirst();
    int depth() const { return count(); }
};

} // namespace tovik
