/*
 * Shows one button per choice in a modal dialog and returns the value of the one clicked. A click
 * stores the value in a local optional and accepts the dialog; Cancel rejects it and leaves the
 * optional empty. An empty string is a valid value and differs from no choice, so callers should
 * test the optional itself and not its text.
 */
#include "screens/label_settings/list_choice_dialog.h"

#include "screens/ui/dialog_parts.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QDialog>
#include <QVBoxLayout>

namespace tovik {

std::optional<QString> chooseFromList(QWidget* parent, const QString& title,
                                      const QList<QPair<QString, QString>>& choices, const QString& emptyText)
{
    QDialog dialog(parent);
    QVBoxLayout* col = setUpDialog(&dialog, QStringLiteral("listChoiceDialog"), title);
    dialog.setMinimumWidth(380);
    std::optional<QString> chosen;
    // With no choices the loop below adds nothing, which leaves this text and the Cancel button.
    if (choices.isEmpty()) {
        auto* none = new Text(emptyText, &dialog);
        none->setObjectName(QStringLiteral("noChoices"));
        none->setWordWrap(true);
        none->setProperty("role", QStringLiteral("muted"));
        col->addWidget(none);
    }
    for (const auto& [text, value] : choices) {
        auto* b = new TrButton(text, TrButton::Kind::Outlined, &dialog);
        b->setObjectName(QStringLiteral("choice"));
        b->setProperty("value", value);
        b->setMinimumHeight(44);
        b->setStyleSheet(
            QStringLiteral("QPushButton { text-align: %1; padding: 8px 14px; }")
                .arg(dialog.layoutDirection() == Qt::RightToLeft ? QStringLiteral("right") : QStringLiteral("left")));
        // Named copy for the lambda: a structured binding cannot be captured directly before
        // C++20.
        QString v = value;
        QObject::connect(b, &QPushButton::clicked, &dialog, [&dialog, &chosen, v] {
            chosen = v;
            dialog.accept();
        });
        col->addWidget(b);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new TrButton(QStringLiteral("Cancel"), TrButton::Kind::TextOnly, &dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    col->addLayout(buttons);
    // Blocks until the dialog closes, so the handlers' references to the locals stay valid while
    // they can run.
    dialog.exec();
    return chosen;
}

} // namespace tovik
