#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPdfDocument>

namespace tovik {

// A PDF opened from bytes in memory; the bytes and their device live as long as the document.
class LoadedPdf {
public:
    explicit LoadedPdf(const QByteArray& pdf);

    bool ready() const { return m_doc.status() == QPdfDocument::Status::Ready && m_doc.pageCount() > 0; }
    QPdfDocument& doc() { return m_doc; }

private:
    QByteArray m_data;
    QBuffer m_buffer;
    QPdfDocument m_doc;
};

} // namespace tovik
