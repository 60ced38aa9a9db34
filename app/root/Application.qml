// The application root's frame, outermost first: the keyboard focus
// tracker (focus highlights show only while the user moves the focus with
// keys; remote-control mode is off), the scroll behaviour that gives every
// vertical list the kit's scroll bar, the app's theme with its cross-fade,
// the safe-mode marker, the status notices (at the system's text scale),
// the app's text scale with the text measurements, the view
// facts and the glass setting, the input method's keyboard as the bottom
// inset, then the window's shortcuts (Ctrl+W hides the window; Escape goes
// back) and its header container over the root navigator whose first page
// is the home container.
import QtQuick
import Velnor.Ui
import Velnor.Manager
import Velnor.Root

ApplicationRoot {
    id: app
    themeScope: theme
    measureScope: measure
    windowShortcuts: shortcuts
    headerContainer: headerContainer

    RemoteFocusAdapter {
        anchors.fill: parent
        remoteEnabled: false

        BaseScrollBehavior {
            anchors.fill: parent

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
                            topOffset: app.overlayTop + app.topInset
                            mobileView: app.mobileView
                            // The notices lie outside the app's text scale.
                            noticeTextScale: app.systemTextScale

                            MeasureScope {
                                id: measure
                                anchors.fill: parent

                                ViewScope {
                                    id: view
                                    anchors.fill: parent
                                    // The size and the layout flag both as the
                                    // application state holds them.
                                    viewWidth: app.viewWidth
                                    viewHeight: app.viewHeight
                                    isMobile: app.mobileView
                                    topInset: app.topInset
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

                                            // The input method's keyboard, as the bottom inset of every page.
                                            MediaScope {
                                                objectName: "rootMedia"
                                                anchors.fill: parent
                                                followInputMethod: true

                                                WindowShortcuts {
                                                    id: shortcuts
                                                    anchors.fill: parent

                                                    WindowHeaderContainer {
                                                        id: headerContainer
                                                        anchors.fill: parent
                                                        translucent: app.windowBlur && !app.mobileView

                                                        Navigator {
                                                            objectName: "rootNavigator"
                                                            root: true
                                                            anchors.fill: parent

                                                            HomePage {}
                                                        }
                                                    }
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
