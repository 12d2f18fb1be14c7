#pragma once

#include <QLabel>

namespace tovik {

// The text element of every screen: holds its English text and shows it in the display
// language, re-translating itself when the language changes.
class Text : public QLabel {
    Q_OBJECT

public:
    explicit Text(const QString& english = {}, QWidget* parent = nullptr);
    void setSource(const QString& english);
    QString source() const { return m_source; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QString m_source;
};

} // namespace tovik
