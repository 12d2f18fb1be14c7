#include "screens/sms_store_screen/sms_store_screen.h"

#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/sms_composer/layout_side.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tovik {

SmsStoreScreen::SmsStoreScreen(Session& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("SmsStoreScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("balanceCard"));
    card->setProperty("card", true);
    auto* row = new QHBoxLayout(card);
    auto* icon = new QLabel(card);
    icon->setPixmap(materialPixmap(QStringLiteral("sms"), currentTheme().primary, 36, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    m_balance = new Text(QString(), card);
    m_balance->setObjectName(QStringLiteral("smsBalance"));
    m_balance->setStyleSheet(QStringLiteral("font-size: 20pt; font-weight: 700;"));
    texts->addWidget(m_balance);
    auto* about = new Text(QStringLiteral("One credit per SMS. Long messages and Urdu text use 2 or more. Used for "
                                          "credit reminders to customers and orders to suppliers."),
                           card);
    about->setWordWrap(true);
    texts->addWidget(about);
    row->addLayout(texts, 1);
    layout->addWidget(card);
    layout->addStretch();
    connect(&m_session, &Session::changed, this, &SmsStoreScreen::redraw);
    redraw();
    m_session.refreshAccountRecord(this);
}

void SmsStoreScreen::redraw()
{
    m_balance->setSource(isolate(QString::number(m_session.smsBalance())) + QStringLiteral(" SMS left"));
}

void showSmsStore(Session& session, QWidget* context)
{
    QDialog dialog(context ? context->window() : nullptr);
    QVBoxLayout* layout = setUpDialog(&dialog, QStringLiteral("smsStore"), QStringLiteral("SMS credits"));
    dialog.setMinimumWidth(520);
    layout->addWidget(new SmsStoreScreen(session, &dialog));
    addDialogButtons(&dialog, layout, QStringLiteral("Close"), QStringLiteral("closeButton"));
    QObject::connect(dialog.findChild<TrButton*>(QStringLiteral("closeButton")), &QPushButton::clicked, &dialog,
                     &QDialog::accept);
    dialog.findChild<TrButton*>(QStringLiteral("cancelButton"))->hide();
    dialog.exec();
}

} // namespace tovik
