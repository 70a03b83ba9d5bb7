#pragma once

#include <QPointer>
#include <QWidget>
#include <map>

namespace kumi {

// A control array indexed like the numbered controls of a window: element 0 is the template
// that is never shown, create(n) makes element n as a copy of the template's look as it stands
// now, destroy(n) removes it, and exists(n) lets loops over a range skip the gaps left by
// destroyed elements. T provides `T* createCopy() const`.
template <typename T>
class ControlArray {
public:
    explicit ControlArray(T* templateControl = nullptr) { setTemplate(templateControl); }

    void setTemplate(T* templateControl) { elements_[0] = templateControl; }
    T* templateControl() const { return get(0); }

    bool exists(int n) const
    {
        auto it = elements_.find(n);
        return it != elements_.end() && !it->second.isNull();
    }

    // Element n, or nullptr when it does not exist.
    T* get(int n) const
    {
        auto it = elements_.find(n);
        return it == elements_.end() ? nullptr : it->second.data();
    }
    T* operator()(int n) const { return get(n); }

    // Makes element n; an element already there is replaced.
    T* create(int n)
    {
        destroy(n);
        T* made = templateControl()->createCopy();
        made->setObjectName(QStringLiteral("%1(%2)").arg(baseName()).arg(n));
        elements_[n] = made;
        return made;
    }

    // Removes element n; nothing happens when it does not exist. The template stays.
    void destroy(int n)
    {
        if (n == 0) return;
        auto it = elements_.find(n);
        if (it == elements_.end()) return;
        if (it->second) delete it->second.data();
        elements_.erase(it);
    }

    // The index of `control` in the array, or -1 when it is not one of its elements.
    int indexOf(const QObject* control) const
    {
        if (!control) return -1;
        for (const auto& [n, element] : elements_)
            if (element.data() == control) return n;
        return -1;
    }

    // Highest existing index (0 when only the template is there).
    int highest() const
    {
        for (auto it = elements_.rbegin(); it != elements_.rend(); ++it)
            if (!it->second.isNull()) return it->first;
        return 0;
    }

private:
    QString baseName() const
    {
        QString name = templateControl()->objectName();
        const int paren = name.indexOf(QLatin1Char('('));
        return paren < 0 ? name : name.left(paren);
    }

    std::map<int, QPointer<T>> elements_;
};

}  // namespace kumi
