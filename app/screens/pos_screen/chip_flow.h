#pragma once

#include <QWidget>

class QAbstractButton;
class QMenu;
class QToolButton;

namespace tovik {

// The category chips in rows from the reading start that wrap, at most `maxRows` of them;
// chips that do not fit are offered by a last "more" chip's menu, so no chip is ever cut off
// and no scroll bar appears.
class ChipFlow : public QWidget {
    Q_OBJECT

public:
    explicit ChipFlow(int maxRows, QWidget* parent = nullptr);
    void setChips(const QList<QAbstractButton*>& chips);
    QList<QAbstractButton*> chips() const { return m_chips; }
    // Chips that are shown in the rows (the rest are in the menu).
    int shownCount() const { return m_shown; }
    QToolButton* moreButton() const { return m_more; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool apply);
    void fillMenu();

    int m_maxRows;
    int m_shown = 0;
    QList<QAbstractButton*> m_chips;
    QToolButton* m_more;
    QMenu* m_menu;
};

} // namespace tovik
