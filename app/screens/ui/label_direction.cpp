/*
 * Mirrors the left or right alignment of labels to match their layout direction through one event
 * filter on the application. The wanted and the applied alignment are kept as properties on each
 * label it handles, so a later direction change starts from the wanted one.
 */
#include "screens/ui/label_direction.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace tovik {
namespace {

constexpr const char* kLogical = "tovikLogicalAlign"; // the alignment the label asked for
constexpr const char* kApplied = "tovikAppliedAlign"; // what we turned it into

class LabelDirection : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if (t != QEvent::Polish && t != QEvent::LayoutDirectionChange && t != QEvent::Show)
            return false;
        auto* label = qobject_cast<QLabel*>(watched);
        if (label)
            apply(label);
        // The filter only observes; the event still goes on to its target.
        return false;
    }

    static void apply(QLabel* label)
    {
        const int now = int(label->alignment());
        int logical = now;
        const QVariant applied = label->property(kApplied);
        // Still the value set here last time, so the stored wish counts. Any other value means the
        // alignment was changed since.
        if (applied.isValid() && applied.toInt() == now)
            logical = label->property(kLogical).toInt();
        else if ((now & Qt::AlignAbsolute) != 0)
            return; // the screen chose a side on purpose
        const bool rtl = label->layoutDirection() == Qt::RightToLeft;
        int horizontal = logical & Qt::AlignHorizontal_Mask;
        if (horizontal == Qt::AlignLeft || horizontal == 0)
            horizontal = rtl ? Qt::AlignRight : Qt::AlignLeft;
        else if (horizontal == Qt::AlignRight)
            horizontal = rtl ? Qt::AlignLeft : Qt::AlignRight;
        else
            return; // centred or justified reads the same either way
        // AlignLeft with AlignVCenter becomes absolute right with AlignVCenter in a right-to-left
        // label. The absolute flag stops Qt from mirroring it again.
        const int out = Qt::AlignAbsolute | horizontal | (logical & ~Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute);
        label->setProperty(kLogical, logical);
        label->setProperty(kApplied, out);
        if (out != now)
            label->setAlignment(Qt::Alignment(out));
    }
};

} // namespace

void followLayoutDirection()
{
    // Initialised once, so repeated calls install a single filter; the application object must
    // already exist.
    static LabelDirection* hook = [] {
        auto* h = new LabelDirection(qApp);
        qApp->installEventFilter(h);
        return h;
    }();
    Q_UNUSED(hook);
}

} // namespace tovik
