/*
 * Turns the session's label size into a page format and answers which type sizes, size text,
 * presets and bounds go with a size.
 */
#include "core/labels/label_format.h"

#include "core/format/number_format.h"
#include "core/session/session.h"

#include <cmath>

namespace tovik {

// Dots are rounded to a whole number: 50 mm gives 400.
PaperFormat LabelFormat::paper() const { return {widthMm, widthPt(), int(std::lround(widthMm * 8)), marginMm}; }

LabelFormat labelFormat(const Session& session) { return {session.labelWidthMm(), session.labelHeightMm(), 1.5}; }

LabelTextSizes labelTextSizes(double heightMm)
{
    // 28 mm itself still gets the larger type; a 25 mm high label gets the smaller.
    if (heightMm >= 28)
        return {8, 10, 7};
    return {6.5, 8, 5.5};
}

QString labelSizeText(double widthMm, double heightMm)
{
    return qtyText(widthMm) + QStringLiteral(" x ") + qtyText(heightMm) + QStringLiteral(" mm");
}

const QList<QSizeF>& labelPresetSizes()
{
    static const QList<QSizeF> sizes{{50, 30}, {40, 30}, {40, 25}, {38, 25}, {30, 20}, {58, 40}, {70, 40}, {100, 50}};
    return sizes;
}

bool labelSizeAllowed(double widthMm, double heightMm)
{
    return widthMm >= 20 && widthMm <= 120 && heightMm >= 15 && heightMm <= 120;
}

} // namespace tovik
