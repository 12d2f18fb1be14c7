/*
 * Collects the details of one staff member and writes them to the shop's database. Whether
 * m_member holds a row decides between editing and adding. m_role and m_perms hold the current
 * choice, and the role box and permission boxes display it: choosing a role can replace the
 * permissions, and toggling a permission changes the role. save() and remove() accept the dialog
 * only after the database call has gone through; a problem is shown in the error line and the
 * dialog stays open.
 */
#include "screens/staff_screen/staff_dialog.h"

#include "core/db/app_db.h"
#include "core/i18n/translate.h"
#include "core/session/permissions.h"
#include "core/session/session.h"
#include "root/theme.h"
#include "screens/ui/auth_card.h"
#include "screens/ui/confirm_dialog.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/error_text.h"
#include "screens/ui/form_field.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"
#include "screens/ui/tr_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tovik {
namespace {

// Lines under a checkbox start where its text starts, on the reading side.
void indent(QWidget* w)
{
    if (QGuiApplication::isRightToLeft())
        w->setContentsMargins(0, 0, 26, 0);
    else
        w->setContentsMargins(26, 0, 0, 0);
}

// A checkbox reads "&" as a shortcut marker; labels like "Dashboard & reports" mean it.
QString boxText(const QString& english) { return tovik::tr(english).replace(QLatin1Char('&'), QStringLiteral("&&")); }

} // namespace

StaffDialog::StaffDialog(Session& session, std::optional<Row> member, QWidget* parent)
    : QDialog(parent), m_session(session), m_member(std::move(member))
{
    setFixedWidth(440);
    const ThemeColors& t = currentTheme();
    const bool editing = m_member.has_value();
    QVBoxLayout* layout = setUpDialog(this, QStringLiteral("StaffDialog"),
                                      editing ? QStringLiteral("Edit staff") : QStringLiteral("New staff member"));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(420);
    scroll->setStyleSheet(AuthCard::scrollStyle());
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("staffForm"));
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(0, 0, 8, 0);
    form->setSpacing(10);

    m_name = new FormField(QStringLiteral("Name"), QStringLiteral("person"), content);
    m_name->edit()->setObjectName(QStringLiteral("nameEdit"));
    m_name->edit()->setText(editing ? m_member->value(QStringLiteral("name")).toString() : QString());
    form->addWidget(m_name);
    m_pin =
        new FormField(editing ? QStringLiteral("New PIN (blank = keep current)") : QStringLiteral("PIN (4-8 digits)"),
                      QStringLiteral("pin"), content);
    m_pin->edit()->setObjectName(QStringLiteral("pinEdit"));
    makePinField(m_pin->edit());
    form->addWidget(m_pin);

    form->addWidget(new Text(QStringLiteral("Role"), content));
    m_roleBox = new QComboBox(content);
    m_roleBox->setObjectName(QStringLiteral("roleBox"));
    m_roleBox->setMinimumHeight(42);
    // The box shows the translated name and carries the English one as data, which showRole() and
    // retranslate() look up. Its rows follow roleTable(), so chooseRole() can use a row index as a
    // table index.
    for (const RoleInfo& r : roleTable())
        m_roleBox->addItem(tovik::tr(r.name), r.name);
    form->addWidget(m_roleBox);

    form->addWidget(new Text(QStringLiteral("Permissions"), content));
    for (const PermissionInfo& p : permissionTable()) {
        auto* row = new QWidget(content);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 4);
        rowLayout->setSpacing(0);
        auto* box = new QCheckBox(boxText(p.label), row);
        // showPerms() gets the permission back from this name by cutting off the five characters
        // of the prefix, so the two must change together.
        box->setObjectName(QStringLiteral("perm_") + p.name);
        // The English label, kept because retranslate() needs it as the key for the new language.
        box->setProperty("source", p.label);
        rowLayout->addWidget(box);
        auto* desc = new Text(p.description, row);
        desc->setProperty("role", QStringLiteral("muted"));
        desc->setWordWrap(true);
        indent(desc);
        QFont f = desc->font();
        f.setPointSizeF(f.pointSizeF() * 0.88);
        desc->setFont(f);
        rowLayout->addWidget(desc);
        form->addWidget(row);
        // The name is copied into the handler, which lives on after this loop.
        connect(box, &QCheckBox::toggled, this, [this, name = p.name](bool on) { togglePerm(name, on); });
        m_boxes.append(box);
    }

    m_active = new QCheckBox(tovik::tr(QStringLiteral("Active")), content);
    m_active->setObjectName(QStringLiteral("activeSwitch"));
    // A new member starts active; an existing one follows the stored value.
    m_active->setChecked(!editing || num0(m_member->value(QStringLiteral("active"))) == 1);
    form->addWidget(m_active);
    auto* activeNote = new Text(QStringLiteral("Switch off to block sign-in"), content);
    activeNote->setProperty("role", QStringLiteral("muted"));
    indent(activeNote);
    form->addWidget(activeNote);
    form->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    m_error = new ErrorText(QStringLiteral("staffError"), this);
    layout->addWidget(m_error);

    QHBoxLayout* buttons = nullptr;
    // The last argument hands back the button row, so that Delete can be put at its start.
    TrButton* save = addDialogButtons(this, layout, QStringLiteral("Save"), QStringLiteral("saveButton"), &buttons);
    connect(save, &QPushButton::clicked, this, &StaffDialog::save);
    if (editing) {
        auto* del = new TrButton(QStringLiteral("Delete"), TrButton::Kind::TextOnly, this);
        del->setObjectName(QStringLiteral("deleteButton"));
        del->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1; "
                                          "font-weight: 600; padding: 6px 8px; }")
                               .arg(t.error.name()));
        // Push buttons in a QDialog are auto-default, so without this Enter could press Delete.
        del->setAutoDefault(false);
        connect(del, &QPushButton::clicked, this, &StaffDialog::remove);
        buttons->insertWidget(0, del);
    }

    if (editing) {
        m_role = m_member->value(QStringLiteral("role")).toString();
        m_perms = splitPerms(m_member->value(QStringLiteral("perms")).toString());
    } else {
        // A new member starts with the first role of the table and that role's permissions, so the
        // table must not be empty.
        m_role = roleTable().first().name;
        m_perms = roleTable().first().permissions;
    }
    showRole();
    showPerms();
    // activated comes from the user's choice and not from setCurrentIndex(), so showRole() does
    // not lead back into chooseRole() and overwrite the permissions.
    connect(m_roleBox, &QComboBox::activated, this, &StaffDialog::chooseRole);
    if (!editing)
        m_name->edit()->setFocus();
}

// Only the display goes through knownRole(). m_role keeps its own text, so saving with the role
// and permissions untouched writes the same role back.
void StaffDialog::showRole() { m_roleBox->setCurrentIndex(m_roleBox->findData(knownRole(m_role))); }

void StaffDialog::showPerms()
{
    for (QCheckBox* box : m_boxes) {
        // Unblocked, each box that changes would call togglePerm(), which edits m_perms during
        // this loop and switches the role to the table's last.
        const QSignalBlocker block(box);
        box->setChecked(m_perms.contains(box->objectName().mid(5)));
    }
}

void StaffDialog::chooseRole(int index)
{
    const RoleInfo& r = roleTable().at(index);
    m_role = r.name;
    // "Custom" keeps the permissions as they are, to be changed one by one.
    if (!r.permissions.isEmpty()) {
        // Permissions ticked by hand before are replaced, not merged.
        m_perms = r.permissions;
        showPerms();
    }
}

void StaffDialog::togglePerm(const QString& name, bool on)
{
    // Removing first keeps a name in the list at most once. Unticking and ticking a in "a,b,c"
    // gives "b,c,a".
    m_perms.removeAll(name);
    if (on)
        m_perms.append(name);
    // The role is picked by its place, so the entry for hand-made sets must stay last in the
    // table. Ticking a box back to a role's own set does not restore that role.
    m_role = roleTable().last().name;
    showRole();
}

void StaffDialog::setError(const QString& english) { m_error->setMessage(english); }

// The checks run in order and the first that fails sets the message and ends the call, before
// anything is written.
void StaffDialog::save()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        return setError(QStringLiteral("Enter a name"));
    const QString pin = m_pin->text();
    const bool editing = m_member.has_value();
    // A blank PIN passes only when editing, where it means keep the old one. Otherwise 4 and 8
    // characters pass, 3 and 9 do not.
    const bool pinOk = (editing && pin.isEmpty()) || (pin.size() >= 4 && pin.size() <= 8);
    if (!pinOk)
        return setError(QStringLiteral("PIN must be 4-8 digits"));
    AppDb* db = m_session.db();
    if (!db)
        return setError(QStringLiteral("The shop's data is not open. Sign in again."));
    // The PIN hash is made from the id as well as the PIN, so a new member needs an id before the
    // row is built. An existing id is kept, since the old hash may be carried over.
    const QString id = editing ? m_member->value(QStringLiteral("id")).toString() : newId();
    // The PIN can be empty here only when editing, as the check above ensures, so m_member holds a
    // row whenever its old hash is read. The permissions become one comma-joined text, so a
    // permission name must not contain a comma.
    const Row row{{QStringLiteral("id"), id},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("pin_hash"),
                   pin.isEmpty() ? m_member->value(QStringLiteral("pin_hash")).toString() : hashPin(id, pin)},
                  {QStringLiteral("role"), m_role},
                  {QStringLiteral("perms"), m_perms.join(QLatin1Char(','))},
                  {QStringLiteral("active"), m_active->isChecked() ? 1 : 0},
                  {QStringLiteral("deleted"), 0}};
    try {
        db->saveStaff(row);
    } catch (const DbError& e) {
        // The dialog stays open with everything as typed, so saving can be tried again.
        return setError(e.message());
    }
    accept();
}

// Reached only from the Delete button, which exists only when editing, so m_member holds a row.
// The question names the member as stored, not as typed in the form.
void StaffDialog::remove()
{
    const QString name = m_member->value(QStringLiteral("name")).toString();
    if (!confirm(this, QStringLiteral("Delete ") + name + QStringLiteral("?"),
                 QStringLiteral("They will no longer be able to sign in. Their past sales stay."),
                 QStringLiteral("Delete")))
        return;
    AppDb* db = m_session.db();
    if (!db)
        return setError(QStringLiteral("The shop's data is not open. Sign in again."));
    try {
        db->deleteStaff(m_member->value(QStringLiteral("id")).toString());
    } catch (const DbError& e) {
        return setError(e.message());
    }
    // Accepted just as after a save, so the screen that opened the dialog handles both in the same
    // way.
    accept();
}

void StaffDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void StaffDialog::retranslate()
{
    // Changes only the shown text; the English data and the chosen row stay, so this does not
    // touch m_role.
    for (int i = 0; i < m_roleBox->count(); ++i)
        m_roleBox->setItemText(i, tovik::tr(m_roleBox->itemData(i).toString()));
    for (QCheckBox* box : m_boxes)
        box->setText(boxText(box->property("source").toString()));
    m_active->setText(tovik::tr(QStringLiteral("Active")));
}

QString StaffDialog::error() const { return m_error->source(); }

} // namespace tovik
