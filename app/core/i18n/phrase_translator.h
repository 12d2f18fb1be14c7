#pragma once

#include <QTranslator>

namespace tovik {

// Routes every Qt translation lookup (our widgets' tr() and Qt's own button texts) through
// the phrase table, whatever the context, while the display language is Urdu.
class PhraseTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

} // namespace tovik
