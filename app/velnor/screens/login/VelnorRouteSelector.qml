// The backend route selector, a dialog: one row per address ("Route <n>",
// its host, a check on the active one); a row makes it active. "Auto
// select" races the addresses again; the screen that opened the selector
// (`screen`) reports the outcome. The selector owns its model, so it never
// outlives it, whatever goes first.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Account

CommonDialog {
    id: root
    required property QtObject screen
    readonly property VelnorRouteSelectorModel model: VelnorRouteSelectorModel { screen: root.screen }

    title: root.model.title
    width: 340 + 60
    implicitWidth: 340 + 60

    Component.onCompleted: root.model.closeRequested.connect(() => FloatingDialog.close(root))

    Text {
        width: parent ? parent.width : 0
        visible: root.model.routes.length === 0
        text: root.model.emptyText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ThemeScope.fonts.font(10)
        color: ThemeScope.colors.onSurfaceVariant
    }
    Repeater {
        model: root.model.routes
        delegate: KitButton {
            id: routeRow
            required property var modelData
            required property int index
            objectName: "routeRow" + routeRow.index
            width: root.width - 2 * root.inset
            height: 56
            kind: KitButton.Text
            fillContent: true
            radius: 14
            foregroundColor: ThemeScope.colors.onSurface
            onClicked: root.model.choose(routeRow.index)
            Accessible.role: Accessible.Button
            Accessible.name: String(routeRow.modelData.title)
            // The host and the check mark read as the row's description and
            // its selected state.
            Accessible.description: String(routeRow.modelData.address)
            Accessible.selectable: true
            Accessible.selected: routeRow.modelData.active === true
            contentItem: Item {
                implicitHeight: 44
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 36
                    Text {
                        width: parent.width
                        text: String(routeRow.modelData.title)
                        textFormat: Text.PlainText
                        font: ThemeScope.fonts.font(7)
                        color: ThemeScope.colors.onSurface
                    }
                    Text {
                        width: parent.width
                        text: String(routeRow.modelData.address)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: ThemeScope.fonts.font(11)
                        color: ThemeScope.colors.onSurfaceVariant
                    }
                }
                GlyphIcon {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: routeRow.modelData.active === true
                    glyph: "selectionCheck"
                    size: 22
                    color: ThemeScope.colors.primary
                }
            }
        }
    }

    actions: [
        AlertAction {
            text: root.model.autoSelectText
            onClicked: root.model.autoSelect()
        },
        AlertAction {
            text: root.model.closeText
            onClicked: FloatingDialog.close(root)
        }
    ]
}
