/*
 * Shows a legal document as a scrolling page of numbered headings and bodies. The constructor
 * builds the fixed widgets, draws the built-in text and then asks the session for a newer one.
 * Each change goes through the same pair of steps: pickDocument() chooses the text for the current
 * language, then render() draws it. The session's answer is kept, so a later change of language
 * can use it without asking again.
 */
#include "screens/legal_screen/legal_screen.h"

#include "screens/icons/material_icon.h"

#include "core/i18n/language.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/navigator.h"
#include "screens/legal_screen/legal_body.h"
#include "screens/ui/text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace tovik {
namespace {

// Looks up the parent chain first, starting with the widget itself, then anywhere in its window,
// so a widget beside the navigator finds it too. The result is null for a null widget or a window
// without a navigator.
Navigator* navigatorOf(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(p))
            return nav;
    return w ? w->window()->findChild<Navigator*>() : nullptr;
}

} // namespace

LegalScreen::LegalScreen(Session& session, bool terms, QWidget* parent)
    : QWidget(parent), m_session(session), m_terms(terms)
{
    setObjectName(QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 16, 10);
    m_back = new QPushButton(this);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setFlat(true);
    connect(m_back, &QPushButton::clicked, this, [this] {
        // Pops only when the page sits above another one in the navigator. In a window of its own
        // no navigator is found, and the page closes instead.
        if (Navigator* nav = navigatorOf(this); nav && nav->indexOf(this) > 0)
            nav->pop();
        else
            close();
    });
    bar->addWidget(m_back);
    m_title = new Text(terms ? QStringLiteral("Terms of Service") : QStringLiteral("Privacy Policy"), this);
    m_title->setObjectName(QStringLiteral("legalTitle"));
    QFont tf = m_title->font();
    tf.setPixelSize(22);
    tf.setWeight(QFont::DemiBold);
    m_title->setFont(tf);
    bar->addWidget(m_title, 1);
    page->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("page"));
    auto* center = new QHBoxLayout(holder);
    m_column = new QWidget(holder);
    m_column->setMaximumWidth(700);
    // At most 700 wide and centred: the stretches take what the column cannot.
    center->addStretch(1);
    // The large factor gives the column nearly all the width of a narrow window. In a wide one it
    // stops at 700 and the two equal stretches share the rest.
    center->addWidget(m_column, 1000);
    center->addStretch(1);
    auto* col = new QVBoxLayout(m_column);
    col->setContentsMargins(20, 8, 20, 32);
    col->setSpacing(6);
    m_updated = new QLabel(m_column);
    m_updated->setObjectName(QStringLiteral("legalUpdated"));
    m_updated->setProperty("role", QStringLiteral("muted"));
    QFont sf = m_updated->font();
    sf.setPixelSize(12);
    m_updated->setFont(sf);
    col->addWidget(m_updated);
    m_sections = new QVBoxLayout;
    m_sections->setSpacing(6);
    col->addLayout(m_sections);
    col->addStretch();
    scroll->setWidget(holder);
    page->addWidget(scroll, 1);

    // Needs the date label and the section layout made above. Drawing before the request means the
    // page has text even if no answer comes.
    pickDocument();
    render();
    // The fetched (or cached) text replaces the built-in one; a closed page gets nothing.
    m_session.legalTexts(this, [this](const std::optional<QJsonObject>& answer) {
        if (!answer)
            return;
        // Kept whole rather than as a picked document, because one answer can hold both languages
        // under different keys.
        m_answer = answer;
        pickDocument();
        render();
    });
}

LegalScreen* LegalScreen::open(QWidget* context, Session& session, bool terms)
{
    auto* screen = new LegalScreen(session, terms);
    if (Navigator* nav = navigatorOf(context)) {
        nav->push(screen);
    } else {
        // With no navigator the window has no parent to delete it, so it deletes itself on
        // closing. The pointer answered below is not valid after that.
        screen->setAttribute(Qt::WA_DeleteOnClose);
        screen->resize(720, 640);
        screen->show();
    }
    return screen;
}

void LegalScreen::pickDocument()
{
    const bool urdu = isUrdu();
    // Starts from the built-in text each time, so when the answer lacks this language the page
    // does not keep the text of the previous one.
    m_doc = LegalDocument::builtin(m_terms, urdu);
    if (m_answer)
        m_doc.takeFrom(*m_answer, m_terms, urdu);
}

void LegalScreen::render()
{
    m_back->setToolTip(tovik::tr(QStringLiteral("Back")));
    // "Back" points towards where the reading started: left in English, right in Urdu.
    m_back->setIcon(materialIcon(isUrdu() ? QStringLiteral("arrow_forward") : QStringLiteral("arrow_back")));
    m_back->setIconSize(QSize(24, 24));
    // The date is isolated so an Urdu date keeps its order after an English label and back.
    m_updated->setText(tovik::tr(QStringLiteral("Last updated: ") + QChar(0x2068) + m_doc.updated + QChar(0x2069)));
    // takeAt() hands over only the layout item. The label or body inside still belongs to the
    // column and has to be deleted separately, or it would stay visible under the new text.
    while (QLayoutItem* item = m_sections->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int number = 0;
    for (const auto& [heading, body] : m_doc.sections) {
        ++number;
        auto* head = new QLabel(m_column);
        head->setObjectName(QStringLiteral("legalHeading"));
        // Without this QLabel guesses the format, and a heading from the service that looks like
        // HTML would be shown as markup.
        head->setTextFormat(Qt::PlainText);
        head->setWordWrap(true);
        // An empty heading leaves an empty line but still takes its number.
        head->setText(heading.isEmpty() ? QString() : QString::number(number) + QStringLiteral(". ") + heading);
        QFont hf = head->font();
        hf.setBold(true);
        hf.setPixelSize(15);
        head->setFont(hf);
        m_sections->addWidget(head);
        auto* text = new LegalBody(body, m_column);
        text->setObjectName(QStringLiteral("legalBody"));
        m_sections->addWidget(text);
    }
    // Sent last, so a listener finds document() and the widgets in agreement. The first call comes
    // from the constructor, before a caller can connect.
    emit documentChanged();
}

void LegalScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The text itself depends on the language, so a new document is picked, not just new
        // labels.
        pickDocument();
        render();
    }
    QWidget::changeEvent(event);
}

} // namespace tovik
