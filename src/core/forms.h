#pragma once

#include <QPointer>
#include <QWidget>
#include <array>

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
class Forms {
public:
    static constexpr int kCount = 10;

    explicit Forms(Context& ctx);
    ~Forms();
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

    Form1* form1();    // main control window
    Form2* form2();    // album sheet
    Form3* form3();    // single-picture viewer
    Form5* form5();    // scratch canvas for capturing the sheet
    Form7* form7();    // layout settings dialog
    Form8* form8();    // save name dialog
    Form9* form9();    // background pattern holder
    Form10* form10();  // single picture prepared for saving

    // Window n (1 to 10), created and loaded when it is not.
    QWidget* window(int n);
    // Window n (1 to 10) when it is loaded, without creating it.
    QWidget* loaded(int n) const;
    bool isLoaded(int n) const { return loaded(n) != nullptr; }

    // Runs the window's unload handler and destroys it; nothing happens when it is not loaded.
    void unload(int n);

    // Window n of class T, created when it is not loaded (its load handler runs then).
    template <typename T>
    T* touch(int n)
    {
        if (!windows_[n]) {
            auto* window = new T(ctx_);
            windows_[n] = window;
            QObject::connect(window, &T::closeRequested, window, [this, n] { unload(n); });
            runLoadHandler(n);
        }
        return static_cast<T*>(windows_[n].data());
    }

private:
    void runLoadHandler(int n);
    void runUnloadHandler(int n);

    Context& ctx_;
    std::array<QPointer<QWidget>, kCount + 1> windows_{};
    std::array<bool, kCount + 1> unloading_{};
};

}  // namespace kumi
