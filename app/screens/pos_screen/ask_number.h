#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace tovik {

// A dialog with a title and one decimal field prefilled with `initial`. Answers the parsed
// number ("OK" or Enter; text that is no number answers 0), none for "Cancel".
std::optional<double> askNumber(QWidget* parent, const QString& title, const QString& initial);

// The field accepting only digits and "." as the till's number boxes do.
void allowDecimalOnly(QLineEdit* edit);

// A dialog's bold title line; `english` is shown through the display language.
class Text;
Text* dialogHeading(const QString& english, QWidget* parent);

} // namespace tovik
