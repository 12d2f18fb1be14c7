#pragma once

#include <QString>

namespace tovik::test {

// The cups-pdf queue that the test services set up, and where it writes its PDFs.
QString cupsQueue();
QString cupsPdfDir();

// The text (pdftotext, blanks folded) of the PDF the queue wrote whose text holds `marker`;
// empty when none arrives within 30 s.
QString printedJobText(const QString& marker);

} // namespace tovik::test
