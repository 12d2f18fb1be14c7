/*
 * Appends the message to the outbox file, when a path is set, and only then prints its one-time
 * code, if it has one. A file that cannot be opened or fully written ends the call with false, so
 * no code is printed for it.
 */
#include "outbox_delivery.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace tovik::service {

bool OutboxDelivery::send(const OutgoingMessage& message)
{
    if (!m_path.isEmpty()) {
        QJsonObject line{{QStringLiteral("channel"), message.channel},
                         {QStringLiteral("to"), message.to},
                         {QStringLiteral("text"), message.text}};
        if (!message.code.isEmpty())
            line.insert(QStringLiteral("code"), message.code);
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
        if (file.write(bytes) != bytes.size() || !file.flush())
            return false;
    }
    if (!message.code.isEmpty()) {
        std::printf("one-time code for %s (%s): %s\n", message.to.toUtf8().constData(),
                    message.channel.toUtf8().constData(), message.code.toUtf8().constData());
        // Standard output is buffered when piped to a log, and the flush makes the code show at
        // once.
        std::fflush(stdout);
    }
    return true;
}

} // namespace tovik::service
