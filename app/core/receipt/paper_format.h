#pragma once

namespace tovik {

class Session;

// A receipt roll: fixed width, a page as long as its content.
struct PaperFormat {
    double widthMm = 80;
    double widthPt = 226.7717;
    int dots = 576; // thermal dots per line at this width
    double marginMm = 5;

    bool operator==(const PaperFormat&) const = default;
};

PaperFormat paperFormat(const Session& session);
// "paper_mm" 58 is the 57 mm roll; anything else the 80 mm one.
PaperFormat paperFormatFor(int paperMm);

} // namespace tovik
