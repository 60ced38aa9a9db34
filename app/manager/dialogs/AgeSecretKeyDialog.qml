// Asks for the age secret key of an encrypted profile: a concealed field
// (hidden, no prediction or learning) that refuses a blank value; the key
// is returned as typed.
import QtQuick
import Velnor.Ui
import Velnor.Manager

InputDialog {
    title: AppLocalizations.ageEncryptedProfile
    value: ""
    hintText: AppLocalizations.ageSecretKey
    obscure: true
    validator: function(text) {
        return (text === undefined || text === null || String(text).trim() === "")
            ? AppLocalizations.emptyTip("Age secret key") : "";
    }
}
