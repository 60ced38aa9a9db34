#pragma once
// The fixed state behind the gallery's account and store pages.

#include <QObject>
#include <QString>

// Whether `page` is one of the account and store pages.
bool isAccountGalleryPage(const QString &page);
// Puts the fixed state in place of the app's for the screens' view models
// (and the message locale, when one is given).
void installAccountGalleryFixture(const QString &page, const QString &locale);
// A payment wait dialog's model for a web address, owned by `parent`.
QObject *makeGalleryPaymentWait(QObject *parent);
