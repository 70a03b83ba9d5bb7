#pragma once

#include "core/appstate.h"
#include "core/services.h"
#include "core/sheetlook.h"
#include "platform/ui.h"
#include "platform/units.h"

#include <QString>
#include <functional>
#include <memory>
#include <utility>

namespace kumi {

class Forms;

// What a person has just begun to change on the album sheet. `detail` tells steps of one kind
// apart where that matters (the direction and target of a move).
enum class SheetChange { Layout, Move, Removal, Clear, Text, Styling };

// What every handler receives: the shared state, the windows, the user-facing services, the
// program's own services and the screen. Nothing else is global, so a test can build as many
// independent contexts as it likes.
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

    // The sheet's looks that other windows follow (the viewer's background and picture frame).
    SheetLook look;

    // Called by every handler that changes the sheet, just before the change, once its checks
    // have passed. The listener (undo and recovery) is set by the subsystem that keeps the work.
    void sheetChanging(SheetChange kind, int detail = 0)
    {
        if (sheetListener) sheetListener(kind, detail);
    }
    std::function<void(SheetChange, int)> sheetListener;

    // Expires when this context is gone, for objects that can outlive it (a window deleted
    // later by the event loop) and must not touch it then.
    std::weak_ptr<const void> lifetime() const { return alive_; }

    // Ends the program at once; no unload handler runs.
    void endProgram();

    // The program is ending as the person asked ("閉じる" or the windows closed), with every
    // window still there: the listener (the subsystem that keeps the work) runs once.
    void endingCleanly()
    {
        if (cleanEndListener) std::exchange(cleanEndListener, nullptr)();
    }
    std::function<void()> cleanEndListener;
    bool ending() const { return ending_; }

    // The program's services and its handlers' state, made by the composition. Declared after
    // everything above and before the windows, they go after the windows and before the rest.
    Services services;

private:
    std::unique_ptr<Forms> forms_;
    bool ending_ = false;
    std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
};

}  // namespace kumi
