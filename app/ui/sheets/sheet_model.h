#pragma once
// The bottom sheet's motion without a window. SheetModel keeps the sheet's
// height between two stops (0.5625 and 0.9 of the view, or the content's own
// height when it is shorter), follows a drag, settles on a spring to the
// nearest stop or hands a pull below the lowest stop over to the route's
// presentation (the animation that slides the whole sheet in and out), and
// closes on a flick down. Frames come from the kit's frame clock, so tests
// step time by hand. SheetSpring is the closed-form spring of the sheet and
// SheetMotion::launch the rule that turns a release velocity into a start
// velocity and damping that never overshoot far.
//
//   SheetModel model(&presentation, [](double v) { /* pop with v */ });
//   double limit = model.beginLayout(800, 0);  // lay the content out up to `limit`
//   model.setContentHeight(600); model.fitContent(); model.endLayout();
//   model.dragBy(120);  model.dragEnd(900);
//
// Also here: the page form inside a sheet (SheetForm, SheetPop), the side
// sheet's width and the form sheet's card box.

#include "ui/motion/curves.h"
#include "ui/motion/frame_clock.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <variant>

class AnimationController;

namespace SheetMotion {

// The natural angular frequency of every sheet spring (rad/s): sqrt(1000 / 3).
inline constexpr double omega = 18.257418583505537;

struct Launch {
    double damping = 1; // ratio
    double velocity = 0;
    bool operator==(const Launch &) const = default;
};
// A release velocity towards a target `distance` away: the start velocity and
// damping of the spring. Bounded (the height): up to 0.75 omega distance and
// damping down to 0.8; unbounded (the presentation): critically damped, no
// faster than a start that would not overshoot.
Launch launch(bool bounded, double distance, double velocity);

// max(x, 0) smoothed over [-w, w].
double ramp(double x, double w);

// The presentation's spring from `from` to `target` starting with `velocity`
// (presentation units per second).
std::unique_ptr<Simulation> presentation(double from, double target, double velocity);

} // namespace SheetMotion

class SheetSpring : public Simulation {
public:
    SheetSpring(double target, double damping, double initialOffset, double velocity, Tolerance tolerance);
    double offset(double t) const;
    double velocityAt(double t) const;
    double x(double t) const override;
    double dx(double t) const override;
    bool isDone(double t) const override;

private:
    double _target, _damping, _x0, _v0;
    Tolerance _tolerance;
    double _damped;
};

class SheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from SnapSheetRoute.model.")
    Q_PROPERTY(double height READ height NOTIFY changed)
    Q_PROPERTY(double minHeight READ minHeight NOTIFY changed)
    Q_PROPERTY(bool settling READ settling NOTIFY settlingChanged)
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    Q_PROPERTY(double overhang READ overhang NOTIFY overhangChanged)
public:
    struct Resting {
        int index = 0;
    };
    struct Holding {
        double height = 0;
        bool dragging = false;
    };
    struct Settling {
        int index = 0;
        double offset = 0;   // current height minus the target stop
        double velocity = 0; // px/s, positive grows
        double damping = 1;
    };
    using Activity = std::variant<Resting, Holding, Settling>;
    static constexpr std::array<double, 2> fractions{0.5625, 0.9};

    // `presentation`: the route's animation (0 hidden, 1 presented);
    // `close`: closes the route with a presentation velocity.
    SheetModel(AnimationController *presentation, std::function<void(double)> close, QObject *parent = nullptr);
    ~SheetModel() override;

    // Geometry of the current view height, keyboard and content.
    std::array<double, 2> stops() const;
    double top() const;
    double tallestRoom() const;
    double minHeight() const { return stops()[0]; }
    double height() const;
    bool isOpen() const;
    const Activity &activity() const { return _activity; }

    // A positive delta grows the sheet; answers the part consumed.
    double dragBy(double delta);
    // Ends a drag with a velocity in px/s (positive grows).
    void dragEnd(double velocity);
    // Steps to the next stop in the direction's sign (never closes).
    Q_INVOKABLE void settleTowards(double direction);
    // Freezes a settle where it is.
    void stop();

    // The layout pass: the height limit to lay the content out with.
    double beginLayout(double viewHeight, double keyboard);
    bool releaseLimit();
    bool fitContent();
    void endLayout();
    // A measuring pass laid the content out in `room` and got `height`.
    void measured(double height, double room);
    double layoutLimit() const { return _layoutLimit; }
    void setContentHeight(double height) { _contentHeight = height; }
    double contentHeight() const { return _contentHeight; }
    double contentLimit() const { return _contentLimit; }
    // A pending measuring request, cleared as it is taken.
    std::optional<double> takeMeasureRoom() { return std::exchange(_measureRoom, std::nullopt); }
    bool hasMeasureRoom() const { return _measureRoom.has_value(); }
    bool inLayout() const { return _inLayout; }

    double viewHeight() const { return _viewHeight; }
    double keyboard() const { return _keyboard; }
    bool settling() const { return _settling; }
    bool open() const { return _open; }
    double overhang() const { return _overhang; }
    bool ticking() const { return _ticker.isActive(); }
    double presentationValue() const;
    bool closing() const;

Q_SIGNALS:
    void changed();
    void settlingChanged();
    void openChanged();
    void overhangChanged();

private:
    double heightIn(const std::array<double, 2> &stops) const;
    double rawHeight(const std::array<double, 2> &stops) const;
    void settleTo(int index, double velocity);
    void tick();
    void rest(int index);
    void stopTicker();
    void notifyChanged();
    void hold(bool dragging);
    void closeAt(double velocity, double m);
    void restore(double velocity);
    void setPresentation(double value);
    bool refit(double x);
    void keepSettlingFrom(double previous);
    void measureBeforeMoving();
    void syncLift();
    void syncOpen();
    void setSettling(bool settling);
    void setOverhang(double overhang);
    void setOpen(bool open);

    QPointer<AnimationController> _presentation;
    std::function<void(double)> _close;
    Activity _activity = Resting{0};
    Ticker _ticker;
    std::optional<double> _lastTick;
    bool _settling = false;
    bool _open = false;
    double _overhang = 0;
    bool _presentationDragged = false;
    double _viewHeight = 0;
    double _keyboard = 0;
    double _contentLimit = std::numeric_limits<double>::infinity();
    double _filledAt = 0;
    std::optional<double> _measureRoom;
    double _targetRoom = 0;
    double _layoutLimit = 0;
    double _contentHeight = 0;
    bool _inLayout = false;
    bool _openSyncPending = false;
};

enum class SheetType { page, bottomSheet, sideSheet, formSheet };
// "SheetType." followed by the value's name.
QString sheetTypeText(SheetType type);

// The close control of a sheet page.
struct SheetPop {
    bool close = true;        // a cross, never a back arrow
    bool trailing = false;    // at the end of the bar's actions
    bool footActions = false; // a cancel/confirm footer instead of a close control
    bool operator==(const SheetPop &) const = default;

    static SheetPop of(SheetType type, bool hasActions, bool hasFooter, bool hasPrimary);
};

// What a page scaffold needs to know about the sheet around it.
struct SheetForm {
    bool compact = false;     // in a bottom sheet or a form sheet
    bool bottomSheet = false; // shows a drag handle
    bool search = false;      // the page's search state is passed on
    std::optional<SheetPop> pop;
    bool operator==(const SheetForm &) const = default;

    // `type`: the nearest SheetProvider's type, none without one.
    static SheetForm of(std::optional<SheetType> type, bool hasActions, bool hasConfirmation, bool hasPrimary,
                        bool hasSearch);
};

namespace SideSheetLayout {
// 0.4 of the view width within [360, 560].
double widthFor(double viewWidth);
// The panel's rectangle in an area of `size` at `progress` (0 outside the right edge).
QRectF panelRect(QSizeF size, double width, double progress);
inline constexpr int forwardMs = 300;
inline constexpr int reverseMs = 200;
// The panel's accessible name for a theme made for `platform`: empty on
// iOS and macOS (their readers announce the dialog role by itself), else
// the toolkit's dialog label (dialogLabel).
QString routeLabel(const QString &platform);
} // namespace SideSheetLayout

namespace FormSheetLayout {
inline constexpr double maxWidth = 440, maxHeight = 720, margin = 40;
// The card's corner radius: the theme's dialog shape (negative: the theme
// has none), else 28.
inline double cardRadius(double themeDialogRadius) { return themeDialogRadius >= 0 ? themeDialogRadius : 28; }
// The card's rectangle for content of `contentHeight` in an area of `size`
// with a keyboard of `keyboard` (the content's natural height; infinity fills).
QRectF cardRect(QSizeF size, double keyboard, double contentHeight);
} // namespace FormSheetLayout
