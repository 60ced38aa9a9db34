// The kit's standard dialog: a title, a scrollable body and the actions,
// 348 wide, on the glass alert surface when glass is on (else the theme's
// dialog surface), with a light elastic press. Titles and bodies often
// carry outside text (profile names, server messages): both are plain text.
//
//   CommonDialog { title: "Delete profile?"; destructive: true
//       Text { text: name; textFormat: Text.PlainText }
//       actions: [AlertAction { text: "Cancel" }, AlertAction { text: "Delete" }] }
import QtQuick
import Velnor.Ui

ElasticPress {
    id: root
    property string title: ""
    property bool formLayout: false
    property bool destructive: false
    property Item trailing: null
    property list<Item> actions
    default property alias body: bodyColumn.data
    readonly property real inset: root.formLayout ? 16 : 30
    // Glass on at the route that shows the dialog (set when it is shown).
    property bool glass: false
    // On glass the actions and a form's fields sit on the glass's flat fill.
    readonly property color fill: root.glass ? ThemeScope.colors.glassFill : "transparent"
    // The fill of a form dialog's fields: the glass's flat fill, else the
    // surface level above the dialog's.
    readonly property color inputFill: root.glass ? root.fill
                                                  : ThemeScope.colors.levels[root.SurfaceScope.raisedLevel]
    // The style of the body's text: subheadline in the on-surface-variant
    // colour, a little faded in a light scheme.
    readonly property font bodyFont: ThemeScope.fonts.font(9)
    readonly property color bodyColor: {
        const c = ThemeScope.colors.onSurfaceVariant;
        return Qt.rgba(c.r, c.g, c.b, ThemeScope.colors.dark ? 1.0 : 0.85);
    }

    // The height of the route that shows the dialog (set by the route).
    property real room: 0
    // The body scrolls within what the window leaves the dialog, 24 clear
    // of its top and bottom edges, so the title and the actions always show
    // (420 outside a dialog route).
    readonly property real bodyRoom: {
        const outer = root.room;
        if (!(outer > 0))
            return 420;
        const chrome = content.topPadding + titleLine.height + bodyGap.height
                       + (root.actions.length > 0 ? actionsGap.height + actionRow.height : 0) + content.bottomPadding;
        return Math.max(0, outer - 48 - chrome);
    }

    width: 348
    implicitWidth: 348
    implicitHeight: content.implicitHeight
    height: implicitHeight
    swell: 4
    maxPull: 3
    pullBeyondEdges: true
    // A notice shown while the dialog is open stays off its whole card.
    NoticeClearance.clearBelow: root.height

    Surface {
        anchors.fill: parent
        visible: !root.glass
        level: ThemeScope.colors.dark ? 2 : 1
        radius: 34
    }
    LiquidGlass {
        id: alertPane
        anchors.fill: parent
        visible: root.glass
        preset: "alert"
        shadowPreset: "menu"
        rim: true
        rimLine: true
        radius: 34
    }

    // On glass the dialog's content is the pane's content: drawn over the
    // glass and kept out of what the glass shows behind it.
    Column {
        id: content
        parent: root.glass ? alertPane.contentItem : root
        width: parent.width
        topPadding: 21
        bottomPadding: root.actions.length > 0 ? 16 : 20

        // The title line is as high as the taller of the title and the
        // trailing control; both stand in its middle. The trailing control
        // stands at the end of the line: at the left in right-to-left text,
        // where a plain title starts right of it and reads from the right.
        Item {
            id: titleLine
            objectName: "titleLine"
            // As the dialog's actions: mirrored items, or the application's direction.
            // Qt 6.4's qmllint does not know the application's layout direction.
            // qmllint disable
            readonly property bool rightToLeft: titleLine.LayoutMirroring.enabled
                                                || Qt.application.layoutDirection === Qt.RightToLeft
            // qmllint enable
            readonly property real trailingWidth: root.trailing ? root.trailing.width : 0
            x: 30
            width: parent.width - 60
            height: Math.max(titleText.implicitHeight, trailingSlot.height)
            Text {
                id: titleText
                objectName: "dialogTitle"
                // Placed and aligned by the line's own direction above.
                LayoutMirroring.enabled: false
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - titleLine.trailingWidth * (root.formLayout ? 2 : 1)
                x: root.formLayout || titleLine.rightToLeft ? titleLine.trailingWidth : 0
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: root.formLayout ? Text.AlignHCenter
                                                     : (titleLine.rightToLeft ? Text.AlignRight : Text.AlignLeft)
                font: ThemeScope.fonts.font(root.formLayout ? 7 : 6)
                color: ThemeScope.colors.onSurface
            }
            Item {
                id: trailingSlot
                x: titleLine.rightToLeft ? 0 : titleLine.width - width
                anchors.verticalCenter: parent.verticalCenter
                width: titleLine.trailingWidth
                height: root.trailing ? root.trailing.height : 0
                children: root.trailing ? [root.trailing] : []
            }
        }

        Item { id: bodyGap; width: 1; height: root.formLayout ? 16 : 6 }

        Flickable {
            objectName: "dialogBody"
            x: root.inset
            width: root.width - 2 * root.inset
            height: Math.min(bodyColumn.implicitHeight, root.bodyRoom)
            contentHeight: bodyColumn.implicitHeight
            clip: contentHeight > height
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: bodyColumn
                width: parent.width
                spacing: 8
            }
        }

        Item { id: actionsGap; width: 1; height: 20; visible: root.actions.length > 0 }

        AlertActions {
            id: actionRow
            x: 16
            width: parent.width - 32
            visible: root.actions.length > 0
            height: implicitHeight
        }
    }

    Component.onCompleted: {
        for (let i = 0; i < root.actions.length; ++i) {
            const action = root.actions[i];
            action.parent = actionRow;
            if (action.primary !== undefined) {
                action.primary = !root.destructive && i === root.actions.length - 1;
                action.destructive = root.destructive && i === root.actions.length - 1;
            }
            if (action.fillColor !== undefined)
                action.fillColor = Qt.binding(() => root.fill);
        }
    }
}
