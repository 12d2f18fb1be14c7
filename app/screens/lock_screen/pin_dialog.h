#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;

namespace tovik {

class Session;
class ErrorText;
class Text;
class TrButton;

// Asks for a staff member's PIN (or the owner's, for no id). Five wrong PINs in a row
// make it refuse for 30 seconds; the count lives only as long as the dialog.
class PinDialog : public QDialog {
    Q_OBJECT

public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    static constexpr int kMaxFailures = 5;
    static constexpr qint64 kWaitMs = 30000;

    PinDialog(Session& session, std::optional<QString> id, Clock clock = {}, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QString error() const;
    int failures() const { return m_failures; }
    void submit();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setError(const QString& english);

    Session& m_session;
    std::optional<QString> m_id;
    Clock m_clock;
    int m_failures = 0;
    std::optional<qint64> m_waitUntil;
    QLineEdit* m_field;
    ErrorText* m_error;
};

} // namespace tovik
