#pragma once

// Pictures of screens for a person to look at: saved to $TOVIK_SCREENSHOT_DIR when it is set.

#include <QDir>
#include <QWidget>
#include <QtTest>

namespace tovik::test {

inline void saveShot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("TOVIK_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(30); // let pending layouts settle, as the next frame would
    QDir().mkpath(dir);
    if (!w->grab().save(dir + u'/' + name + QStringLiteral(".png")))
        qWarning("Could not save %s", qPrintable(name));
}

} // namespace tovik::test
