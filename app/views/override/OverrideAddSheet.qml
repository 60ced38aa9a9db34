// The add sheet of an override area: the kit's selection sheet over the keys
// not yet overridden, grouped by section, each with its explanation as a
// second line. The candidates are read once, when the sheet opens; a pick
// adds the key at once.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Forms
import Velnor.Settings

SelectionSheet {
    id: root
    property OverrideEditorModel editor: null

    title: AppLocalizations.addOverrideEntry
    sheet: SelectionSheetModel {}

    Component.onCompleted: {
        if (root.editor)
            root.editor.offerCandidates(root.sheet);
    }
}
