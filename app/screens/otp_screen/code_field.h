#pragma once

#include <QWidget>

class QLineEdit;

namespace tovik {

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
    QString error() const { return m_errorSource; }

signals:
    void changed(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit;
    Text* m_error;
    QString m_errorSource;
};

} // namespace tovik
