/*
 * Opens the settings screen in a real root window and gives tests short ways to read its rows, the
 * preferences and the toast. The constructor shows the window before it navigates, then settles.
 * Screen and rows are looked up anew at each call, so they follow a rebuild; row() and shown()
 * need a visible settings screen.
 */
#pragma once

// A signed-in till with the settings screen on show (through the home screen's navigation).

#include "screens/home_screen/nav_to.h"
#include "screens/settings_screen/settings_row.h"
#include "screens/settings_screen/settings_screen.h"
#include "screens/till_fixture.h"
#include "screens/ui/toast_bar.h"

namespace tovik::test {

struct SettingsTill : Till {
    explicit SettingsTill(QJsonObject prefs = {}, int w = 1280, int h = 720) : Till({}, std::move(prefs))
    {
        show(w, h);
        navTo(QStringLiteral("Settings"));
        settle();
    }

    SettingsScreen* screen() const
    {
        for (SettingsScreen* s : root->findChildren<SettingsScreen*>())
            if (s->isVisible())
                return s;
        return nullptr;
    }
    SettingsRow* row(const QString& name) const { return screen()->row(name); }
    QString shown(const QString& name) const { return row(name)->subtitleShown(); }
    std::optional<QString> pref(const char* key) const { return session->prefs().getString(QLatin1String(key)); }

    QString toastText() const
    {
        // With several toasts visible the last one in child order wins; with none the text is
        // empty.
        ToastBar* last = nullptr;
        for (ToastBar* t : root->findChildren<ToastBar*>())
            if (t->isVisible())
                last = t;
        return last ? last->message() : QString();
    }

    // Every row of this store counts as sent.
    void allSent()
    {
        // SQL cannot bind a table name, so it is put into the statement as text.
        for (const char* t : {"products", "customers", "sales", "sale_items", "sale_returns", "cash_entries",
                              "stock_moves", "sale_voids", "suppliers", "purchases", "staff", "settings"})
            db().exec(QStringLiteral("UPDATE %1 SET synced = 1").arg(QLatin1String(t)));
    }
};

} // namespace tovik::test
