/*
 * Builds one rich text sentence with two links and opens the matching legal page when one is
 * activated. The translated words, the look and the theme colour are all baked into the HTML, so a
 * change of language or palette builds the whole sentence again.
 */
#include "screens/legal_screen/legal_links.h"

#include "core/i18n/language.h"
#include "core/i18n/translate.h"
#include "root/theme.h"
#include "screens/legal_screen/legal_screen.h"

#include <QEvent>

namespace tovik {

LegalLinks::LegalLinks(Session& session, QWidget* parent) : QLabel(parent), m_session(session)
{
    setObjectName(QStringLiteral("legalLinks"));
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The href is a plain word handled here, not an address: "terms" opens the terms, anything
    // else the privacy policy. The label itself is the context from which open() looks for a
    // navigator.
    connect(this, &QLabel::linkActivated, this,
            [this](const QString& link) { LegalScreen::open(this, m_session, link == QLatin1String("terms")); });
    retranslate();
}

void LegalLinks::retranslate()
{
    const QString color = currentTheme().primary.name();
    // An underline runs through the descenders of Urdu letters; there the links stand out by
    // weight instead.
    const QString look = isUrdu() ? QStringLiteral("text-decoration:none; font-weight:700;")
                                  : QStringLiteral("text-decoration:underline;");
    auto link = [&color, &look](const QString& href, const QString& english) {
        // The translation is escaped because the label reads its text as HTML. All four values go
        // into one arg() call, so a percent sign followed by a digit in one of them is not taken
        // for a placeholder.
        return QStringLiteral("<a href=\"%1\" style=\"color:%2; %3\">%4</a>")
            .arg(href, color, look, tovik::tr(english).toHtmlEscaped());
    };
    setText(tovik::tr(QStringLiteral("By continuing you agree to the ")).toHtmlEscaped()
            + link(QStringLiteral("terms"), QStringLiteral("Terms"))
            + tovik::tr(QStringLiteral(" and ")).toHtmlEscaped()
            + link(QStringLiteral("privacy"), QStringLiteral("Privacy Policy")));
}

void LegalLinks::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
    QLabel::changeEvent(event);
}

} // namespace tovik
