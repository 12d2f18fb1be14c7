#pragma once

#include <QLabel>

namespace tovik {

class Session;

// "By continuing you agree to the Terms and Privacy Policy", the two names as links that
// open the documents. For the foot of the sign-in and registration forms.
class LegalLinks : public QLabel {
    Q_OBJECT

public:
    explicit LegalLinks(Session& session, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    Session& m_session;
};

} // namespace tovik
