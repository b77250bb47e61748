#pragma once

#include "objects/ScriptObject.h"

#include <atomic>
#include <memory>

namespace zentu {

class ContentLayout;
class Interpretation;
class LayoutBox;

// The script-visible handle on one layout box. Its eight functions describe
// the box, add child boxes (plain or video), lay out or animate the tree,
// read the box's frame, bring the box's view to the front and place a web
// view in the box.
//
// View work happens on the main thread: "set_box", "raise_child", "make",
// "assign_web_view" and "get_result" wait for it there (the interpreter
// lock is handed over meanwhile), "calculate_layout" and "animate" post it
// and return at once. On the main thread itself the work is done directly.
//
// The box owns its item; the item refers back to the box without owning
// it, so a box that is gone leaves an item whose functions do nothing.
class PHPLayoutItem final : public ScriptObject {
public:
    static Ref<PHPLayoutItem> make(std::weak_ptr<LayoutBox> box, ContentLayout& layout);

    // Installs the eight functions for `interpretation`'s scripts.
    void init(Interpretation& interpretation);
    // The run is left behind: the functions answer nothing from now on.
    // Any thread.
    void stop_answering() { m_interpretation.store(nullptr); }
    // The run is let go: the functions answer nothing from now on, and the
    // item and its functions stop holding each other.
    void detach();

    std::shared_ptr<LayoutBox> layout_box() const { return m_layout_box.lock(); }

private:
    PHPLayoutItem(std::weak_ptr<LayoutBox> box, ContentLayout& layout);

    Value set_box(Interpretation&, Value const& description);
    Value calculate_layout();
    Value children(Interpretation&);
    Value raise_child(Interpretation&);
    Value make_child(Interpretation&, std::vector<Value> const& arguments);
    Value get_result(Interpretation&);
    Value assign_web_view(Interpretation&, Value const& index);
    Value animate(Interpretation&, std::vector<Value> const& arguments);

    std::weak_ptr<LayoutBox> m_layout_box;
    ContentLayout& m_layout;
    std::atomic<Interpretation*> m_interpretation { nullptr };
};

}
