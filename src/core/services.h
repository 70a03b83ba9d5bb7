#pragma once

#include <QtGlobal>
#include <utility>

namespace kumi {

class Keeper;
class SheetHistory;
class ThumbnailWriter;
class PictureSource;
class ManualDrag;
struct SheetRun;
struct ViewerRun;

// One object of a kind core only names. It is made, and so its deleter taken, where the kind is
// known (make, called by the composition); core can then hold and destroy it without knowing it.
template <typename T>
class Owned {
public:
    Owned() = default;
    ~Owned()
    {
        if (object_) destroy_(object_);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    template <typename... Args>
    T& make(Args&&... args)
    {
        Q_ASSERT(!object_);
        object_ = new T(std::forward<Args>(args)...);
        destroy_ = [](T* object) { delete object; };
        return *object_;
    }

    T* get() const { return object_; }
    T& operator*() const { return *object_; }
    T* operator->() const { return object_; }

private:
    T* object_ = nullptr;
    void (*destroy_)(T*) = nullptr;
};

// What one program holds besides its windows: its services and the state its handlers carry from
// one event to the next. Each is made once by the composition (app/composition.cpp) for its
// context, so two programs in one process share none of them; a subsystem reaches its own through
// the context, never by looking for it among the windows' children. They outlive every window:
// the context's windows go first, then these, from the last listed to the first.
struct Services {
    Owned<Keeper> keeper;                 // undo, redo and recovery (keeping/keeper.h)
    Owned<SheetHistory> history;          // sheet files used last (keeping/history.h)
    Owned<ThumbnailWriter> thumbnails;    // the layout's cache writes (platform/thumbnails.h)
    Owned<PictureSource> viewerPictures;  // the viewer's decodes (viewer/picturesource.h)
    Owned<ManualDrag> drag;               // the one drag of a control (platform/controls)
    Owned<SheetRun> sheet;                // the sheet's handlers' state (sheet/sheetrun.h)
    Owned<ViewerRun> viewer;              // the viewer's handlers' state (viewer/viewerrun.h)
};

}  // namespace kumi
