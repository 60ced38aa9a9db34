#include "ui/glass/liquid_glass_program.h"

#include "common/print.h"

#include <QDataStream>
#include <QFile>
#include <QHash>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QCoreApplication>
#include <QMetaObject>

#include <vector>

namespace {

struct ProgramState {
    GlassProgram::State state = GlassProgram::State::idle;
    std::optional<GlassShaders> shaders;
    std::vector<std::pair<const void *, GlassProgram::Callback>> waiting;
    int loads = 0;
    QString vertexSource = QStringLiteral(":/shaders/liquid_glass.vert.qsb");
    QString fragmentSource = QStringLiteral(":/shaders/liquid_glass.frag.qsb");
};

ProgramState &program()
{
    static ProgramState state;
    return state;
}

// A compiled package is a compressed stream that opens with its format
// version; a file that is missing, unreadable or of another kind (source
// text, a truncated copy) fails the load, so that panes keep the fallback.
bool checkPackage(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    // qUncompress wants the length prefix that compression writes; anything
    // shorter than it and a zlib header is no package.
    const QByteArray raw = data.size() >= 6 ? qUncompress(data) : QByteArray();
    int version = 0;
    if (raw.size() >= 4) {
        QDataStream stream(raw);
        stream >> version;
    }
    if (version <= 0) {
        *error = QStringLiteral("%1 is not a shader package").arg(path);
        return false;
    }
    return true;
}

void finishLoad()
{
    ProgramState &p = program();
    QString error;
    const GlassShaders shaders{p.vertexSource, p.fragmentSource};
    if (!checkPackage(p.vertexSource, &error) || !checkPackage(p.fragmentSource, &error)) {
        p.state = GlassProgram::State::failed;
        p.waiting.clear();
        CommonPrint::log(QStringLiteral("Glass program failed to load: %1").arg(error));
        return;
    }
    p.shaders = shaders;
    p.state = GlassProgram::State::loaded;
    const auto waiting = std::move(p.waiting);
    p.waiting.clear();
    for (const auto &[owner, callback] : waiting)
        callback();
}

struct PaneRegistry {
    int suppression = 0;
    QHash<const void *, std::function<void()>> panes;
};

PaneRegistry &panes()
{
    static PaneRegistry registry;
    return registry;
}

void repaintAll()
{
    const auto all = panes().panes; // a repaint may (un)register panes
    for (const auto &repaint : all)
        repaint();
}

} // namespace

bool GlassProgram::rendererRunsPrograms(const QQuickWindow *window)
{
    if (!window || !window->rendererInterface())
        return false;
    return QSGRendererInterface::isApiRhiBased(window->rendererInterface()->graphicsApi());
}

const GlassShaders *GlassProgram::request(const QQuickWindow *window, const void *owner, Callback callback)
{
    ProgramState &p = program();
    if (p.state == State::loaded)
        return &*p.shaders;
    if (p.state == State::failed || !rendererRunsPrograms(window))
        return nullptr;
    const bool known = std::any_of(p.waiting.begin(), p.waiting.end(), [owner](const auto &w) { return w.first == owner; });
    if (!known)
        p.waiting.emplace_back(owner, std::move(callback));
    if (p.state == State::idle) {
        p.state = State::loading;
        ++p.loads;
        // Panes ask while their nodes are updated, which the threaded render
        // loop does on its render thread (with the GUI thread waiting); the
        // load and the repaints it calls back belong on the GUI thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &finishLoad, Qt::QueuedConnection);
    }
    return nullptr;
}

void GlassProgram::forget(const void *owner)
{
    auto &w = program().waiting;
    w.erase(std::remove_if(w.begin(), w.end(), [owner](const auto &e) { return e.first == owner; }), w.end());
}

GlassProgram::State GlassProgram::state() { return program().state; }
int GlassProgram::loadsStarted() { return program().loads; }
int GlassProgram::waitingCount() { return int(program().waiting.size()); }

void GlassProgram::setSourceForTesting(const QString &vertex, const QString &fragment)
{
    program().vertexSource = vertex;
    program().fragmentSource = fragment;
}

void GlassProgram::resetForTesting()
{
    ProgramState &p = program();
    const int loads = p.loads;
    p = ProgramState{};
    p.loads = loads;
}

namespace GlassPanes {

int suppression() { return panes().suppression; }

Suppression::Suppression()
{
    ++panes().suppression;
    repaintAll();
}

Suppression::~Suppression()
{
    --panes().suppression;
    repaintAll();
}

void registerPane(const void *pane, std::function<void()> repaint) { panes().panes.insert(pane, std::move(repaint)); }

void unregisterPane(const void *pane) { panes().panes.remove(pane); }

} // namespace GlassPanes
