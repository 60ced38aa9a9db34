#pragma once
// The app's state container: every piece of changing state is a provider, a
// global object that names the state and says how to build it; a container
// holds one element per provider in use with its current value.
//
// Reading and reacting
//   container.read(p)               the value now (built on first use)
//   container.read(p, select)       a part of it
//   container.listen(p, onChange)   onChange(previous or nullptr, next) after
//                                   every change, until the subscription goes
//   container.listen(p, select, onChange)   only when the part changes by value
//   container.notifier(p)           the notifier object of a notifier provider
//   co_await container.future(p)    an asynchronous provider's value once loaded
// Inside a build (the Ref given to plain builds, `ref()` of a notifier):
//   ref.watch(p) / ref.watch(p, select)   read and rebuild when it (the part)
//                                          changes
//   co_await ref.watchFuture(p)      await an asynchronous provider; rebuild
//                                    when it starts loading anew
//   ref.read(p), ref.notifier(p), ref.listen(p, ...), ref.onDispose(fn),
//   ref.mounted()
//
// Changes. A value is published only when it differs (by ==, or the
// notifier's updateShouldNotify) from the one before; a build that gives an
// equal value keeps the old value object and notifies nobody. A change marks
// the direct dependents dirty (a selecting dependent only when its part
// changed) and the ones further down as to be checked; what is watched or
// listened to is brought up to date before the call that made the change
// returns, each element at most once, every listener seeing the final value.
// Elements that nothing watches are rebuilt lazily, at their next read.
//
// Lifetimes. A keepAlive element lives until the container goes. An
// autoDispose element is disposed on the next turn of the container's clock
// once nothing watches or listens to it, and built anew at its next read.
// A rebuild of a notifier provider makes a new notifier object; the old one is
// no longer mounted (its ref, `mounted()`, its setState do nothing).
//
// Overrides replace a provider's build (or value) for one container, given at
// its creation; start-up seeds the state that way.
//
// Single-threaded: every call happens on the thread that created the container.

#include "common/scheduling/clock.h"
#include "common/scheduling/completion.h"
#include "providers/state/equality.h"

#include <qcoro/qcorotask.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace state {

enum class Lifetime { keepAlive, autoDispose };

class ProviderContainer;
class ElementBase;
class FamilyBase;

// A provider build that read itself through others.
class CircularDependencyError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// What names a piece of state: its text name (the identifier the app uses),
// its lifetime and how an element for it is made. Providers are compared by
// identity; a family member is the one object of its family for its argument.
class ProviderBase {
public:
    ProviderBase(std::string name, Lifetime lifetime) : _name(std::move(name)), _lifetime(lifetime) {}
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;

    // "trafficsProvider"; a family member: "loadingProvider(proxies)".
    const std::string &name() const { return _name; }
    const std::string &toString() const { return _name; }
    Lifetime lifetime() const { return _lifetime; }
    // The family this provider is a member of, or nothing.
    const FamilyBase *family() const { return _family; }
    // A member: the hash of its argument; otherwise of its identity.
    std::size_t hashCode() const { return _family ? _argumentHash : std::hash<const void *>()(this); }

    // Makes this provider's element; `override` is what an Override of this
    // provider carries, or null.
    virtual std::shared_ptr<ElementBase> createElement(ProviderContainer &container,
                                                       const std::shared_ptr<const void> &override) const = 0;

protected:
    friend class FamilyBase;
    std::string _name;
    Lifetime _lifetime;
    const FamilyBase *_family = nullptr;
    std::size_t _argumentHash = 0;
};

inline bool operator==(const ProviderBase &a, const ProviderBase &b) { return &a == &b; }

// The members of a family: one provider per argument, equal arguments giving
// the same provider.
class FamilyBase {
public:
    explicit FamilyBase(std::string name, Lifetime lifetime) : _name(std::move(name)), _lifetime(lifetime) {}
    virtual ~FamilyBase() = default;
    FamilyBase(const FamilyBase &) = delete;
    FamilyBase &operator=(const FamilyBase &) = delete;

    // "loadingProvider".
    const std::string &name() const { return _name; }
    const std::string &toString() const { return _name; }
    Lifetime lifetime() const { return _lifetime; }

protected:
    void adopt(ProviderBase &member, std::size_t argumentHash) const
    {
        member._family = this;
        member._argumentHash = argumentHash;
    }

private:
    std::string _name;
    Lifetime _lifetime;
};

// One override of a provider for a container.
struct Override {
    const ProviderBase *provider = nullptr;
    std::shared_ptr<const void> payload;
};

// A reaction to an element's changes (see ProviderContainer::listen).
class ListenerBase {
public:
    virtual ~ListenerBase() = default;
    // Calls the reaction when what it follows has changed since it last ran.
    virtual void notify() = 0;

    ElementBase *element = nullptr; // null once closed or the element is gone
    bool closed = false;
};

// The handle of a ref: which build of which element it belongs to.
class Ref {
public:
    Ref() = default;
    Ref(const std::shared_ptr<ElementBase> &element, std::uint64_t generation);

    // The element exists, is not disposed and has not been built again since.
    bool mounted() const;
    // The container, while it exists (throws std::logic_error after).
    ProviderContainer &container() const;

    template <class P>
    typename P::State watch(const P &provider) const;
    template <class P, class Select>
    auto watch(const P &provider, Select select) const
        -> std::decay_t<std::invoke_result_t<Select, const typename P::State &>>;
    // An asynchronous provider's value once it has loaded; the build runs again
    // when that provider starts a new load (not when its load ends).
    template <class P>
    QCoro::Task<typename P::Value> watchFuture(const P &provider) const;

    template <class P>
    typename P::State read(const P &provider) const;
    template <class P, class Select>
    auto read(const P &provider, Select select) const
        -> std::decay_t<std::invoke_result_t<Select, const typename P::State &>>;
    template <class P>
    auto notifier(const P &provider) const -> std::shared_ptr<typename P::NotifierType>;

    // Reacts to changes of `provider` until this build ends (a rebuild or the
    // element's disposal closes it). onChange(previous or nullptr, next).
    template <class P, class OnChange>
    void listen(const P &provider, OnChange onChange, bool fireImmediately = false) const;

    // Runs when this build ends: before the next build, or at disposal.
    void onDispose(std::function<void()> callback) const;
    // Builds this element again at its next use.
    void invalidateSelf() const;

    // The element of this ref; throws std::logic_error when not mounted.
    ElementBase &element() const;

private:
    std::weak_ptr<ElementBase> _element;
    ProviderContainer *_container = nullptr;
    std::weak_ptr<void> _containerAlive;
    std::uint64_t _generation = 0;
};

// One provider's state inside one container.
class ElementBase : public std::enable_shared_from_this<ElementBase> {
public:
    ElementBase(ProviderContainer &container, const ProviderBase &provider);
    virtual ~ElementBase();
    ElementBase(const ElementBase &) = delete;
    ElementBase &operator=(const ElementBase &) = delete;

    const ProviderBase &provider() const { return _provider; }
    ProviderContainer &container() const { return _container; }
    bool isDisposed() const { return _disposed; }
    // Builds made so far (the first build is 1).
    std::uint64_t generation() const { return _generation; }
    // Published changes so far.
    std::uint64_t version() const { return _version; }
    // Watched by another element or listened to.
    bool hasObservers() const { return !_outgoing.empty() || !_listeners.empty(); }
    std::size_t listenerCount() const { return _listeners.size(); }
    std::size_t dependentCount() const { return _outgoing.size(); }

    // Brings the value up to date (building it when a dependency changed).
    void ensureFresh();
    // Builds again at the next use; what depends on it is told.
    void invalidate();
    // Completes at this element's next published change or disposal.
    Completion nextChange() const { return _changed; }

    // Changes made outside a build (notifier assignments, loads that ended):
    // publishes them and brings what observes this element up to date.
    void publishExternalChange();

    // For Ref and the container.
    Ref ref() { return Ref(shared_from_this(), _generation); }
    void addOnDispose(std::function<void()> callback) { _onDispose.push_back(std::move(callback)); }
    // Keeps `resource` until this build ends (its destructor does the clean-up).
    void addOwned(std::shared_ptr<void> resource) { _owned.push_back(std::move(resource)); }
    // Adds a dependency of this element on `source`; `changed`, when given,
    // decides at each change of the source whether this element must rebuild.
    void addDependency(ElementBase &source, std::function<bool(ElementBase &source)> changed);
    void addListener(const std::shared_ptr<ListenerBase> &listener);
    void removeListener(ListenerBase *listener);
    void notifyListeners();
    bool isBuilding() const { return _building; }
    bool isQueued() const { return _queued; }
    void setQueued(bool queued) { _queued = queued; }

    void mount();
    void dispose();

protected:
    // Runs the provider's build and stores its result (for asynchronous
    // providers: the first state of the build).
    virtual void performBuild() = 0;
    // Frees what the last build holds beyond its value (notifier, streams).
    virtual void releaseBuild() {}
    // A new value or error was stored (published when the build ends, or at once
    // outside a build).
    void noteStored() { ++_stores; }

private:
    struct Edge {
        ElementBase *source = nullptr;
        ElementBase *target = nullptr;
        std::function<bool(ElementBase &)> changed;
        std::list<Edge *>::iterator inSource;
    };
    enum class Status { clean, check, dirty };

    void rebuild();
    void endBuild();
    void removeDependencies();
    void propagate();
    void markDirty();
    void markCheck();

    ProviderContainer &_container;
    const ProviderBase &_provider;
    Status _status = Status::dirty;
    bool _building = false;
    bool _disposed = false;
    bool _queued = false;
    std::uint64_t _generation = 0;
    std::uint64_t _version = 0;
    std::uint64_t _stores = 0;
    std::vector<std::unique_ptr<Edge>> _incoming;
    std::list<Edge *> _outgoing;
    std::vector<std::shared_ptr<ListenerBase>> _listeners;
    std::vector<std::shared_ptr<void>> _owned;
    std::vector<std::function<void()>> _onDispose;
    Completion _changed;
};

// An element whose value is a V (or the error its build threw).
template <class V>
class ValueElement : public ElementBase {
public:
    using ElementBase::ElementBase;

    bool hasValue() const { return static_cast<bool>(_value); }
    const std::exception_ptr &error() const { return _error; }
    // The current value; rethrows the build's error.
    const V &value() const
    {
        if (_error)
            std::rethrow_exception(_error);
        if (!_value)
            throw std::logic_error(provider().name() + " has no value yet");
        return *_value;
    }
    const std::shared_ptr<const V> &valuePointer() const { return _value; }

    // Stores `next` and publishes it (at once outside a build, else when the
    // build ends). A value that shouldNotify holds back is not published: it is
    // stored quietly when it differs by ==, and an equal one keeps the value
    // object there is.
    void setValue(V next)
    {
        if (isDisposed())
            return;
        if (_value && !_error && !shouldNotify(*_value, next)) {
            if (!stateEquals(*_value, next))
                _value = std::make_shared<const V>(std::move(next));
            return;
        }
        _value = std::make_shared<const V>(std::move(next));
        _error = nullptr;
        noteStored();
        if (!isBuilding())
            publishExternalChange();
    }
    // Publishes `next` as a change without comparing it with the value
    // before: for an owner that knows it changed. `next` may be the object
    // already held, changed in place while nothing else held it.
    void setChangedValue(std::shared_ptr<const V> next)
    {
        if (isDisposed())
            return;
        _value = std::move(next);
        _error = nullptr;
        noteStored();
        if (!isBuilding())
            publishExternalChange();
    }
    // A failed build of a plain or notifier provider: reading rethrows it.
    void setError(std::exception_ptr error)
    {
        if (isDisposed())
            return;
        _error = std::move(error);
        noteStored();
        if (!isBuilding())
            publishExternalChange();
    }

protected:
    virtual bool shouldNotify(const V &previous, const V &next) const { return !stateEquals(previous, next); }

private:
    std::shared_ptr<const V> _value;
    std::exception_ptr _error;
};

void logListenerError(const std::string &providerName, const std::exception_ptr &error);

// A listener of an element whose value is a V: what the two kinds below
// share. It follows the value object (a change replaces it) and reports a
// build error once per error.
template <class V>
class ListenerOf : public ListenerBase {
public:
    using OnError = std::function<void(std::exception_ptr)>;

    explicit ListenerOf(OnError onError) : _onError(std::move(onError)) {}

    // Takes the current value as the one seen (and reports it when asked).
    void start(bool fireImmediately)
    {
        if (const auto *value = current(fireImmediately)) {
            _last = *value;
            first(fireImmediately);
        }
    }

    void notify() override
    {
        if (closed || !element)
            return;
        const auto *value = current(true);
        if (!value || !*value || *value == _last)
            return;
        // Kept here: the reaction may change the value again.
        std::shared_ptr<const V> previous = std::exchange(_last, *value);
        const std::shared_ptr<const V> next = _last;
        changed(previous, *next);
    }

protected:
    virtual void first(bool fireImmediately) = 0;
    virtual void changed(const std::shared_ptr<const V> &previous, const V &next) = 0;
    const V &last() const { return *_last; }

private:
    // The element's value, or null after a build error (reported when asked
    // and not reported before).
    const std::shared_ptr<const V> *current(bool report)
    {
        auto &source = static_cast<ValueElement<V> &>(*element);
        if (!source.error()) {
            _lastError = nullptr;
            return &source.valuePointer();
        }
        if (source.error() != _lastError) {
            _lastError = source.error();
            if (report && _onError)
                _onError(_lastError);
            else if (report)
                logListenerError(element->provider().name(), _lastError);
        }
        return nullptr;
    }

    OnError _onError;
    std::shared_ptr<const V> _last;
    std::exception_ptr _lastError;
};

// A listener that follows an element's whole value of type V.
template <class V>
class ValueListener final : public ListenerOf<V> {
public:
    using OnChange = std::function<void(const V *previous, const V &next)>;

    ValueListener(OnChange onChange, typename ListenerOf<V>::OnError onError)
        : ListenerOf<V>(std::move(onError)), _onChange(std::move(onChange))
    {
    }

private:
    void first(bool fireImmediately) override
    {
        if (fireImmediately)
            _onChange(nullptr, this->last());
    }
    void changed(const std::shared_ptr<const V> &previous, const V &next) override { _onChange(previous.get(), next); }

    OnChange _onChange;
};

// A listener that follows an element's value of type V through `select`,
// reacting only when the selected part changes by value.
template <class V, class S>
class SelectListener final : public ListenerOf<V> {
public:
    using Select = std::function<S(const V &)>;
    using OnChange = std::function<void(const S *previous, const S &next)>;

    SelectListener(Select select, OnChange onChange, typename ListenerOf<V>::OnError onError)
        : ListenerOf<V>(std::move(onError)), _select(std::move(select)), _onChange(std::move(onChange))
    {
    }

private:
    void first(bool fireImmediately) override
    {
        _selected.emplace(_select(this->last()));
        if (fireImmediately)
            _onChange(nullptr, *_selected);
    }
    void changed(const std::shared_ptr<const V> &, const V &next) override
    {
        S selected = _select(next);
        if (_selected && stateEquals(*_selected, selected))
            return;
        std::optional<S> previous = std::exchange(_selected, std::optional<S>(selected));
        _onChange(previous ? &*previous : nullptr, selected);
    }

    Select _select;
    OnChange _onChange;
    std::optional<S> _selected;
};

// An open listening; closing it (or dropping it) ends the reactions.
template <class S>
class ProviderSubscription {
public:
    ProviderSubscription() = default;
    ProviderSubscription(std::shared_ptr<ListenerBase> listener, std::function<S()> reader)
        : _listener(std::move(listener)), _reader(std::move(reader))
    {
    }
    ProviderSubscription(ProviderSubscription &&) noexcept = default;
    ProviderSubscription &operator=(ProviderSubscription &&other) noexcept
    {
        if (this != &other) {
            close();
            _listener = std::move(other._listener);
            _reader = std::move(other._reader);
        }
        return *this;
    }
    ~ProviderSubscription() { close(); }

    void close();
    bool isClosed() const { return !_listener || _listener->closed; }
    // The value (or part) followed, up to date.
    S read() const
    {
        if (isClosed())
            throw std::logic_error("read of a closed subscription");
        return _reader();
    }

private:
    std::shared_ptr<ListenerBase> _listener;
    std::function<S()> _reader;
};

// A subscription held without its value type, so that one list keeps the
// subscriptions of different value types for the owner's life.
template <class S>
std::shared_ptr<void> keptSubscription(ProviderSubscription<S> subscription)
{
    return std::make_shared<ProviderSubscription<S>>(std::move(subscription));
}

class ProviderContainer {
public:
    explicit ProviderContainer(std::vector<Override> overrides = {}, Clock &clock = systemClock());
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;

    // The clock of this container's timers (disposal, and the app's timers
    // that read it from here).
    Clock &clock() const { return _clock; }

    template <class P>
    typename P::State read(const P &provider)
    {
        auto &element = prepare(provider);
        finishCall();
        return element.value();
    }
    template <class P, class Select>
    auto read(const P &provider, Select select)
        -> std::decay_t<std::invoke_result_t<Select, const typename P::State &>>
    {
        auto &element = prepare(provider);
        finishCall();
        return select(element.value());
    }
    // The notifier object of a notifier provider (its current build).
    template <class P>
    auto notifier(const P &provider) -> std::shared_ptr<typename P::NotifierType>
    {
        auto &element = prepare(provider);
        auto result = element.notifier();
        finishCall();
        return result;
    }

    // onChange(previous or nullptr, next) after each change of the value, or
    // of the selected part by value; onError(error) when the build fails
    // (logged when not given).
    template <class P, class OnChange>
        requires std::invocable<OnChange &, const typename P::State *, const typename P::State &>
    ProviderSubscription<typename P::State> listen(const P &provider, OnChange onChange,
                                                   bool fireImmediately = false,
                                                   std::function<void(std::exception_ptr)> onError = {})
    {
        using V = typename P::State;
        auto &element = prepare(provider);
        auto listener = std::make_shared<ValueListener<V>>(std::move(onChange), std::move(onError));
        return attach<V>(element, listener, fireImmediately, [](const V &value) { return value; });
    }
    template <class P, class Select, class OnChange>
        requires std::invocable<Select &, const typename P::State &>
    auto listen(const P &provider, Select select, OnChange onChange, bool fireImmediately = false,
                std::function<void(std::exception_ptr)> onError = {})
        -> ProviderSubscription<std::decay_t<std::invoke_result_t<Select, const typename P::State &>>>
    {
        using V = typename P::State;
        using S = std::decay_t<std::invoke_result_t<Select, const V &>>;
        return listenSelected<V, S>(provider, std::function<S(const V &)>(std::move(select)),
                                    std::function<void(const S *, const S &)>(std::move(onChange)), fireImmediately,
                                    std::move(onError));
    }

    // An asynchronous provider's value once it has loaded (its error, when it
    // failed). Keeps the provider alive while waiting.
    template <class P>
    QCoro::Task<typename P::Value> future(const P &provider);

    // Builds the provider again at its next use (at once when observed).
    void invalidate(const ProviderBase &provider);
    // Whether the provider has an element in this container.
    bool exists(const ProviderBase &provider) const { return _byProvider.count(&provider) != 0; }
    // Its element, or null.
    ElementBase *existing(const ProviderBase &provider) const;

    // Disposes every element (last created first); later calls do nothing.
    void dispose();

    // ---- for elements, refs and typed providers
    template <class P>
    typename P::Element &prepare(const P &provider)
    {
        auto &element = static_cast<typename P::Element &>(elementFor(provider));
        element.ensureFresh();
        return element;
    }
    // The element of the provider, made and built on first use.
    ElementBase &elementFor(const ProviderBase &provider);
    // Brings what was marked up to date and runs the reactions, unless that is
    // already under way further up the stack.
    void flush();
    void enqueue(ElementBase &element);
    // Runs after the current flush (at once when none runs).
    void afterFlush(std::function<void()> callback);
    // An element that lost an observer: disposed on the clock's next turn
    // when it is autoDispose and nothing observes it by then.
    void scheduleDisposalCheck(ElementBase &element);
    void removeElement(ElementBase &element);
    const std::weak_ptr<void> &aliveToken() const { return _alive; }
    // Ends a public call: flushes when nothing further up does.
    void finishCall() { flush(); }

private:
    template <class V, class S>
    ProviderSubscription<S> listenSelected(const ProviderBase &provider, std::function<S(const V &)> select,
                                           std::function<void(const S *, const S &)> onChange,
                                           bool fireImmediately, std::function<void(std::exception_ptr)> onError);
    template <class V, class L, class Select>
    auto attach(ValueElement<V> &element, const std::shared_ptr<L> &listener, bool fireImmediately, Select select)
        -> ProviderSubscription<std::decay_t<std::invoke_result_t<Select, const V &>>>;
    void runDisposalChecks();

    Clock &_clock;
    std::unordered_map<const ProviderBase *, std::shared_ptr<const void>> _overrides;
    std::list<std::shared_ptr<ElementBase>> _elements; // in order of creation
    std::unordered_map<const ProviderBase *, std::list<std::shared_ptr<ElementBase>>::iterator> _byProvider;
    std::list<std::weak_ptr<ElementBase>> _queue;
    std::vector<std::function<void()>> _afterFlush;
    std::vector<std::weak_ptr<ElementBase>> _disposalCandidates;
    std::unique_ptr<ClockTimer> _disposalTimer;
    bool _flushing = false;
    bool _checkingDisposals = false;
    bool _disposed = false;
    std::shared_ptr<bool> _aliveHolder = std::make_shared<bool>(true);
    std::weak_ptr<void> _alive = _aliveHolder;
};

// ---------------------------------------------------------------- templates

template <class S>
void ProviderSubscription<S>::close()
{
    if (!_listener || _listener->closed)
        return;
    _listener->closed = true;
    if (ElementBase *element = std::exchange(_listener->element, nullptr)) {
        element->removeListener(_listener.get());
        element->container().scheduleDisposalCheck(*element);
    }
    _listener.reset();
    _reader = nullptr;
}

template <class V, class S>
ProviderSubscription<S> ProviderContainer::listenSelected(const ProviderBase &provider,
                                                          std::function<S(const V &)> select,
                                                          std::function<void(const S *, const S &)> onChange,
                                                          bool fireImmediately,
                                                          std::function<void(std::exception_ptr)> onError)
{
    auto &element = static_cast<ValueElement<V> &>(elementFor(provider));
    element.ensureFresh();
    auto listener = std::make_shared<SelectListener<V, S>>(select, std::move(onChange), std::move(onError));
    return attach<V>(element, listener, fireImmediately, select);
}

template <class V, class L, class Select>
auto ProviderContainer::attach(ValueElement<V> &element, const std::shared_ptr<L> &listener, bool fireImmediately,
                               Select select) -> ProviderSubscription<std::decay_t<std::invoke_result_t<Select, const V &>>>
{
    using S = std::decay_t<std::invoke_result_t<Select, const V &>>;
    listener->element = &element;
    element.addListener(listener);
    std::weak_ptr<ListenerBase> weak = listener;
    ProviderSubscription<S> subscription(listener, [weak, select]() -> S {
        auto held = weak.lock();
        auto &source = static_cast<ValueElement<V> &>(*held->element);
        source.ensureFresh();
        return select(source.value());
    });
    listener->start(fireImmediately);
    finishCall();
    return subscription;
}

template <class P>
QCoro::Task<typename P::Value> ProviderContainer::future(const P &provider)
{
    auto subscription = listen(provider, [](const typename P::State *, const typename P::State &) {}, false,
                               [](std::exception_ptr) {});
    ElementBase *element = existing(provider);
    for (;;) {
        if (subscription.isClosed() || !element || element->isDisposed())
            throw std::logic_error(provider.name() + " was disposed while awaited");
        const auto current = subscription.read();
        if (!current.isLoading()) {
            if (current.hasData())
                co_return current.requireValue();
            std::rethrow_exception(current.error());
        }
        Completion next = element->nextChange();
        co_await next.wait();
        element = existing(provider);
    }
}

// ---- Ref

inline Ref::Ref(const std::shared_ptr<ElementBase> &element, std::uint64_t generation)
    : _element(element), _container(&element->container()), _containerAlive(element->container().aliveToken()),
      _generation(generation)
{
}

template <class P>
typename P::State Ref::watch(const P &provider) const
{
    ElementBase &self = element();
    auto &source = static_cast<typename P::Element &>(_container->elementFor(provider));
    source.ensureFresh();
    self.addDependency(source, {});
    return source.value();
}

template <class P, class Select>
auto Ref::watch(const P &provider, Select select) const
    -> std::decay_t<std::invoke_result_t<Select, const typename P::State &>>
{
    using S = std::decay_t<std::invoke_result_t<Select, const typename P::State &>>;
    ElementBase &self = element();
    auto &source = static_cast<typename P::Element &>(_container->elementFor(provider));
    source.ensureFresh();
    if (source.error()) {
        self.addDependency(source, {});
        std::rethrow_exception(source.error());
    }
    S selected = select(source.value());
    auto last = std::make_shared<S>(selected);
    self.addDependency(source, [select, last](ElementBase &changed) {
        auto &typed = static_cast<typename P::Element &>(changed);
        if (typed.error())
            return true;
        S next = select(typed.value());
        if (stateEquals(next, *last))
            return false;
        *last = std::move(next);
        return true;
    });
    return selected;
}

template <class P>
QCoro::Task<typename P::Value> Ref::watchFuture(const P &provider) const
{
    ElementBase &self = element();
    auto &source = static_cast<typename P::Element &>(_container->elementFor(provider));
    source.ensureFresh();
    auto generation = std::make_shared<std::uint64_t>(source.generation());
    self.addDependency(source, [generation](ElementBase &changed) {
        if (changed.generation() == *generation)
            return false;
        *generation = changed.generation();
        return true;
    });
    ProviderContainer &container = *_container;
    co_return co_await container.future(provider);
}

template <class P>
typename P::State Ref::read(const P &provider) const
{
    return container().read(provider);
}

template <class P, class Select>
auto Ref::read(const P &provider, Select select) const
    -> std::decay_t<std::invoke_result_t<Select, const typename P::State &>>
{
    return container().read(provider, std::move(select));
}

template <class P>
auto Ref::notifier(const P &provider) const -> std::shared_ptr<typename P::NotifierType>
{
    return container().notifier(provider);
}

template <class P, class OnChange>
void Ref::listen(const P &provider, OnChange onChange, bool fireImmediately) const
{
    ElementBase &self = element();
    // The element owns the listening: it ends with this build.
    self.addOwned(std::make_shared<ProviderSubscription<typename P::State>>(
        _container->listen(provider, std::move(onChange), fireImmediately)));
}

} // namespace state
