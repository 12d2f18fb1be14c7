#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class QWidget;

namespace tovik {

// A dialog listing (text, value) choices; the chosen value, or none when dismissed. With no
// choices it shows `emptyText` instead.
std::optional<QString> chooseFromList(QWidget* parent, const QString& title,
                                      const QList<QPair<QString, QString>>& choices, const QString& emptyText = {});

} // namespace tovik
