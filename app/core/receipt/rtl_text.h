#pragma once

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace tovik {

// A text drawn by the engine's own layout (right to left, joined letters) as a PNG with
// four pixels per point and a one-pixel transparent border.
struct _TextImage {
    QByteArray image;
    double width = 0;  // points
    double height = 0; // points
};

// Arabic-script characters: a text with one of these is placed on the receipt as a picture.
const QRegularExpression& _rtlChars();
bool needsRtlImage(const QString& text);

QString _rtlKey(double size, bool bold, double width, const QString& text);
// Kept for the life of the process; never emptied.
QHash<QString, _TextImage>& _rtlImages();
// Draws every text that needs a picture and has none yet.
void _prepareRtl(const QStringList& texts, bool bold, double width, double size);

} // namespace tovik
