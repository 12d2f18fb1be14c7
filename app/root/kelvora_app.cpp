#include "root/kelvora_app.h"

#include "core/db/app_db.h"
#include "core/i18n/language.h"
#include "core/i18n/phrase_translator.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "root/build_banner.h"
#include "root/navigator.h"
#include "root/placeholder_page.h"
#include "root/theme.h"
#include "screens/home_screen/home_screen.h"
#include "screens/lock_screen/lock_screen.h"
#include "screens/login_screen/login_screen.h"
#include "screens/splash_screen/brand_splash.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tovik {

KelvoraApp::KelvoraApp(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("root"));
    setWindowTitle(QStringLiteral("Tovik POS"));
    setWindowIcon(QIcon(QStringLiteral(":/assets/images/app_icon.png")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new Navigator;
    // While an older file's totals are built after the open, a strip above every page says so.
    auto* frame = new QWidget;
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new BuildBanner(ctx.session()));
    column->addWidget(m_navigator, 1);
    // The brand splash plays once over whichever first page the root shows.
    layout->addWidget(new BrandSplash(frame, BrandSplash::kDefaultMs, this));
    m_translator = new PhraseTranslator(this);
    connect(&ctx.session(), &Session::changed, this, &KelvoraApp::rebuild);
    rebuild();
}

KelvoraApp::~KelvoraApp() { QCoreApplication::removeTranslator(m_translator); }

QWidget* KelvoraApp::makePage(Page page)
{
    switch (page) {
    case Page::Login:
        return new LoginScreen(m_ctx.session());
    case Page::Lock:
        return new LockScreen(m_ctx.session());
    case Page::Home:
        return new HomeScreen(m_ctx);
    case Page::None:
        break;
    }
    return new PlaceholderPage(QStringLiteral("HomeScreen"), QStringLiteral("Dashboard"));
}

void KelvoraApp::applyLanguage(const QString& lang)
{
    setCurrentLanguage(lang);
    QGuiApplication::setLayoutDirection(lang == QLatin1String("ur") ? Qt::RightToLeft : Qt::LeftToRight);
    QLocale::setDefault(QLocale(lang == QLatin1String("ur") ? QLocale::Urdu : QLocale::English,
                                lang == QLatin1String("ur") ? QLocale::Pakistan : QLocale::UnitedStates));
    // Re-installing the translator sends LanguageChange to every widget, which re-translates.
    QCoreApplication::removeTranslator(m_translator);
    QCoreApplication::installTranslator(m_translator);
}

void KelvoraApp::rebuild()
{
    Session& s = m_ctx.session();
    if (!s.signedIn()) {
        // Pages pushed before a sign-out disappear after the current frame.
        QTimer::singleShot(0, m_navigator, &Navigator::popToFirst);
    }

    const QString lang = s.lang();
    if (lang != m_lang) {
        m_lang = lang;
        applyLanguage(lang);
    }

    const QString choice = s.themeChoice();
    const bool dark = themeIsDark(choice);
    if (!m_themeApplied || dark != m_dark || choice != m_themeChoice) {
        m_themeChoice = choice;
        m_dark = dark;
        m_themeApplied = true;
        applyTheme(dark);
    }

    if (s.db()) {
        // What an older file lacks is built once the window is up, beside the till.
        QTimer::singleShot(0, this, [this] {
            if (AppDb* db = m_ctx.session().db())
                db->startBuilds();
        });
    }

    const Page want = !s.signedIn() ? Page::Login : (!s.unlocked() ? Page::Lock : Page::Home);
    if (want != m_page) {
        m_page = want;
        m_navigator->setFirstPage(makePage(want));
    }
}

bool KelvoraApp::event(QEvent* e)
{
    // "system" follows the operating system when it switches between light and dark.
    if ((e->type() == QEvent::ThemeChange || e->type() == QEvent::ApplicationPaletteChange) && m_themeApplied
        && m_themeChoice != QLatin1String("dark") && m_themeChoice != QLatin1String("light")) {
        const bool dark = systemPrefersDark();
        if (dark != m_dark) {
            m_dark = dark;
            QTimer::singleShot(0, this, [this] { applyTheme(m_dark); });
        }
    }
    return QWidget::event(e);
}

} // namespace tovik
