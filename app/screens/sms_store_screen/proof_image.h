#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace tovik {

struct ProofPicture {
    QByteArray jpeg;
    QString name; // of the picked file
};

// A payment screenshot made ready to send: decoded in any known format, when wider than 1400
// pixels turned upright by its orientation tag and scaled to 1400 wide, then JPEG at quality
// 82. None when the bytes are not a picture.
std::optional<QByteArray> shrinkProof(const QByteArray& bytes);

// Lets the user pick a picture and shrinks it away from the UI thread. `done` gets the picture,
// or none with `failed` false when nothing was picked and true when the file was no picture.
void pickProofImage(QWidget* parent, QObject* receiver,
                    std::function<void(const std::optional<ProofPicture>&, bool failed)> done);
// Test seam: the next pick takes this file without asking.
void setNextProofFile(const QString& path);

} // namespace tovik
