/*
 * Sends addresses to a replaceable function, or to the desktop's URL handler while none is set.
 */
#include "screens/sms_store_screen/browser.h"

#include <QDesktopServices>

namespace tovik {

namespace {

std::function<bool(const QUrl&)>& opener()
{
    // A function-local static is constructed on first use, whoever calls first.
    static std::function<bool(const QUrl&)> f;
    return f;
}

} // namespace

bool openInBrowser(const QUrl& url)
{
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

void setBrowserForTests(std::function<bool(const QUrl&)> open) { opener() = std::move(open); }

} // namespace tovik
