#pragma once

#include <QTextDocument>
#include <QWidget>

namespace tovik {

// A paragraph of plain text with a line height of 1.4, wrapping to the width it is given.
// (QLabel does not count extra line height when it measures itself, and cuts the text.)
class LegalBody : public QWidget {
    Q_OBJECT

public:
    explicit LegalBody(const QString& text, QWidget* parent = nullptr);
    QString text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutText() const;

    QString m_text;
    mutable QTextDocument m_doc;
};

} // namespace tovik
