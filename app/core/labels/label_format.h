#pragma once

#include "core/receipt/paper_format.h"

#include <QList>
#include <QSizeF>
#include <QString>

namespace tovik {

class Session;

// One label: the page is exactly the label, with a small margin on every side.
struct LabelFormat {
    double widthMm = 50;
    double heightMm = 30;
    double marginMm = 1.5;

    static constexpr double kPtPerMm = 72 / 25.4;
    double widthPt() const { return widthMm * kPtPerMm; }
    double heightPt() const { return heightMm * kPtPerMm; }
    // The same page for the printing paths that speak in receipt paper (8 dots per mm).
    PaperFormat paper() const;

    bool operator==(const LabelFormat&) const = default;
};

LabelFormat labelFormat(const Session& session);

// Text sizes in points, by label height: small labels get smaller type.
struct LabelTextSizes {
    double name;
    double price;
    double code; // the digits under the bars
};
LabelTextSizes labelTextSizes(double heightMm);

// "50 x 30 mm".
QString labelSizeText(double widthMm, double heightMm);

// The sizes offered in the settings, width x height in mm, in the order they are shown.
const QList<QSizeF>& labelPresetSizes();

// Bounds of a typed size, both ends included.
bool labelSizeAllowed(double widthMm, double heightMm);

} // namespace tovik
