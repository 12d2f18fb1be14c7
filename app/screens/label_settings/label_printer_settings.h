#pragma once

class QWidget;

namespace tovik {

class AppContext;

// Opens the label printer's settings as a page above `context`.
void openLabelPrinterSettings(AppContext& ctx, QWidget* context);

} // namespace tovik
