#pragma once

#include <QString>

class QWidget;

namespace tovik {

class AppContext;
struct NavItem;

// Makes the screen of one section.
using SectionFactory = QWidget* (*)(AppContext& ctx);

// The factory registered for a section's screen id, or null while none is.
SectionFactory sectionFactory(const QString& screen);

// The screen of a section; sections without a registered screen show a plain titled page.
QWidget* makeSectionScreen(AppContext& ctx, const NavItem& item);

} // namespace tovik
