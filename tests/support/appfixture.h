#pragma once

#include "app/composition.h"
#include "core/context.h"
#include "core/forms.h"
#include "platform/fonts.h"
#include "support/scripted_ui.h"
#include "support/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace kumi::test {

// A whole program in-process: the scripted Ui, a program folder holding the shipped settings
// file, and a screen fixed at 1024 x 768 pixels of 15 twips (15360 x 11520 twips), whatever
// screen the test runs on. The desktop's cache folder (XDG_CACHE_HOME, where layouts read and
// write thumbnails) is a temporary folder of the fixture's own, never the user's.
struct AppFixture {
    explicit AppFixture(bool withPatterns = false)
        : folder(withPatterns),
          hadCacheHome_(qEnvironmentVariableIsSet("XDG_CACHE_HOME")),
          previousCacheHome_(qgetenv("XDG_CACHE_HOME"))
    {
        qputenv("XDG_CACHE_HOME", cacheHome.path().toLocal8Bit());
    }
    ~AppFixture()
    {
        ctx.reset();  // the sheet's thumbnail writer finishes before the cache folder goes
        if (hadCacheHome_)
            qputenv("XDG_CACHE_HOME", previousCacheHome_);
        else
            qunsetenv("XDG_CACHE_HOME");
    }
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    QTemporaryDir cacheHome;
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

private:
    bool hadCacheHome_;
    QByteArray previousCacheHome_;
};

}  // namespace kumi::test
