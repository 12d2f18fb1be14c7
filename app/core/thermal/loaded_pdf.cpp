/*
 * Loads the document through a buffer over the object's own bytes, opened first so that it can be
 * read.
 */
#include "core/thermal/loaded_pdf.h"

namespace tovik {

LoadedPdf::LoadedPdf(const QByteArray& pdf) : m_data(pdf), m_buffer(&m_data)
{
    m_buffer.open(QIODevice::ReadOnly);
    m_doc.load(&m_buffer);
}

} // namespace tovik
