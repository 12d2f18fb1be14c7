#pragma once

#include "core/db/db_util.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tovik {

// One page of a pull, decoded from the answer's text.
struct PullPage {
    // Synced tables only, in the order of the answer; the rows stay JSON objects, stored from
    // there without a map per row.
    QList<std::pair<QString, QJsonArray>> tables;
    QJsonObject next; // the new cursors
    bool more = false;
    bool restored = false; // the service was put back from an older copy: it starts again
};

// Decodes a pull answer; none, with `error` set to a sentence for the user, when the text is
// not one (not a JSON object, a refusal, no cursors). Tables this till does not sync are left
// out. Large pages are decoded on the store's worker, never on the event loop.
std::optional<PullPage> decodePullPage(const QByteArray& text, QString* error);

} // namespace tovik
