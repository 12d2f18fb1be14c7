/*
 * Ties an error line's visibility to its text, starting hidden because it starts empty.
 */
#include "screens/ui/error_text.h"

#include "root/theme.h"

namespace tovik {

ErrorText::ErrorText(const QString& objectName, QWidget* parent, Qt::Alignment align) : Text(QString(), parent)
{
    setObjectName(objectName);
    setWordWrap(true);
    // No alignment given leaves the label's default in place.
    if (align)
        setAlignment(align);
    setStyleSheet(QStringLiteral("color: %1;").arg(currentTheme().error.name()));
    hide();
}

void ErrorText::setMessage(const QString& english)
{
    setSource(english);
    setVisible(!english.isEmpty());
}

} // namespace tovik
