#pragma once

#include <QPointer>
#include <QWidget>

namespace tovik {

class AppContext;
class Navigator;
class PhraseTranslator;

// The application root: turns the session into the window's title, theme, language and
// direction, and the first page (sign-in, lock or home).
class KelvoraApp : public QWidget {
    Q_OBJECT

public:
    enum class Page { None, Login, Lock, Home };

    explicit KelvoraApp(AppContext& ctx, QWidget* parent = nullptr);
    ~KelvoraApp() override;

    Navigator* navigator() const { return m_navigator; }
    Page page() const { return m_page; }
    bool darkTheme() const { return m_dark; }

    // Re-reads the session; called on every change it announces.
    void rebuild();

protected:
    bool event(QEvent* e) override;

private:
    QWidget* makePage(Page page);
    void applyLanguage(const QString& lang);

    AppContext& m_ctx;
    Navigator* m_navigator = nullptr;
    PhraseTranslator* m_translator = nullptr;
    Page m_page = Page::None;
    QString m_lang;
    QString m_themeChoice;
    bool m_dark = false;
    bool m_themeApplied = false;
};

} // namespace tovik
