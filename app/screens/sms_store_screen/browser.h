#pragma once

#include <QUrl>

#include <functional>

namespace tovik {

// Opens an address in the system browser; false when it cannot.
bool openInBrowser(const QUrl& url);
// Test seam: where addresses go instead of the browser (empty: the browser again).
void setBrowserForTests(std::function<bool(const QUrl&)> open);

} // namespace tovik
