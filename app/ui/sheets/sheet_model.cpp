/*
 * Computes the height of a bottom sheet in pixels and moves it by drag or spring. The state is one
 * of three activities: Resting and Settling are stored relative to a stop, so they follow when
 * stops() changes, while Holding keeps a plain height. dragBy turns the activity into a hold,
 * dragEnd projects the release and picks a stop or closing, and settleTo starts a spring that tick
 * advances by frame. A layout pass runs from beginLayout through setContentHeight and fitContent
 * to endLayout, and changes of `open` wait until after the frame meanwhile. The last part holds
 * plain functions for the page controls, side sheet and form sheet.
 */
#include "ui/sheets/sheet_model.h"

#include "common/scheduling/run_after_frame.h"
#include "ui/motion/animation_controller.h"
#include "ui/text/kit_localizations.h"

#include <algorithm>
#include <cmath>

namespace {
// Slack for comparing heights that were computed along different paths, so rounding doesn't make
// equal ones differ.
constexpr double sheetEpsilon = 1e-10;
// Settling of the height: 0.5 px and 10 px/s; the presentation: 0.001 and 0.02/s.
constexpr Tolerance heightTolerance{0.5, 10};
constexpr Tolerance presentationTolerance{0.001, 0.02};
// A flick's coast at a deceleration rate of 0.99 per millisecond, in seconds.
constexpr double flickCoast = 0.99 / (1 - 0.99) / 1000;
} // namespace

// ---- motion ----------------------------------------------------------------

namespace SheetMotion {

// Relates the speed to omega times the distance, the fastest start at which a critically damped
// spring does not overshoot. For 100 px that is about 1826 px/s: a bounded release at 1000 px/s
// gives n = 0.55, so damping 0.8 and the full 1000, while 3000 px/s is cut to 0.75 of it, about
// 1369.
Launch launch(bool bounded, double distance, double velocity)
{
    // A velocity pointing away from the target is dropped, and a zero distance must not reach the
    // division below.
    if (distance == 0 || velocity == 0 || (distance > 0) != (velocity > 0))
        return {1, 0};
    const double n = std::abs(velocity) / (omega * std::abs(distance));
    const double sign = velocity > 0 ? 1 : -1;
    if (!bounded)
        return {1, sign * std::min(n, 1.0) * omega * std::abs(distance)};
    return {1 - 0.2 * std::min(n / 0.3, 1.0), sign * std::min(n, 0.75) * omega * std::abs(distance)};
}

// The parabola meets both straight parts: it gives 0 at -w and w at w, and w / 4 at 0, so 30 for w
// = 120. With w = 0 the two tests take all numbers, so nothing divides by zero.
double ramp(double x, double w)
{
    if (x >= w)
        return x;
    if (x <= -w)
        return 0;
    return (x + w) * (x + w) / (4 * w);
}

std::unique_ptr<Simulation> presentation(double from, double target, double velocity)
{
    // launch wants the way still to go, the spring its offset from the target, hence the opposite
    // signs.
    const Launch l = launch(false, target - from, velocity);
    return std::make_unique<SheetSpring>(target, l.damping, from - target, l.velocity, presentationTolerance);
}

} // namespace SheetMotion

// Works on the offset from the target, where 0 means arrived. `_damped` is the frequency of the
// swing; it stays 0 from damping 1 upwards, where the formulas take the critical branch and don't
// divide by it.
SheetSpring::SheetSpring(double target, double damping, double initialOffset, double velocity, Tolerance tolerance)
    : _target(target), _damping(damping), _x0(initialOffset), _v0(velocity), _tolerance(tolerance),
      _damped(damping < 1 ? SheetMotion::omega * std::sqrt(1 - damping * damping) : 0)
{
}

double SheetSpring::offset(double t) const
{
    constexpr double w = SheetMotion::omega;
    if (_damping >= 1)
        return (_x0 + (_v0 + w * _x0) * t) * std::exp(-w * t);
    const double a = _damping * w;
    // Chosen so that the speed at t = 0 comes out as `_v0`.
    const double b = (_v0 + a * _x0) / _damped;
    return std::exp(-a * t) * (_x0 * std::cos(_damped * t) + b * std::sin(_damped * t));
}

// The exact derivative of offset(), so tick can restart a spring from both values without a kink.
double SheetSpring::velocityAt(double t) const
{
    constexpr double w = SheetMotion::omega;
    if (_damping >= 1)
        return (_v0 - (w * _x0 + _v0) * w * t) * std::exp(-w * t);
    const double a = _damping * w;
    const double d = _damped;
    const double b = (_v0 + a * _x0) / d;
    return std::exp(-a * t) * ((b * d - a * _x0) * std::cos(d * t) - (_x0 * d + a * b) * std::sin(d * t));
}

// Both limits must hold: a swinging spring crosses the target with offset 0 while still fast.
bool SheetSpring::isDone(double t) const
{
    return std::abs(offset(t)) < _tolerance.distance && std::abs(velocityAt(t)) < _tolerance.velocity;
}

// Lands exactly on the target once done, leaving no remainder of up to the tolerance.
double SheetSpring::x(double t) const { return isDone(t) ? _target : _target + offset(t); }

double SheetSpring::dx(double t) const { return velocityAt(t); }

// ---- model -----------------------------------------------------------------

SheetModel::SheetModel(AnimationController *presentation, std::function<void(double)> close, QObject *parent)
    : QObject(parent), _presentation(presentation), _close(std::move(close)), _ticker([this](double) { tick(); })
{
    // The overhang depends on the presentation, which also moves without a call to this model.
    if (_presentation)
        connect(_presentation, &AnimationController::valueChanged, this, &SheetModel::syncLift);
}

SheetModel::~SheetModel() { _ticker.stop(); }

// Without an animation the sheet counts as fully presented.
double SheetModel::presentationValue() const { return _presentation ? _presentation->value() : 1.0; }

bool SheetModel::closing() const
{
    return _presentation && _presentation->status() == AnimationController::Status::reverse;
}

// The highest the sheet's upper edge may reach, measured from the bottom of the view with the
// keyboard included. A view of 800 gives a = 786 and b = w = 66: without a keyboard the result is
// 720, with one of 66 it is 769.5, and from 132 upwards it stays at 786.
double SheetModel::top() const
{
    const double h = _viewHeight;
    const double a = std::max(h - 14, 0.0);
    const double b = a - 0.9 * h;
    const double w = std::isnan(b) ? 120 : std::clamp(b, 0.0, 120.0);
    return a - SheetMotion::ramp(b - _keyboard, w);
}

// Both stops as heights above the keyboard, the lower first. In a view of 800 without a keyboard,
// content of 600 gives 450 and 600, and content of 300 gives 450 twice.
std::array<double, 2> SheetModel::stops() const
{
    const double h = _viewHeight, k = _keyboard, c = _contentLimit, limit = top();
    std::array<double, 2> result{};
    for (size_t i = 0; i < 2; ++i) {
        const double base = c < fractions[0] * h ? fractions[0] * h : std::min(fractions[i] * h, c);
        // The empty space under short content, which the keyboard uses up before it lifts the
        // sheet. With a view of 800, content of 300 and a keyboard of 300, the gap is 150, the
        // sheet rises to 600 and 300 remain above the keyboard, just the content.
        const double gap = base - std::min(c, base);
        const double raised = base + SheetMotion::ramp(k - gap, gap / 2);
        result[i] = std::max(std::min(raised, limit), k) - k;
    }
    return result;
}

double SheetModel::tallestRoom() const { return std::min(0.9 * _viewHeight, top() - _keyboard); }

// Not clamped, so a settling height may swing past its stop.
double SheetModel::rawHeight(const std::array<double, 2> &s) const
{
    if (const auto *r = std::get_if<Resting>(&_activity))
        return s[size_t(r->index)];
    if (const auto *h = std::get_if<Holding>(&_activity))
        return h->height;
    const auto &settle = std::get<Settling>(_activity);
    return s[size_t(settle.index)] + settle.offset;
}

// Only a held height is clamped, since the stops may have moved since it was stored.
double SheetModel::heightIn(const std::array<double, 2> &s) const
{
    if (const auto *h = std::get_if<Holding>(&_activity))
        return std::clamp(h->height, s[0], std::max(s[0], s[1]));
    return rawHeight(s);
}

double SheetModel::height() const { return heightIn(stops()); }

// A settling sheet is judged by its target, so the answer changes when the settle starts and a
// swing doesn't flip it back.
bool SheetModel::isOpen() const
{
    const auto s = stops();
    const double h = std::holds_alternative<Settling>(_activity) ? s[size_t(std::get<Settling>(_activity).index)]
                                                                 : rawHeight(s);
    return h >= s[1] - sheetEpsilon;
}

void SheetModel::setPresentation(double value)
{
    if (_presentation)
        _presentation->setValue(value);
}

void SheetModel::restore(double velocity)
{
    if (_presentation)
        _presentation->animateWith(SheetMotion::presentation(_presentation->value(), 1, velocity));
}

// Moves the height down to the lowest stop first and turns the rest into presentation; upwards the
// presentation is refilled first. With stops 450 and 720, no keyboard and height 480, a delta of
// -120 takes 30 from the height and lowers the presentation by 90 / 450 to 0.8. A following +120
// gives those 90 back and grows the height by 30.
double SheetModel::dragBy(double delta)
{
    // During closing the drag counts as fully consumed but moves nothing.
    if (closing())
        return delta;
    // Must come first: it ends a settle and makes the activity a Holding, which std::get below
    // relies on.
    hold(true);
    const auto s = stops();
    auto &held = std::get<Holding>(_activity);
    held.height = std::clamp(held.height, s[0], std::max(s[0], s[1]));
    // The pixels that one whole unit of presentation stands for.
    const double m = s[0] + _keyboard;
    double left = 0;
    if (delta < 0) {
        const double move = std::max(delta, s[0] - held.height);
        held.height += move;
        const double rest = delta - move;
        if (rest < 0 && m > 0) {
            // Set before the value moves, because syncLift runs on its change and reads this flag.
            _presentationDragged = true;
            setPresentation(std::max(presentationValue() + rest / m, 0.0));
        }
    } else if (delta > 0) {
        double rest = delta;
        const double p = presentationValue();
        if (p < 1 && m > 0) {
            const double up = std::min(delta / m, 1 - p);
            setPresentation(p + up);
            rest -= up * m;
        }
        const double move = std::min(rest, s[1] - std::get<Holding>(_activity).height);
        std::get<Holding>(_activity).height += std::max(move, 0.0);
        // What the upper stop leaves over is not reported as consumed.
        left = rest - std::max(move, 0.0);
    }
    notifyChanged();
    return delta - left;
}

// Adds a coast of 0.099 s to the visible height and takes the nearest of closed and the two stops.
// With stops 450 and 720, no keyboard and height 500, a release at 1500 px/s projects to 648.5 and
// goes to 720; at -3000 px/s it projects to 203, nearer to 0 than to 450, and closes.
void SheetModel::dragEnd(double velocity)
{
    const auto *held = std::get_if<Holding>(&_activity);
    if (!held || !held->dragging)
        return;
    if (closing()) {
        hold(false);
        return;
    }
    const auto s = stops();
    const double m = s[0] + _keyboard;
    const double p = presentationValue();
    // Below full presentation the height rests on the lowest stop, so the visible part is that
    // share of m.
    const double position = p >= 1 ? _keyboard + held->height : m * p;
    const double projected = position + velocity * flickCoast;
    // Closed wins ties, and a lower stop a tie with a higher one.
    int best = -1;
    double bestDistance = std::abs(projected);
    for (int i = 0; i < 2; ++i) {
        const double distance = std::abs(projected - (s[size_t(i)] + _keyboard));
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best < 0) {
        closeAt(velocity, m);
    } else if (p >= 1) {
        settleTo(best, velocity);
    } else {
        // Partly pulled down, the sheet returns to the lowest stop whichever stop was nearest. The
        // division turns px/s into presentation per second: 900 over 450 px is 2.
        rest(0);
        restore(m > 0 ? velocity / m : 0);
    }
}

void SheetModel::closeAt(double velocity, double m)
{
    // A tall sheet shrinks to the lowest stop while the route closes it.
    if (presentationValue() >= 1 && height() > minHeight() + sheetEpsilon)
        settleTo(0, 0);
    else
        rest(0);
    if (_close)
        _close(m > 0 ? velocity / m : 0);
}

// Upwards takes the first stop above the current height, or the upper one if none is; downwards
// the first below, or the lower one. From 600 between 450 and 720 that gives 720 or 450. A
// direction of 0 chooses the lower stop.
void SheetModel::settleTowards(double direction)
{
    const double h = height();
    const auto s = stops();
    int chosen = 0;
    if (direction > 0) {
        chosen = 1;
        for (int i = 0; i < 2; ++i) {
            if (s[size_t(i)] > h + sheetEpsilon) {
                chosen = i;
                break;
            }
        }
    } else if (direction < 0) {
        for (int i = 1; i >= 0; --i) {
            if (s[size_t(i)] < h - sheetEpsilon) {
                chosen = i;
                break;
            }
        }
    }
    std::optional<int> index;
    if (const auto *r = std::get_if<Resting>(&_activity))
        index = r->index;
    else if (const auto *settle = std::get_if<Settling>(&_activity))
        index = settle->index;
    // Compares heights, not indices, because short content makes both stops equal.
    if (index && s[size_t(*index)] == s[size_t(chosen)])
        return; // already there or on the way
    settleTo(chosen, 0);
}

void SheetModel::stop()
{
    if (!_settling)
        return;
    // A hold that is not a drag, so a later dragEnd ignores it.
    hold(false);
    notifyChanged();
}

void SheetModel::settleTo(int index, double velocity)
{
    const double offset = height() - stops()[size_t(index)];
    // Too near and too slow for a visible move, so no ticker is started.
    if (std::abs(offset) < heightTolerance.distance && std::abs(velocity) < heightTolerance.velocity) {
        rest(index);
        return;
    }
    const auto l = SheetMotion::launch(true, -offset, velocity);
    _activity = Settling{index, offset, l.velocity, l.damping};
    measureBeforeMoving();
    setSettling(true);
    // A ticker already running keeps its last time, so the step under way is not lost.
    if (!_ticker.isActive()) {
        _lastTick = _ticker.clock() ? _ticker.clock()->now() : 0.0;
        _ticker.start();
    }
    notifyChanged();
}

// Advances one frame by building a new spring from the stored offset and velocity. The path is the
// same as with one long spring, and a stop that moved between frames is taken up without extra
// work.
void SheetModel::tick()
{
    auto *settle = std::get_if<Settling>(&_activity);
    if (!settle) {
        stopTicker();
        return;
    }
    const double now = _ticker.clock() ? _ticker.clock()->now() : 0.0;
    const double dt = now - _lastTick.value_or(now);
    _lastTick = now;
    const SheetSpring spring(0, settle->damping, settle->offset, settle->velocity, heightTolerance);
    if (spring.isDone(dt)) {
        rest(settle->index);
        return;
    }
    settle->offset = spring.x(dt);
    settle->velocity = spring.dx(dt);
    // Comes last, since listeners may replace the activity that `settle` points into.
    notifyChanged();
}

void SheetModel::rest(int index)
{
    stopTicker();
    _activity = Resting{index};
    notifyChanged();
}

void SheetModel::stopTicker()
{
    _ticker.stop();
    // Keeps idle time out of the first step of the next settle.
    _lastTick.reset();
    setSettling(false);
}

void SheetModel::notifyChanged()
{
    Q_EMIT changed();
    syncOpen();
}

void SheetModel::hold(bool dragging)
{
    if (const auto *held = std::get_if<Holding>(&_activity); held && held->dragging == dragging)
        return;
    // Read before the activity is replaced, because it depends on the old one.
    const double h = height();
    stopTicker();
    _activity = Holding{h, dragging};
    if (dragging)
        measureBeforeMoving();
}

// ---- layout ----------------------------------------------------------------

double SheetModel::beginLayout(double viewHeight, double keyboard)
{
    _inLayout = true;
    _viewHeight = viewHeight;
    _keyboard = keyboard;
    // Already uses the new view and keyboard, since a resting sheet follows its stop.
    const double h = height();
    const auto s = stops();
    // Stays empty while the sheet is held or settling below the upper stop; the room is then its
    // current height, or the lowest stop if that is more. Short content makes both stops equal and
    // so gets index 1, with room to grow to the upper fraction.
    std::optional<int> index;
    if (h >= s[1] - sheetEpsilon)
        index = 1;
    else if (const auto *r = std::get_if<Resting>(&_activity))
        index = r->index;
    const double target = index ? std::max(h, std::min(fractions[size_t(*index)] * viewHeight, top() - keyboard))
                                : std::max(h, s[0]);
    _targetRoom = target;
    // Content that doesn't fill the room would gain nothing from a new limit, so the old one
    // stays: content of 300 under a limit of 450 keeps it when the target becomes 720.
    if (!(_contentHeight < std::min(target, _layoutLimit) - sheetEpsilon))
        _layoutLimit = target;
    return _layoutLimit;
}

// Lets content that has grown to the old limit have the room worked out in beginLayout. True means
// the limit changed, so the content height taken under the old one may no longer hold.
bool SheetModel::releaseLimit()
{
    if (_layoutLimit == _targetRoom)
        return false;
    if (_contentHeight >= std::min(_layoutLimit, _targetRoom) - sheetEpsilon) {
        _layoutLimit = _targetRoom;
        return true;
    }
    return false;
}

bool SheetModel::fitContent()
{
    double x = _contentHeight;
    // Content that fills its limit shows only that it is at least that tall. A known height of 600
    // is kept under a limit of 450, but a known 300 is disproved and becomes infinity.
    if (_contentHeight >= _layoutLimit - sheetEpsilon)
        x = _contentLimit >= _layoutLimit - sheetEpsilon ? _contentLimit : std::numeric_limits<double>::infinity();
    return refit(x);
}

void SheetModel::endLayout()
{
    // Both run before `_inLayout` is cleared, so a change of `open` is put off until after the
    // frame.
    syncLift();
    syncOpen();
    _inLayout = false;
}

void SheetModel::measured(double height, double room)
{
    const bool filled = height >= room - sheetEpsilon;
    refit(filled ? std::numeric_limits<double>::infinity() : height);
    // Set after refit, which resets it to 0; it keeps measureBeforeMoving from asking for the same
    // room again.
    if (filled)
        _filledAt = room;
}

bool SheetModel::refit(double x)
{
    if (x == _contentLimit)
        return false;
    _filledAt = 0;
    // The height under the old limit, needed below so that a settling sheet doesn't jump when its
    // stop moves.
    const double previous = height();
    _contentLimit = x;
    keepSettlingFrom(previous);
    return true;
}

// Restates the current height against the moved stop. At 500 on the way to 720 the offset is -220;
// if the content turns out to be 600 tall, it becomes -100. The velocity is limited again for the
// shorter way.
void SheetModel::keepSettlingFrom(double previous)
{
    const auto *settle = std::get_if<Settling>(&_activity);
    if (!settle)
        return;
    const int index = settle->index;
    const double offset = previous - stops()[size_t(index)];
    const auto l = SheetMotion::launch(true, -offset, settle->velocity);
    _activity = Settling{index, offset, l.velocity, l.damping};
}

// Asks for a measuring pass when the content's full height is unknown and the current limit is
// below the tallest room, since the upper stop depends on that height.
void SheetModel::measureBeforeMoving()
{
    if (std::isfinite(_contentLimit) || _layoutLimit >= tallestRoom() - sheetEpsilon)
        return;
    if (_filledAt < tallestRoom() - sheetEpsilon)
        _measureRoom = tallestRoom();
}

// ---- notifiers -------------------------------------------------------------

void SheetModel::syncLift()
{
    if (closing())
        return;
    // Pixels the sheet was pulled down: a presentation of 0.8 over 450 px gives 90. During closing
    // the last value stays.
    setOverhang(_presentationDragged ? (1 - presentationValue()) * (minHeight() + _keyboard) : 0.0);
}

void SheetModel::syncOpen()
{
    if (!_inLayout) {
        setOpen(isOpen());
        return;
    }
    // Listeners of `open` may rebuild: never during a layout pass.
    if (_openSyncPending || _open == isOpen())
        return;
    _openSyncPending = true;
    // The model may be gone by the time the frame ends. The state is read again then, as it can
    // change in between, and the pending flag limits this to one call at a time.
    QPointer<SheetModel> self(this);
    runAfterFrame([self] {
        if (!self)
            return;
        self->_openSyncPending = false;
        self->setOpen(self->isOpen());
    });
}

void SheetModel::setSettling(bool settling)
{
    if (settling == _settling)
        return;
    _settling = settling;
    Q_EMIT settlingChanged();
}

void SheetModel::setOverhang(double overhang)
{
    if (overhang == _overhang)
        return;
    _overhang = overhang;
    Q_EMIT overhangChanged();
}

void SheetModel::setOpen(bool open)
{
    if (open == _open)
        return;
    _open = open;
    Q_EMIT openChanged();
}

// ---- sheet pages -----------------------------------------------------------

QString sheetTypeText(SheetType type)
{
    // Without a default label a compiler can point out a missing type; a value outside the enum
    // gives an empty string.
    switch (type) {
    case SheetType::page:
        return QStringLiteral("SheetType.page");
    case SheetType::bottomSheet:
        return QStringLiteral("SheetType.bottomSheet");
    case SheetType::sideSheet:
        return QStringLiteral("SheetType.sideSheet");
    case SheetType::formSheet:
        return QStringLiteral("SheetType.formSheet");
    }
    return {};
}

// The footer takes effect in a form sheet only and then rules out a trailing close. Otherwise the
// close trails when the bar has no actions, or when it has a primary one.
SheetPop SheetPop::of(SheetType type, bool hasActions, bool hasFooter, bool hasPrimary)
{
    SheetPop pop;
    pop.footActions = hasFooter && type == SheetType::formSheet;
    pop.trailing = pop.footActions ? false : (hasActions ? hasPrimary : true);
    pop.close = true;
    return pop;
}

SheetForm SheetForm::of(std::optional<SheetType> type, bool hasActions, bool hasConfirmation, bool hasPrimary,
                        bool hasSearch)
{
    SheetForm form;
    // An absent type or a plain page leaves `pop` empty.
    const bool inSheet = type && *type != SheetType::page;
    form.compact = type && (*type == SheetType::bottomSheet || *type == SheetType::formSheet);
    form.bottomSheet = type == SheetType::bottomSheet;
    form.search = hasSearch && form.compact;
    if (inSheet) {
        // Outside the compact forms a search counts as an action of the bar. In either form it
        // rules out the footer.
        const bool actions = hasActions || (hasSearch && !form.compact);
        const bool footer = hasConfirmation && !hasSearch;
        form.pop = SheetPop::of(*type, actions, footer, hasPrimary);
    }
    return form;
}

namespace SideSheetLayout {

// A view of 1000 gives 400; below 900 the result stays at 360, above 1400 at 560.
double widthFor(double viewWidth) { return std::clamp(0.4 * viewWidth, 360.0, 560.0); }

QRectF panelRect(QSizeF size, double width, double progress)
{
    // A view narrower than the minimum width gets a panel as wide as itself.
    const double w = std::min(width, size.width());
    return {size.width() - w * progress, 0, w, size.height()};
}

QString routeLabel(const QString &platform)
{
    const QString p = platform.toLower();
    if (p == QLatin1String("ios") || p == QLatin1String("macos"))
        return {};
    return dialogLabel();
}

} // namespace SideSheetLayout

namespace FormSheetLayout {

// Centres the card in the room left by the margins and keyboard. In 1000 by 800 with a keyboard of
// 300 and content of 500, the room is 920 by 420, so the card is 440 by 420 at (280, 40). Areas
// too small for the margins give a size of 0, not a negative one.
QRectF cardRect(QSizeF size, double keyboard, double contentHeight)
{
    const double bottom = margin + keyboard;
    const double roomWidth = std::max(size.width() - 2 * margin, 0.0);
    const double roomHeight = std::max(size.height() - margin - bottom, 0.0);
    const double w = std::min(maxWidth, roomWidth);
    const double h = std::min({contentHeight, maxHeight, roomHeight});
    return {margin + (roomWidth - w) / 2, margin + (roomHeight - h) / 2, w, h};
}

} // namespace FormSheetLayout
