/*
 * Ties the layout box tree to native views and to the script run that owns its items. `start`
 * builds a click view inside the main view, then the root box with its view. `make_layout` and
 * `make_box` make each box's view under the current run's lock. `recalculate_layout` merges resize
 * passes into one posted main-thread pass. `hand_over` moves the tree to a new run: the old items
 * stop answering and are kept, keyed by their run, until `release_run` detaches them, while the
 * root is rebuilt for the new run. `m_interpretation` is read with `load` and swapped with
 * `exchange`.
 */
#include "layout/ContentLayout.h"

#include "interpreter/Interpretation.h"
#include "layout/BoxDescription.h"
#include "layout/PHPLayoutItem.h"
#include "objects/Log.h"
#include "objects/OrderedMap.h"
#include "support/MainThread.h"

#include <mutex>

namespace zentu {

namespace {

// Depth first, each box before its children.
void for_each_box(LayoutBox& box, auto const& visit)
{
    visit(box);
    for (auto const& child : box.children())
        for_each_box(*child, visit);
}

// Built from a host map with only `display` set to 1, so it goes through the same reading as a
// script's description.
BoxDescription displayed()
{
    Ref<HostMap> map = HostMap::make();
    map->entries().set(Value::string(u"display"), Value::integer(1));
    return BoxDescription::from_host_map(map.value());
}

}

ContentLayout::ContentLayout(std::shared_ptr<ViewFactory> views, std::shared_ptr<BoxView> main_view, Interpretation* interpretation)
    : m_views(std::move(views))
    , m_main_view(std::move(main_view))
    , m_interpretation(interpretation)
    , m_pending_pass(std::make_shared<PendingPass>())
{
    // The pending pass holds a raw back pointer; the destructor clears it, so a pass still posted
    // does nothing.
    m_pending_pass->layout = this;
}

ContentLayout::~ContentLayout()
{
    // Cleared first, so a pass already posted finds no layout.
    m_pending_pass->layout = nullptr;
    // The items and their functions hold each other; the tree goes with the
    // window, and so do they.
    detach_interpretation();
    // Items kept from earlier runs are detached too, not only those of the current run.
    for (auto& retired : m_retired_items)
        for (auto const& item : retired.second)
            item->detach();
    // The boxes lose their back pointer so nothing in the tree reaches this layout after it is
    // gone.
    if (m_root_layout_box)
        for_each_box(*m_root_layout_box, [](LayoutBox& box) { box.set_content_layout(nullptr); });
}

Value ContentLayout::description() { return Value::string(u"<ContentLayout>"); }

std::shared_ptr<BoxView> ContentLayout::start()
{
    Rect const window = m_main_view->frame();
    m_root_click_view = m_views->make_box_view(window);
    m_main_view->add_subview(m_root_click_view);

    m_root_layout_box = RootLayoutBox::create();
    m_root_layout_box->set_box({});
    m_root_layout_box->set_root_container(m_root_click_view);
    m_root_layout_box->set_box(displayed());
    m_root_layout_box->set_content_layout(this);

    auto view = make_box(*m_root_layout_box);
    // When the root makes no view, `start` returns null and nothing more is added.
    if (view)
        m_root_click_view->add_subview(view);
    return view;
}

std::shared_ptr<BoxView> ContentLayout::make_box(LayoutBox& box)
{
    // Making a box makes script items and logs them: script values, read
    // and made under the run's lock.
    Interpretation* interpretation = m_interpretation.load();
    // With no run, the box is made without any lock.
    if (!interpretation)
        return box.make();
    std::lock_guard guard(interpretation->lock());
    return box.make();
}

void ContentLayout::make_layout(LayoutBox& box)
{
    // A box that already has a content layout keeps it.
    if (!box.content_layout())
        box.set_content_layout(this);
    auto view = make_box(box);
    if (!view)
        return;
    LayoutBox* parent = box.parent();
    // A box whose parent has no view yet is left unattached. Only a box with no parent goes on the
    // root click view.
    if (parent && parent->main_view())
        parent->main_view()->add_subview(view);
    else if (!parent)
        m_root_click_view->add_subview(view);
}

void ContentLayout::recalculate_layout()
{
    // Resizes come in bursts: a pass asked for while one is waiting joins it.
    if (m_pending_pass->pending.exchange(true))
        return;
    // Posted even from the main thread: a resize arrives while the toolkit
    // allocates, and views given new sizes then keep their old allocation.
    post_to_main_thread([pass = m_pending_pass] {
        // Cleared before the pass runs, so a resize during the pass posts another.
        pass->pending.store(false);
        if (pass->layout)
            pass->layout->recalculate_layout_now();
    });
}

void ContentLayout::recalculate_layout_now()
{
    if (!m_root_layout_box)
        return;
    Rect const size = m_main_view->frame();
    // For example, a main view at (100, 50, 800, 600) gives the click view (0, 0, 800, 600).
    m_root_click_view->set_frame({ 0, 0, size.width, size.height });
    m_root_layout_box->recalculate_layout();
}

void ContentLayout::make_layout_item(LayoutBox& box)
{
    // The item gets the box through a weak pointer; the box holds the item.
    auto item = PHPLayoutItem::make(box.weak_from_this(), *this);
    box.set_layout_item(item);
    Interpretation* interpretation = m_interpretation.load();
    // Without a run that has a global context, the item stays set on the box but is never
    // initialized.
    if (!interpretation || !interpretation->has_global_context()) {
        log_line("layout PHP item has no interpretation %@ - %@ - %@",
            { description(), interpretation ? Value::string(u"<PHPInterpretation>") : Value(), Value() });
        return;
    }
    item->init(*interpretation);
}

Value ContentLayout::main_layout_item() const
{
    if (!m_root_layout_box)
        return Value();
    return Value::heap(m_root_layout_box->layout_item());
}

void ContentLayout::hand_over(Interpretation& interpretation)
{
    // Swapped first, so every view made from here on is made under the new run's lock.
    Interpretation* earlier = m_interpretation.exchange(&interpretation);
    if (!m_root_layout_box)
        return;
    std::vector<Ref<PHPLayoutItem>> items;
    for_each_box(*m_root_layout_box, [&](LayoutBox& box) {
        if (PHPLayoutItem* item = box.layout_item()) {
            // Each old item stops answering and each box's view is closed, for every box of the
            // old tree.
            item->stop_answering();
            items.emplace_back(item);
        }
        if (box.main_view())
            box.main_view()->close();
    });
    // Items of an earlier run wait for `release_run`. When no run was set, they are detached at
    // once.
    if (earlier)
        m_retired_items.emplace_back(earlier, std::move(items));
    else
        for (auto const& item : items)
            item->detach();

    // The tree is cut back to its root, which then gets the same reset and displayed description
    // as in `start`.
    m_root_layout_box->remove_children();
    m_root_layout_box->set_layout_item({});
    m_root_layout_box->set_box({});
    m_root_layout_box->set_box(displayed());
    // A new main view for the root (the old one held the earlier pages),
    // with the new run's item.
    if (auto view = make_box(*m_root_layout_box))
        m_root_click_view->add_subview(view);
    // A posted pass gives the new root view its frames.
    recalculate_layout();
}

void ContentLayout::release_run(Interpretation& interpretation)
{
    // Removes every entry of that run and detaches its items, including several entries when the
    // run was handed over more than once.
    std::erase_if(m_retired_items, [&](auto& retired) {
        if (retired.first != &interpretation)
            return false;
        for (auto const& item : retired.second)
            item->detach();
        return true;
    });
}

void ContentLayout::detach_interpretation()
{
    // `exchange` returns the run that was set. With none, or with no tree, there is nothing to
    // detach.
    if (!m_interpretation.exchange(nullptr) || !m_root_layout_box)
        return;
    for_each_box(*m_root_layout_box, [](LayoutBox& box) {
        if (PHPLayoutItem* item = box.layout_item())
            item->detach();
    });
}

}
