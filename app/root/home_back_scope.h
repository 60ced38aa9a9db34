#pragma once
// HomeBackScopeContainer: the back handling around the home screen. The
// home is the root navigator's first page and is never popped: a back
// request that reaches it (Escape with nothing above the home) goes to the
// navigator of the page the home shows (the page keyed by the shown page
// label, or that page itself when it is a navigator; else the navigator
// around the container), which pops one route when it can; with nothing to
// pop the window hides or closes (SystemAction::handleClose).
//
//   HomeBackScopeContainer { VelnorMapHome {} }
//   HomeBackScopeContainer::in(home)->handleBack(container)   // C++: the root's back

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace state {
class ProviderContainer;
}

class HomeBackScopeContainer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit HomeBackScopeContainer(QQuickItem *parent = nullptr) : QQuickItem(parent) {}

    // Handles one back request with the state of `container`.
    void handleBack(state::ProviderContainer &container);
    // The container at or below `home` (depth first), or null.
    static HomeBackScopeContainer *in(QQuickItem *home);
};
