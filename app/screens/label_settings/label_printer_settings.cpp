#include "screens/label_settings/label_printer_settings.h"

#include "root/navigator.h"
#include "root/placeholder_page.h"
#include "screens/home_screen/section_page.h"
#include "screens/ui/navigator_of.h"

namespace tovik {

void openLabelPrinterSettings(AppContext& ctx, QWidget* context)
{
    Q_UNUSED(ctx);
    Navigator* nav = navigatorOf(context);
    if (!nav)
        return;
    const QString title = QStringLiteral("Label printer");
    auto* page = new SectionPage(title, new PlaceholderPage(QStringLiteral("LabelPrinterSettings"), title));
    QObject::connect(page, &SectionPage::back, nav, &Navigator::pop);
    nav->push(page);
}

} // namespace tovik
