#pragma once

#include "screens/ui/text.h"

namespace tovik {

// An error line in the theme's error colour, shown only while it has a message.
class ErrorText : public Text {
    Q_OBJECT

public:
    explicit ErrorText(const QString& objectName, QWidget* parent = nullptr, Qt::Alignment align = {});
    // An empty text hides the line.
    void setMessage(const QString& english);
};

} // namespace tovik
