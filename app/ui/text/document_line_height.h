#pragma once
// The line height of a TextEdit's text (a TextEdit has no lineHeight of its
// own): every block of the document gets `factor` times its single line
// height, now and after every change of the text.
//
//   TextEdit { id: body
//       DocumentLineHeight { document: body.textDocument; factor: 1.5 } }

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

class DocumentLineHeight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY settingsChanged)
    Q_PROPERTY(double factor READ factor WRITE setFactor NOTIFY settingsChanged)
public:
    explicit DocumentLineHeight(QObject *parent = nullptr) : QObject(parent) {}

    QQuickTextDocument *document() const { return _document; }
    void setDocument(QQuickTextDocument *document);
    double factor() const { return _factor; }
    void setFactor(double factor);

Q_SIGNALS:
    void settingsChanged();

private:
    void apply();

    QPointer<QQuickTextDocument> _document;
    QMetaObject::Connection _contents;
    double _factor = 1;
    bool _applying = false;
};
