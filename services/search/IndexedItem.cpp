/*
 * Maps the Attribute enumeration to full "kMDItem…" names in both directions and answers attribute
 * lookups for one indexed file. A single lazily built table holds each full name and a reverse map
 * from name to attribute. IndexedItem works out its file-system values (name, path, URL, size and
 * dates) when it is built. attribute() answers those from its own fields, then searches the shared
 * media list and finally the item's own list, and attributes() probes every attribute in enum
 * order, so it lists exactly what attribute() would answer.
 */
#include "services/search/IndexedItem.h"

#include "services/search/PathText.h"

#include <glib.h>

#include <array>
#include <unordered_map>

namespace zentu {

namespace {

// Indexed by the numeric value of Attribute, so each entry must sit at the same position as its
// enumerator, and a new enumerator needs its name added here in the same place. Names carry no
// "kMDItem" prefix; NameTable adds it.
constexpr std::array<char const*, size_t(Attribute::Count)> k_names = {
    "FSName", "DisplayName", "Path", "FSSize", "FSCreationDate", "FSContentChangeDate", "ContentCreationDate",
    "ContentModificationDate", "AttributeChangeDate", "ContentType", "ContentTypeTree", "Kind", "DurationSeconds",
    "PixelWidth", "PixelHeight", "PixelCount", "Codecs", "MediaTypes", "TotalBitRate", "VideoBitRate",
    "AudioBitRate", "AudioChannelCount", "AudioSampleRate", "BitsPerSample", "Title", "Album", "Authors",
    "Performers", "Composer", "Genre", "MusicalGenre", "RecordingYear", "AudioTrackNumber", "Comment", "Copyright",
    "URL", "DateAdded", "LastUsedDate", "FinderComment", "WhereFroms", "Creator", "Subject", "Contributors", "Coverage",
    "OriginalSource", "Description", "Languages", "Publishers", "Rights", "StarRating", "EncodingApplications",
    "Organizations", "Version", "RecordingDate", "Lyricist", "Producer", "Director", "KeySignature", "Tempo",
    "Orientation", "AcquisitionMake", "Latitude", "Longitude", "Altitude", "City", "Country", "NamedLocation", "Speed",
    "GPSTrack", "ImageDirection", "FNumber", "FocalLength", "FocalLength35mm", "ISOSpeed", "ExposureTimeSeconds",
    "ExposureTimeString", "FlashOnOff", "ExposureMode", "ExposureProgram", "MeteringMode", "WhiteBalance",
    "ResolutionWidthDPI", "ResolutionHeightDPI", "ColorSpace",
};

// by_name holds views into names, so the strings must stay where they are for as long as the table
// lives, which the function-local static in name_table ensures.
struct NameTable {
    std::array<Text, size_t(Attribute::Count)> names;
    std::unordered_map<TextView, Attribute> by_name;

    NameTable()
    {
        for (size_t i = 0; i < names.size(); ++i) {
            std::string full = std::string("kMDItem") + k_names[i];
            names[i] = Text(full.begin(), full.end());
        }
        // The views are taken only after every name is filled in. On a duplicate name emplace
        // keeps the first attribute.
        for (size_t i = 0; i < names.size(); ++i)
            by_name.emplace(names[i], Attribute(i));
    }
};

NameTable const& name_table()
{
    // Initialised on first use; C++ runs that initialisation once even when several threads call
    // in together.
    static NameTable const table;
    return table;
}

// "file:///films/My%20Film.mkv": bytes that are not UTF-8 escaped like the rest.
std::string file_uri(std::string const& path)
{
    // glib accepts only absolute paths here; on failure it returns null and the text stays empty,
    // which later makes the URL attribute absent.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

// Nanoseconds to seconds: 1500000000 ns becomes 1.5.
AttributeValue date_value(int64_t ns) { return AttributeValue::date(double(ns) / 1e9); }

// What follows the last slash: "/films/a.mkv" gives "a.mkv", a path with no slash is returned
// whole, and "/films/" gives an empty name. The view points into path, so path must outlive it.
std::string_view file_name_of(std::string const& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}

}

Text const& attribute_name(Attribute attribute) { return name_table().names[size_t(attribute)]; }

// Expects the full prefixed name; "FSSize" alone finds nothing.
std::optional<Attribute> attribute_named(TextView name)
{
    auto const& table = name_table().by_name;
    auto it = table.find(name);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

// m_name, m_path_text and m_url read m_path, not the moved-from parameter, which works only
// because m_path is declared before them in the class.
IndexedItem::IndexedItem(std::string path, FileStat const& stat, ContentType const& type,
    std::shared_ptr<MediaAttributes const> media, MediaAttributes own)
    : m_path(std::move(path))
    , m_stat(stat)
    , m_type(&type)
    , m_media(std::move(media))
    , m_own(std::move(own))
    , m_name(AttributeValue::text(path_text(file_name_of(m_path))))
    , m_path_text(AttributeValue::text(path_text(m_path)))
    , m_url(AttributeValue::text(path_text(file_uri(m_path))))
    , m_size(AttributeValue::number(double(stat.size)))
    , m_modified(date_value(stat.modified_ns))
    , m_changed(date_value(stat.changed_ns))
{
    if (stat.born_ns)
        m_born = date_value(*stat.born_ns);
    // A recording date from the file's own tags wins over the file system's.
    if (m_media) {
        // Each matching entry overwrites the one before, so if the list has several the last one
        // is kept.
        for (auto const& [attribute, value] : *m_media) {
            if (attribute == Attribute::ContentCreationDate)
                m_content_created = value;
        }
    }
    // Without a tagged date the file system's birth time stands in, and without that the attribute
    // is absent.
    if (!m_content_created)
        m_content_created = m_born;
}

AttributeValue const* IndexedItem::attribute(TextView name) const
{
    auto known = attribute_named(name);
    return known ? attribute(*known) : nullptr;
}

// Attributes derived from the stat, the path and the content type are answered first and never
// come from the lists. Everything else is looked up in the media list, then in own, and the first
// match is returned, so an attribute present in both lists is answered from media.
AttributeValue const* IndexedItem::attribute(Attribute attribute) const
{
    switch (attribute) {
    case Attribute::FSName:
    case Attribute::DisplayName:
        return &m_name;
    case Attribute::Path:
        return &m_path_text;
    case Attribute::FSSize:
        // A folder's size on Linux is that of its entry table, not of its
        // contents, so it says nothing a script could use.
        return m_stat.is_folder ? nullptr : &m_size;
    case Attribute::FSCreationDate:
        return m_born ? &*m_born : nullptr;
    case Attribute::ContentCreationDate:
        return m_content_created ? &*m_content_created : nullptr;
    case Attribute::FSContentChangeDate:
    case Attribute::ContentModificationDate:
        return &m_modified;
    case Attribute::AttributeChangeDate:
        return &m_changed;
    case Attribute::ContentType:
        return &m_type->identifier;
    case Attribute::ContentTypeTree:
        return &m_type->tree;
    case Attribute::Kind:
        // An empty kind or URL counts as absent rather than as an empty string.
        return m_type->kind.as_text().empty() ? nullptr : &m_type->kind;
    case Attribute::URL:
        return m_url.as_text().empty() ? nullptr : &m_url;
    default:
        break;
    }
    if (m_media) {
        for (auto const& [known, value] : *m_media) {
            if (known == attribute)
                return &value;
        }
    }
    for (auto const& [known, value] : m_own) {
        if (known == attribute)
            return &value;
    }
    return nullptr;
}

// Probes each attribute in turn, so the cost grows with Count times the length of both lists.
std::vector<Attribute> IndexedItem::attributes() const
{
    std::vector<Attribute> present;
    for (size_t i = 0; i < size_t(Attribute::Count); ++i) {
        if (attribute(Attribute(i)))
            present.push_back(Attribute(i));
    }
    return present;
}

}
