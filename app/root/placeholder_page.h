#pragma once

#include <QWidget>

namespace tovik {

// A plain page with the logo and a title, standing in for a screen not built yet.
class PlaceholderPage : public QWidget {
    Q_OBJECT

public:
    PlaceholderPage(const QString& objectName, const QString& title, QWidget* parent = nullptr);
};

} // namespace tovik
