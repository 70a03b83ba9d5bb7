#include "core/forms.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/form7.h"

namespace kumi {

Forms::Forms(Context& ctx) : ctx_(ctx) {}

Forms::~Forms()
{
    for (auto& window : windows_) delete window.data();
}

void Forms::registerWindow(int n, Factory create, Handler onLoad, Handler onUnload)
{
    Q_ASSERT(n >= 1 && n <= kCount);
    registered_[n] = {std::move(create), std::move(onLoad), std::move(onUnload)};
}

Form1* Forms::form1()
{
    return touch<Form1>(1);
}

Form7* Forms::form7()
{
    return touch<Form7>(7);
}

QWidget* Forms::window(int n)
{
    if (n < 1 || n > kCount) return nullptr;
    if (!windows_[n]) {
        const Registration& r = registered_[n];
        if (!r.create) return nullptr;
        windows_[n] = r.create(ctx_);
        if (r.load) r.load(ctx_);
    }
    return windows_[n].data();
}

QWidget* Forms::loaded(int n) const
{
    if (n < 1 || n > kCount) return nullptr;
    return windows_[n].data();
}

void Forms::unload(int n)
{
    if (!isLoaded(n) || unloading_[n]) return;
    unloading_[n] = true;
    if (registered_[n].unload) registered_[n].unload(ctx_);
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
