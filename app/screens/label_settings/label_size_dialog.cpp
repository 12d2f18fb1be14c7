/*
 * Runs a modal dialog that returns a label size in millimetres, or none. There are two ways to a
 * result: a preset chip stores its size and closes at once, while Save reads the two typed fields
 * and stores them if they pass the size check. Both write to one local optional, which stays empty
 * if neither does, so the caller can treat an empty result as "keep the current size".
 */
#include "screens/label_settings/label_size_dialog.h"

#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/labels/label_format.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/form_field.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovik {

std::optional<QSizeF> askLabelSize(QWidget* parent, double widthMm, double heightMm)
{
    QDialog dialog(parent);
    QVBoxLayout* col = setUpDialog(&dialog, QStringLiteral("labelSizeDialog"), QStringLiteral("Label size"));
    dialog.setMinimumWidth(400);
    std::optional<QSizeF> chosen;
    auto* chips = new QGridLayout;
    chips->setSpacing(8);
    int i = 0;
    for (const QSizeF& s : labelPresetSizes()) {
        auto* chip = new QPushButton(
            isolate(QString::number(s.width()) + QStringLiteral(" x ") + QString::number(s.height())), &dialog);
        chip->setObjectName(QStringLiteral("sizeChip"));
        chip->setCheckable(true);
        // Exact comparison: a chip is shown as chosen when both sides match, so 50 x 30 does not
        // mark a 30 x 50 preset.
        chip->setChecked(s.width() == widthMm && s.height() == heightMm);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 12px; border-radius: 14px; }"));
        // The preset is captured by value because the loop reference is gone by the time a click
        // arrives.
        QObject::connect(chip, &QPushButton::clicked, &dialog, [&dialog, &chosen, s] {
            chosen = s;
            dialog.accept();
        });
        // Four chips to a row: the sixth one (i = 5) lands in row 1, column 1.
        chips->addWidget(chip, i / 4, i % 4);
        ++i;
    }
    col->addLayout(chips);
    col->addWidget(new Text(QStringLiteral("Or type your own size (mm):"), &dialog));
    auto* fields = new QHBoxLayout;
    auto* w = new FormField(QStringLiteral("Width"), QString(), &dialog);
    w->setObjectName(QStringLiteral("widthField"));
    w->edit()->setText(qtyText(widthMm));
    w->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* h = new FormField(QStringLiteral("Height"), QString(), &dialog);
    h->setObjectName(QStringLiteral("heightField"));
    h->edit()->setText(qtyText(heightMm));
    h->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    for (FormField* f : {w, h})
        f->edit()->setAlignment((dialog.layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft)
                                | Qt::AlignAbsolute | Qt::AlignVCenter);
    fields->addWidget(w);
    fields->addWidget(h);
    col->addLayout(fields);
    TrButton* save = addDialogButtons(&dialog, col, QStringLiteral("Save"), QStringLiteral("saveButton"));
    // Save closes the dialog even if the size is refused. Then chosen is still empty and the
    // caller sees the same result as for a cancel.
    QObject::connect(save, &QPushButton::clicked, &dialog, [&] {
        const double wm = parseNum(w->text()), hm = parseNum(h->text());
        if (labelSizeAllowed(wm, hm))
            chosen = QSizeF(wm, hm);
        dialog.accept();
    });
    dialog.exec();
    return chosen;
}

} // namespace tovik
