#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace tovik {

// One legal document in one language: its sections (heading, body) and last-updated text.
struct LegalDocument {
    QList<QPair<QString, QString>> sections;
    QString updated;

    // The text built into the application.
    static LegalDocument builtin(bool terms, bool urdu);

    // Takes the service's version of the document from a "legal" answer, when the answer has
    // a non-empty list for it; the date only when the answer has a non-empty one. Answers
    // whether the sections were replaced.
    bool takeFrom(const QJsonObject& answer, bool terms, bool urdu);
};

} // namespace tovik
