#pragma once
// A row of items that wraps onto further lines when it does not fit, every
// line aligned to the end, items in their order (the last item ends the last
// line), `spacing` between items and between lines.
//
//   EndWrap { width: 300; spacing: 8; KitButton {...} KitButton {...} }

#include <QQuickItem>
#include <QtQml/qqml.h>

#include <vector>

class EndWrap : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
public:
    explicit EndWrap(QQuickItem *parent = nullptr);

    double spacing() const { return _spacing; }
    void setSpacing(double spacing);

    // The positions for items of these sizes in a width (pure, for tests).
    static std::vector<QPointF> place(const std::vector<QSizeF> &sizes, double width, double spacing,
                                      double *height = nullptr);

Q_SIGNALS:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    void watch(QQuickItem *child);

    double _spacing = 0;
};
