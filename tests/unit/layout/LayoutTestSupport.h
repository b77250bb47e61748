#pragma once

#include "layout/BoxDescription.h"
#include "layout/BoxView.h"
#include "layout/LayoutBox.h"
#include "objects/JsonForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace zentu {

inline std::ostream& operator<<(std::ostream& out, Rect const& r)
{
    return out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

}

namespace zentu::test {

// A description written as JSON text, read as the scripts' dictionaries are.
inline BoxDescription description(std::string const& json)
{
    auto map = parse_json_text(json);
    EXPECT_TRUE(map.has_value()) << json;
    return BoxDescription::from_host_map(map ? *map : Value());
}

// A root filling a container of the given size, described as the content
// layout describes it.
inline std::shared_ptr<RootLayoutBox> make_root(double width, double height)
{
    auto root = RootLayoutBox::create();
    root->set_box(description("{}"));
    root->set_root_container(std::make_shared<RecordingBoxView>(Rect { 0, 0, width, height }));
    root->set_box(description(R"({"display": 1})"));
    root->set_main_view(std::make_shared<RecordingBoxView>());
    return root;
}

// A new described child of `parent`, with a main view.
inline std::shared_ptr<LayoutBox> add_box(LayoutBox& parent, std::string const& json)
{
    auto box = LayoutBox::create();
    box->set_box(description(json));
    box->set_main_view(std::make_shared<RecordingBoxView>());
    parent.add_children({ box });
    return box;
}

inline RecordingBoxView& recording(std::shared_ptr<BoxView> const& view)
{
    return static_cast<RecordingBoxView&>(*view);
}

inline Rect frame_of(LayoutBox const& box)
{
    return box.main_view()->frame();
}

}
