#pragma once

#include "core/appstate.h"
#include "platform/ui.h"
#include "platform/units.h"

#include <QString>
#include <memory>

namespace kumi {

class Forms;

// What every handler receives: the shared state, the windows, the user-facing services and the
// screen. Nothing else is global, so a test can build as many independent contexts as it likes.
class Context {
public:
    // `startFolder` is the current folder the program was started in (the settings file is read
    // from there); `programFolder` is where the program and its pattern pictures lie.
    Context(Ui& ui, const Display& display, const QString& startFolder,
            const QString& programFolder);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    AppState state;
    Ui& ui;
    Display display;
    const QString startFolder;
    const QString programFolder;

    Forms& forms() { return *forms_; }

    // Ends the program at once; no unload handler runs.
    void endProgram();
    bool ending() const { return ending_; }

private:
    std::unique_ptr<Forms> forms_;
    bool ending_ = false;
};

}  // namespace kumi
