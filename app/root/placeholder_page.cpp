/*
 * Builds a column of logo, brand name, page title and tagline, held in the middle by equal
 * stretches above and below.
 */
#include "root/placeholder_page.h"

#include "screens/ui/text.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace tovik {

PlaceholderPage::PlaceholderPage(const QString& objectName, const QString& title, QWidget* parent) : QWidget(parent)
{
    setObjectName(objectName);
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* logo = new QLabel(this);
    logo->setPixmap(QPixmap(QStringLiteral(":/assets/images/logo.png"))
                        .scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);
    auto* brand = new Text(QStringLiteral("Tovik POS"), this);
    // The "role" property is what the application's style sheet matches on: "title" gives large
    // bold text here, and "muted" gives the tagline its softer colour.
    brand->setProperty("role", QStringLiteral("title"));
    brand->setAlignment(Qt::AlignCenter);
    layout->addWidget(brand);
    auto* heading = new Text(title, this);
    heading->setObjectName(QStringLiteral("pageTitle"));
    heading->setAlignment(Qt::AlignCenter);
    QFont f = heading->font();
    // Scaled from the label's own font, so a 10 point base gives a 14 point heading.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    heading->setFont(f);
    layout->addWidget(heading);
    auto* tagline = new Text(QStringLiteral("Sell smarter. Anywhere."), this);
    tagline->setProperty("role", QStringLiteral("muted"));
    tagline->setAlignment(Qt::AlignCenter);
    layout->addWidget(tagline);
    layout->addStretch();
}

} // namespace tovik
