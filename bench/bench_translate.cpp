// Time per trUr call for the kinds of text a screen refresh hands it.
#include "core/i18n/translate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    // Each case is one kind of text run through the same loop, so the printed lines compare
    // directly.
    QCoreApplication app(argc, argv);
    tovik::trUr(QStringLiteral("Save")); // first use loads the tables
    const QList<QPair<const char*, QString>> cases{
        {"table hit", QStringLiteral("Save")},
        {"trimmed hit", QStringLiteral("  Print receipt ")},
        {"early rule", QStringLiteral("Invoice TILL1-0042 (Card)")},
        {"late rule", QStringLiteral("your mobile")},
        {"bullets", QStringLiteral("Cash  \u2022  Card  \u2022  Credit")},
        {"two lines", QStringLiteral("Sync now\nAsad General Store")},
        {"unknown", QStringLiteral("Asad General Store, Main Bazaar")},
    };
    // The loop's whole time is divided by this count, so 40 ms for a case prints as 200 ns/call.
    constexpr int rounds = 200000;
    for (const auto& [name, text] : cases) {
        QElapsedTimer t;
        t.start();
        // The sizes are summed and the last digit printed, so the result of every call is used and
        // the loop cannot be dropped as dead work.
        qsizetype sink = 0;
        for (int i = 0; i < rounds; ++i)
            sink += tovik::trUr(text).size();
        std::printf("%-12s %8.0f ns/call (%lld)\n", name, double(t.nsecsElapsed()) / rounds,
                    static_cast<long long>(sink % 10));
    }
    return 0;
}
