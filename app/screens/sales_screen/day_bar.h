#pragma once

#include <QDateTime>
#include <QWidget>

class QPushButton;
class QToolButton;

namespace tovik {

// The centred day chooser of the history screens: previous day, the day as a button that
// opens the date picker, next day. The arrows move by exactly 24 hours and the next one
// has no upper limit.
class DayBar : public QWidget {
    Q_OBJECT

public:
    explicit DayBar(QWidget* parent = nullptr);

    QDateTime day() const { return m_day; }
    void setDay(const QDateTime& day);
    void previous();
    void next();
    // The date picker: 1 January 2020 to today, opening on the shown day (today when the
    // shown day lies outside).
    void pick();
    // Alt+Left and Alt+Right move the day while focus is anywhere in `screen`.
    void bindKeys(QWidget* screen);

    QToolButton* previousButton() const { return m_prev; }
    QToolButton* nextButton() const { return m_next; }
    QPushButton* dayButton() const { return m_dayButton; }

signals:
    void dayChanged(const QDateTime& day);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QDateTime m_day;
    QToolButton* m_prev;
    QToolButton* m_next;
    QPushButton* m_dayButton;
};

} // namespace tovik
