#pragma once
// The account and store screens' image assets for QML: an asset path of the
// app ("assets/images/velnor_logo.png") gives the URL to draw it from, or an
// empty URL when the app holds no readable image there, so that a screen
// draws its stand-in instead of asking for a file that is not there.
//
//   Image { source: VelnorAssets.image("assets/images/velnor_logo.png") }

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class VelnorAssets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit VelnorAssets(QObject *parent = nullptr) : QObject(parent) {}
    static VelnorAssets *create(QQmlEngine *, QJSEngine *) { return new VelnorAssets(); }

    // "qrc:/<path>" when the app's resources hold a readable image at
    // <path>; a URL that is already absolute is checked as it stands.
    Q_INVOKABLE static QUrl image(const QString &path);
};
