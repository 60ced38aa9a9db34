#pragma once
// The welcome panel's texts and geometry: the header's height for the space
// available (0.45 of it, kept within 260..400) and the outline of each of
// the three waves along the header's lower edge (the area below a sine
// curve sampled every 4 logical pixels).

#include <QObject>
#include <QPolygonF>
#include <QString>
#include <QtQml/qqmlregistration.h>

class VelnorWelcomePanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString tagline READ tagline NOTIFY changed)
    Q_PROPERTY(QString signUpText READ signUpText NOTIFY changed)
public:
    static constexpr double waveBandHeight = 56;

    explicit VelnorWelcomePanelModel(QObject *parent = nullptr);

    QString title() const { return QStringLiteral("Velnor VPN"); }
    QString tagline() const;
    QString signUpText() const;

    Q_INVOKABLE static double headerHeight(double available);
    // The outline of wave `index` (0 back to 2 front) in a band `width` by `height`.
    Q_INVOKABLE static QPolygonF waveOutline(int index, double width, double height = waveBandHeight);

Q_SIGNALS:
    // The texts read again in a new message locale.
    void changed();
};
