// The payment wait dialog over the checkout's page, for payment data that
// is a web address ("Reopen" offered); its model comes from the fixture.
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    id: page
    property VelnorPaymentWaitModel galleryWaitModel: null
    implicitHeight: 18 + 520 + 16

    Component { id: waitDialog; VelnorPaymentWaitDialog {} }

    onGalleryWaitModelChanged: {
        if (page.galleryWaitModel)
            FloatingDialog.show(beneath, waitDialog, {model: page.galleryWaitModel}, false);
    }

    GalleryPhone {
        x: 12; y: 18
        width: 560
        height: 520
        mobile: false
        GalleryPageBeneath { id: beneath; title: "Pro 专业版" }
    }
}
