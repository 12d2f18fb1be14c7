#pragma once

#include <QWidget>

class QLineEdit;

namespace tovik {

class ErrorText;
class Text;

// A labelled text field with an optional note under it and the field's error below that.
class FormField : public QWidget {
    Q_OBJECT

public:
    FormField(const QString& label, const QString& icon = {}, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString text() const;
    void setNote(const QString& english);
    // An empty text hides the error.
    void setError(const QString& english);
    QString error() const;
    void setPassword();

private:
    QLineEdit* m_edit;
    Text* m_label;
    Text* m_note;
    ErrorText* m_error;
};

} // namespace tovik
