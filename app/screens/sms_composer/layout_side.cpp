/*
 * Pins a label's text to the side its layout starts on. Each filter object belongs to its label,
 * sets the side at once and sets it again on every direction change.
 */
#include "screens/sms_composer/layout_side.h"

#include <QEvent>
#include <QLabel>

namespace tovik {

namespace {

class LayoutSide : public QObject {
public:
    explicit LayoutSide(QLabel* label) : QObject(label) { apply(label); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutDirectionChange)
            apply(static_cast<QLabel*>(watched));
        // False lets the label handle the event as well.
        return false;
    }

private:
    static void apply(QLabel* label)
    {
        const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
        const Qt::Alignment side = label->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        // AlignAbsolute stops Qt from mirroring the side a second time in a right-to-left layout.
        label->setAlignment(Qt::AlignAbsolute | side | (vertical ? vertical : Qt::AlignVCenter));
    }
};

} // namespace

void alignToLayoutStart(QLabel* label) { label->installEventFilter(new LayoutSide(label)); }

} // namespace tovik
