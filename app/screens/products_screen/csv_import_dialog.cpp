/*
 * Shows a parsed product file as a read-only table and asks whether to import it. The model turns
 * each parsed row into translated, formatted cells, and the dialog puts it under a summary of good
 * and bad counts. Nothing is written to the store here: the import button merely accepts the
 * dialog, and the caller acts on the result of exec().
 */
#include "screens/products_screen/csv_import_dialog.h"

#include "core/db/db_util.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "root/theme.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace tovik {

// Keeps its own list of the rows, so the model does not depend on the preview object staying
// alive.
CsvPreviewModel::CsvPreviewModel(const CsvImportPreview& preview, QObject* parent)
    : QAbstractTableModel(parent), m_rows(preview.rows)
{
}

int CsvPreviewModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int CsvPreviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant CsvPreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CsvProductRow& r = m_rows[index.row()];
    // Only the check column gets a colour of its own; for the others this role falls through to
    // the empty value below, and the view uses its default.
    if (role == Qt::ForegroundRole && index.column() == Problems)
        return r.ok() ? QColor(0xFF16A34A) : currentTheme().error;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Line:
        return r.line;
    case Name:
        return r.product.value(QStringLiteral("name"));
    case Barcode:
        return r.product.value(QStringLiteral("barcode"));
    case Price:
        return money(num0(r.product.value(QStringLiteral("sale_price"))));
    case Qty:
        return qtyText(r.openingQty);
    case Problems: {
        if (r.ok())
            return tovik::tr(QStringLiteral("OK"));
        QStringList out;
        // Problems are stored untranslated and translated one by one, because the joined text
        // would match no single translation.
        for (const QString& p : r.problems)
            out << tovik::tr(p);
        return out.join(QStringLiteral("; "));
    }
    default:
        return {};
    }
}

QVariant CsvPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Titles follow the order of the Column enum. A column added before ColumnCount needs its
    // title here too, or the lookup below reads past the array.
    static const char* const names[] = {"Line", "Name", "Barcode", "Price", "Opening qty", "Check"};
    if (section < 0 || section >= ColumnCount)
        return {};
    return tovik::tr(QString::fromLatin1(names[section]));
}

CsvImportDialog::CsvImportDialog(const CsvImportPreview& preview, QWidget* parent) : QDialog(parent)
{
    QVBoxLayout* col = setUpDialog(this, QStringLiteral("csvImportDialog"), QStringLiteral("Import products"));
    resize(760, 480);
    const int good = preview.goodCount(), bad = preview.badCount();
    m_summary = new Text(isolate(QString::number(good)) + QStringLiteral(" rows ready, ")
                             + isolate(QString::number(bad)) + QStringLiteral(" with problems (not imported)"),
                         this);
    m_summary->setObjectName(QStringLiteral("importSummary"));
    m_summary->setWordWrap(true);
    col->addWidget(m_summary);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("previewTable"));
    // A view does not own its model, so the table is made its parent and deletes it.
    m_table->setModel(new CsvPreviewModel(preview, m_table));
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // Widths are set after the model, since without one the header has no sections to resize.
    m_table->setColumnWidth(CsvPreviewModel::Line, 56);
    m_table->setColumnWidth(CsvPreviewModel::Name, 200);
    m_table->setColumnWidth(CsvPreviewModel::Barcode, 140);
    col->addWidget(m_table, 1);
    m_import = addDialogButtons(
        this, col, QStringLiteral("Import ") + isolate(QString::number(good)) + QStringLiteral(" products"),
        QStringLiteral("importButton"));
    // With no good row the button stays disabled, so an import of 0 products cannot be accepted
    // with it.
    m_import->setEnabled(good > 0);
    connect(m_import, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace tovik
