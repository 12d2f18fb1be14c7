#pragma once

#include <QWidget>

class QLineEdit;

namespace tovik {

class ErrorText;
class Text;

// The six-digit code box: digits only, large and spaced, with its error under it.
class CodeField : public QWidget {
    Q_OBJECT

public:
    explicit CodeField(QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString text() const;
    void clear();
    void setError(const QString& english);
    QString error() const;

signals:
    void changed(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit;
    ErrorText* m_error;
};

} // namespace tovik
