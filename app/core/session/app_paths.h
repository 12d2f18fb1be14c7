#pragma once

#include <QString>

namespace tovik {

// Where this installation keeps its files. Tests point it at a temporary folder.
class AppPaths {
public:
    static QString supportDir();
    static void setSupportDirForTesting(const QString& dir);

    static QString databasesDir();
    static QString prefsFile();
    // The same file name in the sibling folder "kelvora", where an older build kept it.
    static QString oldPrefsFile();
};

} // namespace tovik
