// The registry is where the program's windows are put together, so this is the one core file
// that knows every window class of every subsystem.
#include "core/forms.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/form7.h"
#include "core/lifecycle.h"
#include "core/settingsdialog.h"
#include "core/startup.h"
#include "export/exportwindows.h"
#include "sheet/form2.h"
#include "sheet/form9.h"
#include "sheet/sheetwindow.h"
#include "viewer/form3.h"

namespace kumi {

Forms::Forms(Context& ctx) : ctx_(ctx) {}

Forms::~Forms()
{
    for (auto& window : windows_) delete window.data();
}

Form1* Forms::form1()
{
    return touch<Form1>(1);
}
Form2* Forms::form2()
{
    return touch<Form2>(2);
}
Form3* Forms::form3()
{
    return touch<Form3>(3);
}
Form5* Forms::form5()
{
    return touch<Form5>(5);
}
Form7* Forms::form7()
{
    return touch<Form7>(7);
}
Form8* Forms::form8()
{
    return touch<Form8>(8);
}
Form9* Forms::form9()
{
    return touch<Form9>(9);
}
Form10* Forms::form10()
{
    return touch<Form10>(10);
}

QWidget* Forms::window(int n)
{
    switch (n) {
        case 1:
            return form1();
        case 2:
            return form2();
        case 3:
            return form3();
        case 5:
            return form5();
        case 7:
            return form7();
        case 8:
            return form8();
        case 9:
            return form9();
        case 10:
            return form10();
        default:
            return loaded(n);
    }
}

QWidget* Forms::loaded(int n) const
{
    if (n < 1 || n > kCount) return nullptr;
    return windows_[n].data();
}

void Forms::runLoadHandler(int n)
{
    switch (n) {
        case 1:
            startUp(ctx_);
            break;
        case 2:
            loadSheetWindow(ctx_);
            break;
        case 7:
            loadSettingsDialog(ctx_);
            break;
        case 8:
            loadSaveNameDialog(ctx_);
            break;
        default:
            break;
    }
}

void Forms::runUnloadHandler(int n)
{
    switch (n) {
        case 1:
            onMainWindowUnload(ctx_);
            break;
        case 2:
            onSheetWindowUnload(ctx_);
            break;
        case 8:
            onSaveNameDialogUnload(ctx_);
            break;
        default:
            break;
    }
}

void Forms::unload(int n)
{
    if (!isLoaded(n) || unloading_[n]) return;
    unloading_[n] = true;
    runUnloadHandler(n);
    QPointer<QWidget> window = windows_[n];
    windows_[n] = nullptr;
    unloading_[n] = false;
    if (window) {
        window->hide();
        window->deleteLater();
    }
    bool anyLeft = false;
    for (int k = 1; k <= kCount; ++k) anyLeft = anyLeft || isLoaded(k);
    if (!anyLeft) ctx_.endProgram();
}

}  // namespace kumi
