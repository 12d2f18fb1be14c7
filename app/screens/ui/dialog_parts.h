#pragma once

class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QLineEdit;
class QString;
class QVBoxLayout;

namespace tovik {

class TrButton;

// The look every small dialog of these screens shares: a card-coloured panel with a bold
// title; answers the layout to add the content to.
QVBoxLayout* setUpDialog(QDialog* dialog, const QString& objectName, const QString& title);

// A hidden field for a PIN: digits only, at most 8.
void makePinField(QLineEdit* edit);

// "Cancel" (rejects) and the filled action button at the end of a row added to `layout`;
// the row is handed back through `row` for buttons at its start.
TrButton* addDialogButtons(QDialog* dialog, QBoxLayout* layout, const QString& action, const QString& actionName,
                           QHBoxLayout** row = nullptr);

} // namespace tovik
