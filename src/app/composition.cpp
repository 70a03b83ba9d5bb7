// The composition: the one place that knows every subsystem. Adding a window or a service is one
// line in composeProgram, adding a subsystem's commands on the main window one line in MainWindow.
#include "app/composition.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/form7.h"
#include "core/forms.h"
#include "core/lifecycle.h"
#include "core/settingsdialog.h"
#include "core/startup.h"
#include "editing/commands.h"
#include "export/commands.h"
#include "export/exportwindows.h"
#include "folders/folders.h"
#include "keeping/commands.h"
#include "keeping/history.h"
#include "keeping/keeper.h"
#include "pictures/thumbnails.h"
#include "platform/controls/manualdrag.h"
#include "printing/commands.h"
#include "sheet/commands.h"
#include "sheet/form2.h"
#include "sheet/form4.h"
#include "sheet/form6.h"
#include "sheet/form9.h"
#include "sheet/sheetrun.h"
#include "sheet/sheetview.h"
#include "sheet/sheetwindow.h"
#include "sheet/snapshot.h"
#include "sheet/styling.h"
#include "slideshow/commands.h"
#include "viewer/commands.h"
#include "viewer/form3.h"
#include "viewer/picturesource.h"
#include "viewer/viewerrun.h"

namespace kumi {

namespace {

// The main window is built with core's own connections; each subsystem then adds the controls
// and menu items it answers, in this order, before the window's load handler runs.
class MainWindow : public Form1 {
public:
    explicit MainWindow(Context& ctx) : Form1(ctx)
    {
        wireFolderCommands(ctx, *this);
        wireSheetCommands(ctx, *this);
        wireStylingCommands(ctx, *this);
        wireViewerCommands(ctx, *this);
        wireSlideShowCommands(ctx, *this);
        wireExportCommands(ctx, *this);
        wireEditingCommands(ctx, *this);
        wireKeepingCommands(ctx, *this);
        wirePrintCommands(ctx, *this);
    }
};

// The start-up steps between the main window's lists and the settings file: the viewer, then
// the sheet window, are created here (hidden) and their load handlers run, in this order.
void prepareSheetAndViewer(Context& ctx)
{
    AppState& s = ctx.state;
    Form1* f1 = ctx.forms().form1();

    Form3* f3 = ctx.forms().form3();
    for (Caption* label : {f3->Label1, f3->Label2, f3->Label5, f3->Label6, f3->Label9})
        label->hide();
    f3->Label3->show();

    f1->Imagex0->setBorderStyle(1);
    Form2* f2 = ctx.forms().form2();
    f2->Imagex.templateControl()->setBorderStyle(1);
    f2->Labelx.templateControl()->setBorderStyle(1);
    ctx.look.setPictureFrame(1);

    showCanvas(ctx);  // the screen's size, as the sheet starts
    s.sw = shownSheet(ctx).canvas.width();

    f2->Labelx.templateControl()->hide();
    f2->Text1->hide();

    f3->Label3->setCaption(QStringLiteral("  N0. 1"));
}

}  // namespace

void composeProgram(Context& ctx)
{
    // The program's own services and its handlers' state, before any window: the windows and
    // handlers find them in the context.
    Services& services = ctx.services;
    services.keeper.make(ctx);
    services.history.make();
    services.thumbnails.make();
    services.viewerPictures.make();
    services.drag.make();
    services.sheet.make();
    services.viewer.make();

    Forms& forms = ctx.forms();
    forms.add<MainWindow>(
        1, [](Context& c) { startUp(c, prepareSheetAndViewer); }, onMainWindowUnload);
    forms.add<Form2>(2, loadSheetWindow, onSheetWindowUnload);
    forms.add<Form3>(3, {}, onViewerUnload);
    forms.add<Form4>(4);
    forms.add<Form5>(5);
    forms.add<Form6>(6);
    forms.add<Form7>(7, loadSettingsDialog);
    forms.add<Form8>(8, loadSaveNameDialog, onSaveNameDialogUnload);
    forms.add<Form9>(9);
    forms.add<Form10>(10);
}

}  // namespace kumi
