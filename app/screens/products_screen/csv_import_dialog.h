#pragma once

#include "core/db/product_csv.h"

#include <QAbstractTableModel>
#include <QDialog>

class QTableView;

namespace tovik {

class Text;
class TrButton;

// The rows of a product file with what is wrong with each, for the preview.
class CsvPreviewModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Line, Name, Barcode, Price, Qty, Problems, ColumnCount };

    explicit CsvPreviewModel(const CsvImportPreview& preview, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<CsvProductRow> m_rows;
};

// "Import products": how many rows are good and which are not; "Import N products" writes them.
class CsvImportDialog : public QDialog {
    Q_OBJECT

public:
    CsvImportDialog(const CsvImportPreview& preview, QWidget* parent = nullptr);
    QTableView* table() const { return m_table; }
    TrButton* importButton() const { return m_import; }
    Text* summary() const { return m_summary; }

private:
    QTableView* m_table;
    TrButton* m_import;
    Text* m_summary;
};

} // namespace tovik
