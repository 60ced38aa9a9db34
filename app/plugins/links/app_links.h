#pragma once
// Links that reach the app: `AppLinks` is their source (the runner hands it
// the link of this launch and the links that later launches pass over), and
// `LinkManager` listens to it and picks out the profile-install links
// ("<scheme>://install-config?url=<subscription address>").

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// A broadcast of link texts in arrival order. The link the program was
// started with comes before any listener exists: it is kept and goes to the
// first listener, as it starts listening. So do the links later launches
// hand over while the app is still starting and nobody listens yet.
class AppLinks {
public:
    using Listener = std::function<void(const QString &link)>;

    // Gives a token for `unlisten`; the first listener gets the launch's link
    // and the links kept while nobody listened at once, in arrival order.
    int listen(Listener listener);
    void unlisten(int token);
    // Hands the link to every listener at this moment; with none, keeps it
    // for the next one (at most `keptLimit` links).
    void push(const QString &link);
    static constexpr size_t keptLimit = 16;
    // The link this launch was started with.
    void setInitialLink(const QString &link);
    std::optional<QString> getInitialLink() const { return _initialLink; }

private:
    std::map<int, Listener> _listeners;
    int _lastToken = 0;
    std::optional<QString> _initialLink;
    bool _initialLinkTaken = false;
    std::vector<QString> _kept;
};

// The process's source of links.
AppLinks &appLinks();

class LinkManager {
public:
    explicit LinkManager(AppLinks &source = appLinks()) : _source(source) {}
    ~LinkManager() { destroy(); }

    // Replaces the current listening: every link goes to `_handle` with `handler`.
    void initAppLinksListen(std::function<void(const QString &url)> handler);
    void destroy();

    // Logs the link (without its query, which holds the subscription
    // address and its token) and hands an install link's address to `handler`.
    static void _handle(const QString &uri, const std::function<void(const QString &url)> &handler);

private:
    AppLinks &_source;
    std::optional<int> _token;
};

// The subscription address of an install link: the trimmed, decoded "url"
// query parameter of a link whose host is "install-config", when not empty.
std::optional<QString> _installConfigUrl(const QString &uri);

// The link as it may be logged: without its query and fragment.
QString linkForLog(const QString &uri);

LinkManager &linkManager();
