#pragma once

#include <QColor>
#include <QFrame>

namespace tovik {

class FitText;
class Text;

// One of the dashboard's four key numbers: an icon in a tinted square, the label (two lines
// at most) and the value in bold, shrunk to fit.
class KpiTile : public QFrame {
    Q_OBJECT

public:
    KpiTile(const QString& icon, const QString& label, const QString& value, const QColor& accent,
            QWidget* parent = nullptr);
    QString value() const;
    void setValue(const QString& value);
    QString label() const;

private:
    Text* m_label;
    FitText* m_value;
};

// The four tiles: four in a row at ratio 2.3 on a window of 900 and wider, else two by two at
// ratio 1.5, 10 apart.
class KpiGrid : public QWidget {
    Q_OBJECT

public:
    explicit KpiGrid(const QList<KpiTile*>& tiles, QWidget* parent = nullptr);
    void setWide(bool wide);
    bool wide() const { return m_wide; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QList<KpiTile*> m_tiles;
    bool m_wide = true;
};

} // namespace tovik
