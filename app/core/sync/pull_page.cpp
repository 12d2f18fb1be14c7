/*
 * Turns the text of a pull answer into a page ready to store, checking from the outside in: a JSON
 * object, then no refusal, then cursors. The first check that fails sets the sentence and ends the
 * decoding, so a half-filled page is never returned.
 */
#include "core/sync/pull_page.h"

#include "core/sync/sync_tables.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace tovik {

std::optional<PullPage> decodePullPage(const QByteArray& text, QString* error)
{
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("Unexpected server response (not JSON)");
        return std::nullopt;
    }
    const QJsonObject answer = doc.object();
    // Only a literal false is a refusal; an answer without "ok" goes on to the cursor check.
    if (answer.value(QStringLiteral("ok")) == QJsonValue(false)) {
        const QString message = answer.value(QStringLiteral("message")).toString();
        *error = message.isEmpty() ? QStringLiteral("Request failed") : message;
        return std::nullopt;
    }
    const QJsonValue next = answer.value(QStringLiteral("next"));
    if (!next.isObject()) {
        *error = QStringLiteral("Unexpected server response (no sync cursors)");
        return std::nullopt;
    }
    PullPage page;
    page.next = next.toObject();
    page.more = answer.value(QStringLiteral("more")).toBool(false);
    page.restored = answer.value(QStringLiteral("restored")).toBool(false);
    const QJsonObject tables = answer.value(QStringLiteral("tables")).toObject();
    page.tables.reserve(tables.size());
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        // Only the rows are dropped here; `next` keeps its members as they came.
        if (!findSyncTable(it.key())) {
            qWarning("Sync: ignoring rows of unknown table %s", qPrintable(it.key()));
            continue;
        }
        // A value that is not a list becomes an empty array.
        page.tables.append({it.key(), it.value().toArray()});
    }
    return page;
}

} // namespace tovik
