#pragma once
// The kinds of providers, their notifier classes and their families.
//
//   // A plain value computed from others; recomputed when what it watches changes.
//   inline const state::Provider<bool> isStartProvider(
//       "isStartProvider", state::Lifetime::autoDispose,
//       [](state::Ref &ref) { return ref.watch(runTimeProvider, [](const auto &t) { return t.has_value(); }); });
//
//   // A notifier: a class whose build gives the first value and whose methods
//   // change it with setState / update.
//   class SortNum : public state::Notifier<std::int64_t> {
//   public:
//       std::int64_t build() override { return 0; }
//       std::int64_t add() { auto before = state(); setState(before + 1); return before; }
//   };
//   inline const state::NotifierProvider<SortNum> sortNumProvider("sortNumProvider", state::Lifetime::keepAlive);
//
//   // Asynchronous: the build gives a value, a QCoro::Task or a ValueStream;
//   // the state is an AsyncValue.
//   inline const state::AsyncProvider<std::vector<std::string>> routesProvider(
//       "routesProvider", state::Lifetime::keepAlive, [](state::Ref ref) -> state::AsyncBuild<std::vector<std::string>> {
//           return computeRoutes(ref.watch(tunProvider)); });
//
//   // Families: one provider per argument.
//   inline const state::ProviderFamily<std::optional<Profile>, std::optional<std::int64_t>> profileProvider(
//       "profileProvider", state::Lifetime::autoDispose, [](state::Ref &ref, const std::optional<std::int64_t> &id) {...});
//   container.read(profileProvider(id));
//
// Overrides (for ProviderContainer's constructor): provider.overrideWithValue(v)
// and provider.overrideWithBuild(fn) keep a notifier provider's class (its
// methods stay usable) and replace what its build gives; overrideWith(factory)
// puts another notifier object (a subclass) in its place.
//
// A notifier method that awaits keeps its object alive with `keepAlive()` and
// checks `mounted()` after each await before it touches state.

#include "models/record.h"
#include "providers/state/async_value.h"
#include "providers/state/container.h"
#include "providers/state/value_stream.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

namespace state {

// ---------------------------------------------------------------- notifiers

class NotifierBase : public std::enable_shared_from_this<NotifierBase> {
public:
    virtual ~NotifierBase() = default;

    // The ref of the build that made this notifier.
    const Ref &ref() const { return _ref; }
    // Still the live notifier of its provider: the element exists and has not
    // been built again (a rebuild makes a new notifier) or disposed.
    bool mounted() const { return _ref.mounted(); }
    // A strong handle to this notifier, to hold across an await.
    template <class Self>
    std::shared_ptr<Self> keepAlive(Self *self)
    {
        return std::static_pointer_cast<Self>(self->shared_from_this());
    }

private:
    template <class N, class Base, class Build>
    friend class NotifierHolder;
    Ref _ref;
};

// The state of a notifier, held by its element: a value of type V.
template <class V>
class NotifierOf : public NotifierBase {
public:
    using State = V;

    // Whether a new value is published: by default when it differs by value.
    virtual bool updateShouldNotify(const V &previous, const V &next) const { return !stateEquals(previous, next); }

    // The current value (throws the build's error, or std::logic_error once
    // the notifier's element is gone).
    const V &state() const
    {
        if (auto *element = _storage.lock().get())
            return element->value();
        throw std::logic_error("state of a notifier whose provider was disposed");
    }
    // The current value object (shared with the element; a change replaces it).
    std::shared_ptr<const V> statePointer() const
    {
        if (auto element = _storage.lock())
            return element->valuePointer();
        return nullptr;
    }
    // Assigns the value; published when updateShouldNotify says so. Does
    // nothing once this notifier is no longer mounted.
    void setState(V next)
    {
        if (!mounted())
            return;
        if (auto element = _storage.lock())
            element->setValue(std::move(next));
    }

protected:
    // Publishes `next` as a change without comparing it with the current
    // value (the caller knows it differs). A notifier that keeps a large
    // value may change the object it published last in place and publish it
    // again, as long as nothing but the state holds that object (its use
    // count is the notifier's handle and the state's): no listener then
    // holds it as a previous value. Does nothing once not mounted.
    void publishChanged(std::shared_ptr<const V> next)
    {
        if (!mounted())
            return;
        if (auto element = _storage.lock())
            element->setChangedValue(std::move(next));
    }

private:
    template <class N, class Base, class Build>
    friend class NotifierHolder;
    std::weak_ptr<ValueElement<V>> _storage;
};

// A notifier of a value of type T.
template <class T>
class Notifier : public NotifierOf<T> {
public:
    virtual T build() = 0;

    // Assigns f(state()) when it differs by value from the current value.
    template <class F>
    void update(F &&f)
    {
        if (!this->mounted())
            return;
        T next = std::forward<F>(f)(this->state());
        if (!stateEquals(next, this->state()))
            this->setState(std::move(next));
    }
};

// A notifier of a family member: it knows its argument.
template <class T, class Arg>
class FamilyNotifier : public Notifier<T> {
public:
    const Arg &arg() const { return *_arg; }

private:
    template <class N, class A>
    friend class NotifierProviderFamily;
    std::shared_ptr<const Arg> _arg;
};

// What an asynchronous build gives: the value at once, a task that gives it,
// or a stream whose values follow one another.
template <class T>
class AsyncBuild {
public:
    AsyncBuild(T value) : _source(std::in_place_index<0>, std::move(value)) {}
    AsyncBuild(QCoro::Task<T> task) : _source(std::in_place_index<1>, std::move(task)) {}
    AsyncBuild(ValueStream<T> stream) : _source(std::in_place_index<2>, std::move(stream)) {}

    std::variant<T, QCoro::Task<T>, ValueStream<T>> &source() { return _source; }

private:
    std::variant<T, QCoro::Task<T>, ValueStream<T>> _source;
};

// A notifier whose value loads asynchronously.
template <class T>
class AsyncNotifier : public NotifierOf<AsyncValue<T>> {
public:
    using Value = T;

    virtual AsyncBuild<T> build() = 0;
};

// ---------------------------------------------------------------- elements

template <class T>
class PlainElement final : public ValueElement<T> {
public:
    using Build = std::function<T(Ref &)>;
    PlainElement(ProviderContainer &container, const ProviderBase &provider, Build build)
        : ValueElement<T>(container, provider), _build(std::move(build))
    {
    }

protected:
    void performBuild() override
    {
        Ref ref = this->ref();
        try {
            this->setValue(_build(ref));
        } catch (...) {
            this->setError(std::current_exception());
        }
    }

private:
    Build _build;
};

// What the elements of the notifier providers share: a new notifier object
// for every build (the one before is then no longer mounted), wired to the
// element, and its say on what is published.
template <class N, class Base, class Build>
class NotifierHolder : public Base {
public:
    using V = typename N::State;
    using Factory = std::function<std::shared_ptr<N>()>;

    NotifierHolder(ProviderContainer &container, const ProviderBase &provider, Factory factory, Build build)
        : Base(container, provider), _factory(std::move(factory)), _build(std::move(build))
    {
    }

    std::shared_ptr<N> notifier() const { return _notifier; }

protected:
    // The build's notifier, ready to build.
    N &makeNotifier()
    {
        _notifier = _factory();
        static_cast<NotifierBase &>(*_notifier)._ref = this->ref();
        static_cast<NotifierOf<V> &>(*_notifier)._storage =
            std::static_pointer_cast<ValueElement<V>>(this->shared_from_this());
        return *_notifier;
    }
    void releaseBuild() override
    {
        Base::releaseBuild();
        _notifier.reset();
    }
    bool shouldNotify(const V &previous, const V &next) const override
    {
        return _notifier ? _notifier->updateShouldNotify(previous, next) : !stateEquals(previous, next);
    }

    Factory _factory;
    Build _build; // an override's build, or empty for the notifier's own
    std::shared_ptr<N> _notifier;
};

template <class N>
class NotifierElement final
    : public NotifierHolder<N, ValueElement<typename N::State>, std::function<typename N::State(Ref &)>> {
public:
    using NotifierHolder<N, ValueElement<typename N::State>, std::function<typename N::State(Ref &)>>::NotifierHolder;

protected:
    void performBuild() override
    {
        N &notifier = this->makeNotifier();
        try {
            Ref ref = this->ref();
            this->setValue(this->_build ? this->_build(ref) : notifier.build());
        } catch (...) {
            this->setError(std::current_exception());
        }
    }
};

// The asynchronous part shared by asynchronous providers and notifiers.
template <class T>
class AsyncElementBase : public ValueElement<AsyncValue<T>> {
public:
    using ValueElement<AsyncValue<T>>::ValueElement;

protected:
    // Takes the state of a new build from `build` (or its error).
    void startBuild(const std::function<AsyncBuild<T>()> &build)
    {
        _stream.reset();
        const AsyncValue<T> previous = this->hasValue() ? this->value() : AsyncValue<T>();
        std::optional<AsyncBuild<T>> made;
        try {
            made.emplace(build());
        } catch (...) {
            this->setValue(previous.toError(std::current_exception()));
            return;
        }
        auto &source = made->source();
        if (auto *value = std::get_if<0>(&source)) {
            this->setValue(AsyncValue<T>::data(std::move(*value)));
            return;
        }
        this->setValue(previous.toLoading());
        std::weak_ptr<AsyncElementBase> weak =
            std::static_pointer_cast<AsyncElementBase>(this->shared_from_this());
        const std::uint64_t generation = this->generation();
        if (auto *task = std::get_if<1>(&source)) {
            drive(weak, generation, std::move(*task));
            return;
        }
        auto &stream = std::get<2>(source);
        _stream = stream.listen(
            [weak, generation](const T &value) {
                if (auto self = live(weak, generation))
                    self->setValue(AsyncValue<T>::data(value));
            },
            [weak, generation](std::exception_ptr error) {
                if (auto self = live(weak, generation))
                    self->setValue(self->value().toError(std::move(error)));
            });
    }
    void releaseBuild() override { _stream.reset(); }

private:
    static std::shared_ptr<AsyncElementBase> live(const std::weak_ptr<AsyncElementBase> &weak,
                                                  std::uint64_t generation)
    {
        auto self = weak.lock();
        if (!self || self->isDisposed() || self->generation() != generation)
            return nullptr;
        return self;
    }

    static QCoro::Task<void> drive(std::weak_ptr<AsyncElementBase> weak, std::uint64_t generation,
                                   QCoro::Task<T> task)
    {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        auto self = live(weak, generation);
        if (!self)
            co_return;
        if (value)
            self->setValue(AsyncValue<T>::data(std::move(*value)));
        else
            self->setValue(self->value().toError(error));
    }

    typename ValueStream<T>::Subscription _stream;
};

template <class T>
class AsyncProviderElement final : public AsyncElementBase<T> {
public:
    using Build = std::function<AsyncBuild<T>(Ref)>;
    AsyncProviderElement(ProviderContainer &container, const ProviderBase &provider, Build build)
        : AsyncElementBase<T>(container, provider), _build(std::move(build))
    {
    }

protected:
    void performBuild() override
    {
        Ref ref = this->ref();
        this->startBuild([&] { return _build(ref); });
    }

private:
    Build _build;
};

template <class N>
class AsyncNotifierElement final
    : public NotifierHolder<N, AsyncElementBase<typename N::Value>,
                            std::function<AsyncBuild<typename N::Value>(Ref)>> {
public:
    using NotifierHolder<N, AsyncElementBase<typename N::Value>,
                         std::function<AsyncBuild<typename N::Value>(Ref)>>::NotifierHolder;

protected:
    void performBuild() override
    {
        N &notifier = this->makeNotifier();
        Ref ref = this->ref();
        this->startBuild([&]() -> AsyncBuild<typename N::Value> {
            return this->_build ? this->_build(ref) : notifier.build();
        });
    }
};

// ---------------------------------------------------------------- providers

// What the two function-built providers share: the build function and the
// override that replaces it.
template <class ElementT, class Build>
class FunctionProviderOf : public ProviderBase {
public:
    using Element = ElementT;

    FunctionProviderOf(std::string name, Lifetime lifetime, Build build)
        : ProviderBase(std::move(name), lifetime), _build(std::move(build))
    {
    }

    Override overrideWith(Build build) const { return Override{this, std::make_shared<const Build>(std::move(build))}; }

    std::shared_ptr<ElementBase> createElement(ProviderContainer &container,
                                               const std::shared_ptr<const void> &override) const override
    {
        const Build &build = override ? *std::static_pointer_cast<const Build>(override) : _build;
        return std::make_shared<Element>(container, *this, build);
    }

private:
    Build _build;
};

// A value computed by a function of the providers it watches.
template <class T>
class Provider : public FunctionProviderOf<PlainElement<T>, std::function<T(Ref &)>> {
public:
    using State = T;
    using FunctionProviderOf<PlainElement<T>, std::function<T(Ref &)>>::FunctionProviderOf;

    Override overrideWithValue(T value) const
    {
        return this->overrideWith([value = std::move(value)](Ref &) { return value; });
    }
};

// What the two notifier providers share: the notifier class, its factory,
// and the overrides that keep the class and replace the build, or put
// another notifier object in its place.
template <class N, class ElementT, class Build>
class NotifierProviderOf : public ProviderBase {
public:
    using NotifierType = N;
    using Element = ElementT;
    using Factory = std::function<std::shared_ptr<N>()>;

    NotifierProviderOf(std::string name, Lifetime lifetime, Factory factory)
        : ProviderBase(std::move(name), lifetime), _factory(std::move(factory))
    {
    }

    // The notifier class stays; its build is `build`.
    Override overrideWithBuild(Build build) const
    {
        return Override{this, std::make_shared<const Payload>(Payload{_factory, std::move(build)})};
    }
    // Another notifier object (of a subclass of N) in its place.
    Override overrideWith(Factory factory) const
    {
        return Override{this, std::make_shared<const Payload>(Payload{std::move(factory), {}})};
    }

    std::shared_ptr<ElementBase> createElement(ProviderContainer &container,
                                               const std::shared_ptr<const void> &override) const override
    {
        if (override) {
            const auto &payload = *std::static_pointer_cast<const Payload>(override);
            return std::make_shared<Element>(container, *this, payload.factory, payload.build);
        }
        return std::make_shared<Element>(container, *this, _factory, Build{});
    }

private:
    struct Payload {
        Factory factory;
        Build build;
    };
    Factory _factory;
};

// The value held by a notifier object of class N (N : Notifier<T>).
template <class N>
class NotifierProvider : public NotifierProviderOf<N, NotifierElement<N>, std::function<typename N::State(Ref &)>> {
    using Base = NotifierProviderOf<N, NotifierElement<N>, std::function<typename N::State(Ref &)>>;

public:
    using State = typename N::State;

    NotifierProvider(std::string name, Lifetime lifetime,
                     typename Base::Factory factory = [] { return std::make_shared<N>(); })
        : Base(std::move(name), lifetime, std::move(factory))
    {
    }

    // The notifier class stays; its build gives `value`.
    Override overrideWithValue(State value) const
    {
        return this->overrideWithBuild([value = std::move(value)](Ref &) { return value; });
    }
};

// An asynchronous value: AsyncValue<T>, from a build that gives a value, a
// task or a stream.
template <class T>
class AsyncProvider : public FunctionProviderOf<AsyncProviderElement<T>, std::function<AsyncBuild<T>(Ref)>> {
public:
    using State = AsyncValue<T>;
    using Value = T;
    using FunctionProviderOf<AsyncProviderElement<T>, std::function<AsyncBuild<T>(Ref)>>::FunctionProviderOf;

    Override overrideWithValue(T value) const
    {
        return this->overrideWith([value = std::move(value)](Ref) -> AsyncBuild<T> { return value; });
    }
};

// The asynchronous value held by a notifier object of class N (N : AsyncNotifier<T>).
template <class N>
class AsyncNotifierProvider
    : public NotifierProviderOf<N, AsyncNotifierElement<N>, std::function<AsyncBuild<typename N::Value>(Ref)>> {
    using Base = NotifierProviderOf<N, AsyncNotifierElement<N>, std::function<AsyncBuild<typename N::Value>(Ref)>>;

public:
    using Value = typename N::Value;
    using State = AsyncValue<Value>;

    AsyncNotifierProvider(std::string name, Lifetime lifetime,
                          typename Base::Factory factory = [] { return std::make_shared<N>(); })
        : Base(std::move(name), lifetime, std::move(factory))
    {
    }

    Override overrideWithValue(Value value) const
    {
        return this->overrideWithBuild([value = std::move(value)](Ref) -> AsyncBuild<Value> { return value; });
    }
};

// ---------------------------------------------------------------- families

// Members by argument; arguments compare and hash as record fields do.
template <class Arg, class Member>
class Family : public FamilyBase {
public:
    using FamilyBase::FamilyBase;

    // The member for `arg` (the same object for equal arguments).
    const Member &operator()(const Arg &arg) const
    {
        if (auto found = _members.find(arg); found != _members.end())
            return *found->second;
        auto member = makeMember(name() + "(" + records::valueText(arg) + ")", arg);
        adopt(*member, records::valueHash(arg));
        const Member &result = *member;
        _members.emplace(arg, std::move(member));
        return result;
    }

protected:
    virtual std::unique_ptr<Member> makeMember(std::string memberName, const Arg &arg) const = 0;

private:
    struct Equal {
        bool operator()(const Arg &a, const Arg &b) const { return records::valueEquals(a, b); }
    };
    mutable std::unordered_map<Arg, std::unique_ptr<Member>, records::ValueHash, Equal> _members;
};

template <class T, class Arg>
class ProviderFamily final : public Family<Arg, Provider<T>> {
public:
    using Build = std::function<T(Ref &, const Arg &)>;
    ProviderFamily(std::string name, Lifetime lifetime, Build build)
        : Family<Arg, Provider<T>>(std::move(name), lifetime), _build(std::move(build))
    {
    }

protected:
    std::unique_ptr<Provider<T>> makeMember(std::string memberName, const Arg &arg) const override
    {
        return std::make_unique<Provider<T>>(std::move(memberName), this->lifetime(),
                                             [build = _build, arg](Ref &ref) { return build(ref, arg); });
    }

private:
    Build _build;
};

template <class T, class Arg>
class AsyncProviderFamily final : public Family<Arg, AsyncProvider<T>> {
public:
    using Build = std::function<AsyncBuild<T>(Ref, const Arg &)>;
    AsyncProviderFamily(std::string name, Lifetime lifetime, Build build)
        : Family<Arg, AsyncProvider<T>>(std::move(name), lifetime), _build(std::move(build))
    {
    }

protected:
    std::unique_ptr<AsyncProvider<T>> makeMember(std::string memberName, const Arg &arg) const override
    {
        return std::make_unique<AsyncProvider<T>>(std::move(memberName), this->lifetime(),
                                                  [build = _build, arg](Ref ref) { return build(std::move(ref), arg); });
    }

private:
    Build _build;
};

// Members hold a notifier of class N (N : FamilyNotifier<T, Arg>).
template <class N, class Arg>
class NotifierProviderFamily final : public Family<Arg, NotifierProvider<N>> {
public:
    NotifierProviderFamily(std::string name, Lifetime lifetime) : Family<Arg, NotifierProvider<N>>(std::move(name), lifetime) {}

protected:
    std::unique_ptr<NotifierProvider<N>> makeMember(std::string memberName, const Arg &arg) const override
    {
        auto shared = std::make_shared<const Arg>(arg);
        return std::make_unique<NotifierProvider<N>>(std::move(memberName), this->lifetime(), [shared] {
            auto notifier = std::make_shared<N>();
            notifier->_arg = shared;
            return notifier;
        });
    }
};

} // namespace state
