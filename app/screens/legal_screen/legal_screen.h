#pragma once

#include "screens/legal_screen/legal_document.h"

#include <QJsonObject>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tovik {

class Session;
class Text;

// The terms of service or the privacy policy as a page: the built-in text at once, replaced
// by the service's (or the cached) text when that arrives.
class LegalScreen : public QWidget {
    Q_OBJECT

public:
    LegalScreen(Session& session, bool terms, QWidget* parent = nullptr);

    // Pushes the page on the navigator that holds `context` (or shows it in its own window
    // when there is none) and answers it.
    static LegalScreen* open(QWidget* context, Session& session, bool terms = false);

    bool isTerms() const { return m_terms; }
    const LegalDocument& document() const { return m_doc; }

signals:
    // The document on screen changed (the service's text arrived, or the language changed).
    void documentChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void pickDocument();
    void render();

    Session& m_session;
    bool m_terms;
    std::optional<QJsonObject> m_answer;
    LegalDocument m_doc;
    Text* m_title;
    QPushButton* m_back;
    QLabel* m_updated;
    QWidget* m_column;
    QVBoxLayout* m_sections;
};

} // namespace tovik
