/*
 * Turns a picked image file into a JPEG small enough to send with a payment request. A pick takes
 * its path from a one-shot preset or from the file dialog, hands reading and re-encoding to a
 * worker thread, and reports back through a future watcher owned by the receiver.
 */
#include "screens/sms_store_screen/proof_image.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QtConcurrent>

#include <cmath>
#include <utility>

namespace tovik {

namespace {

constexpr int kMaxWidth = 1400;

QString& nextFile()
{
    static QString path;
    return path;
}

// With `upright` the reader applies the orientation tag, which can swap width and height. Bytes
// that cannot be decoded give a null image.
QImage decode(const QByteArray& bytes, bool upright)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(upright);
    return reader.read();
}

} // namespace

std::optional<QByteArray> shrinkProof(const QByteArray& bytes)
{
    QImage image = decode(bytes, false);
    if (image.isNull())
        return std::nullopt;
    if (image.width() > kMaxWidth) {
        image = decode(bytes, true);
        // Keeps the proportions: 3000x2000 becomes 1400x933. A 5000x1 strip would round to height
        // 0, so the height is held at 1 or more.
        const int height = int(std::lround(double(image.height()) * kMaxWidth / image.width()));
        image = image.scaled(kMaxWidth, std::max(1, height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(82);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        return std::nullopt;
    return out;
}

void setNextProofFile(const QString& path) { nextFile() = path; }

void pickProofImage(QWidget* parent, QObject* receiver,
                    std::function<void(const std::optional<ProofPicture>&, bool)> done)
{
    // Taking the preset path also clears it, so it serves one pick and the next one asks again.
    QString path = std::exchange(nextFile(), QString());
    if (path.isEmpty())
        path = QFileDialog::getOpenFileName(parent, QString(), QString(),
                                            QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
    if (path.isEmpty()) {
        done(std::nullopt, false);
        return;
    }
    const QString name = QFileInfo(path).fileName();
    // The receiver is both parent and connection context: if it is destroyed first, `done` is not
    // called for this file.
    auto* watcher = new QFutureWatcher<std::optional<QByteArray>>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver, [watcher, name, done = std::move(done)] {
        const std::optional<QByteArray> jpeg = watcher->result();
        watcher->deleteLater();
        if (!jpeg)
            done(std::nullopt, true);
        else
            done(ProofPicture{*jpeg, name}, false);
    });
    // Reading and re-encoding a large photo takes longer than a frame.
    watcher->setFuture(QtConcurrent::run([path]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return shrinkProof(file.readAll());
    }));
}

} // namespace tovik
