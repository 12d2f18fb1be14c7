/*
 * Keeps one QTextDocument both to measure the text and to paint it, so the height given to the
 * layout matches what is drawn. layoutText() rebuilds the content when font or direction changes.
 * Measuring and painting only set the document's width, which is why the const methods can share
 * it.
 */
#include "screens/legal_screen/legal_body.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

namespace tovik {

LegalBody::LegalBody(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_doc.setDocumentMargin(0);
    layoutText();
}

void LegalBody::layoutText() const
{
    m_doc.setDefaultFont(font());
    QTextOption option = m_doc.defaultTextOption();
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_doc.setDefaultTextOption(option);
    // Replaces all blocks, so the line height below has to be applied again after it. 140 is a
    // percentage: a 20 pixel line takes 28.
    m_doc.setPlainText(m_text); // plain text: whatever the service sends is shown, never run
    QTextCursor all(&m_doc);
    all.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(block);
}

int LegalBody::heightForWidth(int width) const
{
    m_doc.setTextWidth(width);
    // Rounded up, since cutting 100.2 to 100 would clip the last line.
    return int(std::ceil(m_doc.size().height()));
}

QSize LegalBody::sizeHint() const { return {400, heightForWidth(400)}; }

QSize LegalBody::minimumSizeHint() const { return {50, fontMetrics().height()}; }

void LegalBody::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Measuring may have left another width behind, such as the 400 of sizeHint().
    m_doc.setTextWidth(width());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    ctx.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    m_doc.documentLayout()->draw(&p, ctx);
}

void LegalBody::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        layoutText();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

} // namespace tovik
