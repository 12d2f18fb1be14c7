#pragma once

#include <QFont>
#include <QString>

namespace tovik {

// The receipt's fonts: Noto Sans for Latin text with Noto Naskh Arabic behind it for
// Arabic-script characters. Registered from the bundled files once per process.
struct ReceiptTheme {
    QString latin;
    QString urdu;

    // A font of `size` points; the Naskh face covers what Noto Sans lacks.
    QFont font(double size, bool bold) const;
    bool valid() const { return !latin.isEmpty() && !urdu.isEmpty(); }
};

const ReceiptTheme& receiptTheme();

// Registers the fonts for drawing text into pictures, under the names "ReceiptLatin",
// "ReceiptLatinB", "ReceiptUrdu" and "ReceiptUrduB" (once per process).
void _loadTextFonts();

} // namespace tovik
