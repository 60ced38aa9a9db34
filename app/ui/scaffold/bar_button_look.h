#pragma once
// The selected look of a page-bar action: foreground in the on-primary
// colour and, unless the bar is on glass, the primary colour behind it. It
// sets the button's overrides while selected and clears them otherwise.
//
//   KitButton { id: b; BarButtonLook { button: b; selected: true; glass: false
//       primary: ThemeScope.colors.primary; selectedForeground: ThemeScope.colors.onPrimary } }

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class KitButton;

class BarButtonLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(KitButton *button READ button WRITE setButton NOTIFY changed)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY changed)
    Q_PROPERTY(bool glass READ glass WRITE setGlass NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary WRITE setPrimary NOTIFY changed)
    // The on-primary colour (a name starting with "on" would read as a handler).
    Q_PROPERTY(QColor selectedForeground READ selectedForeground WRITE setSelectedForeground NOTIFY changed)
public:
    explicit BarButtonLook(QObject *parent = nullptr) : QObject(parent) {}
    KitButton *button() const;
    void setButton(KitButton *button);
    bool selected() const { return _selected; }
    void setSelected(bool selected);
    bool glass() const { return _glass; }
    void setGlass(bool glass);
    QColor primary() const { return _primary; }
    void setPrimary(const QColor &color);
    QColor selectedForeground() const { return _selectedForeground; }
    void setSelectedForeground(const QColor &color);

Q_SIGNALS:
    void changed();

private:
    void apply();
    QPointer<QObject> _button;
    bool _selected = false;
    bool _glass = false;
    QColor _primary, _selectedForeground;
};
