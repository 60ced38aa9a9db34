#pragma once
// The UI kit's own short texts. The kit reads them through UiLocalizations so that it does
// not depend on the app's accessors; the app supplies AppUiLocalizations, which forwards
// each text to the AppLocalizations accessor of the same name, and the application root
// registers it (made by its delegate for the app's locale) before the screens are built.
// QML reads the registered texts from the singleton `UiLocalizations` of the kit's module
// (`UiLocalizations.search`); its texts follow the locale and a new registration.

#include "l10n/app_localizations.h"

#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

class UiLocalizations {
public:
    virtual ~UiLocalizations() = default;

    // The registered texts. Asking before any are registered is a programming error and
    // throws std::logic_error; `maybeOf` gives none instead.
    static const UiLocalizations &of();
    static const UiLocalizations *maybeOf();
    // Registers `texts` for the whole app (none drops them); what shows a kit text reads
    // it again.
    static void install(std::shared_ptr<const UiLocalizations> texts);

    virtual QString back() const = 0;
    virtual QString cancel() const = 0;
    virtual QString clearSearch() const = 0;
    virtual QString hidePassword() const = 0;
    virtual QString more() const = 0;
    virtual QString noSearchResults() const = 0;
    virtual QString reset() const = 0;
    virtual QString search() const = 0;
    virtual QString showPassword() const = 0;
    virtual QString sort() const = 0;
    virtual QString submit() const = 0;
};

class AppUiLocalizations final : public UiLocalizations {
public:
    explicit AppUiLocalizations(AppLocalizations localizations) : _localizations(localizations) {}

    QString back() const override { return _localizations.back(); }
    QString cancel() const override { return _localizations.cancel(); }
    QString clearSearch() const override { return _localizations.clearSearch(); }
    QString hidePassword() const override { return _localizations.hidePassword(); }
    QString more() const override { return _localizations.more(); }
    QString noSearchResults() const override { return _localizations.noSearchResults(); }
    QString reset() const override { return _localizations.reset(); }
    QString search() const override { return _localizations.search(); }
    QString showPassword() const override { return _localizations.showPassword(); }
    QString sort() const override { return _localizations.sort(); }
    QString submit() const override { return _localizations.submit(); }

private:
    AppLocalizations _localizations;
};

// The label of a modal barrier that closes what it covers when tapped (a
// sheet's or a dialog's scrim): the UI toolkit's own text, "Dismiss", or
// "关闭" while the message locale is Chinese.
QString modalBarrierDismissLabel();
// The toolkit's other texts of modal routes for assistive technology, in the
// same two languages: a scrim's label ("Scrim" / "纱罩"), the name of a
// bottom sheet ("Bottom Sheet" / "底部动作条") and of a dialog ("Dialog" /
// "对话框"), and the hint of a tap on a scrim that closes `contentName`
// ("Close Bottom Sheet" / "关闭底部动作条").
QString scrimLabel();
QString bottomSheetLabel();
QString dialogLabel();
QString scrimOnTapHint(const QString &contentName);

// Loads the kit's texts for a locale; accepts exactly the locales the app's delegate accepts.
class AppUiLocalizationsDelegate {
public:
    bool isSupported(const LocaleValue &locale) const { return AppLocalizationDelegate::isSupportedLocale(locale); }
    // The app's load finishes at once, so the kit's texts are ready at once too.
    AppUiLocalizations load(const LocaleValue &locale) const { return AppUiLocalizations(AppLocalizations::load(locale)); }
    bool shouldReload(const AppUiLocalizationsDelegate &) const { return false; }
};

// The registered texts for QML, one property per text, each read again when the locale or
// the registration changes; empty while none are registered.
class UiLocalizationsObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(UiLocalizations)
    QML_SINGLETON
    Q_PROPERTY(QString back READ back NOTIFY changed)
    Q_PROPERTY(QString cancel READ cancel NOTIFY changed)
    Q_PROPERTY(QString clearSearch READ clearSearch NOTIFY changed)
    Q_PROPERTY(QString hidePassword READ hidePassword NOTIFY changed)
    Q_PROPERTY(QString more READ more NOTIFY changed)
    Q_PROPERTY(QString noSearchResults READ noSearchResults NOTIFY changed)
    Q_PROPERTY(QString reset READ reset NOTIFY changed)
    Q_PROPERTY(QString search READ search NOTIFY changed)
    Q_PROPERTY(QString showPassword READ showPassword NOTIFY changed)
    Q_PROPERTY(QString sort READ sort NOTIFY changed)
    Q_PROPERTY(QString submit READ submit NOTIFY changed)
public:
    explicit UiLocalizationsObject(QObject *parent = nullptr);
    // The engine owns the object it asked for.
    static UiLocalizationsObject *create(QQmlEngine *, QJSEngine *) { return new UiLocalizationsObject; }

    QString back() const { return read(&UiLocalizations::back); }
    QString cancel() const { return read(&UiLocalizations::cancel); }
    QString clearSearch() const { return read(&UiLocalizations::clearSearch); }
    QString hidePassword() const { return read(&UiLocalizations::hidePassword); }
    QString more() const { return read(&UiLocalizations::more); }
    QString noSearchResults() const { return read(&UiLocalizations::noSearchResults); }
    QString reset() const { return read(&UiLocalizations::reset); }
    QString search() const { return read(&UiLocalizations::search); }
    QString showPassword() const { return read(&UiLocalizations::showPassword); }
    QString sort() const { return read(&UiLocalizations::sort); }
    QString submit() const { return read(&UiLocalizations::submit); }

Q_SIGNALS:
    void changed();

private:
    static QString read(QString (UiLocalizations::*text)() const)
    {
        const UiLocalizations *texts = UiLocalizations::maybeOf();
        return texts ? (texts->*text)() : QString();
    }
};
