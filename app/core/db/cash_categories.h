#pragma once

#include <QString>
#include <QStringList>

namespace tovik {

// The English label of a cash-book category; a category the table does not know is shown
// as it is stored.
QString cashCategoryLabel(const QString& category);

// The categories a person may pick by hand, in the order offered.
QStringList cashCategoriesIn();
QStringList cashCategoriesOut();

} // namespace tovik
