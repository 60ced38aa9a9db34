// The selection sheet searching "dns": the matching items of two sections
// with their headers, the search in the bar.
import QtQuick
import Velnor.Ui
import Velnor.Forms

Item {
    implicitWidth: 600
    implicitHeight: 520

    SelectionSheetModel {
        id: keys
        sections: [
            {title: "DNS", items: [
                {key: "enable", title: "Enable", subtitle: ""},
                {key: "listen", title: "Listen", subtitle: "Address and port of the DNS server"},
                {key: "ipv6", title: "IPv6", subtitle: ""},
                {key: "nameserver", title: "Name servers", subtitle: "Upstream DNS servers · 上游 DNS 服务器"},
                {key: "fallback", title: "Fallback", subtitle: "Servers used when the result is polluted"},
                {key: "fakeIpRange", title: "Fake-IP range", subtitle: "中文 说明 🙂"}]},
            {title: "Sniffer", items: [{key: "sniff", title: "Sniff DNS answers", subtitle: "Read the server name"}]},
            {title: "TUN", items: [
                {key: "stack", title: "Stack", subtitle: ""},
                {key: "mtu", title: "MTU", subtitle: ""},
                {key: "route", title: "Auto route", subtitle: ""}]}
        ]
        Component.onCompleted: keys.search("dns")
    }
    Navigator {
        anchors.fill: parent
        SelectionSheet {
            title: "Add override entry"
            sheet: keys
        }
    }
}
