// A list row's content: an optional leading item, the title with an
// optional subtitle below it, and an optional trailing item, across the
// row's width between its paddings; at least 56 high with at least 10 above
// and below the texts. Titles and subtitles are plain text (profile, proxy
// and rule names). The texts sit in the separator's start marker, so the
// line of a card row begins where its title begins. The title takes up to
// `titleMaxLines` lines and the subtitle up to two, each cut with an
// ellipsis; with `titleTooltip` (`subtitleTooltip`) a cut title (subtitle)
// shows the whole text in a tooltip.
import QtQuick
import Velnor.Ui

Item {
    id: root
    property Item leadingItem: null
    property Item trailingItem: null
    property string title: ""
    property string subtitle: ""
    property real leftPadding: 16
    property real rightPadding: 16
    property real minVerticalPadding: 10
    property real minHeight: 56
    property real gap: 16
    // Room kept at the end for a trailing item shown over the tile (unset: -1).
    property real trailingSpace: -1
    // Between the texts and the trailing item.
    property real trailingGap: 8
    property bool leadingInteractive: true
    property bool titleTooltip: false
    property int titleMaxLines: 2
    property bool subtitleTooltip: false
    property color titleColor: root.ThemeScope.colors.onSurface
    property color subtitleColor: root.ThemeScope.colors.onSurfaceVariant
    readonly property real leadingWidth: root.leadingItem ? root.leadingItem.implicitWidth + root.gap : 0
    readonly property real trailingWidth: root.trailingSpace >= 0 ? (root.trailingSpace > 0 ? root.trailingSpace + root.trailingGap : 0)
                                          : (root.trailingItem ? root.trailingItem.implicitWidth + root.trailingGap : 0)
    // The title's width on one line.
    readonly property real titleImplicitWidth: titleText.implicitWidth

    implicitWidth: root.leftPadding + root.leadingWidth + Math.max(titleText.implicitWidth, subtitleText.implicitWidth)
                   + root.trailingWidth + root.rightPadding
    implicitHeight: Math.max(root.minHeight, texts.implicitHeight + 2 * root.minVerticalPadding,
                             root.leadingItem ? root.leadingItem.implicitHeight : 0,
                             root.trailingItem ? root.trailingItem.implicitHeight : 0)

    function adopt() {
        if (root.leadingItem) {
            root.leadingItem.parent = leadBox;
            root.leadingItem.anchors.verticalCenter = leadBox.verticalCenter;
        }
        if (root.trailingItem) {
            root.trailingItem.parent = trailBox;
            root.trailingItem.anchors.verticalCenter = trailBox.verticalCenter;
            root.trailingItem.anchors.right = trailBox.right;
        }
    }
    onLeadingItemChanged: root.adopt()
    onTrailingItemChanged: root.adopt()
    Component.onCompleted: root.adopt()

    Item {
        id: leadBox
        objectName: "leading"
        x: root.leftPadding
        width: root.leadingItem ? root.leadingItem.implicitWidth : 0
        height: root.height
        enabled: root.leadingInteractive
    }

    Item {
        id: textBox
        x: root.leftPadding + root.leadingWidth
        width: Math.max(0, root.width - x - root.trailingWidth - root.rightPadding)
        height: root.height

        // Marks where the row's line starts (for a separator above, if any).
        ListRowSeparatorStart {
            id: marker
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: texts.implicitHeight

            Column {
                id: texts
                width: marker.width
                spacing: 2

                // The kit's labels with tooltip; without `titleTooltip`
                // (`subtitleTooltip`) one shows no tooltip and takes no
                // pointer input. A cut title of a row in a disabled card
                // still shows its tooltip.
                TooltipLabel {
                    id: titleText
                    objectName: "title"
                    width: parent.width
                    tooltip: root.titleTooltip
                    emojiRuns: true
                    maxLines: root.titleMaxLines
                    text: root.title
                    font: root.ThemeScope.fonts.font(7)
                    color: root.titleColor
                }
                TooltipLabel {
                    id: subtitleText
                    objectName: "subtitle"
                    visible: root.subtitle !== ""
                    width: parent.width
                    tooltip: root.subtitleTooltip
                    emojiRuns: true
                    text: root.subtitle
                    font: root.ThemeScope.fonts.font(9)
                    color: root.subtitleColor
                }
            }
        }
    }

    Item {
        id: trailBox
        objectName: "trailing"
        x: root.width - root.rightPadding - width
        width: root.trailingItem ? root.trailingItem.implicitWidth : 0
        height: root.height
    }
}
