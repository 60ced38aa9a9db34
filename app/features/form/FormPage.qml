// A settings form: the page scaffold with its title, the further bar
// actions and the confirm action (a check mark; its tooltip `submitText`,
// else "Save"), and a body that starts below the bar with the error banner
// of `bannerText` on top and then the form's content in order.
//
//   FormPage { title: "Port"; bannerText: model.banner; onSubmit: save()
//       ListSection { FormRow { title: "Mixed port"; child: FormRowTextField { } } } }
import QtQuick
import Velnor.Ui
import Velnor.Forms

CommonScaffold {
    id: root
    property string submitText: ""
    property string bannerText: ""
    default property alias formContent: content.data
    readonly property alias banner: banner
    signal submit()

    confirmation: BarAction {
        glyph: "success"
        tooltip: root.submitText !== "" ? root.submitText : AppLocalizations.save
        onTriggered: root.submit()
    }

    body: Flickable {
        id: scroller
        objectName: "formScroller"
        topMargin: scroller.PageInsets.contentTopPadding
        bottomMargin: scroller.PageInsets.bottomInset + 16
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        // The banner keeps its own distance to the rows below it.
        Column {
            id: column
            x: 16
            width: scroller.width - 32

            ErrorBanner {
                id: banner
                objectName: "errorBanner"
                width: column.width
                errorMessage: root.bannerText
            }
            Column {
                id: content
                objectName: "formContent"
                width: column.width
                spacing: 12
            }
        }
    }
}
