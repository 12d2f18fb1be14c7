#pragma once

#include "screens/ui/tr_button.h"

namespace tovik {

// The extended button floating at the bottom end of a list screen ("Add customer").
class FloatingButton : public TrButton {
    Q_OBJECT

public:
    FloatingButton(const QString& english, const QString& icon, QWidget* host);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
};

} // namespace tovik
