#pragma once

#include <QString>

namespace tovik {

// The process-wide display language: "en" until the session restores it.
QString currentLanguage();
void setCurrentLanguage(const QString& code);
bool isUrdu();

} // namespace tovik
