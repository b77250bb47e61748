#pragma once

#include "layout/BoxView.h"
#include "layout/LayoutBox.h"
#include "objects/Ref.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace zentu {

class Interpretation;
class PHPLayoutItem;

// Ties the layout tree to the main window: owns the root box, which always
// has the size of the window's content, adds the views of new boxes to the
// right parent view, and makes the script handles of the boxes.
//
// It lives as long as the window. A restart of the script program keeps
// it and its root box, and hands the root to the run that follows: the
// boxes of the run left behind leave the tree (see `hand_over`).
//
// Main thread, except where a function says otherwise.
class ContentLayout {
public:
    // `main_view` is the window's content view; `interpretation` the run
    // whose global context new layout items are initialised with.
    ContentLayout(std::shared_ptr<ViewFactory> views, std::shared_ptr<BoxView> main_view, Interpretation* interpretation);
    ~ContentLayout();
    ContentLayout(ContentLayout const&) = delete;
    ContentLayout& operator=(ContentLayout const&) = delete;

    // Builds the root box and its view inside the main view; returns the
    // root box's view. Once.
    std::shared_ptr<BoxView> start();
    // Makes the views of `box` (just added to the tree) and attaches them
    // to its parent's main view, or to the root's container view.
    void make_layout(LayoutBox& box);
    // From any thread: posts a plain layout pass of the whole tree, to the
    // main view's present size.
    void recalculate_layout();
    // The same, at once, on the main thread.
    void recalculate_layout_now();

    // Makes and links the script item of `box`: with functions when the
    // run has a global context, without them (and a log line) otherwise.
    void make_layout_item(LayoutBox& box);

    RootLayoutBox* root_layout_box() const { return m_root_layout_box.get(); }
    std::shared_ptr<RootLayoutBox> const& root() const { return m_root_layout_box; }
    std::shared_ptr<BoxView> const& root_click_view() const { return m_root_click_view; }
    // The root box's script item, as a script value.
    Value main_layout_item() const;
    ViewFactory& views() { return *m_views; }

    // Any thread: the run whose scripts the items serve, null once that run
    // has been let go.
    Interpretation* interpretation() const { return m_interpretation.load(); }
    // Before the run is torn down: its items stop answering and their
    // functions are released; the tree and its views stay.
    void detach_interpretation();

    // A restart: the tree goes to `interpretation`, the run that follows.
    // The boxes of the run left behind leave the tree and the window, and
    // their pages close; the root box is described afresh and gets a new
    // item for the new run, which its "get_layout" finds. The earlier run's
    // items stop answering at once and are kept until `release_run`.
    //
    // NOTE: the new run's program builds its window from its top level, as
    // at launch, so the earlier boxes are removed rather than handed over:
    // kept, they would stand beside the new ones, and their pages would
    // keep talking to a program that is gone.
    void hand_over(Interpretation& interpretation);
    // When the run left behind is torn down: its items let go of their
    // functions.
    void release_run(Interpretation& interpretation);

    // How the content layout appears in the log.
    static Value description();

private:
    std::shared_ptr<BoxView> make_box(LayoutBox& box);

    std::shared_ptr<ViewFactory> m_views;
    std::shared_ptr<BoxView> m_main_view;
    std::atomic<Interpretation*> m_interpretation;
    std::shared_ptr<BoxView> m_root_click_view;
    std::shared_ptr<RootLayoutBox> m_root_layout_box;
    // Plain passes asked for and not yet run: one pass serves them all. The
    // posted pass finds the layout through it (main thread only), and finds
    // none once the layout is gone.
    struct PendingPass {
        std::atomic<bool> pending { false };
        ContentLayout* layout { nullptr };
    };
    std::shared_ptr<PendingPass> m_pending_pass;
    // The items of runs left behind by a restart, until they are torn down.
    std::vector<std::pair<Interpretation*, std::vector<Ref<PHPLayoutItem>>>> m_retired_items;
};

}
