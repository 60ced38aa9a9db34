// The application root's frame, outermost first: the app's theme with its
// cross-fade, the safe-mode marker, the status notices, the text
// measurements, the view facts and the glass setting, then the window's own
// header over the root navigator whose first page is the home container.
// Ctrl+W hides the window; Escape goes back.
import QtQuick
import Velnor.Ui
import Velnor.Manager
import Velnor.Root

ApplicationRoot {
    id: app
    themeScope: theme
    measureScope: measure

    AppThemeScope {
        id: theme
        anchors.fill: parent

        ThemeCrossFade {
            anchors.fill: parent
            duration: 200

            SafeModeBanner {
                anchors.fill: parent
                text: app.bannerText

                StatusManager {
                    anchors.fill: parent
                    topOffset: app.overlayTop + header.height
                    mobileView: app.mobileView

                    MeasureScope {
                        id: measure
                        anchors.fill: parent

                        ViewScope {
                            id: view
                            anchors.fill: parent
                            viewWidth: width
                            viewHeight: height
                            isMobile: app.mobileView
                            onWidthChanged: app.updateViewSize(width, height)
                            onHeightChanged: app.updateViewSize(width, height)
                            Component.onCompleted: app.updateViewSize(width, height)

                            LiquidGlassScope {
                                anchors.fill: parent
                                glassEnabled: app.glassEnabled
                                quality: app.glassQuality

                                LiquidGlassHost {
                                    anchors.fill: parent
                                    glassEnabled: app.glassEnabled

                                    Navigator {
                                        objectName: "rootNavigator"
                                        root: true
                                        anchors.fill: parent
                                        anchors.topMargin: header.height

                                        HomePage {}
                                    }

                                    WindowHeader {
                                        id: header
                                        width: parent.width
                                        onCloseRequested: app.closeWindow(true)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        Shortcut {
            sequence: "Ctrl+W"
            autoRepeat: true
            onActivated: app.closeWindow(false)
        }
        Shortcut {
            sequence: "Escape"
            autoRepeat: true
            onActivated: app.escapeBack()
        }
    }
}
