/*
 * Turns a host map into a `BoxDescription`. Each key is looked up by its UTF-16 name and kept only
 * when its value is of the expected kind. Small readers do the work: one for numbers, one for
 * numbers truncated to `int`, one for number lists and one for flag lists.
 */
#include "layout/BoxDescription.h"

#include "objects/OrderedMap.h"
#include "objects/Value.h"

#include <cmath>
#include <limits>

namespace zentu {

namespace {

Value const* entry(OrderedMap const& entries, char16_t const* key)
{
    return entries.find(Value::string(Text(key)));
}

std::optional<double> number_at(OrderedMap const& entries, char16_t const* key)
{
    auto const* value = entry(entries, key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->as_number();
}

// Truncates towards zero and saturates, with NaN as 0. For example, 3.9 gives 3, -3.9 gives -3,
// and 1e12 gives the largest `int`.
int truncated(double number)
{
    if (std::isnan(number))
        return 0;
    if (number >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (number <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(number);
}

std::optional<int> integer_at(OrderedMap const& entries, char16_t const* key)
{
    if (auto number = number_at(entries, key))
        return truncated(*number);
    return std::nullopt;
}

std::optional<std::vector<double>> numbers_at(OrderedMap const& entries, char16_t const* key)
{
    auto const* value = entry(entries, key);
    if (!value || !value->is_list())
        return std::nullopt;
    std::vector<double> numbers;
    for (auto const& item : value->as_list().items())
        numbers.push_back(item.is_number() ? item.as_number() : -1);
    return numbers;
}

std::optional<std::vector<bool>> flags_at(OrderedMap const& entries, char16_t const* key)
{
    auto const* value = entry(entries, key);
    if (!value || !value->is_list())
        return std::nullopt;
    std::vector<bool> flags;
    for (auto const& item : value->as_list().items())
        flags.push_back(item.is_number() && item.as_number() != 0);
    return flags;
}

}

BoxDescription BoxDescription::from_host_map(Value const& map)
{
    BoxDescription description;
    // Not a map: every field stays empty.
    if (!map.is_map())
        return description;
    auto const& entries = map.as_map().entries();

    description.set_width = number_at(entries, u"set_width");
    description.set_height = number_at(entries, u"set_height");
    description.width_type = integer_at(entries, u"width_type");
    description.height_type = integer_at(entries, u"height_type");
    // Kept as the raw number, not truncated like the other integer-like keys.
    description.orientation = number_at(entries, u"orientation");
    description.overflow = integer_at(entries, u"overflow");
    // `display` comes through the truncating reader: 0.5 truncates to 0 and gives false, while 2
    // gives true.
    if (auto display = integer_at(entries, u"display"))
        description.display = *display != 0;
    description.horizontal_alignment = integer_at(entries, u"horizontal_alignment");
    description.vertical_alignment = integer_at(entries, u"vertical_alignment");
    description.set_rectangle = numbers_at(entries, u"set_rectangle");
    description.rectangle_type = flags_at(entries, u"rectangle_type");
    description.rectangle_addition = numbers_at(entries, u"rectangle_addition");
    description.rectangle_subtraction = numbers_at(entries, u"rectangle_subtraction");
    // Any other kind of value leaves `string_content` empty.
    if (auto const* text = entry(entries, u"string_content"); text && text->is_string())
        description.string_content = text->as_string();
    return description;
}

}
