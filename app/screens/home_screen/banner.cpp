/*
 * Lays out the head of the page in two columns, texts on the left and pills on the right, over a
 * gradient card that paintEvent draws with its shadow. The figures and the date are set once in
 * the constructor and there is no setter, so new sales or a new day need a new Banner.
 */
#include "screens/home_screen/banner.h"

#include "core/format/date_format.h"
#include "core/i18n/translate.h"
#include "screens/icons/material_icon.h"
#include "screens/ui/fit_text.h"
#include "screens/ui/pill.h"
#include "screens/ui/text.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tovik {

Banner::Banner(const QString& title, const QString& shopName, const QString& salesText, int bills,
               const QString& netProfitText, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 20, 22, 20);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    auto* heading = new Text(title, this);
    QFont hf = heading->font();
    hf.setPixelSize(18);
    hf.setBold(true);
    heading->setFont(hf);
    auto* shop = new QLabel(
        shopName + QStringLiteral("  •  ") + dateFmt(QStringLiteral("EEE, dd MMM")).format(QDate::currentDate()), this);
    shop->setObjectName(QStringLiteral("bannerShop"));
    auto* today = new Text(QStringLiteral("Today's sales"), this);
    auto* sales = new FitText(salesText, this);
    sales->setObjectName(QStringLiteral("bannerSales"));
    QFont sf = sales->font();
    sf.setPixelSize(32);
    sf.setWeight(QFont::Black);
    sales->setFont(sf);
    sales->setColor(QColor(Qt::white));
    for (QLabel* l : {static_cast<QLabel*>(heading), shop, static_cast<QLabel*>(today)})
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // A widget holds one style sheet, so this and the next line replace the one from the loop:
    // shop and today end at 80% white, the heading stays full white.
    shop->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.8); background: transparent;"));
    today->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.8); background: transparent;"));
    left->addWidget(heading);
    left->addWidget(shop);
    left->addSpacing(12);
    left->addWidget(today);
    left->addWidget(sales);
    row->addLayout(left, 1);
    auto* pills = new QVBoxLayout;
    // The stretch above the pills holds them at the bottom edge.
    pills->addStretch();
    pills->addWidget(new Pill(materialIcon(QStringLiteral("receipt_long"), Qt::white, 15),
                              tovik::tr(isolate(QString::number(bills)) + QStringLiteral(" bills")), this));
    pills->addWidget(new Pill(materialIcon(QStringLiteral("savings"), Qt::white, 15),
                              tovik::tr(QStringLiteral("Net ") + netProfitText), this));
    row->addLayout(pills);
}

void Banner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the shadow inside the widget: its widest layer reaches 4 past the
    // sides and 6 below, within the 4 and 8 left free.
    const QRectF r = QRectF(rect()).adjusted(4, 2, -4, -8);
    // Indigo shadow under the card.
    for (int i = 4; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(79, 70, 229, 16));
        // The faint layers overlap: the first 3 px below the card get all four, the sixth just
        // one, so the shadow fades outward.
        p.drawRoundedRect(r.adjusted(-i, i, i, i + 2), 22 + i, 22 + i);
    }
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0xFF4F46E5));
    g.setColorAt(0.55, QColor(0xFF9333EA));
    g.setColorAt(1, QColor(0xFFEC4899));
    // The pen is still off from the loop, so the card has no outline.
    p.setBrush(g);
    p.drawRoundedRect(r, 22, 22);
}

} // namespace tovik
