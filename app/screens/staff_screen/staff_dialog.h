#pragma once

#include "core/db/db_util.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;

namespace tovik {

class FormField;
class Session;
class ErrorText;
class Text;
class TrButton;

// Adds or edits one staff member: name, PIN, role, permissions and whether they may sign
// in. Accepted when something was saved or deleted.
class StaffDialog : public QDialog {
    Q_OBJECT

public:
    StaffDialog(Session& session, std::optional<Row> member, QWidget* parent = nullptr);

    QString role() const { return m_role; }
    QStringList perms() const { return m_perms; }
    QString error() const;
    void save();

protected:
    void changeEvent(QEvent* event) override;

private:
    void chooseRole(int index);
    void togglePerm(const QString& name, bool on);
    void showRole();
    void showPerms();
    void setError(const QString& english);
    void remove();
    void retranslate();

    Session& m_session;
    std::optional<Row> m_member;
    QString m_role;
    QStringList m_perms;
    FormField* m_name;
    FormField* m_pin;
    QComboBox* m_roleBox;
    QList<QCheckBox*> m_boxes;
    QCheckBox* m_active;
    ErrorText* m_error;
};

} // namespace tovik
