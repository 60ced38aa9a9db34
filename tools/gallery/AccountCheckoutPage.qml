// The checkout of a plan: the yearly period picked (the best value is the
// yearly one too), a coupon typed in, a method with a fee chosen.
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    implicitHeight: 18 + 1000 + 16

    GalleryPhone {
        x: 12; y: 18
        width: 560
        height: 1000
        VelnorPlansPage {
            id: plans
            function galleryStart() {
                plans.model.pick(1);
                const checkout = plans.openCheckout();
                checkout.selectPeriod(2);
                checkout.couponText = "SPRING25";
            }
        }
    }
}
