#pragma once

#include "core/db/db_util.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace tovik {

class AppContext;
class FormField;
class Session;
class Text;
class TrButton;

// "New product" / "Edit product": texts, barcode (typed, scanned or generated), prices,
// tax, alert level and the stock itself. A pushed page; saving or deleting closes it.
class ProductForm : public QWidget {
    Q_OBJECT

public:
    ProductForm(AppContext& ctx, const std::optional<Row>& product, const QString& barcode = {},
                QWidget* parent = nullptr);

    bool _isNew() const { return !m_product.has_value(); }
    // Puts the messages under their fields; true when nothing stops saving.
    bool _validate();
    void _generate();
    double _profit() const;
    double _margin() const;
    // True when written (the page then closes).
    bool _save();
    void _delete();
    void _labels();
    // The row a label shows: the unsaved texts of the fields.
    Row _labelRow() const;
    // "Number of labels" as printed: whole, 1 to 500.
    static int labelCopies(const QString& text);
    // The row as `_save` writes it.
    Row _row() const;

    FormField* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    FormField* barcodeField() const { return m_barcode; }
    FormField* categoryField() const { return m_category; }
    FormField* unitField() const { return m_unit; }
    FormField* costField() const { return m_cost; }
    FormField* priceField() const { return m_price; }
    FormField* qtyField() const { return m_qty; }
    FormField* minStockField() const { return m_minStock; }
    FormField* rateField() const { return m_rate; }
    QCheckBox* taxableSwitch() const { return m_taxable; }
    QLabel* profitLine() const { return m_profitLine; }
    TrButton* saveButton() const { return m_saveButton; }

signals:
    // After the row was written; the row as saved (with its id).
    void saved(const Row& row);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshProfit();
    void refreshTax();
    void followDirection();
    void close();

    AppContext& m_ctx;
    Session& m_session;
    std::optional<Row> m_product;
    double m_openedQty = 0;
    QString m_openedQtyText;

    FormField* m_name = nullptr;
    QPlainTextEdit* m_description = nullptr;
    FormField* m_barcode = nullptr;
    FormField* m_category = nullptr;
    FormField* m_unit = nullptr;
    FormField* m_cost = nullptr;
    FormField* m_price = nullptr;
    FormField* m_qty = nullptr;
    FormField* m_minStock = nullptr;
    QCheckBox* m_taxable = nullptr;
    Text* m_taxNote = nullptr;
    FormField* m_rate = nullptr;
    QLabel* m_profitLine = nullptr;
    TrButton* m_saveButton = nullptr;
};

// Pushes the form on the window's page stack; `onSaved` runs after a save.
ProductForm* openProductForm(AppContext& ctx, QWidget* context, const std::optional<Row>& product,
                             const QString& barcode = {}, std::function<void(const Row&)> onSaved = {});

} // namespace tovik
