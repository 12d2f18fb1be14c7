#pragma once

#include "core/db/db_util.h"
#include "core/labels/label_format.h"

#include <QByteArray>
#include <QList>
#include <QPair>

namespace tovik {

class Session;

// A product row (its "name", "barcode" and "sale_price") and how many labels of it.
using LabelItem = QPair<Row, int>;
using LabelItems = QList<LabelItem>;

// What goes on every label of a job.
struct LabelContent {
    LabelFormat format;
    bool showName = true;
    bool showPrice = true;
    QString currency = QStringLiteral("PKR");
};

LabelContent labelContent(const Session& session);

// One PDF page per label, each page exactly the label's size, in the order of the items.
QByteArray buildLabels(const Session& session, const LabelItems& items);
QByteArray buildLabels(const LabelContent& content, const LabelItems& items);

} // namespace tovik
