/*
 * Registers the bundled receipt fonts and builds the QFont objects that receipts are drawn with.
 * Both receiptTheme() and _loadTextFonts() work inside the initializer of a function-local static,
 * so the first call does the registration and later ones only return. The alias setup calls
 * receiptTheme() itself, so the two may be called in either order, but a QGuiApplication has to
 * exist by then.
 */
#include "core/receipt/receipt_theme.h"

#include <QFontDatabase>
#include <QStringList>

namespace tovik {

namespace {

QString registerFont(const char* file)
{
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    if (id < 0) {
        qWarning("Receipt font %s could not be loaded", file);
        // An empty name for a regular face makes ReceiptTheme::valid() false.
        return {};
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

} // namespace

QFont ReceiptTheme::font(double size, bool bold) const
{
    QFont f;
    f.setFamilies({latin, urdu});
    f.setPointSizeF(size);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setStyleStrategy(QFont::PreferOutline);
    f.setHintingPreference(QFont::PreferNoHinting); // glyph positions as designed, on any printer
    return f;
}

const ReceiptTheme& receiptTheme()
{
    static const ReceiptTheme theme = [] {
        ReceiptTheme t;
        t.latin = registerFont(":/assets/fonts/NotoSans-Regular.ttf");
        // The returned family is dropped because font() reaches the bold face through the weight,
        // not through a name of its own.
        registerFont(":/assets/fonts/NotoSans-Bold.ttf");
        t.urdu = registerFont(":/assets/fonts/NotoNaskhArabic-Regular.ttf");
        registerFont(":/assets/fonts/NotoNaskhArabic-Bold.ttf");
        return t;
    }();
    return theme;
}

void _loadTextFonts()
{
    static const bool done = [] {
        const ReceiptTheme& t = receiptTheme();
        // Both weights of a file pair share one family; the weight picks the face.
        QFont::insertSubstitution(QStringLiteral("ReceiptLatin"), t.latin);
        QFont::insertSubstitution(QStringLiteral("ReceiptLatinB"), t.latin);
        QFont::insertSubstitution(QStringLiteral("ReceiptUrdu"), t.urdu);
        QFont::insertSubstitution(QStringLiteral("ReceiptUrduB"), t.urdu);
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace tovik
