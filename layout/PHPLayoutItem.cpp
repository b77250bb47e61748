#include "layout/PHPLayoutItem.h"

#include "interpreter/Interpretation.h"
#include "layout/BoxDescription.h"
#include "layout/BoxView.h"
#include "layout/ContentLayout.h"
#include "layout/LayoutBox.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "objects/OrderedMap.h"
#include "objects/Operators.h"
#include "support/MainThread.h"

#include <array>
#include <cmath>

namespace zentu {

namespace {

Value host_map(std::initializer_list<std::pair<char16_t const*, Value>> entries)
{
    Ref<HostMap> map = HostMap::make();
    for (auto const& [key, value] : entries)
        map->entries().set(Value::string(Text(key)), value);
    return map.value();
}

// The easing list as four numbers; nothing when it is not a list of at
// least four numbers.
std::optional<std::array<float, 4>> easing_curve(Value const& easing)
{
    if (!easing.is_list() || easing.as_list().items().size() < 4)
        return std::nullopt;
    auto const& items = easing.as_list().items();
    std::array<float, 4> points;
    for (size_t i = 0; i < 4; ++i) {
        if (!items[i].is_number() || !std::isfinite(items[i].as_number()))
            return std::nullopt;
        points[i] = float(items[i].as_number());
    }
    return points;
}

}

PHPLayoutItem::PHPLayoutItem(std::weak_ptr<LayoutBox> box, ContentLayout& layout)
    : m_layout_box(std::move(box))
    , m_layout(layout)
{
}

Ref<PHPLayoutItem> PHPLayoutItem::make(std::weak_ptr<LayoutBox> box, ContentLayout& layout)
{
    return Ref<PHPLayoutItem>(new PHPLayoutItem(std::move(box), layout));
}

void PHPLayoutItem::init(Interpretation& interpretation)
{
    m_interpretation.store(&interpretation);
    PHPLayoutItem* self = this;
    // Each body finds its run through the item, so that a run let go makes
    // every function answer nothing.
    auto with_run = [self](auto body) {
        return [self, body](Value const& parameter_values, ScriptFunction&) -> Value {
            Interpretation* run = self->m_interpretation.load();
            if (!run)
                return Value();
            return body(*run, call_arguments(parameter_values));
        };
    };
    register_native_functions(*this, {
        { u"set_box", with_run([self](Interpretation& run, std::vector<Value> const& a) { return self->set_box(run, resolved_argument(a, 0)); }) },
        { u"calculate_layout", with_run([self](Interpretation&, std::vector<Value> const&) { return self->calculate_layout(); }) },
        { u"children", with_run([self](Interpretation& run, std::vector<Value> const&) { return self->children(run); }) },
        { u"raise_child", with_run([self](Interpretation& run, std::vector<Value> const&) { return self->raise_child(run); }) },
        { u"make", with_run([self](Interpretation& run, std::vector<Value> const& a) { return self->make_child(run, a); }) },
        { u"get_result", with_run([self](Interpretation& run, std::vector<Value> const&) { return self->get_result(run); }) },
        { u"assign_web_view", with_run([self](Interpretation& run, std::vector<Value> const& a) { return self->assign_web_view(run, resolved_argument(a, 0)); }) },
        { u"animate", with_run([self](Interpretation& run, std::vector<Value> const& a) { return self->animate(run, a); }) },
    });
}

void PHPLayoutItem::detach()
{
    m_interpretation.store(nullptr);
    unset();
}

Value PHPLayoutItem::set_box(Interpretation& run, Value const& description)
{
    // A description that is not a dictionary converts to no map: the box
    // takes its defaults.
    BoxDescription box_description = BoxDescription::from_host_map(interpreter_to_json(description));
    std::weak_ptr<LayoutBox> target = m_layout_box;
    run.run_on_main_thread_and_wait([target, &box_description] {
        if (auto box = target.lock())
            box->set_box(box_description);
    });
    return Value::null();
}

Value PHPLayoutItem::calculate_layout()
{
    invoke_on_main_thread([target = m_layout_box] {
        if (auto box = target.lock())
            box->recalculate_layout();
    });
    return Value::null();
}

Value PHPLayoutItem::children(Interpretation& run)
{
    // NOTE: the tree changes on the main thread only ("make" adds children
    // there), so the list is read there too: a script thread walking the
    // children while a child is appended could read a vector mid-growth.
    std::vector<Value> items;
    auto read = [&] {
        if (auto box = m_layout_box.lock()) {
            for (auto const& child : box->children()) {
                if (PHPLayoutItem* item = child->layout_item())
                    items.push_back(Value::heap(item));
            }
        }
    };
    run.run_on_main_thread_and_wait(read);
    return make_into_objects(HostList::make(std::move(items)));
}

Value PHPLayoutItem::raise_child(Interpretation& run)
{
    std::weak_ptr<LayoutBox> target = m_layout_box;
    run.run_on_main_thread_and_wait([target] {
        auto box = target.lock();
        if (!box || !box->parent() || !box->parent()->main_view() || !box->main_view())
            return;
        box->parent()->main_view()->bring_subview_to_front(*box->main_view());
    });
    return Value::null();
}

Value PHPLayoutItem::make_child(Interpretation& run, std::vector<Value> const& arguments)
{
    bool const is_video = arguments.size() > 2;
    BoxDescription description = BoxDescription::from_host_map(interpreter_to_json(resolved_argument(arguments, 1)));
    std::weak_ptr<LayoutBox> target = m_layout_box;
    Ref<PHPLayoutItem> child_item;
    // NOTE: the new box is described, appended and made in one visit to the
    // main thread, which is where the tree is laid out: appending from the
    // script's thread could grow a children list while a pass walks it.
    run.run_on_main_thread_and_wait([&] {
        auto parent = target.lock();
        if (!parent)
            return;
        auto child = LayoutBox::create();
        child->set_content_layout(parent->content_layout());
        child->set_video_view(is_video);
        child->set_box(description);
        parent->add_children({ child });
        if (ContentLayout* layout = child->content_layout())
            layout->make_layout(*child);
        child_item = Ref<PHPLayoutItem>(child->layout_item());
    });
    return child_item ? child_item.value() : Value::null();
}

Value PHPLayoutItem::get_result(Interpretation& run)
{
    // NOTE: computed on the main thread, for the reason given at
    // "children": the rules walk the parent's children.
    Rect frame;
    std::weak_ptr<LayoutBox> target = m_layout_box;
    run.run_on_main_thread_and_wait([target, &frame] {
        if (auto box = target.lock())
            frame = box->get_result_values(true);
    });
    return make_into_objects(host_map({
        { u"position", host_map({ { u"x", Value::number(frame.x) }, { u"y", Value::number(frame.y) } }) },
        { u"size", host_map({ { u"width", Value::number(frame.width) }, { u"height", Value::number(frame.height) } }) },
    }));
}

Value PHPLayoutItem::assign_web_view(Interpretation& run, Value const& index)
{
    // The index is read as the behaviour reads it and plays no further part.
    (void)int64_t(number_of(index));
    auto box = m_layout_box.lock();
    if (!box || box->is_video_view() || !box->main_view())
        return Value::null();
    Value web_view = m_layout.views().assign_web_view(*box->main_view(), run);
    return web_view.is_missing() ? Value::null() : web_view;
}

Value PHPLayoutItem::animate(Interpretation& run, std::vector<Value> const& arguments)
{
    double const duration = number_form(argument(arguments, 0));
    Value easing = interpreter_to_json(resolved_argument(arguments, 1));
    log_line("root: %@ - %@", { ContentLayout::description(), easing });
    Value completion = arguments.size() > 3 ? resolved_argument(arguments, 3) : Value();
    // NOTE: an easing that is not a list of four numbers animates along
    // the linear curve, so that the boxes still reach their frames.
    std::array<float, 4> curve = easing_curve(easing).value_or(std::array<float, 4> { 0, 0, 1, 1 });
    std::weak_ptr<RootLayoutBox> tree = m_layout.root();
    Interpretation* runner = &run;
    Ref<PHPLayoutItem> self(this);
    invoke_on_main_thread([tree, duration, curve, completion, runner, self] {
        auto root = tree.lock();
        if (!root)
            return;
        std::vector<LayoutBox::CompletionCallback> callbacks;
        callbacks.push_back([completion, runner, self] {
            // The run may have been let go while the views moved.
            if (self->m_interpretation.load() != runner)
                return;
            if (completion.is_function())
                runner->call_from_host(completion, {});
        });
        root->recalculate_layout(true, duration, curve[0], curve[1], curve[2], curve[3], std::move(callbacks));
        log_line("animate", {});
    });
    return Value::null();
}

}
