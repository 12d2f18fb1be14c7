/*
 * Finds a printed job by its text: the PDFs in the output directory are converted again and again
 * until one holds the marker or the time is up. The queue and directory come from the environment,
 * with defaults.
 */
#include "support/cups_queue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace tovik::test {

QString cupsQueue() { return qEnvironmentVariable("TOVIK_CUPS_QUEUE", QStringLiteral("TovikTestPDF")); }

QString cupsPdfDir() { return qEnvironmentVariable("TOVIK_CUPS_PDF_DIR", QStringLiteral("/var/spool/cups-pdf/tovik")); }

QString printedJobText(const QString& marker)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        for (const QFileInfo& f : QDir(cupsPdfDir()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files)) {
            QProcess p;
            p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), f.filePath(), QStringLiteral("-")});
            p.waitForFinished(10000);
            QString text = QString::fromUtf8(p.readAllStandardOutput());
            // -layout pads columns with blanks, so a marker must use single spaces; line breaks
            // stay.
            text.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
            if (text.contains(marker))
                return text;
        }
        // The next round reads the files afresh, so a PDF still being written gets another chance.
        QTest::qWait(200);
    }
    return {};
}

} // namespace tovik::test
