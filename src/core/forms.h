#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

namespace kumi {

class Context;
class Form1;
class Form2;
class Form3;
class Form5;
class Form7;
class Form8;
class Form9;
class Form10;

// The window registry. Each window is created hidden the first time a handler touches it and
// runs its load handler then; unloading runs its unload handler and destroys it, and the next
// touch builds it afresh. When the last window is unloaded the program ends.
//
// The registry knows no window class: the composition (app/) registers each window with add()
// before the first touch. The typed accessors are declared here so that every handler can write
// ctx.forms().form2(); each is defined beside its window class, in the subsystem that owns it.
class Forms {
public:
    static constexpr int kCount = 10;
    using Handler = std::function<void(Context&)>;

    explicit Forms(Context& ctx);
    ~Forms();
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

    // Window n is a T, built as T(ctx); `onLoad` runs right after it is built, `onUnload` before
    // it is destroyed. The window's close box unloads it.
    template <typename T>
    void add(int n, Handler onLoad = {}, Handler onUnload = {})
    {
        registerWindow(
            n,
            [this, n](Context& ctx) -> QWidget* {
                auto* window = new T(ctx);
                QObject::connect(window, &T::closeRequested, window, [this, n] { unload(n); });
                return window;
            },
            std::move(onLoad), std::move(onUnload));
    }

    Form1* form1();    // main control window
    Form2* form2();    // album sheet
    Form3* form3();    // single-picture viewer
    Form5* form5();    // scratch canvas for capturing the sheet
    Form7* form7();    // layout settings dialog
    Form8* form8();    // save name dialog
    Form9* form9();    // background pattern holder
    Form10* form10();  // single picture prepared for saving

    // Window n (1 to 10), created and loaded when it is not; nullptr for a number no window is
    // registered under.
    QWidget* window(int n);
    // Window n (1 to 10) when it is loaded, without creating it.
    QWidget* loaded(int n) const;
    bool isLoaded(int n) const { return loaded(n) != nullptr; }

    // Runs the window's unload handler and destroys it; nothing happens when it is not loaded.
    void unload(int n);

    // Window n of class T (complete where this is called), created when it is not loaded (its
    // load handler runs then). A window that was never registered is a program built without its
    // composition.
    template <typename T>
    T* touch(int n)
    {
        QWidget* w = window(n);
        if (!w) qFatal("window %d is not registered (composeProgram not called?)", n);
        return static_cast<T*>(w);
    }

private:
    using Factory = std::function<QWidget*(Context&)>;
    void registerWindow(int n, Factory create, Handler onLoad, Handler onUnload);

    struct Registration {
        Factory create;
        Handler load;
        Handler unload;
    };

    Context& ctx_;
    std::array<Registration, kCount + 1> registered_{};
    std::array<QPointer<QWidget>, kCount + 1> windows_{};
    std::array<bool, kCount + 1> unloading_{};
};

}  // namespace kumi
