#pragma once

#include "app/composition.h"
#include "core/context.h"
#include "core/forms.h"
#include "platform/fonts.h"
#include "support/scripted_ui.h"
#include "support/testenv.h"

#include <QDir>
#include <memory>

namespace kumi::test {

// A whole program in-process: the scripted Ui, a program folder holding the shipped settings
// file, and a screen fixed at 1024 x 768 pixels of 15 twips (15360 x 11520 twips), whatever
// screen the test runs on.
struct AppFixture {
    explicit AppFixture(bool withPatterns = false) : folder(withPatterns) {}

    ScriptedUi ui;
    ProgramFolder folder;
    Display display{1024, 768, 15.0, 15.0};
    std::unique_ptr<Context> ctx;

    // Builds the context started in `startFolder` (default: the program folder) and runs the
    // main window's load, with the program's faces; returns the context.
    Context& start(const QString& startFolder = {})
    {
        useJapaneseFaces();
        ctx = std::make_unique<Context>(
            ui, display, startFolder.isEmpty() ? folder.path() : startFolder, folder.path());
        composeProgram(*ctx);
        ctx->forms().form1();
        return *ctx;
    }
};

}  // namespace kumi::test
