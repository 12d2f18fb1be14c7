#include "screens/legal_screen/legal_links.h"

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
    connect(this, &QLabel::linkActivated, this, [this](const QString& link) {
        LegalScreen::open(this, m_session, link == QLatin1String("terms"));
    });
    retranslate();
}

void LegalLinks::retranslate()
{
    const QString color = currentTheme().primary.name();
    auto link = [&color](const QString& href, const QString& english) {
        return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline;\">%3</a>")
            .arg(href, color, tovik::tr(english).toHtmlEscaped());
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
