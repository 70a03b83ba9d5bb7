/*
 * Builds the context, making its windows after every member declared before them, and ends the
 * program once the clean-end listener has run.
 */
#include "core/context.h"

#include "core/forms.h"

namespace kumi {

Context::Context(Ui& ui_, const Display& display_, const QString& startFolder_,
                 const QString& programFolder_)
    : ui(ui_),
      display(display_),
      startFolder(startFolder_),
      programFolder(programFolder_),
      forms_(std::make_unique<Forms>(*this))
{
}

Context::~Context() = default;

void Context::endProgram()
{
    // The listener runs first, while every window is still there.
    endingCleanly();
    ending_ = true;
    ui.endProgram();
}

}  // namespace kumi
